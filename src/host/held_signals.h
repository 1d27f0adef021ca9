// TERM, INT and HUP, the signals that end a run by default and that a user (Ctrl-C), a session's
// end or a service manager sends, held for the whole run and taken only where ending is safe.
//
// main blocks them once, before any thread starts (BlockEndingSignals), so that every thread of
// the run inherits the block and none of its work is cut short: a file durable or gone, a
// collection whole or taken back, a stored item in the history, a removed item out of it. A
// signal that comes meanwhile waits, pending, and ends the run at the next of the named points
// where nothing is half done:
// - while the user is asked (EndingAllowed): the question before an item is stored or removed,
//   and the window that asks for the line, all before anything is made or stored;
// - once the history has the stored item's line (TakeEndingSignals, item_report.h);
// - when main returns (TakeEndingSignals).
// KILL cannot be held. A child process starts with the default mask (dialog.h), never with this
// block. Code that runs without main (tests, tools) holds nothing: every named point leaves the
// mask as it found it.
#pragma once

// Blocks TERM, INT and HUP for the calling thread and the threads it starts from then on.
void BlockEndingSignals();

// Delivers a TERM, INT or HUP that came while they were blocked: its default action ends the run
// here. Returns (the signals blocked again, as they were) when none came.
void TakeEndingSignals();

// While it lives, TERM, INT and HUP may end the run: they are unblocked for the calling thread,
// and blocked again afterwards as far as they were blocked before.
class EndingAllowed {
 public:
  EndingAllowed();
  ~EndingAllowed();
  EndingAllowed(const EndingAllowed&) = delete;
  EndingAllowed& operator=(const EndingAllowed&) = delete;

 private:
  static constexpr int SignalCount = 3;  // TERM, INT, HUP
  bool wasBlocked_[SignalCount];         // each was blocked before
};
