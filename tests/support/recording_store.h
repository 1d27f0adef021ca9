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

#include <string>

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
};
