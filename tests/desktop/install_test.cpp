// What `cmake --install` puts on a desktop: the programs, the menu entries
// (valid for desktop-file-validate, in Dutch and English), the icon at three
// sizes, the manual pages (clean for mandoc's checker), the screensaver's
// settings file and the licence texts, each in its usual place.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Width and height from a PNG file's header; 0 x 0 when it is none.
std::pair<int, int> pngSize(const std::string& path) {
  const std::string b = e2e::readBytes(path);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(b[at]) << 24) | (static_cast<unsigned char>(b[at + 1]) << 16) |
           (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
  };
  return {be32(16), be32(20)};
}

// The keys of a desktop entry's main group.
std::map<std::string, std::string> entryKeys(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::istringstream in(e2e::readBytes(path));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// A manual page as plain text, without the overstrikes of bold and underline.
std::string pageText(const std::string& mandoc, const std::string& page) {
  const std::string typeset = e2e::run({mandoc, "-Tascii", page}, e2e::bound(30)).out;
  std::string plain;
  for (char c : typeset) {
    if (c == '\b') {
      if (!plain.empty()) plain.pop_back();
    } else {
      plain += c;
    }
  }
  return plain;
}

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new e2e::ScratchDir;
    installed_ = e2e::run({"cmake", "--install", MORVANEL_BUILD_DIR, "--prefix", prefix_->path()}, e2e::bound(120));
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(installed_.status, 0) << installed_.out << installed_.err; }
  static std::string at(const std::string& relative) { return prefix_->file(relative); }

  static e2e::ScratchDir* prefix_;
  static e2e::RunResult installed_;
};

e2e::ScratchDir* InstallTest::prefix_ = nullptr;
e2e::RunResult InstallTest::installed_;

TEST_F(InstallTest, EverythingInItsPlace) {
  for (const char* file : {"bin/morvanel",
                           "bin/morvanel-en",
                           "bin/morvanel-classic",
                           "bin/morvanel-render",
                           "share/applications/morvanel.desktop",
                           "share/applications/morvanel-en.desktop",
                           "share/applications/morvanel-classic.desktop",
                           "share/icons/hicolor/48x48/apps/morvanel.png",
                           "share/icons/hicolor/128x128/apps/morvanel.png",
                           "share/icons/hicolor/256x256/apps/morvanel.png",
                           "share/man/man6/morvanel.6.gz",
                           "share/man/man6/morvanel-en.6.gz",
                           "share/man/man6/morvanel-classic.6.gz",
                           "share/man/man1/morvanel-render.1.gz",
                           "share/xscreensaver/config/morvanel.xml",
                           "share/doc/morvanel/LICENSE",
                           "share/doc/morvanel/copyright",
                           "share/doc/morvanel/unifont.copyright",
                           "share/bash-completion/completions/morvanel",
                           "share/bash-completion/completions/morvanel-render"}) {
    EXPECT_TRUE(fs::exists(at(file))) << file;
  }
  for (const char* prog : {"morvanel", "morvanel-en", "morvanel-classic", "morvanel-render"}) {
    const fs::perms p = fs::status(at(std::string("bin/") + prog)).permissions();
    EXPECT_NE(p & fs::perms::others_exec, fs::perms::none) << prog;
  }
  // The other programs' pages are links to the one page.
  for (const char* page : {"share/man/man6/morvanel-en.6.gz", "share/man/man6/morvanel-classic.6.gz"}) {
    EXPECT_TRUE(fs::is_symlink(at(page))) << page;
    EXPECT_EQ(fs::canonical(at(page)), fs::canonical(at("share/man/man6/morvanel.6.gz"))) << page;
  }
}

TEST_F(InstallTest, IconsHaveTheirSizesAndShowACarpet) {
  for (int size : {48, 128, 256}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const std::string icon = at("share/icons/hicolor/" + dir + "/apps/morvanel.png");
    EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
  }
  // Larger icons are not just the small one enlarged: a carpet has detail.
  EXPECT_GT(fs::file_size(at("share/icons/hicolor/256x256/apps/morvanel.png")),
            2 * fs::file_size(at("share/icons/hicolor/48x48/apps/morvanel.png")));
}

TEST_F(InstallTest, MenuEntriesAreValidAndSpeakBothLanguages) {
  const std::string validate = e2e::onPath("desktop-file-validate");
  if (validate.empty()) GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  for (const char* prog : {"morvanel", "morvanel-en", "morvanel-classic"}) {
    SCOPED_TRACE(prog);
    const std::string entry = at(std::string("share/applications/") + prog + ".desktop");
    const e2e::RunResult r = e2e::run({validate, entry}, e2e::bound(30));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");  // not even a hint
    auto keys = entryKeys(entry);
    // Started from the menu: the user's folders, errors in a message box.
    EXPECT_EQ(keys["Exec"], std::string(prog) + " --desktop");
    EXPECT_TRUE(fs::exists(at(std::string("bin/") + prog)));
    EXPECT_EQ(keys["Icon"], "morvanel");
    EXPECT_EQ(keys["Categories"], "Graphics;Amusement;");
    for (const char* k : {"Name", "Name[nl]", "Comment", "Comment[nl]"}) EXPECT_FALSE(keys[k].empty()) << k;
    EXPECT_NE(keys["Comment"], keys["Comment[nl]"]);
  }
}

TEST_F(InstallTest, ManualPagesAreClean) {
  const std::string mandoc = e2e::onPath("mandoc");
  if (mandoc.empty()) GTEST_SKIP() << "mandoc is not installed (Debian package mandoc)";
  for (const char* page : {"share/man/man6/morvanel.6.gz", "share/man/man1/morvanel-render.1.gz"}) {
    SCOPED_TRACE(page);
    const e2e::RunResult lint = e2e::run({mandoc, "-Tlint", "-Wwarning", at(page)}, e2e::bound(30));
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.out + lint.err, "");
    EXPECT_NE(pageText(mandoc, at(page)).find("SYNOPSIS"), std::string::npos);
  }
  const std::string text = pageText(mandoc, at("share/man/man6/morvanel.6.gz"));
  EXPECT_NE(text.find("XSCREENSAVER_WINDOW"), std::string::npos);
}

// The options a program's --help names: the words that start with one or
// two dashes and a letter, after a blank, a bracket, a bar or a comma.
std::set<std::string> optionsOf(const std::string& help) {
  std::set<std::string> options;
  for (size_t k = 0; k < help.size(); ++k) {
    const bool starts =
        help[k] == '-' && (k == 0 || std::string_view(" \n[|,(").find(help[k - 1]) != std::string_view::npos);
    if (!starts) continue;
    size_t end = k + 1;
    if (end < help.size() && help[end] == '-') ++end;
    if (end >= help.size() || !std::islower(static_cast<unsigned char>(help[end]))) continue;
    while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) ||
                                 std::isdigit(static_cast<unsigned char>(help[end])) || help[end] == '-')) {
      ++end;
    }
    options.insert(help.substr(k, end - k));
    k = end;
  }
  return options;
}

// Every option a program's --help lists is on its manual page, as an
// option of its own (in bold where the page lists it); the footer names the
// system and its version.
TEST_F(InstallTest, ManualPagesNameEveryOptionOfTheHelp) {
  const std::string mandoc = e2e::onPath("mandoc");
  if (mandoc.empty()) GTEST_SKIP() << "mandoc is not installed (Debian package mandoc)";
  const struct {
    const char* page;
    std::vector<std::vector<std::string>> helps;
  } pages[] = {
      {"share/man/man6/morvanel.6.gz",
       {{MORVANEL_BIN, "--help"}, {MORVANEL_EN_BIN, "--help"}, {MORVANEL_CLASSIC_BIN, "--help"}}},
      {"share/man/man1/morvanel-render.1.gz", {{MORVANEL_RENDER_BIN, "--help"}}},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    const std::string text = pageText(mandoc, at(p.page));
    const std::set<std::string> onPage = optionsOf(text);
    size_t seen = 0;
    for (const auto& argv : p.helps) {
      const e2e::RunResult help = e2e::run(argv, e2e::bound(30), {{"DISPLAY", ""}});
      ASSERT_EQ(help.status, 0) << argv[0] << help.err;
      for (const std::string& option : optionsOf(help.out)) {
        ++seen;
        EXPECT_EQ(onPage.count(option), 1u) << option << " of " << argv[0] << " --help is not on the page";
      }
    }
    EXPECT_GT(seen, 5u) << "no options found in the help";
    // And every option of the programs' tables with its other spelling,
    // also those --help leaves to the page.
    const std::string table = e2e::run({MORVANEL_OPTIONTABLE_BIN}, e2e::bound(30)).out;
    std::istringstream rows(table);
    size_t options = 0;
    for (std::string row; std::getline(rows, row);) {
      std::vector<std::string> fields;
      std::istringstream cells(row);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      if (fields.size() < 3) continue;
      const bool render = fields[0] == "morvanel-render";
      if (render != (std::string(p.page).find("render") != std::string::npos)) continue;
      ++options;
      EXPECT_EQ(onPage.count(fields[1]), 1u) << fields[1] << " of " << fields[0] << "'s table is not on the page";
      if (!fields[2].empty()) {
        EXPECT_EQ(onPage.count(fields[2]), 1u) << fields[2] << " of " << fields[0] << "'s table is not on the page";
      }
    }
    EXPECT_GT(options, 5u) << "no options in the tables";
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line)) {
      if (!line.empty()) last = line;
    }
    EXPECT_EQ(last.rfind(std::string("MORVANEL ") + MORVANEL_VERSION, 0), 0u) << "footer: " << last;
  }
}

// The settings dialog builds the command line from the file: every option
// it names must be one the screensaver takes.
TEST_F(InstallTest, ScreensaverSettingsNameItsOptions) {
  const std::string xml = e2e::readBytes(at("share/xscreensaver/config/morvanel.xml"));
  for (const char* arg :
       {"arg=\"--saver\"", "arg=\"--delay %\"", "arg=\"--build-seconds %\"", "arg=\"--file %\"", "arg=\"--seed %\""}) {
    EXPECT_NE(xml.find(arg), std::string::npos) << arg;
  }
  EXPECT_NE(xml.find("<screensaver name=\"morvanel\""), std::string::npos);
  const std::string xmllint = e2e::onPath("xmllint");
  if (!xmllint.empty()) {
    const e2e::RunResult r =
        e2e::run({xmllint, "--noout", at("share/xscreensaver/config/morvanel.xml")}, e2e::bound(30));
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // And the installed program takes them, with the values the dialog gives.
  const e2e::RunResult r = e2e::run({"env", "-u", "DISPLAY", at("bin/morvanel"), "--saver", "--delay", "3",
                                     "--build-seconds", "0.2", "--seed", "12", "--file", "x.txt", "--help"},
                                    e2e::bound(10));
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace mv
