/*
 * Fakes the store's application object so that tests can see every call the store writer makes. A
 * RecordingStore registers CreateRecordingApplication for CLSID_Application and puts the previous
 * class back when it goes. The fake application and its appointment and task items append one line
 * per call to a single global log, and a StoreFaults value makes Logon, CreateItem or Save return
 * a chosen result. Calls and Steps read that log back. The expected namespace builds the same
 * lines from named parts, so tests can compare whole logs. Only one RecordingStore can live at a
 * time, because the log is one global.
 */
#include "support/recording_store.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string_view>

#include "ground/utf8.h"
#include "platform/pocket_outlook.h"
#include "support/system_time.h"

namespace {

// The live store's chosen faults, its log text, and the class factory that was registered before
// it, which the destructor restores.
struct Recording {
  StoreFaults faults;
  std::string calls;
  ClassFactory previous = nullptr;
};
Recording* g_recording = nullptr;  // the live RecordingStore's log

// Dereferences g_recording, so it may only run while a RecordingStore lives.
void Log(const std::string& call) { g_recording->calls += call + "\n"; }

// Gives "not a date" when the DATE cannot be turned back into a record, so a bad value still
// yields a readable log line.
std::string ShowDate(DATE date) {
  SYSTEMTIME time{};
  if (!DateToSystemTime(date, &time)) return "not a date";
  return SystemTimeText(time);
}

std::string ShowText(BSTR text) {
  // The writer frees each counted string just after the call that takes it.
  EXPECT_EQ(SysStringsOutstanding(), 1) << "a counted string outlived its call";
  // Appended piece by piece: a chain of operator+ here draws a false -Wrestrict from GCC 12 at
  // -O3, as the bench build compiles this library.
  std::string shown = "\"";
  // The length comes from SysStringLen, not from a terminating zero, so an embedded zero unit
  // stays part of the text shown.
  shown += ToUtf8(std::u16string(text, SysStringLen(text)));
  shown += '"';
  return shown;
}

// Gives each fake object a log name ("app" or "item") and logging of its calls and of its final
// release.
template <class Interface>
class RecordingObject : public DispatchObject<Interface> {
 public:
  explicit RecordingObject(const char* name, const IID* ownInterface)
      : DispatchObject<Interface>(ownInterface), name_(name) {}
  ULONG Release() override {
    const std::string name = name_;  // the object may be gone after the release
    const ULONG left = DispatchObject<Interface>::Release();
    // Only the release that drops the last reference is logged, so the log does not depend on how
    // often the writer adds references and releases them.
    if (left == 0) Log(name + ".Release() -> 0");
    return left;
  }

 protected:
  // Returns the result unchanged, so a fault set in StoreFaults reaches the writer while the log
  // marks the line with " -> failed".
  HRESULT Record(const std::string& call, HRESULT result = S_OK) {
    Log(std::string(name_) + "." + call + (FAILED(result) ? " -> failed" : ""));
    return result;
  }

 private:
  const char* name_;
};

class RecordingAppointment final : public RecordingObject<IAppointment> {
 public:
  RecordingAppointment() : RecordingObject("item", nullptr) {}
  HRESULT put_Subject(BSTR subject) override { return Record("put_Subject(" + ShowText(subject) + ")"); }
  HRESULT put_Location(BSTR location) override { return Record("put_Location(" + ShowText(location) + ")"); }
  HRESULT put_Start(DATE start) override { return Record("put_Start(" + ShowDate(start) + ")"); }
  HRESULT put_End(DATE end) override { return Record("put_End(" + ShowDate(end) + ")"); }
  HRESULT put_AllDayEvent(VARIANT_BOOL allDay) override {
    return Record("put_AllDayEvent(" + std::to_string(allDay) + ")");
  }
  HRESULT put_ReminderSet(VARIANT_BOOL reminderSet) override {
    return Record("put_ReminderSet(" + std::to_string(reminderSet) + ")");
  }
  HRESULT put_ReminderMinutesBeforeStart(int32_t minutes) override {
    return Record("put_ReminderMinutesBeforeStart(" + std::to_string(minutes) + ")");
  }
  // Returns the save fault chosen for this store, S_OK unless a test set one.
  HRESULT Save() override { return Record("Save()", g_recording->faults.save); }
};

class RecordingTask final : public RecordingObject<ITask> {
 public:
  RecordingTask() : RecordingObject("item", nullptr) {}
  HRESULT put_Subject(BSTR subject) override { return Record("put_Subject(" + ShowText(subject) + ")"); }
  HRESULT put_StartDate(DATE start) override { return Record("put_StartDate(" + ShowDate(start) + ")"); }
  HRESULT put_DueDate(DATE due) override { return Record("put_DueDate(" + ShowDate(due) + ")"); }
  HRESULT put_ReminderSet(VARIANT_BOOL reminderSet) override {
    return Record("put_ReminderSet(" + std::to_string(reminderSet) + ")");
  }
  HRESULT put_ReminderTime(DATE when) override { return Record("put_ReminderTime(" + ShowDate(when) + ")"); }
  HRESULT Save() override { return Record("Save()", g_recording->faults.save); }
};

class RecordingApplication final : public RecordingObject<IPOutlookApp> {
 public:
  RecordingApplication() : RecordingObject("app", &IID_IPOutlookApp) {}
  HRESULT Logon(int32_t windowHandle) override {
    return Record("Logon(" + std::to_string(windowHandle) + ")", g_recording->faults.logon);
  }
  HRESULT Logoff() override { return Record("Logoff()"); }
  // The out pointer is cleared first, so on any failure the caller holds no object. The call is
  // logged before the type is checked, so an unknown type is logged without " -> failed" and still
  // returns E_INVALIDARG.
  HRESULT CreateItem(int32_t itemType, IDispatch** item) override {
    *item = nullptr;
    const HRESULT result = Record("CreateItem(" + std::to_string(itemType) + ")", g_recording->faults.createItem);
    if (FAILED(result)) return result;
    if (itemType == olAppointmentItem)
      *item = new RecordingAppointment;
    else if (itemType == olTaskItem)
      *item = new RecordingTask;
    else
      return E_INVALIDARG;
    return S_OK;
  }
  // Uses the real conversion, so a record that is no date is logged as failed and returns
  // E_INVALIDARG, as the real store would.
  HRESULT SystemTimeToVariantTime(SYSTEMTIME* time, DATE* date) override {
    const bool converted = SystemTimeToDate(*time, date);
    return Record("SystemTimeToVariantTime(" + SystemTimeText(*time) + ")", converted ? S_OK : E_INVALIDARG);
  }
  const std::string& LastFailure() const override { return noFailure_; }  // a fault gives no reason

 private:
  std::string noFailure_;
};

// With nothrow, a failed allocation gives a null pointer instead of an exception.
IUnknown* CreateRecordingApplication() { return new (std::nothrow) RecordingApplication; }

}  // namespace

RecordingStore::RecordingStore(StoreFaults faults) {
  g_recording = new Recording{faults, {}, nullptr};
  // The class registered before is kept so that the destructor can restore it.
  g_recording->previous = CoRegisterInProcessClass(CLSID_Application, CreateRecordingApplication);
}

RecordingStore::~RecordingStore() {
  CoRegisterInProcessClass(CLSID_Application, g_recording->previous);
  delete g_recording;
  g_recording = nullptr;
}

std::string RecordingStore::Calls() const { return g_recording->calls; }

// Keeps only the lines that begin with one of the four step prefixes. For example, the log
// "app.Logon(0)", "item.put_Subject(\"x\")", "item.Save()" gives "app.Logon(0)" and "item.Save()".
std::string RecordingStore::Steps() const {
  static const char* const kSteps[] = {"app.Logon(", "app.CreateItem(", "item.Save(", "app.Logoff("};
  std::string steps;
  std::istringstream calls(g_recording->calls);
  for (std::string line; std::getline(calls, line);)
    for (const char* step : kSteps)
      if (line.starts_with(step)) steps += line + "\n";
  return steps;
}

namespace expected {
namespace {

// The end of a line whose call failed. A view, not a string: the tables of expected logs are
// built while globals are initialised, perhaps before those of this file.
constexpr std::string_view kFailed = " -> failed\n";

// Builds one log line: the call, then " -> failed" when failed is true, then a line feed.
std::string Line(const std::string& call, bool failed = false) { return call + std::string(failed ? kFailed : "\n"); }
std::string Text(const std::string& text) { return "\"" + text + "\""; }
std::string Set(const char* property, const std::string& shown) {
  return Line("item.put_" + std::string(property) + "(" + shown + ")");
}

// The conversion of time, then the setter with the date stored (time itself unless given).
std::string SetDate(const char* property, SYSTEMTIME time, std::optional<SYSTEMTIME> stored = std::nullopt) {
  // date is needed only to learn whether the conversion succeeds. The line shows the stored time,
  // not the converted value.
  DATE date;
  const std::string conversion = "app.SystemTimeToVariantTime(" + SystemTimeText(time) + ")";
  // When the record is no date, only the failed conversion line appears and no setter follows,
  // matching the fake application's log.
  if (!SystemTimeToDate(time, &date)) return Line(conversion, true);
  return Line(conversion) + Set(property, SystemTimeText(stored.value_or(time)));
}

std::string Save(HRESULT result) { return Line("item.Save()", FAILED(result)); }

// Log-on, the item's creation, its calls cut after the first that failed, its release, log-off.
std::string Connection(int itemType, const std::string& itemCalls) {
  // Cuts the item's calls just after the first failed line. For example, "A\nB -> failed\nC\n"
  // becomes "A\nB -> failed\n", because the writer stops there.
  const size_t failed = itemCalls.find(kFailed);
  const std::string done = failed == std::string::npos ? itemCalls : itemCalls.substr(0, failed + kFailed.size());
  // The item is always released and the application logged off after the item's calls, including
  // when one of them failed.
  return LogOn() + CreateItem(itemType) + done + "item.Release() -> 0\n" + LogOff();
}

}  // namespace

std::string LogOn() { return Line("app.Logon(0)"); }
// A refused log-on is followed by the application's final release, with no log-off.
std::string LogOnRefused() { return Line("app.Logon(0)", true) + "app.Release() -> 0\n"; }
std::string LogOff() { return Line("app.Logoff()") + "app.Release() -> 0\n"; }
std::string CreateItem(int itemType, bool refused) {
  return Line("app.CreateItem(" + std::to_string(itemType) + ")", refused);
}

// The reminder's minutes line appears only when a reminder is set, and its value is fixed at 15.
std::string OneItem(const Appointment& item) {
  return Connection(olAppointmentItem, Set("Subject", Text(item.subject)) + Set("Location", Text(item.location)) +
                                           SetDate("Start", item.start) + SetDate("End", item.end, item.storedEnd) +
                                           Set("AllDayEvent", std::to_string(item.allDay)) +
                                           Set("ReminderSet", item.reminder ? "1" : "0") +
                                           (item.reminder ? Set("ReminderMinutesBeforeStart", "15") : "") +
                                           Save(item.save));
}

// A task's start, due and reminder dates each add a conversion and a setter only when given.
// ReminderSet is always written.
std::string OneItem(const Task& item) {
  return Connection(olTaskItem,
                    Set("Subject", Text(item.subject)) + (item.start ? SetDate("StartDate", *item.start) : "") +
                        (item.due ? SetDate("DueDate", *item.due) : "") +
                        Set("ReminderSet", item.reminderAt ? "1" : "0") +
                        (item.reminderAt ? SetDate("ReminderTime", *item.reminderAt) : "") + Save(item.save));
}

}  // namespace expected
