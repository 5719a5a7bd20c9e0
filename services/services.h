#pragma once
// All services of one running program, built over one platform backend.
// A test builds a fresh set in one line: Services svc(headlessPlatform);
// the files are the system's unless a test gives its own.
#include "services/errors.h"
#include "services/files/file_system.h"
#include "services/format.h"
#include "services/keyboard.h"
#include "services/numeric.h"
#include "services/platform/platform.h"
#include "services/random.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/textfile.h"

namespace mv {

class Services {
 public:
  explicit Services(Platform& p, FileSystem& f = systemFileSystem()) : platform(p), files(f) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Platform& platform;
  FileSystem& files;
  FaultState faults;
  Numeric num{faults};
  Random rng;
  Screen screen{*this};
  Keyboard keyboard{*this};
  Sound sound{*this};
  TextFile file{*this};
  NumberFormat format{*this};

  // Clock ticks since midnight x 0.05492549321979919.
  Real timeOfDay();

  [[noreturn]] void fail(int number, int place, ErrorCause cause = {}) const {
    faults.fail(number, place, std::move(cause));
  }
};

}  // namespace mv
