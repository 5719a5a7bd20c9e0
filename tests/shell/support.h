#pragma once
// Test support shared by the shell, parameter file and program tests: a
// scratch directory, file bytes, text read back from the framebuffer, the
// tunes of the tone log, and a headless platform that remembers what the
// screen showed at the moments a test cares about.
#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/font.h"
#include "services/platform/headless/headless.h"
#include "tests/support/scratch.h"

namespace mv::testing {

inline const std::string FileHeader =
    "nr  fig fig2 fr imdl   b     c     ro     bet       modl  irev isw kl :   paletkleuren";

// ---- Text on the screen ------------------------------------------------

// Whether the cells from (row, column) on show `text` in `colour`: glyph
// pixels in the colour, every other pixel of each cell black.
inline bool showsText(const Framebuffer& fb, int row, int column, std::string_view text, int colour) {
  for (size_t k = 0; k < text.size(); ++k) {
    const font::Glyph& glyph = font::glyphs[static_cast<unsigned char>(text[k])];
    int c = column + static_cast<int>(k);
    if (c > 80) return false;
    for (int y = 0; y < font::GlyphHeight; ++y) {
      for (int x = 0; x < font::GlyphWidth; ++x) {
        uint8_t want = (glyph[static_cast<size_t>(y)] & (0x80u >> x)) ? static_cast<uint8_t>(colour) : 0;
        size_t at = static_cast<size_t>((row - 1) * 16 + y) * ScreenWidth + static_cast<size_t>((c - 1) * 8 + x);
        if (fb[at] != want) return false;
      }
    }
  }
  return true;
}

// The characters of one text row as far as they are text in one colour
// ('?' for a cell that shows no glyph), for messages and searches.
inline std::string rowText(const Framebuffer& fb, int row, int columns = 80) {
  static const std::map<std::array<uint8_t, 16>, char> byPattern = [] {
    std::map<std::array<uint8_t, 16>, char> m;
    auto add = [&](int code) { m.emplace(font::glyphs[static_cast<size_t>(code)], static_cast<char>(code)); };
    for (int code = 32; code < 127; ++code) add(code);
    for (int code = 0; code < 256; ++code) add(code);
    return m;
  }();
  std::string out;
  for (int c = 1; c <= columns; ++c) {
    std::array<uint8_t, 16> bits{};
    int ink = 0;
    bool text = true;
    for (int y = 0; y < 16 && text; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint8_t v = fb[static_cast<size_t>((row - 1) * 16 + y) * ScreenWidth + static_cast<size_t>((c - 1) * 8 + x)];
        if (v == 0) continue;
        if (ink != 0 && v != ink) text = false;
        ink = v;
        bits[static_cast<size_t>(y)] = static_cast<uint8_t>(bits[static_cast<size_t>(y)] | (0x80u >> x));
      }
    }
    auto it = text ? byPattern.find(bits) : byPattern.end();
    out += it == byPattern.end() ? '?' : it->second;
  }
  return out;
}

// The whole screen as text rows, for failure messages.
inline std::string screenText(const Framebuffer& fb) {
  std::string out;
  for (int r = 1; r <= 30; ++r) out += std::to_string(r) + ": " + rowText(fb, r) + "\n";
  return out;
}

inline bool screenIsBlack(const Framebuffer& fb) {
  for (uint8_t v : fb) {
    if (v != 0) return false;
  }
  return true;
}

// ---- Tunes ---------------------------------------------------------------

// A tone as the log shows it: divisor and sounding music ticks.
using Note = std::pair<uint32_t, uint32_t>;

inline std::vector<Note> tune(std::string_view name) {
  // clang-format off
  static const std::map<std::string, std::vector<Note>, std::less<>> tunes = {
      {"beep", {{1492, 144}}},
      {"o1l24c", {{9039, 42}}},
      {"o1l12c", {{9039, 85}}},
      {"o3l12cg", {{2259, 85}, {1506, 85}}},
      {"o3l12c", {{2259, 85}}},
      {"o1l12gc", {{6026, 85}, {9039, 85}}},
      {"o3l24c", {{2259, 42}}},
  };
  // clang-format on
  return tunes.find(name)->second;
}

// The notes of several tunes in a row.
inline std::vector<Note> tunes(std::initializer_list<std::string_view> names) {
  std::vector<Note> out;
  for (std::string_view n : names) {
    auto t = tune(n);
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

// ---- A platform that remembers ------------------------------------------

class RecordingPlatform : public HeadlessPlatform {
 public:
  struct Shot {
    ServiceCall call;  // the service call that returned
    Framebuffer screen;
  };

  // Every text on row 1, as far as it spans the top line (22 columns), in
  // the order it appeared, with its colour.
  struct TopText {
    std::string text;
    int colour;
  };

  std::vector<Note> notesSince(size_t mark) const {
    std::vector<Note> out;
    for (size_t k = mark; k < tones().size(); ++k) {
      out.emplace_back(tones()[k].tone.divisor, tones()[k].tone.soundMusicTicks);
    }
    return out;
  }
  size_t toneMark() const { return tones().size(); }

  // What the screen showed when each wait and each line input returned.
  std::vector<Shot> shots;
  // Every record line the screen was said to show ("" for none), in order.
  std::vector<std::string> shownRecords;

  void pictureShown(std::string_view recordLine) override { shownRecords.emplace_back(recordLine); }
  // Every record line the recall dialog listed, in order.
  std::vector<std::string> listedRecords;
  void recordListed(std::string_view recordLine) override { listedRecords.emplace_back(recordLine); }
  // Every save the program told of: the record's number and its note.
  struct Saved {
    int nr;
    std::string note;
  };
  std::vector<Saved> savedRecords;
  void recordSaved(int16_t nr, std::string_view note) override { savedRecords.push_back({nr, std::string(note)}); }
  std::vector<TopText> topTexts;

  void screenChanged() override {
    HeadlessPlatform::screenChanged();
    const Framebuffer& fb = framebuffer();
    std::string row = rowText(fb, 1, 22);
    int colour = 0;
    for (size_t k = 0; k < 22 * 8 && colour == 0; ++k) {
      for (int y = 0; y < 16 && colour == 0; ++y) colour = fb[static_cast<size_t>(y) * ScreenWidth + k];
    }
    if (topTexts.empty() || topTexts.back().text != row || topTexts.back().colour != colour) {
      topTexts.push_back({row, colour});
    }
  }

  void serviceReturned(ServiceCall call) override {
    HeadlessPlatform::serviceReturned(call);
    if (call == ServiceCall::WaitForKey || call == ServiceCall::ReadNumberLine) shots.push_back({call, framebuffer()});
  }

  // Whether row 1 showed `text` in `colour` at some time since top-text mark.
  bool topShowed(size_t mark, std::string_view text, int colour) const {
    for (size_t k = mark; k < topTexts.size(); ++k) {
      if (topTexts[k].text.compare(0, text.size(), text) == 0 && topTexts[k].colour == colour) return true;
    }
    return false;
  }
};

}  // namespace mv::testing
