// The store writer: the runtime and the application opened and closed, an item created, filled
// through its setters and saved.
#include "store/store_writer.h"

#include <cassert>
#include <cstring>

#include "ground/reminder.h"

namespace {

// Hands text to one of the item's text setters as a counted string made just for the call.
template <class Item>
void PutText(Item* item, HRESULT (Item::*put)(BSTR), const std::u16string& text) {
  BSTR value = SysAllocString(text.c_str());
  (item->*put)(value);
  SysFreeString(value);
}

// The store's date for time, by the application's own conversion; false when time is no date.
bool ToDate(IPOutlookApp* application, const SYSTEMTIME& time, DATE* date) {
  SYSTEMTIME argument = time;  // the conversion takes a pointer to a writable record
  return SUCCEEDED(application->SystemTimeToVariantTime(&argument, date));
}

// Sets the appointment's properties; false, with the item half filled, when a date is no date.
bool FillAppointment(IPOutlookApp* application, IAppointment* item, const ItemInput& input, uint8_t reminder) {
  PutText(item, &IAppointment::put_Subject, input.subject);
  PutText(item, &IAppointment::put_Location, input.location);
  DATE start, end;
  if (!ToDate(application, input.start, &start)) return false;
  item->put_Start(start);
  if (!ToDate(application, input.end, &end)) return false;
  if (input.allDay != 0) end += 1.0;  // end holds the last day; the store wants the midnight after it
  item->put_End(end);
  item->put_AllDayEvent(input.allDay);
  item->put_ReminderSet(reminder);
  if (reminder != 0) item->put_ReminderMinutesBeforeStart(DefaultReminderMinutes);
  return true;
}

// Sets the task's properties; false, with the item half filled, when a date is no date.
bool FillTask(IPOutlookApp* application, ITask* item, const ItemInput& input, uint8_t reminder) {
  PutText(item, &ITask::put_Subject, input.subject);
  if (!IsEmptyDate(&input.start)) {
    DATE start;
    if (!ToDate(application, input.start, &start)) return false;
    item->put_StartDate(start);
  }
  if (!IsEmptyDate(&input.end)) {
    DATE due;
    if (!ToDate(application, input.end, &due)) return false;
    item->put_DueDate(due);
  } else {
    reminder = 0;  // the reminder belongs to the due day: no due date, no reminder
  }
  item->put_ReminderSet(reminder);
  if (reminder != 0) {
    SYSTEMTIME reminderTime = input.end;
    reminderTime.wHour = TaskReminderHour;
    reminderTime.wMinute = 0;
    DATE when;
    if (!ToDate(application, reminderTime, &when)) return false;
    item->put_ReminderTime(when);
  }
  return true;
}

// Creates an item of type, fills it and saves it, releasing it on every path; 1 when it is
// stored, else 0 with the store's reason kept in the connection. Item is the interface that
// type's IDispatch is the base of.
template <class Item>
int AddItem(StoreConnection* connection, OlItemType type, bool (*fill)(IPOutlookApp*, Item*, const ItemInput&, uint8_t),
            const ItemInput& input, uint8_t reminder) {
  if (connection->application == nullptr) return 0;
  IDispatch* created = nullptr;
  const bool stored = SUCCEEDED(connection->application->CreateItem(type, &created)) &&
                      fill(connection->application, static_cast<Item*>(created), input, reminder) &&
                      SUCCEEDED(static_cast<Item*>(created)->Save());
  if (created != nullptr) created->Release();
  if (!stored) connection->failure = connection->application->LastFailure();
  return stored ? 1 : 0;
}

}  // namespace

void Open(StoreConnection* connection) {
  assert(connection != nullptr);
  connection->application = nullptr;
  connection->alreadyInitialised = 0;
  connection->failure.clear();
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (initialised == S_FALSE) connection->alreadyInitialised = 1;
  if (FAILED(initialised)) return;
  void* application = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &application)))
    return;
  connection->application = static_cast<IPOutlookApp*>(application);
  if (FAILED(connection->application->Logon(0))) {
    connection->failure = connection->application->LastFailure();
    connection->application->Release();
    connection->application = nullptr;
  }
}

void Close(StoreConnection* connection) {
  assert(connection != nullptr);
  if (connection->application != nullptr) {
    connection->application->Logoff();
    connection->application->Release();
    connection->application = nullptr;
  }
  if (connection->alreadyInitialised == 0) CoUninitialize();
}

int IsEmptyDate(const SYSTEMTIME* date) {
  assert(date != nullptr);
  static constexpr SYSTEMTIME NoDate{};
  return std::memcmp(date, &NoDate, sizeof(SYSTEMTIME)) == 0 ? 1 : 0;
}

int AddAppointment(StoreConnection* connection, const ItemInput* input, uint8_t reminder) {
  assert(connection != nullptr && input != nullptr && reminder <= 1);
  return AddItem<IAppointment>(connection, olAppointmentItem, FillAppointment, *input, reminder);
}

int AddTask(StoreConnection* connection, const ItemInput* input, uint8_t reminder) {
  assert(connection != nullptr && input != nullptr && reminder <= 1);
  return AddItem<ITask>(connection, olTaskItem, FillTask, *input, reminder);
}
