// The calendar and task store's object model: the application object and its two item kinds.
//
// The application logs on to the store, creates items and converts SYSTEMTIME records to the
// store's DATE. An item takes its properties through setters and is written by Save. On this
// platform each item kind has its collection (config.h): a vdir (vdir.h) or a calendar of
// evolution-data-server. Save hands the item to that collection's store, a module loaded when it
// is first needed (item_store.h), and timed items carry the zone that the store settings choose;
// the class CLSID_Application in the component runtime's class table makes the application.
#pragma once

#include <cstdint>
#include <string>

#include "ground/calendar_record.h"
#include "ground/reminder.h"
#include "platform/com.h"
#include "platform/ole_date.h"

using VARIANT_BOOL = int16_t;  // 0 false, any other value true

// Item kinds that CreateItem makes.
enum OlItemType : int32_t {
  olAppointmentItem = 1,  // an IAppointment
  olTaskItem = 3,         // an ITask
};

constexpr CLSID CLSID_Application = {0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
constexpr IID IID_IPOutlookApp = {0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};

// An appointment's reminder, in minutes before its start: the store's default once a reminder is
// set, and what the store writer asks for (ground/reminder.h).
constexpr int32_t DefaultReminderMinutes = ReminderMinutesBeforeStart;

// An appointment. Properties not set keep their defaults: empty texts, no all-day flag, no
// reminder (DefaultReminderMinutes before the start once one is set). Start is required; End
// defaults to Start.
struct IAppointment : IDispatch {
  virtual HRESULT put_Subject(BSTR subject) = 0;
  virtual HRESULT put_Location(BSTR location) = 0;
  virtual HRESULT put_Start(DATE start) = 0;
  virtual HRESULT put_End(DATE end) = 0;
  virtual HRESULT put_AllDayEvent(VARIANT_BOOL allDay) = 0;  // Start and End count as dates only
  virtual HRESULT put_ReminderSet(VARIANT_BOOL reminderSet) = 0;
  virtual HRESULT put_ReminderMinutesBeforeStart(int32_t minutes) = 0;  // E_INVALIDARG when negative
  // Writes the item into the store: S_OK, or a failure with nothing stored. An item is written
  // once; a further Save gives E_UNEXPECTED.
  virtual HRESULT Save() = 0;

 protected:
  ~IAppointment() = default;
};

// A task. Its dates carry no time of day. The reminder needs both ReminderSet and ReminderTime.
struct ITask : IDispatch {
  virtual HRESULT put_Subject(BSTR subject) = 0;
  virtual HRESULT put_StartDate(DATE start) = 0;
  virtual HRESULT put_DueDate(DATE due) = 0;
  virtual HRESULT put_ReminderSet(VARIANT_BOOL reminderSet) = 0;
  virtual HRESULT put_ReminderTime(DATE when) = 0;  // local time
  virtual HRESULT Save() = 0;                       // as IAppointment::Save

 protected:
  ~ITask() = default;
};

struct IPOutlookApp : IDispatch {
  // Opens the store for this process: S_OK, or E_FAIL when the store cannot be reached (neither
  // collection can be located). A collection itself is opened by CreateItem.
  virtual HRESULT Logon(int32_t windowHandle) = 0;
  virtual HRESULT Logoff() = 0;
  // Makes a new, unsaved item into *item: for olAppointmentItem the IDispatch of an IAppointment,
  // for olTaskItem the IDispatch of an ITask, so the caller may static_cast it to that interface
  // without QueryInterface. E_UNEXPECTED before Logon, E_INVALIDARG for another kind, E_FAIL
  // when the collection of that kind cannot be opened (the reason is in LastFailure). What the
  // open made (a default collection, its directories) is taken back when the item is released
  // without having been saved, so a run that stores nothing leaves nothing. An
  // evolution-data-server collection is reached only by Save.
  virtual HRESULT CreateItem(int32_t itemType, IDispatch** item) = 0;
  // E_INVALIDARG, *date unchanged, when *time is no date (see SystemTimeToDate); the reason,
  // with the record as it came (2026-12-00), is kept for LastFailure.
  virtual HRESULT SystemTimeToVariantTime(SYSTEMTIME* time, DATE* date) = 0;
  // This platform's own addition: why the store last failed, as one line for the user, told by
  // this application or by an item it created (a file's failure as "PATH: reason", others as the
  // sentence their finder gave: no data directory, a store module that cannot be loaded, what
  // evolution-data-server said, a date that is none); empty when nothing failed since a Logon
  // that succeeded. A failure that gives no reason leaves the last one as it was.
  virtual const std::string& LastFailure() const = 0;

 protected:
  ~IPOutlookApp() = default;
};

// The class factory of CLSID_Application: the vdir store's application, not logged on.
IUnknown* CreateOutlookApplication();
