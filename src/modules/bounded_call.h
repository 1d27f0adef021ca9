// One call of a module that waits on the session bus, run on a thread of its own so that its
// caller can stop waiting for it: some library calls do not end when asked to (libecal's registry
// waits out D-Bus's own 25 seconds, libdbus's connection and hello as long), and no run should
// wait them out. A call that has not ended within its bound is left to the process's end; what it
// sent may still arrive.
//
// The caller and the worker share the call (a BoundedCall held by shared_ptr), so that either may
// be the last to let go. The worker reports what it does as it goes and its outcome at the end
// (Update, under the call's lock); the caller reads the report as the worker left it, whether it
// ended or not. Written once for the evolution-data-server store and the notification module.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

template <class Report>
class BoundedCall {
 public:
  using ReportType = Report;

  // Changes the report under the call's lock: change(Report&).
  template <class Change>
  void Update(Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(report_);
  }

  // The worker has returned: wakes the caller.
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
  }

  // Waits at most bound for Finish: true when it came; *report as the worker left it either way.
  bool Wait(std::chrono::milliseconds bound, Report* report) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool ended = ended_.wait_for(lock, bound, [this] { return done_; });
    *report = report_;
    return ended;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  Report report_;
};

// Runs work(*call) on a thread of its own and waits at most bound for it to return: true when it
// did. *report: the call's report as the worker left it (when the bound ran out, as far as it had
// come). The thread is detached: a call that does not end stays with the process, holding call.
template <class Call, class Work>
bool RunBounded(const std::shared_ptr<Call>& call, std::chrono::milliseconds bound, Work work,
                typename Call::ReportType* report) {
  std::thread([call, work = std::move(work)] {
    work(*call);
    call->Finish();
  }).detach();
  return call->Wait(bound, report);
}
