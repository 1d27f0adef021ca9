// The block of TERM, INT and HUP, and the points that lift it.
#include "host/held_signals.h"

#include <pthread.h>
#include <signal.h>

#include <iterator>

namespace {

// The order here is the index order of wasBlocked_, and the static_assert in EndingAllowed keeps
// its length equal to SignalCount.
constexpr int EndingSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : EndingSignalNumbers) sigaddset(&set, signal);
  return set;
}

}  // namespace

void BlockEndingSignals() {
  const sigset_t set = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The temporary lives only for this statement, so any pending signal is delivered and then the
// earlier mask comes back.
void TakeEndingSignals() { const EndingAllowed allowed; }

EndingAllowed::EndingAllowed() {
  static_assert(std::size(EndingSignalNumbers) == SignalCount);
  sigset_t before;
  const sigset_t set = EndingSignals();
  // Unblocking delivers what is pending before pthread_sigmask returns.
  pthread_sigmask(SIG_UNBLOCK, &set, &before);
  for (size_t i = 0; i < std::size(EndingSignalNumbers); ++i)
    wasBlocked_[i] = sigismember(&before, EndingSignalNumbers[i]) == 1;
}

EndingAllowed::~EndingAllowed() {
  sigset_t reblocked;
  sigemptyset(&reblocked);
  for (size_t i = 0; i < std::size(EndingSignalNumbers); ++i)
    if (wasBlocked_[i]) sigaddset(&reblocked, EndingSignalNumbers[i]);
  // Only signals that were blocked before are blocked again, so code that runs without main ends
  // with nothing blocked.
  pthread_sigmask(SIG_BLOCK, &reblocked, nullptr);
}
