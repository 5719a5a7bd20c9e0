#pragma once
// The beep and tunes in the music notation, played from the backend's note
// queue; foreground play holds the caller until the tune has sounded.
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/platform/platform.h"

namespace mv {

class Services;

namespace place {
inline constexpr int PlayTune = 121;
}  // namespace place

class Sound {
 public:
  explicit Sound(Services& services);

  void beep();
  void playTune(std::string_view notation);
  // Blocks until every queued note has sounded (used at the program's end).
  // Never throws: it runs on the way out.
  void drain();

  enum class Articulation { Normal, Legato, Staccato };
  // Music state, kept from one tune to the next.
  struct MusicState {
    int octave = 4;   // 0..6
    int length = 4;   // 1..64
    int tempo = 120;  // 32..255, quarter notes per minute
    Articulation articulation = Articulation::Normal;
    bool background = false;
  };
  const MusicState& musicState() const noexcept { return state_; }

  // Divisor of semitone 0..11 (C..B) in octave 0..6.
  static uint32_t noteDivisor(int semitone, int octave);

 private:
  // Reads the whole notation into notes and the state after it; any error
  // ends the program before a note is queued.
  void parse(std::string_view notation, std::vector<Tone>& notes, MusicState& state) const;
  void waitUntilQueuedAtMost(uint64_t musicTicks);

  Services& services_;
  MusicState state_;
};

}  // namespace mv
