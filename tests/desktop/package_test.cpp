// The Debian package as `make package` builds it: its name, its file list,
// dependencies read from the programs, programs that run from a scratch
// root where it is unpacked, and lintian without errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "tests/e2e/harness.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// SetUp looks for exactly this file name, so the version the tests are compiled with and the
// architecture must both match what cpack writes. A package named for another architecture is not
// found.
const std::string PackageName = std::string("morvanel_") + MORVANEL_VERSION + "_amd64.deb";

// Builds the package once for the whole suite and keeps its path and build result in static
// members. The tests only read the package, and those that need its files unpack it into a scratch
// folder of their own, so their order does not matter.
class PackageTest : public ::testing::Test {
 protected:
  // The result is stored here and not checked, so that SetUp can report a failed build in each
  // test, with cpack's output.
  static void SetUpTestSuite() {
    out_ = new e2e::ScratchDir;
    // -B sends the package to the scratch folder instead of the build folder, so a package left
    // there by an earlier run cannot be taken for this one.
    built_ = e2e::run(
        {"cpack", "-G", "DEB", "--config", std::string(MORVANEL_BUILD_DIR) + "/CPackConfig.cmake", "-B", out_->path()},
        e2e::bound(300), {}, MORVANEL_BUILD_DIR);
  }
  static void TearDownTestSuite() {
    delete out_;
    out_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. The status alone is not enough:
    // cpack may succeed and still write a package of another name.
    ASSERT_EQ(built_.status, 0) << built_.out << built_.err;
    ASSERT_TRUE(fs::exists(package())) << "no " << PackageName << " in " << out_->path();
  }
  static std::string package() { return out_->file(PackageName); }

  // A pointer, so that the folder is made and deleted with the suite and not at program start and
  // exit. package() may be called only between those two moments.
  static e2e::ScratchDir* out_;
  static e2e::RunResult built_;
};

e2e::ScratchDir* PackageTest::out_ = nullptr;
e2e::RunResult PackageTest::built_;

TEST_F(PackageTest, HoldsWhatAnInstallPutsInPlace) {
  const e2e::RunResult list = e2e::run({"dpkg-deb", "--contents", package()}, e2e::bound(60));
  ASSERT_EQ(list.status, 0) << list.err;
  // dpkg-deb lists paths from "./" on. The blank before and the line end or arrow after make the
  // match a whole name: "./usr/bin/morvanel" is not found in the line of "./usr/bin/morvanel-en".
  for (const char* file : {"./usr/bin/morvanel",
                           "./usr/bin/morvanel-en",
                           "./usr/bin/morvanel-classic",
                           "./usr/bin/morvanel-render",
                           "./usr/share/applications/morvanel.desktop",
                           "./usr/share/applications/morvanel-en.desktop",
                           "./usr/share/applications/morvanel-classic.desktop",
                           "./usr/share/icons/hicolor/48x48/apps/morvanel.png",
                           "./usr/share/icons/hicolor/128x128/apps/morvanel.png",
                           "./usr/share/icons/hicolor/256x256/apps/morvanel.png",
                           "./usr/share/man/man6/morvanel.6.gz",
                           "./usr/share/man/man6/morvanel-en.6.gz",
                           "./usr/share/man/man6/morvanel-classic.6.gz",
                           "./usr/share/man/man1/morvanel-render.1.gz",
                           "./usr/share/xscreensaver/config/morvanel.xml",
                           "./usr/share/doc/morvanel/copyright",
                           "./usr/share/doc/morvanel/LICENSE",
                           "./usr/share/doc/morvanel/unifont.copyright",
                           "./usr/share/doc/morvanel/changelog.gz",
                           "./usr/share/bash-completion/completions/morvanel",
                           "./usr/share/bash-completion/completions/morvanel-en",
                           "./usr/share/bash-completion/completions/morvanel-classic",
                           "./usr/share/bash-completion/completions/morvanel-render"}) {
    // A file's line ends with its name; a link's goes on with " -> ".
    const bool listed = list.out.find(std::string(" ") + file + "\n") != std::string::npos ||
                        list.out.find(std::string(" ") + file + " -> ") != std::string::npos;
    EXPECT_TRUE(listed) << file;
  }
  // Nothing of the build or the tests.
  EXPECT_EQ(list.out.find("test"), std::string::npos);
  EXPECT_EQ(list.out.find("/include/"), std::string::npos);
}

TEST_F(PackageTest, DependsOnTheLibrariesTheProgramsUse) {
  const e2e::RunResult fields =
      e2e::run({"dpkg-deb", "--field", package(), "Package", "Version", "Architecture", "Depends", "Description"},
               e2e::bound(60));
  ASSERT_EQ(fields.status, 0) << fields.err;
  // The line end closes the value, so a version 1.2 would not pass for 1.20.
  EXPECT_NE(fields.out.find("Package: morvanel\n"), std::string::npos);
  EXPECT_NE(fields.out.find(std::string("Version: ") + MORVANEL_VERSION + "\n"), std::string::npos);
  EXPECT_NE(fields.out.find("Architecture: amd64\n"), std::string::npos);
  // Only the start of a package name has to match: a version bound may follow it, or a suffix, as
  // in libpng16-16t64.
  for (const char* lib : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libpng16-16", "libx11-6"}) {
    EXPECT_NE(fields.out.find(lib), std::string::npos) << lib << "\n" << fields.out;
  }
  EXPECT_NE(fields.out.find("Description: symmetric carpet designs"), std::string::npos);
  // Asked for a single field, dpkg-deb prints the value without the field's name, hence the
  // comparison with the bare word.
  const e2e::RunResult suggests = e2e::run({"dpkg-deb", "--field", package(), "Suggests"}, e2e::bound(60));
  EXPECT_EQ(suggests.out, "xscreensaver\n");
}

// Built as Debian builds its packages: relocations read-only and resolved
// at start-up, and no compiler notes left in the programs.
TEST_F(PackageTest, ProgramsAreHardenedAndStripped) {
  if (!MORVANEL_HARDENED) {
    GTEST_SKIP() << "this build goes without the hardening flags (sanitizers, or not GCC)";
  }
  e2e::ScratchDir root;
  // -x only extracts the files: nothing is installed, no maintainer script runs and no root rights
  // are needed.
  ASSERT_EQ(e2e::run({"dpkg-deb", "-x", package(), root.path()}, e2e::bound(60)).status, 0);
  for (const char* prog : {"morvanel", "morvanel-en", "morvanel-classic", "morvanel-render"}) {
    SCOPED_TRACE(prog);
    const std::string file = root.file(std::string("usr/bin/") + prog);
    const e2e::RunResult sections = e2e::run({"readelf", "--section-headers", "--wide", file}, e2e::bound(30));
    ASSERT_EQ(sections.status, 0) << sections.err;
    // Stripping takes away .symtab but leaves .dynsym, which the loader needs and the symbol
    // checks below read.
    EXPECT_EQ(sections.out.find(" .comment "), std::string::npos);
    EXPECT_EQ(sections.out.find(" .symtab "), std::string::npos);
    const e2e::RunResult segments =
        e2e::run({"readelf", "--program-headers", "--dynamic", "--wide", file}, e2e::bound(30));
    // The two belong together: BIND_NOW has the loader resolve every symbol at start-up, so that
    // the RELRO part, with the addresses it filled in, can then be made read-only.
    EXPECT_NE(segments.out.find("GNU_RELRO"), std::string::npos);
    EXPECT_NE(segments.out.find("BIND_NOW"), std::string::npos);
    // Checked memory and string functions are called where the compiler
    // could see a buffer's size.
    const e2e::RunResult symbols = e2e::run({"readelf", "--dyn-syms", "--wide", file}, e2e::bound(30));
    // Fortified calls such as __memcpy_chk@ appear only when the compiler optimises.
    // __stack_chk_fail@ cannot satisfy this search, as "_chk" is not followed by "@" there; the
    // stack protector works without optimisation and is checked either way.
    if (MORVANEL_OPTIMISED) {
      EXPECT_NE(symbols.out.find("_chk@"), std::string::npos);
    }
    EXPECT_NE(symbols.out.find("__stack_chk_fail@"), std::string::npos);
  }
}

TEST_F(PackageTest, ProgramsRunFromTheUnpackedPackage) {
  e2e::ScratchDir root;
  ASSERT_EQ(e2e::run({"dpkg-deb", "-x", package(), root.path()}, e2e::bound(60)).status, 0);
  const e2e::RunResult render = e2e::run({root.file("usr/bin/morvanel-render"), "--help"}, e2e::bound(30));
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_NE(render.out.find("morvanel-render"), std::string::npos);
  // DISPLAY is removed because --version has to answer without a window.
  const e2e::RunResult version =
      e2e::run({"env", "-u", "DISPLAY", root.file("usr/bin/morvanel"), "--version"}, e2e::bound(30));
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("morvanel ") + MORVANEL_VERSION + "\n");
}

TEST_F(PackageTest, LintianFindsNoErrors) {
  const std::string lintian = e2e::onPath("lintian");
  if (lintian.empty()) GTEST_SKIP() << "skipped: lintian is not installed (Debian package lintian)";
  // --display-info adds the lines below warning level, so that the tags searched for below are
  // seen at that level too.
  const e2e::RunResult r = e2e::run({lintian, "--no-tag-display-limit", "--display-info", package()}, e2e::bound(300));
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    // rfind from position 0 can match only at the start of the line: an error line gives 0, and
    // "E: " further on in a line does not count.
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    if (line.rfind("W: ", 0) == 0) std::cout << "lintian warning: " << line << "\n";
    // Nor the hints of a build without Debian's hardening and stripping
    // (a sanitizer build goes without the hardening on purpose).
    if (!MORVANEL_HARDENED || !MORVANEL_OPTIMISED) continue;
    for (const char* tag : {"hardening-no-bindnow", "hardening-no-fortify-functions", "hardening-no-relro",
                            "binary-has-unneeded-section"}) {
      EXPECT_EQ(line.find(tag), std::string::npos) << line;
    }
  }
  // If lintian breaks off without output, the loop has nothing to check; only this bound on the
  // status then fails the test.
  EXPECT_LE(r.status, 1) << r.err;  // 1: tags of some kind were found
}

}  // namespace
}  // namespace mv
