// The programs in a web page: one entry for all three, the program chosen
// when it is built (MORVANEL_ENGLISH, MORVANEL_CLASSIC, or the Dutch one).
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classic/classic.h"
#include "engine/state.h"
#include "image/png_writer.h"
#include "paramfile/record.h"
#include "programs/entry.h"
#include "services/errors.h"
#include "services/platform/headless/headless.h"
#include "services/platform/web/web_platform.h"
#include "services/services.h"
#include "services/words.h"

namespace {
mv::WebPlatform* g_platform = nullptr;

#if defined(MORVANEL_ENGLISH)
constexpr mv::Language ProgramLanguage = mv::Language::English;
#else
constexpr mv::Language ProgramLanguage = mv::Language::Dutch;
#endif

// What the last file check found.
struct FileCheck {
  int records = 0;
  int last = 0;         // the number of the last record, 0 without records
  std::string problem;  // why the file cannot be read, in words; empty if it can
};

FileCheck& fileCheck() {
  static FileCheck check;
  return check;
}
}  // namespace

// clang-format off
EM_JS(void, mv_web_picture_png, (const uint8_t* bytes, int length), {
  Module.web.picturePng(HEAPU8.slice(bytes, bytes + length));
});
// clang-format on

// The page calls this once per animation frame while it returns 1.
extern "C" EMSCRIPTEN_KEEPALIVE int mv_web_frame() { return g_platform != nullptr && g_platform->frame() ? 1 : 0; }

// Reads the parameter file at `path` through as the program does at its
// start (a missing or empty file has no records; the file gets its header
// then); returns the number of records, or -1 when the file cannot be read
// to its end, and mv_web_check_problem then says where and why, in the
// program's language. The page asks this before it keeps a file, so a file
// the program cannot read never takes the place of one it can. Nothing
// here waits: it may be called while the program sleeps.
extern "C" EMSCRIPTEN_KEEPALIVE int mv_web_check_file(const char* path) {
  FileCheck& check = fileCheck();
  check = FileCheck{};
  mv::HeadlessPlatform platform;
  mv::Services svc(platform);
  mv::ParameterFile file(svc, path);
  mv::ParameterSet p{};
  mv::ColourList colours{};
  try {
    check.last = file.prepareParameterFile(p, colours);
    file.openForReading();
    while (!file.atEnd()) {
      file.readRecord(p, colours);
      ++check.records;
    }
    file.close();
  } catch (const mv::ErrorReport& report) {
    std::string words = mv::errorWords(report, ProgramLanguage);
    const std::string prefix = std::string(path) + ": ";
    if (words.compare(0, prefix.size(), prefix) == 0) words.erase(0, prefix.size());
    check.problem = words;
    check.records = -1;
  }
  return check.records;
}

extern "C" EMSCRIPTEN_KEEPALIVE int mv_web_check_last() { return fileCheck().last; }
extern "C" EMSCRIPTEN_KEEPALIVE const char* mv_web_check_problem() { return fileCheck().problem.c_str(); }

// The page's Ctrl+S and "Save picture": the screen as a PNG, handed to the
// page to download. A picture's PNG carries its record in the exact form,
// as PrintScreen's on the desktop; a help page or a dialog carries none.
// 0 when there is no program or the image cannot be encoded.
extern "C" EMSCRIPTEN_KEEPALIVE int mv_web_save_picture() {
  if (g_platform == nullptr) return 0;
  const std::vector<uint8_t> png =
      mv::encodePng(g_platform->framebuffer().data(), mv::ScreenWidth, mv::ScreenHeight, g_platform->shownRecord());
  if (png.empty()) return 0;
  mv_web_picture_png(png.data(), static_cast<int>(png.size()));
  return 1;
}

int main() {
  mv::WebPlatform platform;
  g_platform = &platform;
#if defined(MORVANEL_CLASSIC)
  const int status = mv::runClassic(platform);
#else
  // The page keeps the file in step with the other pages of the browser
  // that write it, so each save numbers on from the file as it is then.
  mv::RunSettings run;
  run.numberFromFileAtSave = true;
#if defined(MORVANEL_ENGLISH)
  const int status = mv::runMorvanel(platform, mv::englishTexts(), run);
#else
  const int status = mv::runMorvanel(platform, mv::dutchTexts(), run);
#endif
#endif
  g_platform = nullptr;
  platform.ended(status);
  return status;
}
