/*
 * Exercises the program's single text file slot: appending records, reading lines and numbers
 * back, and turning failures into numbered error reports. Text given to an open append slot is
 * held until closeFile, which writes it at the end of the file or over the end marker, byte 26,
 * and puts the old bytes back if that fails. One fixture uses real files in a scratch directory,
 * the other a file system in memory where a chosen call can be made to fail or be interrupted.
 * Both go through a Services object and catch the ErrorReport that an operation throws. The slot
 * holds one file at a time, so a test must close it before it opens the next.
 */
#include "services/textfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "services/files/memory_file_system.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"
#include "services/words.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own.
class TextFileTest : public ::testing::Test {
 protected:
  // The process number and a random number together keep test programs that run at the same time
  // out of each other's directories.
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("morvanel-textfile-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  // A test may stop with the slot still open, so it is closed before its directory goes; closing
  // an empty slot does nothing. The error code overload keeps a failed clean-up from throwing.
  void TearDown() override {
    svc.file.closeFile();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string path(const std::string& name = "MORVANEL.txt") const { return (dir_ / name).string(); }

  static void writeBytes(const std::string& p, const std::string& bytes) {
    // Binary mode keeps CR, LF and byte 26 as given, and truncation drops what an earlier case
    // left in the same file.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A file that cannot be opened also reads as an empty string, so a test that cares about the
  // difference must check that the file exists.
  static std::string readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Opens a file holding `bytes` for reading.
  void openWith(const std::string& bytes) {
    // The slot must be closed at this point, or openInput ends with FileAlreadyOpen; loops over
    // cases therefore close it at the end of each round.
    writeBytes(path(), bytes);
    svc.file.openInput(path());
  }

  // Runs f; returns the error number it ends the program with, if any.
  static std::optional<ErrorReport> thrown(const std::function<void()>& f) {
    // Only an ErrorReport is turned into a result. Another exception passes through and fails the
    // test.
    try {
      f();
    } catch (const ErrorReport& r) {
      return r;
    }
    return std::nullopt;
  }
  // For checks on the number alone: 0 means that f came back without a report.
  static int number(const std::function<void()>& f) {
    auto r = thrown(f);
    return r ? r->number : 0;
  }

  fs::path dir_;
  // Must stay above svc, which is built from it and is destroyed before it.
  HeadlessPlatform platform;
  Services svc{platform};
};

// --- appending -------------------------------------------------------------

TEST_F(TextFileTest, OpenAppendCreatesAMissingFileEmpty) {
  // The file is created by the opening itself, before there is anything to write.
  svc.file.openAppend(path());
  EXPECT_TRUE(fs::exists(path()));
  EXPECT_EQ(svc.file.fileLength(), 0);
  svc.file.closeFile();
  EXPECT_FALSE(svc.file.isOpen());
  EXPECT_EQ(fs::file_size(path()), 0u);
}

TEST_F(TextFileTest, WritesBytesExactlyWithCrLf) {
  // Seven bytes, among them a control code and bytes above 127, which must reach the file without
  // any conversion.
  const std::string cp437 = "\xB0\xB1\xDB\x80 \x01\xFF";
  svc.file.openAppend(path());
  svc.file.writeFileText("nr  fig");
  svc.file.endFileLine();
  svc.file.endFileLine();
  svc.file.writeFileText(cp437);
  svc.file.writeFileText("");
  svc.file.endFileLine();
  // 7 bytes of text, two line ends, the 7 raw bytes and one more line end make 20. The length
  // already counts text that is still waiting for closeFile, and the reopened file below gives the
  // same 20.
  EXPECT_EQ(svc.file.fileLength(), 7 + 2 + 2 + 7 + 2);
  svc.file.closeFile();

  svc.file.openAppend(path());
  EXPECT_EQ(svc.file.fileLength(), 20);
  svc.file.writeFileText("more");
  svc.file.closeFile();
  EXPECT_EQ(readBytes(path()), "nr  fig\r\n\r\n" + cp437 + "\r\nmore");
}

TEST_F(TextFileTest, AppendingStartsAtTheFirstEndMarkerOfTheLast256Bytes) {
  // 300 bytes behind a marker put it 301 from the end, outside the 256 bytes that are searched, so
  // it counts as ordinary data and stays in the file.
  const std::string far(300, 'x');
  struct Case {
    const char* what;
    // The literal "ab\x1A" "cdef" is written in two pieces because c is a hex digit: in one piece
    // the escape would swallow the letters after it.
    std::string before;
    std::string written;
    std::string after;
  };
  // clang-format off
  const Case cases[] = {
      {"last byte 26", "abc\x1A", "XY", "abcXY"},
      {"no marker", "abc", "XY", "abcXY"},
      {"first of several", "abc\x1A\x1A\x1A\x1A", "XY", "abcXY"},
      {"marker then text", std::string("ab\x1A" "cdef"), "XY", "abXY"},
      {"written past the old end", "abc\x1A", "0123456789", "abc0123456789"},
      {"marker further than 256 from the end", "\x1A" + far, "XY", "\x1A" + far + "XY"},
      {"marker exactly 256 from the end", "a\x1A" + std::string(255, 'y'), "XY", "aXY"},
      {"marker 257 from the end", "a\x1A" + std::string(256, 'y'), "XY",
       "a\x1A" + std::string(256, 'y') + "XY"},
      {"only a marker", "\x1A", "XY", "XY"},
  };
  // clang-format on
  for (const auto& c : cases) {
    writeBytes(path(), c.before);
    svc.file.openAppend(path());
    // Nothing is cut before something is written.
    EXPECT_EQ(svc.file.fileLength(), static_cast<int32_t>(c.before.size())) << c.what;
    svc.file.writeFileText(c.written);
    // The first write moves the end back to the marker, so the length can shrink: ab, marker, cdef
    // is 7 bytes long, and after XY is written at the marker it is abXY with 4.
    EXPECT_EQ(svc.file.fileLength(), static_cast<int32_t>(c.after.size())) << c.what;
    svc.file.closeFile();
    EXPECT_EQ(readBytes(path()), c.after) << c.what;
  }
}

TEST_F(TextFileTest, NothingReachesTheDiskBeforeCloseFile) {
  writeBytes(path(), "hdr\r\n");
  {
    // A second Services has a slot of its own. Its block ends without closeFile, so its destructor
    // must drop the waiting text instead of saving it.
    Services other(platform);
    other.file.openAppend(path());
    other.file.writeFileText("  1   2");  // the program ends here with an error
    EXPECT_EQ(readBytes(path()), "hdr\r\n");
  }  // the slot is given up without writing
  EXPECT_EQ(readBytes(path()), "hdr\r\n");
}

// --- errors of the slot and of the file system ------------------------------

TEST_F(TextFileTest, OperationsWithoutAnOpenFileAreError52) {
  // clang-format off
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"fileLength", [&] { svc.file.fileLength(); }},
      {"atEnd", [&] { svc.file.atEnd(); }},
      {"writeFileText", [&] { svc.file.writeFileText("x"); }},
      {"endFileLine", [&] { svc.file.endFileLine(); }},
      {"readFileLine", [&] { svc.file.readFileLine(); }},
      {"readFileNumber", [&] { svc.file.readFileNumber(); }},
  };
  // clang-format on
  for (const auto& [what, f] : cases) EXPECT_EQ(number(f), err::FileNotOpen) << what;
  EXPECT_EQ(number([&] { svc.file.closeFile(); }), 0);  // closing nothing does nothing

  // The number is the same for all these operations; the place in the report tells which one was
  // called.
  auto r = thrown([&] { svc.file.readFileNumber(); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->place, place::ReadFileNumber);
}

TEST_F(TextFileTest, WrongModeIsError54) {
  writeBytes(path(), "1\r\n");
  svc.file.openAppend(path());
  EXPECT_EQ(number([&] { svc.file.atEnd(); }), err::BadFileMode);
  EXPECT_EQ(number([&] { svc.file.readFileLine(); }), err::BadFileMode);
  EXPECT_EQ(number([&] { svc.file.readFileNumber(); }), err::BadFileMode);
  svc.file.closeFile();

  svc.file.openInput(path());
  EXPECT_EQ(number([&] { svc.file.writeFileText("x"); }), err::BadFileMode);
  EXPECT_EQ(number([&] { svc.file.endFileLine(); }), err::BadFileMode);
  // The length may be asked in either mode, and the refused writes above have added nothing to the
  // 3 bytes.
  EXPECT_EQ(svc.file.fileLength(), 3);
  svc.file.closeFile();
  EXPECT_EQ(readBytes(path()), "1\r\n");
}

TEST_F(TextFileTest, OpeningAnOpenSlotIsError55) {
  writeBytes(path(), "1\r\n");
  svc.file.openInput(path());
  EXPECT_EQ(number([&] { svc.file.openInput(path()); }), err::FileAlreadyOpen);
  // A different name is refused as well: what counts is that the slot is taken, not which file is
  // in it.
  EXPECT_EQ(number([&] { svc.file.openAppend(path("other.txt")); }), err::FileAlreadyOpen);
  EXPECT_TRUE(svc.file.isOpen());
  svc.file.closeFile();
  svc.file.openAppend(path());
  EXPECT_EQ(number([&] { svc.file.openInput(path()); }), err::FileAlreadyOpen);
}

TEST_F(TextFileTest, OpenErrorsAreMappedOntoTheErrorNumbers) {
  writeBytes(path("plain.txt"), "x");
  fs::create_directories(dir_ / "folder");
  // 300 characters are more than the 255 that the usual file systems allow for one name, so the
  // system itself refuses it.
  const std::string longName(300, 'n');
  struct Case {
    const char* what;
    std::function<void()> open;
    int number;
    int place;
  };
  // clang-format off
  const Case cases[] = {
      {"missing file", [&] { svc.file.openInput(path("none.txt")); }, err::FileNotFound, place::OpenInput},
      {"missing directory (input)", [&] { svc.file.openInput(path("nodir/a.txt")); }, err::PathNotFound,
       place::OpenInput},
      {"missing directory (append)", [&] { svc.file.openAppend(path("nodir/a.txt")); }, err::PathNotFound,
       place::OpenAppend},
      {"file used as directory", [&] { svc.file.openInput(path("plain.txt/a.txt")); }, err::PathNotFound,
       place::OpenInput},
      {"directory (input)", [&] { svc.file.openInput(path("folder")); }, err::AccessDenied, place::OpenInput},
      {"directory (append)", [&] { svc.file.openAppend(path("folder")); }, err::AccessDenied, place::OpenAppend},
      {"name too long", [&] { svc.file.openAppend(path(longName)); }, err::BadFileName, place::OpenAppend},
      {"empty name", [&] { svc.file.openInput(""); }, err::BadFileName, place::OpenInput},
      {"NUL in the name", [&] { svc.file.openAppend(std::string("a\0b", 3)); }, err::BadFileName,
       place::OpenAppend},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The number and the place are checked separately because one cause can come from either way
    // of opening: a missing directory is PathNotFound for both, with a different place.
    auto r = thrown(c.open);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->number, c.number) << c.what;
    EXPECT_EQ(r->place, c.place) << c.what;
    // A failed opening must leave the slot empty, or each later case would end with
    // FileAlreadyOpen instead of its own error.
    EXPECT_FALSE(svc.file.isOpen()) << c.what;
  }
  // Appending creates a missing file but never the directory it should lie in.
  EXPECT_FALSE(fs::exists(dir_ / "nodir"));
}

// The same slot over files in memory, which fail where a test says.
class TextFileOnFakeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    svc.file.closeFile();
    // Checked after each test of this fixture: whatever failed on the way, the slot must have
    // given back its handle by the time it is closed.
    EXPECT_EQ(files.openHandles(), 0u);
  }

  static std::optional<ErrorReport> thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const ErrorReport& r) {
      return r;
    }
    return std::nullopt;
  }

  // Appends `text` and a line end: the report closeFile ends with, if any.
  std::optional<ErrorReport> save(const std::string& text) {
    // Only the report of closeFile is caught, since that is where the bytes are written. A failure
    // to open or to add text leaves this helper as an exception and fails the test.
    svc.file.openAppend("MORVANEL.txt");
    svc.file.writeFileText(text);
    svc.file.endFileLine();
    return thrown([&] { svc.file.closeFile(); });
  }

  // Declared before svc, which works on these files until it is destroyed.
  MemoryFileSystem files;
  HeadlessPlatform platform;
  Services svc{platform, files};
};

// A file that cannot be written is refused at opening, before the user has put any record into it.
TEST_F(TextFileOnFakeTest, ReadOnlyFileIsError75) {
  files.setContents("MORVANEL.txt", "x");
  files.setReadOnly("MORVANEL.txt");
  auto r = thrown([&] { svc.file.openAppend("MORVANEL.txt"); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->number, err::AccessDenied);
  EXPECT_EQ(r->place, place::OpenAppend);
  // The report keeps the system's own error beside the program's number, so that the message can
  // name the real cause.
  EXPECT_EQ(r->cause.systemError, EACCES);
  EXPECT_EQ(files.contents("MORVANEL.txt"), "x");
}

TEST_F(TextFileOnFakeTest, FailuresWhileOpeningGiveTheFileUp) {
  using Call = MemoryFileSystem::Call;
  struct Case {
    const char* what;
    Call call;
    int error;
    bool append;
    int number;
  };
  const Case cases[] = {
      {"size unknown (append)", Call::Status, EIO, true, err::MediaError},
      {"tail unreadable", Call::ReadAt, EIO, true, err::MediaError},
      {"size unknown (input)", Call::Status, EIO, false, err::MediaError},
  };
  for (const auto& c : cases) {
    files.setContents("MORVANEL.txt", "hdr\r\n\x1A");
    // Set only after the contents are in place, so that the failure meets the slot's own call.
    // Opening for append asks for the size and then reads the tail to look for an end marker, so
    // both calls can fail there.
    files.failNext(c.call, c.error);
    auto r = thrown([&] {
      if (c.append) {
        svc.file.openAppend("MORVANEL.txt");
      } else {
        svc.file.openInput("MORVANEL.txt");
      }
    });
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->number, c.number) << c.what;
    // Three things must hold after such a failure: the slot is empty, the handle is closed and the
    // file, its marker included, is as it was.
    EXPECT_FALSE(svc.file.isOpen()) << c.what;
    EXPECT_EQ(files.openHandles(), 0u) << c.what;
    EXPECT_EQ(files.contents("MORVANEL.txt"), "hdr\r\n\x1A") << c.what;
  }
}

TEST_F(TextFileOnFakeTest, ReadErrorInTheMiddleIsReported) {
  std::string bytes = "hdr\r\n\r\n";
  // The 30000 numbers with their line ends take 198,894 bytes, so reading needs several windows
  // and a failure in the second one falls well inside the file.
  for (int i = 1; i <= 30000; ++i) bytes += std::to_string(i) + "\r\n";
  files.setContents("MORVANEL.txt", bytes);
  files.failNext(MemoryFileSystem::Call::Read, EIO, 1);  // the second window
  svc.file.openInput("MORVANEL.txt");
  svc.file.readFileLine();
  svc.file.readFileLine();
  int read = 0;
  // The loop has no end of its own: only a report leaves it, and read counts the numbers that came
  // before.
  auto r = thrown([&] {
    for (;;) {
      svc.file.readFileNumber();
      ++read;
    }
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->number, err::MediaError);
  EXPECT_EQ(r->place, place::ReadFileNumber);
  EXPECT_EQ(r->cause.systemError, EIO);
  // The bounds are wide on purpose. A first window of 64 KiB would hold about 10,900 of these
  // numbers; the test only asks that the first window was used and the end not reached.
  EXPECT_GT(read, 1000);
  EXPECT_LT(read, 30000);
}

TEST_F(TextFileTest, APendingFaultIsReportedInsteadOfTheFileError) {
  svc.faults.raise(err::Overflow);
  // The missing file alone would give FileNotFound. The arithmetic fault was there first, so it is
  // the one reported.
  EXPECT_EQ(number([&] { svc.file.openInput(path("none.txt")); }), err::Overflow);
}

// --- a failed save loses nothing --------------------------------------------

// A FIFO would block the program for ever, a device take the records
// nowhere: only a regular file is a parameter file.
TEST_F(TextFileTest, AnythingButARegularFileIsRefusedAtOpen) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {{"FIFO", path("fifo")}, {"device", "/dev/full"}, {"null device", "/dev/null"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!fs::exists(c.name)) continue;
    // Both ways of opening must refuse. A FIFO without a partner would otherwise hold up the test
    // here and not just fail it.
    for (const bool append : {true, false}) {
      auto r = thrown([&] { append ? svc.file.openAppend(c.name) : svc.file.openInput(c.name); });
      ASSERT_TRUE(r);
      EXPECT_EQ(r->number, err::AccessDenied);
      EXPECT_EQ(r->place, append ? place::OpenAppend : place::OpenInput);
      EXPECT_EQ(r->cause.systemError, NotARegularFile);
      // The message is put together from the file name, the cause and, in brackets, what was being
      // attempted; only the last part depends on the mode.
      EXPECT_EQ(errorWords(*r, Language::English), c.name +
                                                       ": not a regular file (the parameter file cannot be opened " +
                                                       (append ? "for appending)" : "for reading)"));
      EXPECT_FALSE(svc.file.isOpen());
    }
  }
}

// Lets writes beyond `bytes` fail (EFBIG) for the life of the object, as a
// full disk would in the middle of a write.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so an object of this class should live only around the
  // save under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ ends the process. With the signal ignored, the write comes back with
    // EFBIG, which is what the tests need; it has to be ignored before the limit is in force.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    lim.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    // Restored after the limit, so that no write can meet the low limit while the signal is deadly
    // again.
    std::signal(SIGXFSZ, previous_);
  }
  // False when the limit could not be set. A test must check it, or its save would simply succeed.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*previous_)(int) = SIG_DFL;
  bool ok_ = false;
};

TEST_F(TextFileTest, FailedWritePutsTheFileBack) {
  // The marker is at offset 24 with four more bytes behind it, 29 in all. A save that starts at
  // the marker overwrites all five before it fails, so putting the file back means restoring them,
  // not just cutting the file.
  const std::string before = "nr  fig\r\n\r\n  1   2   3\r\n\x1Atail";
  writeBytes(path(), before);
  {
    // Room for a few bytes of the record only.
    FileSizeLimit limit(before.size() + 3);
    // With a limit of 32 bytes and the record starting at offset 24, 8 of its 122 bytes still fit
    // before the write fails.
    ASSERT_TRUE(limit.ok());
    svc.file.openAppend(path());
    svc.file.writeFileText(std::string(120, '7'));
    svc.file.endFileLine();
    auto r = thrown([&] { svc.file.closeFile(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number, err::DiskFull);
    EXPECT_EQ(r->place, place::CloseFile);
  }
  EXPECT_FALSE(svc.file.isOpen());
  EXPECT_EQ(readBytes(path()), before);
}

// Another program's line lands right before any one of the save's calls,
// from its opening to its last: each time both lines are in the file,
// whole, the other's first when it came before the save's write. At the
// end of the file the other writer may take no lock at all (the save
// appends in append mode); over an end marker it is a save like this one,
// which waits while the lock is held.
TEST_F(TextFileOnFakeTest, AnotherWritersLineLandsBetweenAnyTwoCallsOfASave) {
  using Call = MemoryFileSystem::Call;
  const std::string header = "nr  fig\r\n\r\n";
  const std::string other = "  2 other\r\n", mine = "  3 mine\r\n";
  // Plays the other program's whole save in one step, directly on the bytes in memory and without
  // any call of the file system, so it does not set off the hook that runs it.
  auto land = [&] {
    std::string& bytes = files.contents("MORVANEL.txt");
    const size_t marker = bytes.find('\x1A');  // another save writes there too
    if (marker != std::string::npos) bytes.resize(marker);
    bytes += other;
  };
  for (const std::string& before : {header, header + "\x1A"}) {
    // Over a marker both writers aim at the same offset, so the other one respects the lock. At
    // the plain end of the file it may land at any time.
    const bool locking = before != header;
    files.setContents("MORVANEL.txt", before);
    // A first save without interference only counts the calls; the loop below then repeats the
    // save once for each of those positions.
    const size_t first = files.calls().size();
    ASSERT_FALSE(save("  3 mine"));
    const size_t calls = files.calls().size() - first;
    for (size_t at = 0; at < calls; ++at) {
      SCOPED_TRACE(std::to_string(at) + " of " + std::to_string(calls) + (locking ? ", over a marker" : ""));
      files.setContents("MORVANEL.txt", before);
      size_t seen = 0;
      bool locked = false, landed = false, waiting = false;
      files.beforeCall = [&](Call call, const std::string& name) {
        if (name != "MORVANEL.txt") return;
        // seen counts the calls on this file from 0, so now is true exactly once, right before
        // call number at.
        const bool now = seen++ == at;
        if (now && locking && locked)
          waiting = true;  // until the save gives the lock back
        else if (now)
          land(), landed = true;
        // Set after the check above: right before the Lock call nobody holds the lock yet, so a
        // line due at that moment still lands at once.
        if (call == Call::Lock) locked = true;
      };
      ASSERT_FALSE(save("  3 mine"));
      // The hook refers to locals of this round and must be gone before they are.
      files.beforeCall = nullptr;
      // The writer that had to wait gets its turn when the save is over and the lock is free, so
      // its line comes second.
      if (waiting) land(), landed = true;
      // Guards the test itself: if the chosen call never came, nothing was interrupted and the
      // round would prove nothing.
      ASSERT_TRUE(landed);
      const std::string after = files.contents("MORVANEL.txt");
      EXPECT_TRUE(after == header + other + mine || after == header + mine + other) << after;
    }
  }
}

TEST_F(TextFileOnFakeTest, FailedSavePutsTheFileBack) {
  using Call = MemoryFileSystem::Call;
  const std::string header = "nr  fig\r\n\r\n  1   2   3\r\n";
  // Three kinds of ending: none to restore, a row of markers, and a marker with text behind it.
  // The last two are overwritten by the save and must come back byte for byte.
  const std::string befores[] = {header, header + "\x1A\x1A\x1A\x1A\x1A\x1A", header + "\x1Atail"};
  struct Failure {
    const char* what;
    bool atWrite;  // else at the sync
    int error;
    // The record has 122 bytes, so 3 or 50 leave it cut in the middle, while 0 fails before
    // anything is written.
    size_t partial;  // bytes a write still moves
    int number;
  };
  const Failure failures[] = {
      {"disk full after a few bytes", true, ENOSPC, 3, err::DiskFull},
      {"quota", true, EDQUOT, 0, err::DiskFull},
      {"media error", true, EIO, 50, err::MediaError},
      {"late failure at sync", false, EIO, 0, err::MediaError},
  };
  for (const auto& before : befores) {
    // Over an end marker the save writes at it; else it appends.
    const Call write = before.find('\x1A') == std::string::npos ? Call::Write : Call::WriteAt;
    for (const auto& f : failures) {
      files.setContents("MORVANEL.txt", before);
      // The third argument is the number of calls let through first, here none; the fourth is how
      // much the failing call still writes. At the sync all 122 bytes are already in the file and
      // still have to be taken out.
      files.failNext(f.atWrite ? write : Call::Sync, f.error, 0, f.partial);
      auto r = save(std::string(120, '7'));
      ASSERT_TRUE(r) << f.what;
      EXPECT_EQ(r->number, f.number) << f.what;
      EXPECT_EQ(r->place, place::CloseFile) << f.what;
      EXPECT_EQ(r->cause.systemError, f.error) << f.what;
      EXPECT_FALSE(svc.file.isOpen()) << f.what;
      EXPECT_EQ(files.openHandles(), 0u) << f.what;
      EXPECT_EQ(files.contents("MORVANEL.txt"), before) << f.what;
    }
  }
}

TEST_F(TextFileOnFakeTest, AFullDiskTakesPartOfTheRecordAndGivesItBack) {
  const std::string before = "hdr\r\n\r\n";
  files.setContents("MORVANEL.txt", before);
  // Room for 10 of the 122 bytes. Here no failure is set: the disk really runs out partway through
  // the record.
  files.setCapacity(before.size() + 10);
  auto r = save(std::string(120, '7'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->number, err::DiskFull);
  EXPECT_EQ(r->cause.systemError, ENOSPC);
  EXPECT_EQ(files.contents("MORVANEL.txt"), before);
}

// Another program appends to the file between this save's open and its
// write (a second window saving, a script): both lines end up whole, in the
// order they were written, wherever the file ended by then.
TEST_F(TextFileTest, AnotherWritersLineBetweenOpenAndCloseIsKept) {
  const std::string header = "nr  fig\r\n\r\n";
  struct Case {
    const char* what;
    std::string before;     // the file when this save opens it
    std::string meanwhile;  // the file when this save writes, another writer's line in it
    std::string after;      // the file after this save
  };
  const Case cases[] = {
      {"appended", header + "  1 a\r\n", header + "  1 a\r\n  2 other\r\n",
       header + "  1 a\r\n  2 other\r\n  3 mine\r\n"},
      {"into an empty file", "", "  2 other\r\n", "  2 other\r\n  3 mine\r\n"},
      // The marker this save saw is gone: the other writer wrote over it.
      {"over the marker this save saw", header + "\x1A", header + "  2 other\r\n",
       header + "  2 other\r\n  3 mine\r\n"},
      // The other writer left a marker: this save writes over it.
      {"over a marker the other left", header, header + "  2 other\r\n\x1A\x1A", header + "  2 other\r\n  3 mine\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path(), c.before);
    svc.file.openAppend(path());
    svc.file.writeFileText("  3 mine");
    svc.file.endFileLine();
    {
      // In place, as another program's save changes the file.
      std::fstream other(path(), std::ios::binary | std::ios::in | std::ios::out);
      // Written from offset 0 over the old bytes without truncating. This works because in each
      // case the new contents are at least as long as the old ones, so nothing old is left behind
      // them.
      other.write(c.meanwhile.data(), static_cast<std::streamsize>(c.meanwhile.size()));
    }
    // The place to write is settled only now. What openAppend saw of the end or of a marker may be
    // out of date, as the third and fourth cases show.
    svc.file.closeFile();
    EXPECT_EQ(readBytes(path()), c.after);
  }
}

// Two processes saving into one file at once, each a few hundred times:
// every line of both is in the file, whole.
TEST_F(TextFileTest, TwoWritersAtOnceLoseNoLine) {
  writeBytes(path(), "nr  fig\r\n\r\n");
  constexpr int Saves = 300;
  // Each writer builds its own platform and services, so the two processes share nothing but the
  // file and have to agree through it alone.
  const auto writer = [&](char tag) {
    HeadlessPlatform p;
    Services s(p);
    for (int k = 0; k < Saves; ++k) {
      s.file.openAppend(path());
      // The tag tells whose line it is, the counter shows a lost or repeated one, and the 80
      // letters make a line torn by the other writer visible.
      s.file.writeFileText(std::string(1, tag) + " " + std::to_string(k) + " " + std::string(80, tag));
      s.file.endFileLine();
      s.file.closeFile();
    }
  };
  // Real processes are used because each needs its own open files and locks. The child leaves
  // through _exit on both paths: returning would run TearDown there and delete the directory under
  // the parent.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      writer('b');
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  writer('a');
  int status = 0;
  // The file is read only when both writers have finished; the child's exit status also tells
  // whether one of its saves threw.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string text = readBytes(path());
  // The next counter expected from a and from b. The two may be mixed in any way, but each
  // writer's own lines must come in order and without a gap.
  std::vector<int> next = {0, 0};
  size_t lines = 0;
  for (size_t at = std::string("nr  fig\r\n\r\n").size(); at < text.size();) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at, end - at);
    // An empty line gives the terminating zero here, so it fails the check on the tag below.
    const char tag = line[0];
    ASSERT_TRUE(tag == 'a' || tag == 'b') << line;
    int& expect = next[static_cast<size_t>(tag - 'a')];
    EXPECT_EQ(line, std::string(1, tag) + " " + std::to_string(expect) + " " + std::string(80, tag));
    ++expect;
    ++lines;
    at = end + 2;
  }
  // 300 lines from each writer, 600 in all.
  EXPECT_EQ(lines, 2u * Saves);
  EXPECT_EQ(next, (std::vector<int>{Saves, Saves}));
}

// A failed save takes out its own bytes only, never another writer's line
// that came after the file was opened.
TEST_F(TextFileTest, FailedSaveKeepsAnotherWritersLine) {
  const std::string before = "nr  fig\r\n\r\n  1 a\r\n";
  const std::string other = "  2 other\r\n";
  writeBytes(path(), before);
  svc.file.openAppend(path());
  svc.file.writeFileText(std::string(120, '7'));
  svc.file.endFileLine();
  {
    // The stream is closed at the end of its block, so the other line is in the file before the
    // limit comes into force.
    std::ofstream o(path(), std::ios::binary | std::ios::app);
    o << other;
  }
  {
    // The limit counts the other writer's line too, so 3 bytes of this save's record still get in
    // and have to be cut off behind that line.
    FileSizeLimit limit(before.size() + other.size() + 3);
    ASSERT_TRUE(limit.ok());
    auto r = thrown([&] { svc.file.closeFile(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number, err::DiskFull);
  }
  EXPECT_EQ(readBytes(path()), before + other);
}

// --- reading lines ------------------------------------------------------------

TEST_F(TextFileTest, ReadFileLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;  // then error 62
  };
  // clang-format off
  const Case cases[] = {
      {"header, empty line, record", "hdr\r\n\r\n 1 2\r\n", {"hdr", "", " 1 2"}},
      {"last line without line end", "a\r\nb", {"a", "b"}},
      {"CR alone ends a line", "a\rb\r\r\n", {"a", "b", ""}},
      {"lone LF ends a line", "a\nb\r\nc\n\nd", {"a", "b", "c", "", "d"}},
      {"CR LF LF", "a\r\n\nb", {"a", "", "b"}},
      {"end marker ends the text", std::string("ab\x1A" "cd\r\n"), {"ab"}},
      {"marker at a line start", std::string("ab\r\n\x1A" "cd"), {"ab"}},
      {"other control bytes belong to the line", "\t\x01\xDB\x0C\r\n", {"\t\x01\xDB\x0C"}},
      {"empty file", "", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    openWith(c.bytes);
    // Traced for a CR b CR CR LF: the first CR ends a, the second ends b because no LF follows it,
    // and the third makes one line end with its LF, which gives an empty third line.
    for (const auto& want : c.lines) {
      // Must be false even when the line to come is empty: an empty line is still something to
      // read.
      EXPECT_FALSE(svc.file.atEnd()) << c.what;
      EXPECT_EQ(svc.file.readFileLine(), want) << c.what;
    }
    EXPECT_TRUE(svc.file.atEnd()) << c.what;
    auto r = thrown([&] { svc.file.readFileLine(); });
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->number, err::ReadPastEnd) << c.what;
    EXPECT_EQ(r->place, place::ReadFileLine) << c.what;
    svc.file.closeFile();
  }
}

// A line longer than any record can be (a sparse file, a binary) is a
// damaged file: reading stops after 4 MiB of it instead of keeping it whole.
TEST_F(TextFileTest, OverlongLineIsADamagedFile) {
  // Despite its name this holds 4 MiB, exactly the longest line that is accepted. The second line
  // in the file is one byte longer and is refused, so the test fixes the limit from both sides.
  const std::string mib(4 << 20, '0');
  openWith(mib + "\r\n" + mib + "0\r\n");
  EXPECT_EQ(svc.file.readFileLine(), mib);
  auto r = thrown([&] { svc.file.readFileLine(); });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->number, err::ReadPastEnd);
  EXPECT_EQ(r->place, place::ReadFileLine);
  // The number is the same as for reading past the end; only the words show that the line was too
  // long.
  EXPECT_EQ(errorWords(*r, Language::English),
            path() + ": a line longer than any record can be (the parameter file cannot be read)");
}

TEST_F(TextFileTest, LongLinesCrossTheReadWindow) {
  // At 200,000 bytes the line spans more than three times 64 KiB. The letters repeat every 26 and
  // 64 KiB is no multiple of 26, so a piece lost or put in the wrong place shows.
  std::string big;
  for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  openWith(big + "\r\nshort\r\n" + big);
  EXPECT_EQ(svc.file.readFileLine(), big);
  EXPECT_EQ(svc.file.readFileLine(), "short");
  EXPECT_EQ(svc.file.readFileLine(), big);
  EXPECT_TRUE(svc.file.atEnd());
}

TEST_F(TextFileTest, CrLfSplitAtSixtyFourKiB) {
  // The CR is the last byte of the first 64 KiB, the LF the first of the next.
  openWith(std::string(65535, 'a') + "\r\nb");
  EXPECT_EQ(svc.file.readFileLine(), std::string(65535, 'a'));
  EXPECT_EQ(svc.file.readFileLine(), "b");
  svc.file.closeFile();
  // The same split for numbers: 65534 blanks and the 7 put the CR at the last byte of the first 64
  // KiB. If the LF were not recognised as its partner, the items after it would come out
  // differently.
  openWith(std::string(65534, ' ') + "7\r\n\r\n8");
  EXPECT_EQ(svc.file.readFileNumber(), 7);
  EXPECT_EQ(svc.file.readFileNumber(), 0);  // the empty line is an empty item
  EXPECT_EQ(svc.file.readFileNumber(), 8);
}

TEST_F(TextFileTest, AtEndSeesTheMarkerWhichFileLengthCounts) {
  openWith(std::string("1\r\n\x1A\x1A\x1A"));
  // 3 bytes of text and 3 markers: the length is that of the file on disk, while atEnd and the
  // reading stop at the first marker.
  EXPECT_EQ(svc.file.fileLength(), 6);
  EXPECT_FALSE(svc.file.atEnd());
  EXPECT_EQ(svc.file.readFileNumber(), 1);
  EXPECT_TRUE(svc.file.atEnd());
  EXPECT_EQ(svc.file.fileLength(), 6);
  EXPECT_EQ(number([&] { svc.file.readFileNumber(); }), err::ReadPastEnd);
}

// --- reading numbers ----------------------------------------------------------

struct NumberCase {
  const char* what;
  std::string bytes;
  // Compared exactly, so fractions need the L suffix: 0.12345 as a double is a different value
  // from the long double that is read.
  std::vector<long double> values;  // then error 62
};

// An item ends at a blank, a comma or a line end, and an empty one reads as 0, so 1,,2, followed
// by CR LF and 3 gives 1, 0, 2, 0, 3. A leading CR LF makes an empty item too, but a second lone
// LF does not. A leading percent sign is skipped, and TABs vanish, so 1 TAB 2 is 12.
TEST_F(TextFileTest, ReadFileNumberItems) {
  // clang-format off
  const NumberCase cases[] = {
      {"blanks, comma and line end", "  12    3,4\r\n5", {12, 3, 4, 5}},
      {"overflow marker", " %1.00000 .12345", {1, 0.12345L}},
      {"marked wide numbers", "%1000 %-12 %0.00000 %-.50000", {1000, -12, 0, -0.5L}},
      {"empty items", "1,,2,\r\n3", {1, 0, 2, 0, 3}},
      {"CR at the start of an item", "\r\n7", {0, 7}},
      {"blanks before a comma", "3 , 4", {3, 4}},
      {"trailing blanks and line end", "1 2 3   \r\n", {1, 2, 3}},
      {"TABs are dropped", "1\t2 \t3", {12, 3}},
      {"lone LF ends an item", "1\n2 3\n\n4\n", {1, 2, 3, 4}},
      {"text reads as 0", "abc 12abc - . +", {0, 12, 0, 0, 0}},
      {"signs and points", "+5 -5 .5 5. -.25", {5, -5, 0.5L, 5, -0.25L}},
      {"exponents", "1.5E2 1.5D2 1.5e-2 1.5d+2 2E 2E+ 3E2x", {150, 150, 0.015L, 150, 2, 2, 300}},
      {"stops at what does not fit", "1.2.3 4-5 6E2E3", {1.2L, 4, 600}},
      {"end marker inside an item", std::string("12\x1A" "34"), {12}},
      {"end marker after the line end", std::string("12\r\n\x1A"), {12}},
      {"empty file", "", {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    openWith(c.bytes);
    for (long double want : c.values) {
      // The longest part that forms a number counts and the rest of the item is dropped: 1.2.3
      // gives 1.2, 4-5 gives 4, and 6E2E3 gives 600.
      EXPECT_EQ(svc.file.readFileNumber(), want) << c.what;
    }
    // The last number has to take the blanks and the line end behind it along, or a loop that runs
    // until atEnd would try to read one number too many.
    EXPECT_TRUE(svc.file.atEnd()) << c.what;
    auto r = thrown([&] { svc.file.readFileNumber(); });
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->number, err::ReadPastEnd) << c.what;
    EXPECT_EQ(r->place, place::ReadFileNumber) << c.what;
    svc.file.closeFile();
  }
  // Text that is no number reads as 0 quietly, without leaving a fault for a later operation to
  // report.
  EXPECT_EQ(svc.faults.pending(), 0);
}

TEST_F(TextFileTest, BlanksAloneAreNotANumber) {
  openWith("7    ");
  EXPECT_EQ(svc.file.readFileNumber(), 7);
  EXPECT_TRUE(svc.file.atEnd());
  svc.file.closeFile();
  openWith("    ");
  // Blanks in front of the end do not count as the end until a read has tried them, so atEnd can
  // still say false here although the next number fails. Blanks after the 7 above were taken along
  // with it.
  EXPECT_FALSE(svc.file.atEnd());
  EXPECT_EQ(number([&] { svc.file.readFileNumber(); }), err::ReadPastEnd);
}

TEST_F(TextFileTest, ReadFileNumberIsCorrectlyRounded) {
  // The last two are far outside the range of a double, which would turn them into 0 and infinity.
  // They only come out right if the conversion stays in long double throughout.
  openWith("0.1 0.31234 123456789.123456789 1e-4940 -7e4931");
  for (const char* text : {"0.1", "0.31234", "123456789.123456789", "1e-4940", "-7e4931"}) {
    EXPECT_EQ(svc.file.readFileNumber(), std::strtold(text, nullptr)) << text;
  }
  EXPECT_EQ(svc.faults.pending(), 0);
}

TEST_F(TextFileTest, NumberBeyondTheExtendedRangeIsAnOverflowFault) {
  openWith("1E99999 5");
  // Overflow does not throw here: the read returns infinity and leaves the fault pending, and the
  // next item is still read as usual.
  EXPECT_TRUE(std::isinf(svc.file.readFileNumber()));
  EXPECT_EQ(svc.faults.pending(), err::Overflow);
  EXPECT_EQ(svc.file.readFileNumber(), 5);
}

TEST_F(TextFileTest, ReadsBackARecordOfTheParameterFile) {
  const std::string record =
      " 12   2  57   8  41 .31234 .06789 47.2500 0.26180     7     1   0   5     3 14  7  0  9 11 ";
  const std::string header = "nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren";
  // The second record has its first four characters, the 12 with a blank on each side, replaced by
  // %1000, a number too wide for its column.
  openWith(header + "\r\n\r\n" + record + "\r\n" + "%1000" + record.substr(4) + "\r\n");
  EXPECT_EQ(svc.file.readFileLine(), header);
  EXPECT_EQ(svc.file.readFileLine(), "");
  // Nineteen numbers in the order of the record. The last five are not separate lines of the file
  // but go on in the same one.
  const std::vector<long double> values = {12, 2, 57, 8, 41, 0.31234L, 0.06789L, 47.25L, 0.2618L, 7,
                                           1,  0, 5,  3, 14, 7,        0,        9,      11};
  for (int rec = 0; rec < 2; ++rec) {
    // After the 11 there is still a blank and a line end. They must not look like another item, or
    // the second record would be read one number out of step.
    ASSERT_FALSE(svc.file.atEnd());
    for (size_t k = 0; k < values.size(); ++k) {
      long double want = (rec == 1 && k == 0) ? 1000 : values[k];
      EXPECT_EQ(svc.file.readFileNumber(), want) << "record " << rec << " number " << k;
    }
  }
  EXPECT_TRUE(svc.file.atEnd());
}

TEST_F(TextFileTest, LongItemsKeep255Bytes) {
  const std::string ones(1000, '1');
  openWith(ones + " 2");
  // The first 255 digits make the value. The other 745 are skipped with the item and do not turn
  // up as a number of their own, so the next read gives 2.
  EXPECT_EQ(svc.file.readFileNumber(), std::strtold(std::string(255, '1').c_str(), nullptr));
  EXPECT_EQ(svc.file.readFileNumber(), 2);
  EXPECT_TRUE(svc.file.atEnd());
}

TEST_F(TextFileTest, ArbitraryBytesReadOrEndWithError62) {
  // The fixed seed gives the same bytes in each run, so a failing round can be repeated.
  std::mt19937 gen(20240611);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(static_cast<size_t>(5000 + round * 997), '\0');
    for (auto& b : bytes) b = static_cast<char>(gen() & 0xFF);
    // Some rounds without end markers, so reading runs to the physical end.
    if (round % 2 == 0) {
      for (auto& b : bytes) {
        if (b == '\x1A') b = ' ';
      }
    }
    openWith(bytes);
    int reads = 0;
    for (;;) {
      svc.faults.clear();  // a random item may overflow
      auto r = thrown([&] { svc.file.readFileNumber(); });
      if (r) {
        EXPECT_EQ(r->number, err::ReadPastEnd) << "round " << round;
        break;
      }
      // Each read has to use up at least one byte. The longest round has 23,943 bytes, so 100,000
      // reads can only mean that the position stands still.
      ASSERT_LT(++reads, 100000) << "reading does not advance";
    }
    // After the failed read the slot must agree that nothing is left, in rounds that stop at a
    // marker and in those that run to the last byte.
    EXPECT_TRUE(svc.file.atEnd());
    svc.file.closeFile();
  }
}

TEST_F(TextFileTest, ManyRecordsAcrossTheReadWindow) {
  std::string bytes = "hdr\r\n\r\n";
  // The counter stands at both ends of the record, so a number lost or cut in two where one window
  // meets the next changes a value that is checked.
  for (int i = 1; i <= 6000; ++i) bytes += std::to_string(i) + " .5 -" + std::to_string(i) + "\r\n";
  // The records come to 87,793 bytes. Should someone shorten them, this stops the test from
  // passing without ever crossing a window.
  ASSERT_GT(bytes.size(), 64u * 1024u);
  openWith(bytes);
  svc.file.readFileLine();
  svc.file.readFileLine();
  for (int i = 1; i <= 6000; ++i) {
    ASSERT_FALSE(svc.file.atEnd());
    ASSERT_EQ(svc.file.readFileNumber(), i);
    ASSERT_EQ(svc.file.readFileNumber(), 0.5L);
    ASSERT_EQ(svc.file.readFileNumber(), -i);
  }
  EXPECT_TRUE(svc.file.atEnd());
}

}  // namespace
}  // namespace mv
