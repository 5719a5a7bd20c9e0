#pragma once
// The state of the picture cycle. All of it is 0 (the key text empty) when
// the program starts; every flag is a 16-bit 0/1 value toggled by |1 - x|.
// The keep flags of fig, fig2, fr and imdl live in Engine::draw() with the
// picture mode, rend and dir; they always equal `family`.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace mv {

struct ShellState {
  std::string key;        // key text of the last poll; not empty: show the top line
  int16_t nr = 0;         // number of the last saved record
  int16_t family = 0;     // keep fig, fig2, fr and imdl in the parameter draw
  int16_t growb = 0;      // grow b by 5 % before each picture
  int16_t growc = 0;      // grow c by 5 % before each picture
  int16_t recolour = 0;   // new kl and colour list before each picture
  int16_t recall = 0;     // run the recall dialog at the top of each pass
  int16_t slideshow = 0;  // run the slideshow step at the top of each pass
  int16_t slidepos = 0;   // record number the slideshow showed last
  int16_t changed = 0;    // within one pass: a steering flag adjusted the parameters
};

// |1 - x|: turns 0 into 1 and 1 into 0.
inline int16_t toggled(int16_t flag) { return static_cast<int16_t>(std::abs(1 - flag)); }

}  // namespace mv
