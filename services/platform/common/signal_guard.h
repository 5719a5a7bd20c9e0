#pragma once
// SIGINT and SIGTERM as an ordinary end: while a guard is installed, either
// signal only sets a flag that the backend reads at its next pump; the
// handlers that were there before come back when it is removed.
#include <csignal>

namespace mv {

class SignalGuard {
 public:
  SignalGuard() = default;
  ~SignalGuard() { remove(); }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  void install();
  void remove();
  // One of the signals came since the process started.
  static bool signalled();

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  bool installed_ = false;
};

}  // namespace mv
