// Real sound: one session of the program with SDL's disk audio driver,
// which writes every sample the backend renders to a file. The backend asks
// for 44.1 kHz, 16-bit signed samples in the machine's byte order, mono, and
// the disk driver writes them as they are. From the samples: the beeps of
// the help pages and of ESC are square waves of 799.7 Hz sounding 0.247 s,
// and 'b' plays one note of 528.2 Hz sounding 72 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/screens.h"

namespace mv::e2e {
namespace {

constexpr double SampleRate = 44100;

struct Sounding {
  double startSeconds = 0;
  double seconds = 0;      // from the first to the last sample at half the peak or more
  double hz = 0;           // from the rising edges
  double squareShare = 0;  // share of the loud samples at exactly plus or minus the peak
};

// The stretches of sound in the samples, apart by at least 10 ms of silence.
std::vector<Sounding> soundings(const std::vector<int16_t>& s) {
  std::vector<Sounding> out;
  const size_t gap = static_cast<size_t>(SampleRate * 0.010);
  size_t k = 0;
  while (k < s.size()) {
    while (k < s.size() && s[k] == 0) ++k;
    if (k >= s.size()) break;
    size_t end = k;  // one past the last non-zero sample of the stretch
    size_t quiet = 0;
    for (size_t n = k; n < s.size() && quiet < gap; ++n) {
      if (s[n] != 0) {
        end = n + 1;
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    int peak = 0;
    for (size_t n = k; n < end; ++n) peak = std::max(peak, std::abs(int{s[n]}));
    size_t first = end, last = k, loud = 0, square = 0;
    std::vector<size_t> rising;
    for (size_t n = k; n < end; ++n) {
      if (2 * std::abs(int{s[n]}) >= peak) {
        first = std::min(first, n);
        last = n;
        ++loud;
        if (std::abs(int{s[n]}) == peak) ++square;
      }
      if (n > k && s[n - 1] < 0 && s[n] >= 0) rising.push_back(n);
    }
    Sounding sd;
    sd.startSeconds = static_cast<double>(k) / SampleRate;
    sd.seconds = static_cast<double>(last + 1 - first) / SampleRate;
    if (rising.size() >= 2) {
      sd.hz = static_cast<double>(rising.size() - 1) * SampleRate / static_cast<double>(rising.back() - rising.front());
    }
    sd.squareShare = loud > 0 ? static_cast<double>(square) / static_cast<double>(loud) : 0;
    out.push_back(sd);
    k = end;
  }
  return out;
}

std::string describe(const std::vector<Sounding>& all) {
  std::string text;
  for (const Sounding& s : all) {
    text += "  at " + std::to_string(s.startSeconds) + " s: " + std::to_string(s.seconds) + " s of " +
            std::to_string(s.hz) + " Hz, " + std::to_string(100 * s.squareShare) + " % square\n";
  }
  return text;
}

// The samples in the file so far (the driver appends to it as it plays).
std::vector<int16_t> samplesIn(const std::string& path) {
  const std::string bytes = readBytes(path);
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// The stretches of sound the file holds whole: each followed by the
// silence that ends a stretch.
size_t wholeSoundings(const std::vector<int16_t>& s) {
  size_t last = s.size();
  while (last > 0 && s[last - 1] == 0) --last;
  if (last == 0) return 0;
  const size_t all = soundings(s).size();
  return s.size() - last >= static_cast<size_t>(SampleRate * 0.010) ? all : all - 1;
}

void expectTone(const Sounding& s, double hz, double seconds, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(s.hz, hz, hz * 0.02);
  EXPECT_NEAR(s.seconds, seconds, seconds * 0.05);
  EXPECT_GT(s.squareShare, 0.95) << "not a square wave";
}

TEST(SoundTest, BeepsAndTheGrowthNoteFromTheDiskAudioDriver) {
  if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
  XServer x;
  if (!x.started()) GTEST_SKIP() << "skipped: " << x.error();
  ScratchDir dir, audio;
  const std::string samples = audio.file("samples.raw");
  {
    Session s(x, MORVANEL_BIN, dir.path(), {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", samples}});
    // The driver renders the sound as fast as its thread gets the
    // processor, which on a busy machine is slower than it plays: a key
    // that brings the next sound waits until the file holds the last one
    // whole, or the next would be queued behind it with no silence between.
    const auto heardWhole = [&](size_t n) {
      const auto start = std::chrono::steady_clock::now();
      while (wholeSoundings(samplesIn(samples)) < n) {
        if (!s.running()) return false;
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(bound(30))) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return true;
    };
    const TextSet& t = dutchTexts();
    ASSERT_TRUE(s.waitForScreen(helpPage1(t), 30, "help-page-1"));
    ASSERT_TRUE(heardWhole(1)) << "the beep of help page 1:\n" << describe(soundings(samplesIn(samples))) << s.errors();
    const Framebuffer page2 = helpPage2(t);
    s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
    ASSERT_TRUE(heardWhole(2)) << "the beep of help page 2:\n" << describe(soundings(samplesIn(samples))) << s.errors();
    s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) != 0; }, 20);
    s.keys({"b"});  // after the first picture: growth of b on, one short note
    ASSERT_TRUE(heardWhole(3)) << "the note of 'b':\n" << describe(soundings(samplesIn(samples))) << s.errors();
    s.keys({"Escape"});  // after the next picture: the beep, the end
    auto status = s.wait(bound(60));
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << s.errors();
  }
  const std::vector<int16_t> s = samplesIn(samples);
  ASSERT_FALSE(s.empty()) << "no samples: no disk audio?";

  const std::vector<Sounding> heard = soundings(s);
  RecordProperty("heard", describe(heard));
  ASSERT_EQ(heard.size(), 4u) << "expected beep, beep, note, beep; heard:\n" << describe(heard);
  expectTone(heard[0], 1193182.0 / 1492, 144 * 2048 / 1193182.0, "beep of help page 1");
  expectTone(heard[1], 1193182.0 / 1492, 144 * 2048 / 1193182.0, "beep of help page 2");
  expectTone(heard[2], 1193182.0 / 2259, 42 * 2048 / 1193182.0, "note of 'b'");
  expectTone(heard[3], 1193182.0 / 1492, 144 * 2048 / 1193182.0, "beep of ESC");
}

// Without a sound device the terminal stays clean: the audio library's
// complaints do not reach it, whether SDL picks its driver or the user
// named one, and the program runs and ends as usual.
struct QuietCase {
  const char* name;
  const char* driver;  // SDL_AUDIODRIVER, or Unset
};

class QuietAudioTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietAudioTest, NoAudioLibraryNoiseOnTheTerminal) {
  if (onPath("xdotool").empty()) GTEST_SKIP() << "skipped: xdotool is not installed (Debian package xdotool)";
  XServer x;
  if (!x.started()) GTEST_SKIP() << "skipped: " << x.error();
  ScratchDir dir;
  Session s(x, MORVANEL_EN_BIN, dir.path(), {{"SDL_AUDIODRIVER", GetParam().driver}});
  ASSERT_TRUE(s.waitForScreen(helpPage1(englishTexts()), 30, "help-page-1"));
  const Framebuffer page2 = helpPage2(englishTexts());
  s.keys({"Escape"});  // page 2
  s.nudgeUntilScreen([&](const ColourImage& img) { return differingPixels(img, page2) == 0; }, 20);
  s.keys({"Escape"});  // the end
  s.nudgeUntil([&] { return !s.running(); }, 20);
  auto status = s.wait(bound(20));
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(s.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, QuietAudioTest,
                         ::testing::Values(QuietCase{"ChosenBySdl", Unset}, QuietCase{"AlsaNamed", "alsa"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mv::e2e
