/*
 * Swaps the process's SIGINT and SIGTERM handlers for one that sets a flag, which stays set after
 * removal.
 */
#include "services/platform/common/signal_guard.h"

namespace mv {

namespace {
volatile std::sig_atomic_t g_signalled = 0;
extern "C" void onEndSignal(int) { g_signalled = 1; }
}  // namespace

void SignalGuard::install() {
  // A second install would save onEndSignal as the old handler and lose the original.
  if (installed_) return;
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
  installed_ = true;
}

void SignalGuard::remove() {
  if (!installed_) return;
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  installed_ = false;
}

bool SignalGuard::signalled() { return g_signalled != 0; }

}  // namespace mv
