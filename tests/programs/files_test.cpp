// Parameter files that fight back, against the whole program from its start
// (headless, in the file's folder): a file that cannot be written, a
// directory in its place, a full file system, a hundred thousand records,
// lines of a megabyte, binary garbage. Each gives its error report ("Error N
// at pgm-ctr: P", status 1, then the file and the system's reason in words)
// or works, and never changes what the file held before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "programs/entry.h"
#include "services/files/memory_file_system.h"
#include "services/keys.h"
#include "tests/shell/support.h"
#include "tests/support/hostile_files.h"

namespace mv {
namespace {

using namespace mv::testing;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.file("work");
    ::mkdir(work_.c_str(), 0755);
  }

  std::string path() const { return work_ + "/MORVANEL.txt"; }

  // The program in the work folder (entered now, after any mount on it):
  // both help pages, ENTER while a picture is drawn, ESC a few pictures
  // later. A key long after shows whether ESC ended the run. Returns the
  // exit status; errors_ gets what it wrote to standard error.
  int run(RecordingPlatform& platform, FileSystem& files = systemFileSystem()) {
    platform.setSecondsPerPicture(1);
    const std::pair<double, std::string> script[] = {{1, "x"}, {2, "y"}, {4, keys::Enter}, {7, keys::Esc}, {100, "z"}};
    for (const auto& [at, key] : script) platform.keyAt(at, key);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    ::testing::internal::CaptureStderr();
    const int status = runMorvanel(platform, dutchTexts(), {}, files);
    errors_ = ::testing::internal::GetCapturedStderr();
    // Files in memory keep their standard error too.
    if (auto* memory = dynamic_cast<MemoryFileSystem*>(&files)) errors_ += memory->standardError;
    std::filesystem::current_path(previous);
    return status;
  }

  // Help page 1 as the program shows it over a new file.
  static Framebuffer helpPage1() {
    ScratchDir elsewhere;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.file(""));
    RecordingPlatform platform;
    platform.keyAt(1, keys::Esc);
    platform.keyAt(2, keys::Esc);
    runMorvanel(platform, dutchTexts());
    std::filesystem::current_path(previous);
    return platform.shots.at(0).screen;
  }

  // The program shows its help page, goes on to pictures, saves one on
  // ENTER and ends on ESC with status 0. Each help page beeps, and so does
  // ESC; the save itself is silent.
  void expectSavesOne(RecordingPlatform& platform) {
    EXPECT_EQ(run(platform), 0) << errors_;
    EXPECT_EQ(errors_, "");
    ASSERT_GE(platform.shots.size(), 2u);
    EXPECT_TRUE(platform.shots[0].screen == helpPage1()) << screenText(platform.shots[0].screen);
    EXPECT_FALSE(platform.scriptSpent()) << "ESC did not end the run";
    EXPECT_EQ(platform.notesSince(0), tunes({"beep", "beep", "beep"}));
  }

  // The program works with the file: it starts, a save appends exactly one
  // record numbered `next`, and the earlier content stays as it was.
  void expectWorks(const std::string& before, int next) {
    RecordingPlatform platform;
    expectSavesOne(platform);
    const std::string after = readBytes(path());
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "the earlier content changed";
    const std::string added = after.substr(before.size());
    char number[8];
    std::snprintf(number, sizeof number, "%3d ", next);
    EXPECT_EQ(added.substr(0, 4), number) << added.substr(0, 80);
    EXPECT_EQ(added.find("\r\n"), added.size() - 2) << "not one record line";
  }

  // The program ends at start-up with this report, before its help page
  // and without a sound, and leaves the file.
  void expectReportAtStart(const std::string& report, const std::function<std::string()>& content,
                           FileSystem& files = systemFileSystem()) {
    const std::string before = content();
    RecordingPlatform platform;
    EXPECT_EQ(run(platform, files), 1);
    EXPECT_NE(errors_.find(report), std::string::npos) << errors_;
    EXPECT_TRUE(platform.shots.empty()) << "the help page was shown";
    EXPECT_TRUE(platform.tones().empty());
    EXPECT_FALSE(platform.displayOpen()) << "the display stays open after the report";
    EXPECT_EQ(content(), before);
  }

  ScratchDir dir_;
  std::string work_;
  std::string errors_;
};

// The window tests run these two against a real unwritable file and a full
// tmpfs.
TEST_F(FilesTest, ReadOnlyFileIsReportedAtStartUp) {
  MemoryFileSystem files;
  files.setContents("MORVANEL.txt", FreshFile + Record12 + "\r\n");
  files.setReadOnly("MORVANEL.txt");
  expectReportAtStart(
      reportWithWords(err::AccessDenied, place::OpenAppend, "MORVANEL.txt: geen toestemming" + OpenForAppending),
      [&] { return files.contents("MORVANEL.txt"); }, files);
}

TEST_F(FilesTest, DirectoryInPlaceOfTheFileIsReportedAtStartUp) {
  ASSERT_EQ(::mkdir(path().c_str(), 0755), 0);
  writeBytes(path() + "/inside", "kept");
  expectReportAtStart(
      reportWithWords(err::AccessDenied, place::OpenAppend, "MORVANEL.txt: is een map" + OpenForAppending),
      [&] { return readBytes(path() + "/inside"); });
}

// A save on a file system without a free block: error 61 from the close
// that writes the line, and the file as it was.
TEST_F(FilesTest, SaveOnAFullFileSystemIsReportedAndLeavesTheFile) {
  const std::string content = twoPageFile();
  MemoryFileSystem files;
  files.setContents("MORVANEL.txt", content);
  files.setCapacity(content.size());
  RecordingPlatform platform;
  EXPECT_EQ(run(platform, files), 1);
  EXPECT_NE(errors_.find(reportWithWords(err::DiskFull, place::CloseFile, NoSpace)), std::string::npos) << errors_;
  ASSERT_GE(platform.shots.size(), 2u) << "the program did not get to its pictures";
  EXPECT_TRUE(platform.shots[0].screen == helpPage1()) << screenText(platform.shots[0].screen);
  EXPECT_EQ(platform.notesSince(0), tunes({"beep", "beep"}));  // the help pages
  EXPECT_FALSE(platform.displayOpen());
  EXPECT_EQ(files.contents("MORVANEL.txt"), content);
}

// No file and no room for its header: error 61 at start-up, and the file
// the start-up created stays empty.
TEST_F(FilesTest, NoRoomForANewFileIsReportedAtStartUp) {
  SmallFileSystem tmpfs(work_);
  if (!tmpfs.ok()) GTEST_SKIP() << "skipped: mounting a tmpfs is not permitted here (" << tmpfs.error() << ")";
  ASSERT_TRUE(tmpfs.fillUp());
  expectReportAtStart(reportWithWords(err::DiskFull, place::CloseFile, NoSpace), [&] { return readBytes(path()); });
}

TEST_F(FilesTest, HundredThousandRecordsAreReadThroughAndNumberingGoesOn) {
  std::string content = FreshFile;
  content.reserve(FreshFile.size() + 100000 * (Record12.size() + 2));
  for (int k = 1; k <= 100000; ++k) content += numbered((k - 1) % 999 + 1) + "\r\n";
  writeBytes(path(), content);
  expectWorks(content, 101);  // the last record is number (100000 - 1) % 999 + 1 = 100
}

struct LongLineCase {
  const char* name;
  std::string content;
  int next;  // number of the record a save appends
};

class LongLineTest : public FilesTest, public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, FileWithAMegabyteLineWorks) {
  writeBytes(path(), GetParam().content);
  expectWorks(GetParam().content, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Lines, LongLineTest,
                         ::testing::Values(LongLineCase{"HeaderLine",
                                                        std::string(pictures::FileHeader) + std::string(1 << 20, 'h') +
                                                            "\r\n\r\n" + Record12 + "\r\n",
                                                        13},
                                           LongLineCase{"RecordLine",
                                                        FreshFile + Record12 + std::string(1 << 20, ' ') + "\r\n", 13},
                                           LongLineCase{"EmptyLineOfBlanks",
                                                        FreshFile.substr(0, FreshFile.size() - 2) +
                                                            std::string(1 << 20, ' ') + "\r\n" + numbered(3) + "\r\n",
                                                        4}),
                         [](const auto& test) { return std::string(test.param.name); });

// A number of a million digits where the record number belongs: beyond the
// single range (fault 6), reported when the record then runs out (error 62
// at the numeric input, the pending fault taking its place).
TEST_F(FilesTest, MegabyteOfDigitsIsReportedAtStartUp) {
  const std::string content = FreshFile + std::string(1 << 20, '7') + "\r\n";
  writeBytes(path(), content);
  expectReportAtStart(reportWithWords(err::Overflow, place::ReadFileNumber,
                                      "rekenkundige overloop, of een getal dat niet in 16 bits past"),
                      [&] { return readBytes(path()); });
}

// Bytes of every value: whatever they read as, the program either reports
// an error at start-up or works, and the bytes stay as they were.
TEST_F(FilesTest, BinaryGarbageIsReportedOrWorks) {
  std::mt19937 random(20240101);
  std::string content(64 * 1024, '\0');
  for (char& c : content) c = static_cast<char>(random() & 0xFF);
  writeBytes(path(), content);
  RecordingPlatform platform;
  const int status = run(platform);
  const bool reported = platform.shots.empty();
  if (reported) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors_.rfind("Error ", 0), 0u) << errors_;
    EXPECT_NE(errors_.find(" at pgm-ctr: "), std::string::npos) << errors_;
  } else {
    EXPECT_EQ(status, 0) << errors_;
  }
  const std::string after = readBytes(path());
  ASSERT_GE(after.size(), content.size() - 256);
  // A save writes from an end marker in the last 256 bytes on; everything
  // before that stays.
  const size_t tail = content.size() - 256;
  const size_t marker = content.find('\x1a', tail);
  const size_t kept = marker == std::string::npos ? content.size() : marker;
  EXPECT_TRUE(after.compare(0, kept, content, 0, kept) == 0) << "the earlier content changed";
  if (reported) {
    EXPECT_EQ(after, content);
  }
  RecordProperty("outcome", reported ? errors_ : std::string("works"));
}

}  // namespace
}  // namespace mv
