#pragma once
// The system's tunes in the music notation of Sound::playTune, by what they
// tell the user. Every key command and dialog confirms itself with one of
// these (or with the beep).
#include <string_view>

namespace mv::tunes {

// Family mode or the slideshow goes on.
inline constexpr std::string_view ModeOn = "o3l12cg";
// The slideshow goes off, by '+' or at the end of the file.
inline constexpr std::string_view SlideshowOff = "o1l12gc";
// The low note: family mode goes off; F1 to F4 outside family mode; a
// record that cannot be computed, or a record number not in the file; the
// growth of c reaches its cap.
inline constexpr std::string_view Low = "o1l12c";
// F1 to F4 stepped a main parameter.
inline constexpr std::string_view Step = "o3l12c";
// Growth of b or c, or colour variation, goes on.
inline constexpr std::string_view SteeringOn = "o3l24c";
// Growth or colour variation goes off; the growth of b reaches its cap.
inline constexpr std::string_view SteeringOff = "o1l24c";

}  // namespace mv::tunes
