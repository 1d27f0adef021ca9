// TERM, INT and HUP held while work must end whole: the signals that end a run by default and
// that a user (Ctrl-C), a session's end or a service manager sends. A held signal is blocked for
// the calling thread (and the threads it starts meanwhile) and delivered when the last hold ends,
// so that it ends the run only after the work: a file durable or gone, a collection whole or
// taken back, a stored item in the history. KILL cannot be held.
#pragma once

// Holds the signals until as many ReleaseSignals as HoldSignals came; holds nest. The last release
// delivers what came meanwhile, unblocking only what was not blocked before the first hold (so a
// second copy of these functions, in a store module, never unblocks what the tool holds).
void HoldSignals();
void ReleaseSignals();

// While it lives, the signals are held.
struct HeldSignals {
  HeldSignals() { HoldSignals(); }
  ~HeldSignals() { ReleaseSignals(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};
