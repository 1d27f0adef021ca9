// The store's application and its two item kinds: the setters keep the values, Save makes the
// record in the item's zone and hands it to the collection's store. The device's dates (DATE,
// SYSTEMTIME) become the host's civil times and instants here, once: in the setters and Save.
#include "platform/pocket_outlook.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>

#include "ground/civil_time.h"
#include "ground/translation.h"
#include "host/config.h"
#include "host/item_history.h"
#include "host/item_uid.h"
#include "host/save_item.h"
#include "host/time_zone.h"
#include "host/vdir.h"

namespace {

Instant Now() { return Instant{time(nullptr)}; }

// The instant of a local wall-clock time in the process's time zone (TZ), for a TZ that names no
// zone of the database (such as "JST-9"). mktime resolves a local time that a summer-time change
// skips or repeats.
Instant LocalToUtc(const CivilTime& local) {
  tm fields{};
  fields.tm_year = static_cast<int>(local.year - 1900);
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  fields.tm_isdst = -1;  // let the zone decide
  return Instant{mktime(&fields)};
}

constexpr int64_t DefaultLengthSeconds = 3600;  // of an appointment whose end was not typed

// The wall times of a timed appointment in zone as readers take them, into *start and *end; false
// when the zone cannot be read. A start that the zone skips is read after the gap (02:30 becomes
// 03:30). An end one hour after such a start is the length an appointment gets when no end is
// typed, so it is kept from the moved start (03:30-04:30), not read on its own (03:30, no length
// left). Any other end is read on its own, and may then lie before the moved start.
bool ZoneWallTimes(const CivilTime& typedStart, const CivilTime& typedEnd, const std::string& zone, CivilTime* start,
                   CivilTime* end) {
  WallTimeKind kind;
  const std::optional<Instant> startUtc = ZoneTimeToUtc(typedStart, zone, &kind);
  const std::optional<CivilTime> existingStart = ExistingZoneTime(typedStart, zone);
  if (!startUtc || !existingStart) return false;
  *start = *existingStart;
  const int64_t length = SecondsFromCivil(typedEnd) - SecondsFromCivil(typedStart);
  if (kind == WallTimeKind::Skipped && length == DefaultLengthSeconds) {
    const std::optional<ZoneReading> kept = UtcToZoneTime(Instant{startUtc->seconds + DefaultLengthSeconds}, zone);
    if (!kept) return false;
    *end = kept->wall;
    return true;
  }
  const std::optional<CivilTime> existingEnd = ExistingZoneTime(typedEnd, zone);
  if (!existingEnd) return false;
  *end = *existingEnd;
  return true;
}

std::string WallText(const CivilTime& time) {
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(time.year), time.month,
                time.day, time.hour, time.minute);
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
      return TranslatedFormat("%s is not a date: there is no day %s in that month", {date, std::to_string(time.wDay)});
    case DateFault::TimeOfDay:
    case DateFault::None: break;
  }
  char moment[48];
  std::snprintf(moment, sizeof moment, "%s %02u:%02u", date, time.wHour, time.wMinute);
  return TranslatedFormat("%s is not a time of day", {moment});
}

std::u16string TextOf(BSTR text) {
  return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

// Sets *time from date. A date that is no time (outside the years 1 to 9999, such as the midnight
// after 9999-12-31 that ends an all-day item) marks the item rejected: saved without that date, it
// would be another item than the one described.
HRESULT SetTime(DATE date, std::optional<CivilTime>* time, bool* rejected) {
  SYSTEMTIME record;
  if (!DateToSystemTime(date, &record)) {
    *rejected = true;
    return E_INVALIDARG;
  }
  *time = CivilOf(record);
  return S_OK;
}

// What an appointment and a task hold alike: their collection, subject and reminder flag, and
// whether a date was refused or the item saved. Interface is IAppointment or ITask.
template <class Interface>
class StoreItem : public DispatchObject<Interface> {
 public:
  // made: what opening the collection made, kept once the item is saved and taken back when the
  // item is released unsaved. failure: application's LastFailure, which the item's failures set;
  // the item holds a reference to application, so failure lives as long as the item.
  StoreItem(std::string directory, CollectionMade made, IUnknown* application, std::string* failure)
      : DispatchObject<Interface>(nullptr),
        directory_(std::move(directory)),
        made_(std::move(made)),
        application_(application),
        failure_(failure) {
    application_->AddRef();
  }
  ~StoreItem() override { application_->Release(); }

  HRESULT put_Subject(BSTR subject) override {
    subject_ = TextOf(subject);
    return S_OK;
  }
  HRESULT put_ReminderSet(VARIANT_BOOL reminderSet) override {
    reminderSet_ = reminderSet != 0;
    return S_OK;
  }

 protected:
  // What the store's answer (SaveItem, host/save_item.h) means for Save: S_OK when stored, and
  // what opening the collection made is kept; E_INVALIDARG for an item that valid iCalendar
  // cannot express; otherwise nothing is stored and the store's reason, when it gives one, is kept.
  HRESULT Saved(const SaveResult& result) {
    if (!result.failure.empty()) *failure_ = result.failure;
    switch (result.outcome) {
      case StoreOutcome::Stored:
        made_.Keep();
        saved_ = true;
        return S_OK;
      case StoreOutcome::NoICalendarForm: return E_INVALIDARG;
      case StoreOutcome::Failed:
      case StoreOutcome::Unknown: break;
    }
    return E_FAIL;
  }

  std::string directory_;  // the collection of the item's kind: a directory, or "eds:" and a name
  CollectionMade made_;
  IUnknown* application_;
  std::string* failure_;  // application_'s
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
  HRESULT put_Start(DATE start) override { return SetTime(start, &start_, &dateRejected_); }
  HRESULT put_End(DATE end) override {
    const HRESULT result = SetTime(end, &end_, &dateRejected_);
    // Only the midnight after the last day ends past the calendar: an all-day item on 9999-12-31.
    if (FAILED(result))
      *failure_ = TranslatedFormat("the item would end after %s-12-31, the last day a date can hold",
                                   {std::to_string(MaxDateYear)});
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
    if (!start_ || dateRejected_) return E_INVALIDARG;
    // All-day dates belong to no zone; a timed item's wall times are written as readers read them.
    const std::string zone = allDay_ ? std::string() : ItemZoneName();
    const CivilTime typedEnd = end_.value_or(*start_);
    CivilTime start = *start_;
    CivilTime end = typedEnd;
    if (!zone.empty() && !ZoneWallTimes(*start_, typedEnd, zone, &start, &end)) return E_FAIL;
    if (!zone.empty() && start > end) {
      // A start in the hour the zone skips is read an hour later, and that may pass the end.
      *failure_ = TranslatedFormat("%s does not exist in %s (it is %s), which lies after the end %s",
                                   {WallText(*start_), zone, WallText(start), WallText(end)});
      return E_INVALIDARG;
    }
    const EventRecord event{NewUid(), Now(), subject_, location_,
                            allDay_,  start, end,      reminderSet_ ? reminderMinutes_ : -1};
    // What the user sees of it: an all-day item's last day, not the midnight that ends it.
    CivilTime shownEnd = end;
    if (allDay_ && DayOf(end) > DayOf(start)) shownEnd = CivilFromSeconds(SecondsFromCivil(end) - SecondsPerDay);
    const ItemSummary summary{.task = false,
                              .subject = subject_,
                              .location = location_,
                              .allDay = allDay_,
                              .start = start,
                              .end = shownEnd,
                              .reminder = reminderSet_};
    return Saved(SaveItem(event, zone, summary, directory_));
  }

 private:
  std::u16string location_;
  std::optional<CivilTime> start_;
  std::optional<CivilTime> end_;
  bool allDay_ = false;
  int32_t reminderMinutes_ = DefaultReminderMinutes;
};

class TaskItem final : public StoreItem<ITask> {
 public:
  using StoreItem::StoreItem;

  HRESULT put_StartDate(DATE start) override { return SetTime(start, &start_, &dateRejected_); }
  HRESULT put_DueDate(DATE due) override { return SetTime(due, &due_, &dateRejected_); }
  HRESULT put_ReminderTime(DATE when) override { return SetTime(when, &reminderTime_, &dateRejected_); }
  HRESULT Save() override {
    if (saved_) return E_UNEXPECTED;
    if (dateRejected_) return E_INVALIDARG;
    std::optional<Instant> alarm;
    if (reminderSet_ && reminderTime_) {
      // The reminder is a moment: its wall time is read in the items' zone, else in local time.
      const std::string zone = ItemZoneName();
      alarm = zone.empty() ? LocalToUtc(*reminderTime_) : ZoneTimeToUtc(*reminderTime_, zone);
      if (!alarm) return E_FAIL;
    }
    const TodoRecord todo{NewUid(), Now(), subject_, start_, due_, alarm};
    const ItemSummary summary{.task = true,
                              .subject = subject_,
                              .location = {},
                              .allDay = true,
                              .start = start_,
                              .end = due_,
                              .reminder = alarm.has_value()};
    return Saved(SaveItem(todo, summary, directory_));
  }

 private:
  std::optional<CivilTime> start_;
  std::optional<CivilTime> due_;
  std::optional<CivilTime> reminderTime_;  // local
};

class OutlookApplication final : public DispatchObject<IPOutlookApp> {
 public:
  OutlookApplication() : DispatchObject(&IID_IPOutlookApp) {}

  // The collections are opened by CreateItem, each only for an item of its kind, so that a
  // broken collection of one kind never stops the other. The log-on fails only when neither
  // collection can be located.
  HRESULT Logon(int32_t /*windowHandle*/) override {
    std::string unused;
    loggedOn_ = LocateCollection(CollectionKind::Calendar, &unused, &failure_) ||
                LocateCollection(CollectionKind::Tasks, &unused, &failure_);
    if (loggedOn_) failure_.clear();  // what one kind lacks is told only when an item of that kind fails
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
    if (!LocateCollection(kind, &collection, &failure_)) return E_FAIL;
    if (std::strcmp(StoreOfCollection(collection, &unused), "vdir") == 0 &&
        !OpenCollection(kind, &collection, &made, &failure_))
      return E_FAIL;
    // The item's IDispatch is the base of its IAppointment or ITask, so the caller's static_cast
    // to that interface is valid.
    if (itemType == olAppointmentItem)
      *item = new (std::nothrow) AppointmentItem(collection, std::move(made), this, &failure_);
    else
      *item = new (std::nothrow) TaskItem(collection, std::move(made), this, &failure_);
    return *item != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // A record that is no date is kept as the store's reason: the store writer's refusal of
  // the item is then told why (a day or month 0 reaches the store as read).
  HRESULT SystemTimeToVariantTime(SYSTEMTIME* time, DATE* date) override {
    if (time == nullptr || date == nullptr) return E_POINTER;
    const DateFault fault = FindDateFault(*time);
    if (fault != DateFault::None) {
      failure_ = NoDateReason(*time, fault);
      return E_INVALIDARG;
    }
    return SystemTimeToDate(*time, date) ? S_OK : E_INVALIDARG;
  }
  const std::string& LastFailure() const override { return failure_; }

 private:
  bool loggedOn_ = false;
  std::string failure_;  // see LastFailure
};

}  // namespace

IUnknown* CreateOutlookApplication() { return new (std::nothrow) OutlookApplication(); }
