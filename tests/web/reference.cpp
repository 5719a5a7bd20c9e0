// What the desktop program does for a key script, for the browser tests to
// compare against: runs one of the programs over the headless backend in a
// folder and leaves there the last screen (screen.bin, one colour number per
// pixel), the queued tones (tones.json) and the program's MORVANEL.txt.
//
//   morvanel-web-reference DIR nl|en|classic START_SECONDS [TIME=KEYS ...]
//
// KEYS is typed one key per character; <SPACE>, <ENTER>, <ESC>, <BS>,
// <LEFT> and <F1>..<F4> name the keys without a plain character. The run
// ends, as headless runs do, when the script is spent and a key is wanted.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "classic/classic.h"
#include "programs/entry.h"
#include "services/keys.h"
#include "services/platform/headless/headless.h"

namespace {

// clang-format off
const std::map<std::string, std::string> NamedKeys = {
    {"SPACE", mv::keys::Space}, {"ENTER", mv::keys::Enter}, {"ESC", mv::keys::Esc},
    {"BS", mv::keys::Backspace}, {"LEFT", mv::keys::Left},   {"F1", mv::keys::F1},
    {"F2", mv::keys::F2},       {"F3", mv::keys::F3},       {"F4", mv::keys::F4},
};
// clang-format on

bool addKeys(mv::HeadlessPlatform& platform, const std::string& item) {
  const size_t eq = item.find('=');
  if (eq == std::string::npos) return false;
  const double at = std::atof(item.substr(0, eq).c_str());
  const std::string keys = item.substr(eq + 1);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '<') {
      const size_t close = keys.find('>', i);
      if (close == std::string::npos) return false;
      const auto named = NamedKeys.find(keys.substr(i + 1, close - i - 1));
      if (named == NamedKeys.end()) return false;
      platform.keyAt(at, named->second);
      i = close;
    } else {
      platform.keyAt(at, std::string(1, keys[i]));
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s DIR nl|en|classic START_SECONDS [TIME=KEYS ...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::string program = argv[2];
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);

  mv::HeadlessPlatform platform(std::atof(argv[3]));
  for (int i = 4; i < argc; ++i) {
    if (!addKeys(platform, argv[i])) {
      std::fprintf(stderr, "bad key script item: %s\n", argv[i]);
      return 2;
    }
  }

  int status = 0;
  if (program == "classic") {
    status = mv::runClassic(platform);
  } else if (program == "en") {
    status = mv::runMorvanel(platform, mv::englishTexts());
  } else if (program == "nl") {
    status = mv::runMorvanel(platform, mv::dutchTexts());
  } else {
    std::fprintf(stderr, "unknown program: %s\n", program.c_str());
    return 2;
  }

  const mv::Framebuffer& fb = platform.framebuffer();
  std::ofstream("screen.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(fb.data()), static_cast<std::streamsize>(fb.size()));
  std::ofstream tones("tones.json");
  tones << "[";
  const char* sep = "";
  for (const auto& t : platform.tones()) {
    tones << sep << "{\"divisor\":" << t.tone.divisor << ",\"sound\":" << t.tone.soundMusicTicks
          << ",\"silent\":" << t.tone.silentMusicTicks << "}";
    sep = ",";
  }
  tones << "]\n";
  std::printf("%d\n", status);
  return 0;
}
