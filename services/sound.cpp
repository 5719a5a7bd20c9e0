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

Tone Sound::noteTone(uint32_t divisor, int length, int dots, const MusicState& state) const {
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
    case Articulation::Normal: silent = total / 8; break;
    case Articulation::Staccato: silent = total / 2; break;
    case Articulation::Legato: silent = 0; break;
  }
  return Tone{divisor, static_cast<uint32_t>(total - silent), static_cast<uint32_t>(silent)};
}

void Sound::parse(std::string_view notation, std::vector<Tone>& notes, MusicState& state) const {
  size_t i = 0;
  const size_t n = notation.size();
  auto bad = [&]() { services_.fail(err::BadArgument, place::PlayTune); };
  // An optional number; -1 when none follows. Long numbers saturate, so
  // they still fail the range test.
  auto number = [&]() -> long {
    if (i >= n || !isDigit(notation[i])) return -1;
    long v = 0;
    while (i < n && isDigit(notation[i])) {
      v = std::min(v * 10 + (notation[i] - '0'), 1000000L);
      ++i;
    }
    return v;
  };
  auto required = [&](long lo, long hi) -> int {
    long v = number();
    if (v < lo || v > hi) bad();
    return static_cast<int>(v);
  };

  while (i < n) {
    const char c = upper(notation[i++]);
    if (c >= 'A' && c <= 'G') {
      int semitone = LetterSemitone[static_cast<size_t>(c - 'A')];
      if (i < n && (notation[i] == '#' || notation[i] == '+')) {
        if (c == 'E' || c == 'B') bad();
        ++semitone;
        ++i;
      } else if (i < n && notation[i] == '-') {
        if (c == 'C' || c == 'F') bad();
        --semitone;
        ++i;
      }
      long length = number();
      if (length == -1) {
        length = state.length;
      } else if (length < 1 || length > 64) {
        bad();
      }
      int dots = 0;
      while (i < n && notation[i] == '.') {
        ++dots;
        ++i;
      }
      notes.push_back(noteTone(noteDivisor(semitone, state.octave), static_cast<int>(length), dots, state));
    } else if (c == 'O') {
      state.octave = required(0, 6);
    } else if (c == 'L') {
      state.length = required(1, 64);
    } else if (c == 'T') {
      state.tempo = required(32, 255);
    } else if (c == 'N') {
      int note = required(0, 84);
      uint32_t divisor = note == 0 ? LowestDivisor : noteDivisor((note - 1) % 12, (note - 1) / 12);
      notes.push_back(noteTone(divisor, state.length, 0, state));
    } else if (c == 'P') {
      notes.push_back(noteTone(LowestDivisor, required(1, 64), 0, state));
    } else if (c == '>') {
      state.octave = std::min(state.octave + 1, 6);
    } else if (c == '<') {
      state.octave = std::max(state.octave - 1, 0);
    } else if (c == 'M') {
      const char m = i < n ? upper(notation[i++]) : '\0';
      switch (m) {
        case 'F': state.background = false; break;
        case 'B': state.background = true; break;
        case 'N': state.articulation = Articulation::Normal; break;
        case 'L': state.articulation = Articulation::Legato; break;
        case 'S': state.articulation = Articulation::Staccato; break;
        default: bad();
      }
    } else if (c == ';' || c == ',') {
      // separators, ignored
    } else {
      bad();
    }
  }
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
