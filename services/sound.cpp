// The beep and the music notation, played through the backend's note queue.
#include "services/sound.h"

#include <algorithm>
#include <array>

#include "services/services.h"

namespace mv {

namespace {

// Octave-0 divisors of C, C#, D, ..., B: a just scale with A = 110 Hz.
constexpr std::array<uint32_t, 12> Octave0Divisors = {18078, 17016, 16070, 15225, 14463, 13559,
                                                      12761, 12052, 11418, 10847, 10220, 9642};
constexpr uint32_t LowestDivisor = 36;  // also the "tone" of a rest, far above hearing
constexpr uint32_t WholeNoteTicksAtTempo1 = 139825;
constexpr uint64_t ForegroundReturnMusicTicks = 10;

constexpr Tone BeepTone{1492, 144, 0};
constexpr uint64_t BeepHoldClockTicks = 8;

// Semitone of the note letters A..G within the octave (C = 0).
constexpr std::array<int, 7> LetterSemitone = {9, 11, 0, 2, 4, 5, 7};

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Sound::Sound(Services& services) : services_(services) {}

uint32_t Sound::noteDivisor(int semitone, int octave) {
  uint32_t d = Octave0Divisors[static_cast<size_t>(semitone)] >> octave;
  return std::max(d, LowestDivisor);
}

namespace {

// A note of the given divisor and length (1 whole, 4 quarter, ...) with its
// dots, in the tempo and articulation of the music state.
Tone noteTone(uint32_t divisor, int length, int dots, const Sound::MusicState& state) {
  const uint64_t whole = WholeNoteTicksAtTempo1 / static_cast<uint64_t>(state.tempo);
  const uint64_t plain = whole / static_cast<uint64_t>(length);
  // Each dot adds half of the previous addition: the note lasts
  // plain * (2 - 2^-dots), rounded down.
  uint64_t total = plain;
  if (dots > 40) {
    total = plain > 0 ? 2 * plain - 1 : 0;
  } else if (dots > 0) {
    total = (plain * ((uint64_t{1} << (dots + 1)) - 1)) >> dots;
  }
  uint64_t silent = 0;
  switch (state.articulation) {
    case Sound::Articulation::Normal: silent = total / 8; break;
    case Sound::Articulation::Staccato: silent = total / 2; break;
    case Sound::Articulation::Legato: silent = 0; break;
  }
  return Tone{divisor, static_cast<uint32_t>(total - silent), static_cast<uint32_t>(silent)};
}

// The notation being read, one command after another. Any error ends the
// program before a note is queued.
class NotationReader {
 public:
  NotationReader(Services& svc, std::string_view text, std::vector<Tone>& notes, Sound::MusicState& state)
      : svc_(svc), text_(text), notes_(notes), state_(state) {}

  void readAll() {
    while (i_ < text_.size()) command(upper(text_[i_++]));
  }

 private:
  void command(char c) {
    if (c >= 'A' && c <= 'G') return letterNote(c);
    switch (c) {
      case 'O': state_.octave = required(0, 6); break;
      case 'L': state_.length = required(1, 64); break;
      case 'T': state_.tempo = required(32, 255); break;
      case 'N': numberedNote(); break;
      case 'P': notes_.push_back(noteTone(LowestDivisor, required(1, 64), 0, state_)); break;
      case '>': state_.octave = std::min(state_.octave + 1, 6); break;
      case '<': state_.octave = std::max(state_.octave - 1, 0); break;
      case 'M': mode(); break;
      case ';':
      case ',': break;  // separators, ignored
      default: bad();
    }
  }

  // A to G, then an optional sharp (# or +) or flat (-), an optional
  // length and any number of dots.
  void letterNote(char letter) {
    int semitone = LetterSemitone[static_cast<size_t>(letter - 'A')];
    if (at('#') || at('+')) {
      if (letter == 'E' || letter == 'B') bad();
      ++semitone;
      ++i_;
    } else if (at('-')) {
      if (letter == 'C' || letter == 'F') bad();
      --semitone;
      ++i_;
    }
    long length = number();
    if (length == -1) {
      length = state_.length;
    } else if (length < 1 || length > 64) {
      bad();
    }
    int dots = 0;
    while (at('.')) {
      ++dots;
      ++i_;
    }
    notes_.push_back(noteTone(Sound::noteDivisor(semitone, state_.octave), static_cast<int>(length), dots, state_));
  }

  // N0 is a rest; N1 to N84 count semitones from C of octave 0.
  void numberedNote() {
    const int note = required(0, 84);
    const uint32_t divisor = note == 0 ? LowestDivisor : Sound::noteDivisor((note - 1) % 12, (note - 1) / 12);
    notes_.push_back(noteTone(divisor, state_.length, 0, state_));
  }

  // MF / MB: foreground or background play; MN / ML / MS: articulation.
  void mode() {
    const char m = i_ < text_.size() ? upper(text_[i_++]) : '\0';
    switch (m) {
      case 'F': state_.background = false; break;
      case 'B': state_.background = true; break;
      case 'N': state_.articulation = Sound::Articulation::Normal; break;
      case 'L': state_.articulation = Sound::Articulation::Legato; break;
      case 'S': state_.articulation = Sound::Articulation::Staccato; break;
      default: bad();
    }
  }

  bool at(char c) const { return i_ < text_.size() && text_[i_] == c; }

  // An optional number; -1 when none follows. Long numbers saturate, so
  // they still fail the range test.
  long number() {
    if (i_ >= text_.size() || !isDigit(text_[i_])) return -1;
    long v = 0;
    while (i_ < text_.size() && isDigit(text_[i_])) {
      v = std::min(v * 10 + (text_[i_] - '0'), 1000000L);
      ++i_;
    }
    return v;
  }

  int required(long lo, long hi) {
    const long v = number();
    if (v < lo || v > hi) bad();
    return static_cast<int>(v);
  }

  [[noreturn]] void bad() const { svc_.fail(err::BadArgument, place::PlayTune); }

  Services& svc_;
  std::string_view text_;
  size_t i_ = 0;
  std::vector<Tone>& notes_;
  Sound::MusicState& state_;
};

}  // namespace

void Sound::parse(std::string_view notation, std::vector<Tone>& notes, MusicState& state) const {
  NotationReader(services_, notation, notes, state).readAll();
}

void Sound::waitUntilQueuedAtMost(uint64_t musicTicks) {
  Platform& p = services_.platform;
  for (;;) {
    p.pumpEvents(services_.keyboard);
    if (p.quitRequested()) throw ProgramExit{};
    const uint64_t queued = p.queuedMusicTicks();
    if (queued <= musicTicks) return;
    p.sleepUntil(p.nowMusicTicks() + (queued - musicTicks), services_.keyboard);
  }
}

void Sound::playTune(std::string_view notation) {
  std::vector<Tone> notes;
  MusicState state = state_;
  parse(notation, notes, state);
  state_ = state;
  services_.screen.flushPoints();
  Platform& p = services_.platform;
  for (const Tone& t : notes) p.queueTone(t);
  if (!state_.background) waitUntilQueuedAtMost(ForegroundReturnMusicTicks);
  p.serviceReturned(ServiceCall::PlayTune);
}

void Sound::beep() {
  Platform& p = services_.platform;
  services_.screen.flushPoints();
  const uint64_t until = (p.nowMusicTicks() / MusicTicksPerClockTick + BeepHoldClockTicks) * MusicTicksPerClockTick;
  p.queueTone(BeepTone);
  for (;;) {
    p.pumpEvents(services_.keyboard);
    if (p.quitRequested()) throw ProgramExit{};
    if (p.nowMusicTicks() >= until) break;
    p.sleepUntil(until, services_.keyboard);
  }
  p.serviceReturned(ServiceCall::Beep);
}

void Sound::drain() {
  Platform& p = services_.platform;
  for (;;) {
    const uint64_t queued = p.queuedMusicTicks();
    if (queued == 0) break;
    p.sleepUntil(p.nowMusicTicks() + queued, services_.keyboard);
  }
  p.serviceReturned(ServiceCall::Drain);
}

}  // namespace mv
