// One call of evolution-data-server's store, run on a thread of its own within AnswerSeconds
// (bounded_call.h), with what it has done so far (Report) and the lines that say why it failed:
// each begins "evolution-data-server: ". GLib is prepared once per process before its first
// call (PrepareGLib).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/item_store.h"
#include "modules/bounded_call.h"
#include "modules/eds_glib.h"

namespace eds {

constexpr int AnswerSeconds = 10;
constexpr char Store[] = "evolution-data-server: ";

// What a store call on its own thread has done so far, as its caller sees it.
struct Report {
  std::string step = "the session bus";  // what the thread waits for now
  std::string where;                     // the source as the lines name it, once known
  bool handedOver = false;               // the item (its creation or removal) was sent to the store
  StoredItem item;                       // where the item goes, as far as known
  int outcome = 0;                       // a StoreOutcome, RemoveOutcome or ItemState, at the end
  std::string failure;                   // at the end
};

// One store call as its thread and its caller share it (bounded_call.h), with the cancellable
// that its libecal calls take.
class Job : public BoundedCall<Report> {
 public:
  Job() : cancellable_(g_cancellable_new()) {}
  ~Job() { g_object_unref(cancellable_); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // What the thread is waiting for now, for the line when the store does not answer.
  void Enter(const std::string& step) {
    Update([&](Report& report) { report.step = step; });
  }
  // The thread is about to send the item (or its removal): from now on an unanswered call may
  // still have done it.
  void HandOver(const std::string& step, const std::string& where, const StoredItem& item) {
    Update([&](Report& report) {
      report.step = step;
      report.where = where;
      report.handedOver = true;
      report.item = item;
    });
  }

 private:
  GCancellable* cancellable_;
};

void PrepareGLib();

// Runs call(job, &item, &failure) on a thread of its own and waits at most AnswerSeconds for it,
// cancelling its calls when the time runs out. Returns whether it ended, with *report as it left
// it.
template <class Call>
bool RunStoreCall(Call call, Report* report) {
  PrepareGLib();
  const auto job = std::make_shared<Job>();
  const bool ended = RunBounded(
      job, std::chrono::seconds(AnswerSeconds),
      [call](Job& running) {
        StoredItem item;
        std::string failure;
        const int outcome = call(&running, &item, &failure);
        running.Update([&](Report& report) {
          report.outcome = outcome;
          report.item = item;
          report.failure = failure;
        });
      },
      report);
  // Outside the call's lock: the cancellable's handlers run in this call, on this thread.
  if (!ended) g_cancellable_cancel(job->cancellable());
  return ended;
}

// The line for a call that did not end within AnswerSeconds, naming the step it waited in.
std::string NoAnswer(const Report& report);

// *failure = Store and reason.
void Fail(std::string* failure, const std::string& reason);

// A failed call about the source where: what evolution-data-server said, after what, or after
// where's server being out of reach when it is.
void FailCall(std::string* failure, const std::string& what, const std::string& where, const Error& error);

}  // namespace eds
