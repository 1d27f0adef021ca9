// The store's application and its two item kinds: the setters keep the values, Save makes the
// record in the item's zone and hands it to the collection's store.
#include "platform/pocket_outlook.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "host/config.h"
#include "host/item_history.h"
#include "host/item_store.h"
#include "host/time_zone.h"
#include "host/vdir.h"
#include "platform/translation.h"

namespace {

SYSTEMTIME CurrentUtc() {
  const time_t now = time(nullptr);
  tm fields{};
  gmtime_r(&now, &fields);
  return FromCalendarFields(fields);
}

// The UTC moment of a local wall-clock time in the process's time zone (TZ), for a TZ that names
// no zone of the database (such as "JST-9"). mktime resolves a local time that a summer-time
// change skips or repeats.
SYSTEMTIME LocalToUtc(const SYSTEMTIME& local) {
  tm fields{};
  fields.tm_year = local.wYear - 1900;
  fields.tm_mon = local.wMonth - 1;
  fields.tm_mday = local.wDay;
  fields.tm_hour = local.wHour;
  fields.tm_min = local.wMinute;
  fields.tm_sec = local.wSecond;
  fields.tm_isdst = -1;  // let the zone decide
  const time_t moment = mktime(&fields);
  tm utcFields{};
  gmtime_r(&moment, &utcFields);
  return FromCalendarFields(utcFields);
}

constexpr int64_t DefaultLengthSeconds = 3600;  // of an appointment whose end was not typed

// The wall times of a timed appointment in zone as readers take them, into *start and *end; false
// when the zone cannot be read. A start that the zone skips is read after the gap (02:30 becomes
// 03:30). An end one hour after such a start is the length an appointment gets when no end is
// typed, so it is kept from the moved start (03:30-04:30), not read on its own (03:30, no length
// left). Any other end is read on its own, and may then lie before the moved start.
bool ZoneWallTimes(const SYSTEMTIME& typedStart, const SYSTEMTIME& typedEnd, const std::string& zone,
                   SYSTEMTIME* start, SYSTEMTIME* end) {
  SYSTEMTIME startUtc;
  WallTimeKind kind;
  if (!ZoneTimeToUtc(typedStart, zone, &startUtc, &kind) || !ExistingZoneTime(typedStart, zone, start)) return false;
  const int64_t length = SecondsFromCivil(typedEnd) - SecondsFromCivil(typedStart);
  if (kind == WallTimeKind::Skipped && length == DefaultLengthSeconds) {
    if (!UtcToZoneTime(CivilFromSeconds(SecondsFromCivil(startUtc) + DefaultLengthSeconds), zone, end)) return false;
    end->wDayOfWeek = 0;
    return true;
  }
  return ExistingZoneTime(typedEnd, zone, end);
}

std::string WallText(const SYSTEMTIME& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute);
  return text;
}

// Why time is no date, for the reason line: the record as it came, "2026-12-00", and the field
// at fault.
std::string NoDateReason(const SYSTEMTIME& time, DateFault fault) {
  char date[32];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", time.wYear, time.wMonth, time.wDay);
  switch (fault) {
    case DateFault::Year:
      return TranslatedFormat("%s is not a date: the years run from %s to %s",
                              {date, std::to_string(MinDateYear), std::to_string(MaxDateYear)});
    case DateFault::Month:
      return TranslatedFormat("%s is not a date: there is no month %s", {date, std::to_string(time.wMonth)});
    case DateFault::Day:
      return TranslatedFormat("%s is not a date: there is no day %s in that month",
                              {date, std::to_string(time.wDay)});
    case DateFault::TimeOfDay:
    case DateFault::None:
      break;
  }
  char moment[48];
  std::snprintf(moment, sizeof moment, "%s %02u:%02u", date, time.wHour, time.wMinute);
  return TranslatedFormat("%s is not a time of day", {moment});
}

std::u16string TextOf(BSTR text) { return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text)); }

// Sets time from date. A date that is no time (outside the years 1 to 9999, such as the midnight
// after 9999-12-31 that ends an all-day item) marks the item rejected: saved without that date, it
// would be another item than the one described.
HRESULT SetTime(DATE date, SYSTEMTIME* time, bool* isSet, bool* rejected) {
  if (!DateToSystemTime(date, time)) {
    *rejected = true;
    return E_INVALIDARG;
  }
  *isSet = true;
  return S_OK;
}

// What an appointment and a task hold alike: their collection, subject and reminder flag, and
// whether a date was refused or the item saved. Interface is IAppointment or ITask.
template <class Interface>
class StoreItem : public DispatchObject<Interface> {
 public:
  // made: what opening the collection made, kept once the item is saved and taken back when the
  // item is released unsaved.
  StoreItem(std::string directory, CollectionMade made)
      : DispatchObject<Interface>(nullptr), directory_(std::move(directory)), made_(std::move(made)) {}

  HRESULT put_Subject(BSTR subject) override {
    subject_ = TextOf(subject);
    return S_OK;
  }
  HRESULT put_ReminderSet(VARIANT_BOOL reminderSet) override {
    reminderSet_ = reminderSet != 0;
    return S_OK;
  }

 protected:
  // Hands the item to the store its collection names, once; Save's last step. save calls the
  // store's saveEvent or saveTodo with the store's collection. S_OK when stored, and what opening
  // the collection made is kept; E_INVALIDARG for an item that valid iCalendar cannot express;
  // otherwise nothing is stored and the store's reason, when it gives one, is recorded. An item
  // stored, or handed over with no answer, is recorded with summary for the run's end
  // (RecordSavedItem).
  template <class SaveInStore>
  HRESULT SaveOnce(const ItemSummary& summary, SaveInStore save) {
    std::string storeCollection, failure;
    StoredItem stored;
    const char* storeName = StoreOfCollection(directory_, &storeCollection);
    const ItemStore* store = LoadItemStore(storeName, &failure);
    const StoreOutcome outcome =
        store != nullptr ? save(*store, storeCollection, &stored, &failure) : StoreOutcome::Failed;
    if (!failure.empty()) RecordStoreFailure(failure);
    if (outcome == StoreOutcome::Stored || outcome == StoreOutcome::Unknown)
      RecordSavedItem({summary, storeName, outcome == StoreOutcome::Unknown, stored});
    switch (outcome) {
      case StoreOutcome::Stored:
        made_.Keep();
        saved_ = true;
        return S_OK;
      case StoreOutcome::NoICalendarForm:
        return E_INVALIDARG;
      case StoreOutcome::Failed:
      case StoreOutcome::Unknown:
        break;
    }
    return E_FAIL;
  }

  std::string directory_;  // the collection of the item's kind: a directory, or "eds:" and a name
  CollectionMade made_;
  std::u16string subject_;
  bool reminderSet_ = false;
  bool dateRejected_ = false;  // a date setter was given no time; Save refuses
  bool saved_ = false;
};

class AppointmentItem final : public StoreItem<IAppointment> {
 public:
  using StoreItem::StoreItem;

  HRESULT put_Location(BSTR location) override {
    location_ = TextOf(location);
    return S_OK;
  }
  HRESULT put_Start(DATE start) override { return SetTime(start, &start_, &hasStart_, &dateRejected_); }
  HRESULT put_End(DATE end) override {
    const HRESULT result = SetTime(end, &end_, &hasEnd_, &dateRejected_);
    // Only the midnight after the last day ends past the calendar: an all-day item on 9999-12-31.
    if (FAILED(result))
      RecordStoreFailure(TranslatedFormat("the item would end after %s-12-31, the last day a date can hold",
                                          {std::to_string(MaxDateYear)}));
    return result;
  }
  HRESULT put_AllDayEvent(VARIANT_BOOL allDay) override {
    allDay_ = allDay != 0;
    return S_OK;
  }
  HRESULT put_ReminderMinutesBeforeStart(int32_t minutes) override {
    if (minutes < 0) return E_INVALIDARG;
    reminderMinutes_ = minutes;
    return S_OK;
  }
  HRESULT Save() override {
    if (saved_) return E_UNEXPECTED;
    if (!hasStart_ || dateRejected_) return E_INVALIDARG;
    // All-day dates belong to no zone; a timed item's wall times are written as readers read them.
    const std::string zone = allDay_ ? std::string() : ItemZoneName();
    const SYSTEMTIME typedEnd = hasEnd_ ? end_ : start_;
    SYSTEMTIME start = start_;
    SYSTEMTIME end = typedEnd;
    if (!zone.empty() && !ZoneWallTimes(start_, typedEnd, zone, &start, &end)) return E_FAIL;
    if (!zone.empty() && CompareCivil(start, end, CivilPrecision::Second) > 0) {
      // A start in the hour the zone skips is read an hour later, and that may pass the end.
      RecordStoreFailure(TranslatedFormat("%s does not exist in %s (it is %s), which lies after the end %s",
                                          {WallText(start_), zone, WallText(start), WallText(end)}));
      return E_INVALIDARG;
    }
    const EventRecord event{NewUid(), CurrentUtc(), subject_, location_, allDay_, start, end,
                            reminderSet_ ? reminderMinutes_ : -1};
    // What the user sees of it: an all-day item's last day, not the midnight that ends it.
    SYSTEMTIME shownEnd = end;
    if (allDay_ && CompareCivil(end, start, CivilPrecision::Day) > 0)
      shownEnd = CivilFromSeconds(SecondsFromCivil(end) - SecondsPerDay);
    const ItemSummary summary{false, subject_, location_, allDay_, start, shownEnd, reminderSet_};
    return SaveOnce(summary, [&](const ItemStore& store, const std::string& collection, StoredItem* stored,
                        std::string* failure) { return store.saveEvent(event, zone, collection, stored, failure);
    });
  }

 private:
  std::u16string location_;
  SYSTEMTIME start_{};
  SYSTEMTIME end_{};
  bool hasStart_ = false;
  bool hasEnd_ = false;
  bool allDay_ = false;
  int32_t reminderMinutes_ = DefaultReminderMinutes;
};

class TaskItem final : public StoreItem<ITask> {
 public:
  using StoreItem::StoreItem;

  HRESULT put_StartDate(DATE start) override { return SetTime(start, &start_, &hasStart_, &dateRejected_); }
  HRESULT put_DueDate(DATE due) override { return SetTime(due, &due_, &hasDue_, &dateRejected_); }
  HRESULT put_ReminderTime(DATE when) override { return SetTime(when, &reminderTime_, &hasReminderTime_, &dateRejected_); }
  HRESULT Save() override {
    if (saved_) return E_UNEXPECTED;
    if (dateRejected_) return E_INVALIDARG;
    const bool hasAlarm = reminderSet_ && hasReminderTime_;
    SYSTEMTIME alarm{};
    if (hasAlarm) {
      // The reminder is a moment: its wall time is read in the items' zone, else in local time.
      const std::string zone = ItemZoneName();
      if (zone.empty()) alarm = LocalToUtc(reminderTime_);
      else if (!ZoneTimeToUtc(reminderTime_, zone, &alarm)) return E_FAIL;
    }
    const TodoRecord todo{NewUid(), CurrentUtc(), subject_, hasStart_, start_, hasDue_, due_, hasAlarm, alarm};
    const ItemSummary summary{true, subject_, u"", true, hasStart_ ? start_ : SYSTEMTIME{}, hasDue_ ? due_ : SYSTEMTIME{},
                              hasAlarm};
    return SaveOnce(summary, [&](const ItemStore& store, const std::string& collection, StoredItem* stored,
                        std::string* failure) { return store.saveTodo(todo, collection, stored, failure);
    });
  }

 private:
  SYSTEMTIME start_{};
  SYSTEMTIME due_{};
  SYSTEMTIME reminderTime_{};  // local
  bool hasStart_ = false;
  bool hasDue_ = false;
  bool hasReminderTime_ = false;
};

class OutlookApplication final : public DispatchObject<IPOutlookApp> {
 public:
  OutlookApplication() : DispatchObject(&IID_IPOutlookApp) {}

  // The collections are opened by CreateItem, each only for an item of its kind, so that a
  // broken collection of one kind never stops the other. The log-on fails only when neither
  // collection can be located.
  HRESULT Logon(int32_t /*windowHandle*/) override {
    std::string unused;
    loggedOn_ = LocateCollection(CollectionKind::Calendar, &unused) || LocateCollection(CollectionKind::Tasks, &unused);
    if (loggedOn_) ClearStoreFailure();  // what one kind lacks is told only when an item of that kind fails
    return loggedOn_ ? S_OK : E_FAIL;
  }
  HRESULT Logoff() override {
    loggedOn_ = false;
    return S_OK;
  }
  HRESULT CreateItem(int32_t itemType, IDispatch** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (!loggedOn_) return E_UNEXPECTED;
    if (itemType != olAppointmentItem && itemType != olTaskItem) return E_INVALIDARG;
    // A vdir collection is opened (made when it is a missing default one) here; a desktop store's
    // collection is reached only when the item is saved, so nothing connects before that.
    const CollectionKind kind = itemType == olAppointmentItem ? CollectionKind::Calendar : CollectionKind::Tasks;
    std::string collection, unused;
    CollectionMade made;  // taken back unless an item is stored
    if (!LocateCollection(kind, &collection)) return E_FAIL;
    if (std::strcmp(StoreOfCollection(collection, &unused), "vdir") == 0 && !OpenCollection(kind, &collection, &made))
      return E_FAIL;
    // The item's IDispatch is the base of its IAppointment or ITask, so the caller's static_cast
    // to that interface is valid.
    if (itemType == olAppointmentItem) *item = new (std::nothrow) AppointmentItem(collection, std::move(made));
    else *item = new (std::nothrow) TaskItem(collection, std::move(made));
    return *item != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // A record that is no date is recorded as the store's reason: the store writer's refusal of
  // the item is then told why (a day or month 0 reaches the store as read).
  HRESULT SystemTimeToVariantTime(SYSTEMTIME* time, DATE* date) override {
    if (time == nullptr || date == nullptr) return E_POINTER;
    const DateFault fault = FindDateFault(*time);
    if (fault != DateFault::None) {
      RecordStoreFailure(NoDateReason(*time, fault));
      return E_INVALIDARG;
    }
    return SystemTimeToDate(*time, date) ? S_OK : E_INVALIDARG;
  }

 private:
  bool loggedOn_ = false;
};

}  // namespace

IUnknown* CreateOutlookApplication() { return new (std::nothrow) OutlookApplication(); }
