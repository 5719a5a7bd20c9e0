// Where --desktop keeps the files: the data folder from XDG_DATA_HOME or
// the home folder, the pictures folder from user-dirs.dirs or ~/Pictures,
// and folders made with their parents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "programs/desktop_places.h"

namespace mv {
namespace {

// Checks the choice of folders against a made-up environment, so the account that runs the tests
// has no say in it. The lookup built here keeps its own copy of the variables and answers an unset
// name with nullopt, which stays distinct from a variable set to an empty string. Most folder
// cases are plain text in and a path out; the last two tests work on disk, each in its own folder
// under the test temp directory, cleared before and after.
Environment env(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DesktopPlaces, DataFolder) {
  const struct {
    std::map<std::string, std::string> vars;
    // XDG_DATA_HOME counts only when it is an absolute path; set to nothing or to a relative path
    // it gives way to the home folder.
    std::string folder;
  } cases[] = {
      {{{"HOME", "/home/anna"}}, "/home/anna/.local/share/morvanel"},
      {{{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "/data"}}, "/data/morvanel"},
      {{{"HOME", "/home/anna"}, {"XDG_DATA_HOME", ""}}, "/home/anna/.local/share/morvanel"},
      {{{"HOME", "/home/anna"}, {"XDG_DATA_HOME", "relative/data"}}, "/home/anna/.local/share/morvanel"},
      {{}, ""},  // no home: the working directory stays
  };
  for (const auto& c : cases) EXPECT_EQ(dataFolder(env(c.vars)), c.folder);
}

TEST(DesktopPlaces, PicturesFolderFromUserDirs) {
  const auto home = env({{"HOME", "/home/anna"}});
  const struct {
    // The text of user-dirs.dirs itself. A value counts only in quotes and when it starts with
    // $HOME or a slash; blanks around the line and a carriage return are ignored, a slash at the
    // end is dropped, and the last assignment wins.
    const char* userDirs;
    std::string folder;
  } cases[] = {
      {"", "/home/anna/Pictures"},
      {"# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureaublad\"\nXDG_PICTURES_DIR=\"$HOME/Afbeeldingen\"\n",
       "/home/anna/Afbeeldingen"},
      {"XDG_PICTURES_DIR=\"/srv/photos/\"\n", "/srv/photos"},
      {"  XDG_PICTURES_DIR=\"$HOME/Bilder\"  \r\n", "/home/anna/Bilder"},
      {"#XDG_PICTURES_DIR=\"$HOME/Off\"\n", "/home/anna/Pictures"},
      {"XDG_PICTURES_DIR=$HOME/Unquoted\n", "/home/anna/Pictures"},
      {"XDG_PICTURES_DIR=\"relative\"\n", "/home/anna/Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/anna/Pictures"},  // turned off: the home folder itself
      {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/anna/B"},
  };
  for (const auto& c : cases) EXPECT_EQ(picturesFolder(home, c.userDirs), c.folder) << c.userDirs;
  // Without HOME neither $HOME in the file nor the default ~/Pictures can be resolved, so the
  // answer is empty.
  EXPECT_EQ(picturesFolder(env({}), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"), "");
}

TEST(DesktopPlaces, PicturesFolderReadsTheConfigFolder) {
  const std::string root = testing::TempDir() + "places-config";
  // Clears what an earlier run left behind: a failed ASSERT returns before the removal at the end
  // of the test.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "/config");
  {
    std::FILE* f = std::fopen((root + "/config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("XDG_PICTURES_DIR=\"$HOME/Plaatjes\"\n", f);
    // Closing writes out the buffered line, which has to be on disk before picturesFolder opens
    // the file.
    std::fclose(f);
  }
  EXPECT_EQ(picturesFolder(env({{"HOME", root}, {"XDG_CONFIG_HOME", root + "/config"}})), root + "/Plaatjes");
  // The file written above lies in root/config, not root/.config, so without XDG_CONFIG_HOME it is
  // not found.
  EXPECT_EQ(picturesFolder(env({{"HOME", root}})), root + "/Pictures");  // no ~/.config/user-dirs.dirs
  std::filesystem::remove_all(root);
}

TEST(DesktopPlaces, MakeFoldersWithTheirParents) {
  const std::string root = testing::TempDir() + "places-make";
  std::filesystem::remove_all(root);
  // Success is 0, a failure an errno value.
  EXPECT_EQ(makeFolders(root + "/a/b/c"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
  struct stat st {};
  ASSERT_EQ(::stat((root + "/a/b/c").c_str(), &st), 0);
  // The mask removes the file type bits; what remains must be access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(makeFolders(root + "/a/b/c"), 0);  // already there
  std::FILE* f = std::fopen((root + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // An existing path is a success only if it is a folder.
  EXPECT_EQ(makeFolders(root + "/file"), ENOTDIR);
  // With a file as the parent only some error is asked for, not a particular one.
  EXPECT_NE(makeFolders(root + "/file/below"), 0);
  EXPECT_EQ(makeFolders(""), ENOENT);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace mv
