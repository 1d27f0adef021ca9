// The run's signal model, in a child process each: TERM, INT and HUP blocked as main blocks them
// wait through the work and end the run at the named points (a question, the history's line for
// a stored item, TakeEndingSignals), never between; a point leaves the mask as it found it.
#include "host/held_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "host/item_history.h"
#include "host/item_report.h"
#include "platform/message_box.h"
#include "support/calendar_files.h"

namespace {

// What a child process did: the marks it wrote before it ended, and the signal that ended it
// (0 when it exited).
struct ChildEnd {
  std::string marks;
  int signal = 0;
};

// Runs steps(mark) in a child process with the ending signals blocked as main blocks them; mark
// writes one word to the parent.
template <class Steps>
ChildEnd RunChild(Steps steps) {
  int ends[2];
  if (pipe(ends) != 0) return {"(no pipe)", -1};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    BlockEndingSignals();
    const auto mark = [&](const char* word) {
      const std::string text = std::string(word) + " ";
      if (write(ends[1], text.data(), text.size()) < 0) _exit(3);
    };
    steps(mark);
    _exit(0);
  }
  close(ends[1]);
  ChildEnd end;
  char buffer[256];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;)
    if (n > 0)
      end.marks.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

int AnswerYes(const char16_t*, const char16_t*, uint32_t) { return IDYES; }

void IgnoreProblem(const std::string&) {}

TEST(HeldSignalsTest, TakenAtTheNamedPointsOnly) {
  struct Row {
    const char* name;
    void (*steps)(const std::function<void(const char*)>& mark);
    const char* marks;  // written before the run ended
    int signal;         // that ended it
  };
  const Row rows[] = {
      {"at the question",
       [](const auto& mark) {
         raise(SIGTERM);
         mark("work");
         SetMessageBoxHandler(AnswerYes);
         MessageBoxW(nullptr, u"?", u"Quillmark", MB_YESNO);
         mark("answered");
       },
       "work ", SIGTERM},
      {"not at a box that asks nothing",
       [](const auto& mark) {
         raise(SIGINT);
         SetMessageBoxHandler(AnswerYes);
         MessageBoxW(nullptr, u"!", u"Quillmark", MB_OK | MB_ICONWARNING);
         mark("shown");
         TakeEndingSignals();
         mark("taken");
       },
       "shown ", SIGINT},
      {"at the end, none having come",
       [](const auto& mark) {
         TakeEndingSignals();
         mark("taken");
       },
       "taken ", 0},
  };
  for (const Row& row : rows) {
    const ChildEnd end = RunChild([&](const auto& mark) { row.steps(mark); });
    EXPECT_EQ(end.marks, row.marks) << row.name;
    EXPECT_EQ(end.signal, row.signal) << row.name;
  }
}

// A signal that comes after the store took the item waits until the history has its line.
TEST(HeldSignalsTest, NoneEndsTheRunBeforeTheHistoryLine) {
  const ScopedDataHome scratch;
  const std::string state = scratch.path() + "/state";
  const ScopedVariable stateHome("XDG_STATE_HOME", state.c_str());
  const ChildEnd end = RunChild([](const auto& mark) {
    RecordSavedItem(
        {.summary =
             {.task = true, .subject = u"x", .location = {}, .allDay = true, .start = {}, .end = {}, .reminder = false},
         .store = "eds",
         .unknown = false,
         .item = {.uid = "00000000-0000-4000-8000-000000000001",
                  .collection = "",
                  .source = "system-task-list",
                  .file = "",
                  .shownName = "Personal",
                  .fingerprint = std::string(64, 'a')}});
    raise(SIGHUP);
    mark("stored");
    ReportSavedItem(0, IgnoreProblem);
    mark("told");
  });
  EXPECT_EQ(end.marks, "stored ");
  EXPECT_EQ(end.signal, SIGHUP);
  EXPECT_NE(ReadWholeFile(state + "/quillmark/history").find("00000000-0000-4000-8000-000000000001"), std::string::npos)
      << "the history line is written before the signal ends the run";
}

// A named point in a thread that blocks nothing (a test, a tool) leaves it so; in a run's it
// blocks them again.
TEST(HeldSignalsTest, APointLeavesTheMaskAsItFoundIt) {
  const auto blocked = [] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGHUP) == 1;
  };
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  ASSERT_FALSE(blocked());
  { const EndingAllowed allowed; }
  EXPECT_FALSE(blocked()) << "nothing blocked before, nothing after";
  BlockEndingSignals();
  {
    const EndingAllowed allowed;
    EXPECT_FALSE(blocked()) << "allowed while it lives";
  }
  EXPECT_TRUE(blocked()) << "blocked again";
  TakeEndingSignals();
  EXPECT_TRUE(blocked());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
