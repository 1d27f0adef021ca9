// A recording stand-in for the store's application object and its items.
//
// While a RecordingStore lives, CLSID_Application makes its fake application; every call that
// the store writer makes on the application and its items is logged, one line each, e.g.
//   app.CreateItem(1)
//   item.put_Subject("Meeting")
//   app.SystemTimeToVariantTime(2024-06-12 14:30)
//   item.put_Start(2024-06-12 14:30)
// Dates are shown as the local time they stand for, in the form of SystemTimeText
// (system_time.h). A Release is logged when it drops the last reference ("item.Release() -> 0").
// Conversions use the real DATE arithmetic, so a record that is no date fails as it would in the
// real store. Faults make chosen calls fail.
#pragma once

#include <optional>
#include <string>

#include "ground/calendar_record.h"
#include "platform/com.h"

struct StoreFaults {
  HRESULT logon = S_OK;
  HRESULT createItem = S_OK;
  HRESULT save = S_OK;
};

class RecordingStore {
 public:
  explicit RecordingStore(StoreFaults faults = {});
  ~RecordingStore();  // puts back the class that was registered before
  RecordingStore(const RecordingStore&) = delete;
  RecordingStore& operator=(const RecordingStore&) = delete;

  std::string Calls() const;  // the log, one call per line, each ending in a line feed
  // The log's steps of a connection and its item only: log-on, CreateItem, Save and log-off,
  // the order a caller of the store writer decides; setters, conversions and releases are left out.
  std::string Steps() const;
};

// Expected logs, built from named parts in the form Calls() shows, so that a new call of the
// writer is one edit here rather than one in every expected log.
namespace expected {

std::string LogOn();                                         // app.Logon(0)
std::string LogOnRefused();                                  // refused; the application released
std::string LogOff();                                        // app.Logoff(); the application released
std::string CreateItem(int itemType, bool refused = false);  // app.CreateItem(type)

// An appointment's fields as the writer sets them; the end is stored as storedEnd when given
// (the midnight after the end day of an all-day appointment).
struct Appointment {
  std::string subject{}, location{};
  SYSTEMTIME start{}, end{};
  std::optional<SYSTEMTIME> storedEnd{};
  int allDay = 0;
  bool reminder = false;
  HRESULT save = S_OK;
};
// A task's fields as the writer sets them: the dates given, and the reminder's time when one is set.
struct Task {
  std::string subject{};
  std::optional<SYSTEMTIME> start{}, due{}, reminderAt{};
  HRESULT save = S_OK;
};

// A connection that made one item: log-on, the item's calls up to the first that fails (a date
// that is no date fails its conversion), the item's release, log-off.
std::string OneItem(const Appointment& item);
std::string OneItem(const Task& item);

}  // namespace expected
