// playTune over arbitrary notation, on the headless backend.
//
// Input: one or more tunes separated by byte 0, played one after another so
// that the music state carries over from tune to tune.
//
// Properties beyond "no crash": an invalid notation is error 5 and queues
// none of its notes; every queued note has a divisor of at least 36 and a
// sounding time no shorter than its silent part (staccato splits evenly);
// a foreground tune returns with at most 10 music ticks left to play; the
// music state stays in its ranges.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  using fuzz::check;
  HeadlessPlatform platform;
  platform.setTimeLimit(1e9);  // long tunes take long, but never end the run
  Services svc(platform);
  const std::string_view all(reinterpret_cast<const char*>(data), size);

  size_t from = 0;
  for (int tunes = 0; tunes < 16 && from <= all.size(); ++tunes) {
    size_t to = all.find('\0', from);
    if (to == std::string_view::npos) to = all.size();
    const std::string_view notation = all.substr(from, to - from);
    from = to + 1;

    const size_t queuedBefore = platform.tones().size();
    int error = 0;
    try {
      svc.sound.playTune(notation);
    } catch (const ErrorReport& e) {
      error = e.number;
    } catch (const ProgramExit&) {
      fuzz::broken("a tune ended the run", std::string(notation));
    }
    if (error != 0) {
      check(error == err::BadArgument, "a tune failed with an error other than 5", std::to_string(error));
      check(platform.tones().size() == queuedBefore, "an invalid tune queued notes", std::string(notation));
      continue;
    }
    for (size_t k = queuedBefore; k < platform.tones().size(); ++k) {
      const Tone& t = platform.tones()[k].tone;
      check(t.divisor >= 36, "a note with a divisor below 36", std::string(notation));
      check(t.soundMusicTicks >= t.silentMusicTicks, "a note more silent than sounding", std::string(notation));
    }
    const Sound::MusicState& s = svc.sound.musicState();
    check(s.octave >= 0 && s.octave <= 6 && s.length >= 1 && s.length <= 64 && s.tempo >= 32 && s.tempo <= 255,
          "the music state left its ranges", std::string(notation));
    if (!s.background) {
      check(platform.queuedMusicTicks() <= 10, "a foreground tune returned before it had sounded",
            std::string(notation));
    }
  }
  return 0;
}
