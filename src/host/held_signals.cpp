// The holds of TERM, INT and HUP: a count per thread, and the mask from before the first hold.
#include "host/held_signals.h"

#include <pthread.h>
#include <signal.h>

namespace {

constexpr int HeldSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

// Holds nest (the vdir store writes its file while an open's work is held): a count, and the
// signals that were blocked before the first hold, which a release leaves blocked.
thread_local int g_signalHolds = 0;
thread_local sigset_t g_blockedBeforeHolds;

}  // namespace

void HoldSignals() {
  if (g_signalHolds++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int signal : HeldSignalNumbers) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &g_blockedBeforeHolds);
}

void ReleaseSignals() {
  if (--g_signalHolds > 0) return;
  sigset_t released;
  sigemptyset(&released);
  for (int signal : HeldSignalNumbers)
    if (sigismember(&g_blockedBeforeHolds, signal) == 0) sigaddset(&released, signal);
  pthread_sigmask(SIG_UNBLOCK, &released, nullptr);
}
