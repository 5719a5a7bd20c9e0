#pragma once
// The beep and tunes in the music notation, played from the backend's note
// queue; foreground play holds the caller until the tune has sounded.
#include <string_view>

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
  void drain();

  // (the implementation adds its private members below)
};

}  // namespace mv
