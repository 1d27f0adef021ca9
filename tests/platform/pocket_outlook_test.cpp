// The store's object model over the store interface: log-on, item creation, conversions, what
// Save hands to the store a collection names (the vdir store linked in, or a stand-in for an
// "eds:" collection's) and what it refuses, a store that fails or is missing, and items saved at
// the same time.
#include "platform/pocket_outlook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "host/item_history.h"
#include "host/item_store.h"
#include "host/item_uid.h"
#include "host/vdir.h"
#include "support/calendar_files.h"
#include "support/linked_stores.h"
#include "support/system_time.h"

namespace {

using Names = std::vector<std::string>;

// The application of the real store, released at the end.
class Application {
 public:
  // The application is owned here and released once by the destructor; copying is deleted so no
  // two wrappers release the same pointer.
  Application() : app_(static_cast<IPOutlookApp*>(CreateOutlookApplication())) {}
  ~Application() { app_->Release(); }
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  IPOutlookApp* operator->() const { return app_; }

  // Converts through the application itself, so the test's dates follow the store's own rules. A
  // refusal records a test failure and yields 0.
  DATE Date(SYSTEMTIME time) const {
    DATE date = 0;
    EXPECT_EQ(app_->SystemTimeToVariantTime(&time, &date), S_OK);
    return date;
  }

 private:
  IPOutlookApp* app_;
};

// Members are built in the order listed. The data home and the time zone are in place before the
// application is created, and they are torn down only after it is released.
class PocketOutlookTest : public ::testing::Test {
 protected:
  // Returns whatever CreateItem left in its output, which is null when it refused (as
  // ItemsNeedALogOnAndAKnownKind shows).
  template <class Item>
  Item* Create(OlItemType type) {
    IDispatch* item = nullptr;
    EXPECT_EQ(app_->CreateItem(type, &item), S_OK);
    return static_cast<Item*>(item);
  }
  // The single item file of a collection, dumped as libical reads it; "" when there is none.
  std::string OnlyItem(const char* collection) const {
    // Only the first entry ending in .ics is read; every other entry in the collection is passed
    // over.
    for (const std::string& name : DirectoryEntries(home_.Collection(collection)))
      if (name.ends_with(".ics")) return DumpCalendar(ReadWholeFile(home_.Collection(collection) + "/" + name));
    return "";
  }
  // Every entry of the collection except the displayname file, so the count is the number of items
  // written.
  Names ItemFiles(const char* collection) const {
    Names files = DirectoryEntries(home_.Collection(collection));
    std::erase(files, "displayname");
    return files;
  }

  ScopedDataHome home_;
  ScopedTimeZone zone_{"JST-9"};
  Application app_;
};

TEST_F(PocketOutlookTest, ItemsNeedALogOnAndAKnownKind) {
  // The output starts non-null so the test can see CreateItem clear it, even when it refuses for
  // want of a log-on.
  int placeholder = 0;
  auto* item = reinterpret_cast<IDispatch*>(&placeholder);  // must come back null
  EXPECT_EQ(app_->CreateItem(olAppointmentItem, &item), E_UNEXPECTED);
  EXPECT_EQ(item, nullptr);
  ASSERT_EQ(app_->Logon(0), S_OK);
  // The log-on is in place, so this refusal is for the kind 2 alone.
  EXPECT_EQ(app_->CreateItem(2, &item), E_INVALIDARG);
  EXPECT_EQ(app_->CreateItem(olTaskItem, nullptr), E_POINTER);
  // After the log-off, creation is refused exactly as it was before the log-on.
  ASSERT_EQ(app_->Logoff(), S_OK);
  EXPECT_EQ(app_->CreateItem(olTaskItem, &item), E_UNEXPECTED);
}

TEST_F(PocketOutlookTest, NoItemWhenTheCollectionCannotBeMade) {
  // A plain file stands where the store's directory would go. Logon still succeeds, so the
  // directory is made only when an item is created, and that failure is reported as the path plus
  // the system's error text.
  std::ofstream(home_.path() + "/quillmark") << "in the way";
  ASSERT_EQ(app_->Logon(0), S_OK);
  IDispatch* item = nullptr;
  EXPECT_EQ(app_->CreateItem(olAppointmentItem, &item), E_FAIL);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(app_->LastFailure(), home_.path() + "/quillmark: Not a directory");
}

TEST_F(PocketOutlookTest, LogOnFailsWhenNoCollectionCanBeLocated) {
  // With both variables unset, neither collection has a data directory to live in.
  ScopedVariable noDataHome("XDG_DATA_HOME", nullptr);
  ScopedVariable noHome("HOME", nullptr);
  EXPECT_EQ(app_->Logon(0), E_FAIL);
  EXPECT_EQ(app_->LastFailure(), "no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
  StoreSettings settings;
  settings.tasks = home_.path();
  // A configured task collection is enough for the log-on, and that successful log-on clears the
  // failure from before. The calendar still has nowhere to go, so creating an appointment fails
  // again with the same reason.
  ScopedStoreSettings configured(settings);
  EXPECT_EQ(app_->Logon(0), S_OK) << "the configured task collection is there";
  EXPECT_EQ(app_->LastFailure(), "") << "nothing failed yet";
  IDispatch* item = nullptr;
  EXPECT_EQ(app_->CreateItem(olAppointmentItem, &item), E_FAIL);
  EXPECT_EQ(app_->LastFailure(), "no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
}

// Each kind opens only its own collection: a broken one of the other kind stops nothing.
TEST_F(PocketOutlookTest, ACollectionOfTheOtherKindDoesNotMatter) {
  // The calendar collection's parent exists, while a plain file stands where the task collection
  // belongs.
  std::filesystem::create_directories(home_.path() + "/quillmark");
  std::ofstream(home_.Collection("tasks")) << "a file where the task collection belongs";
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* appointment = Create<IAppointment>(olAppointmentItem);
  appointment->put_Start(app_.Date(At(2024, 6, 12, 9)));
  EXPECT_EQ(appointment->Save(), S_OK);
  appointment->Release();
  IDispatch* task = nullptr;
  // Only the task kind tries to open the blocked path.
  EXPECT_EQ(app_->CreateItem(olTaskItem, &task), E_FAIL);
  EXPECT_EQ(ItemFiles("calendar").size(), 1u);

  // Still within the same log-on, the task path is freed and the calendar path becomes the broken
  // one, so the roles swap without a new log-on.
  std::filesystem::remove(home_.Collection("tasks"));
  std::filesystem::remove_all(home_.Collection("calendar"));
  std::ofstream(home_.Collection("calendar")) << "now the calendar is broken";
  auto* fine = Create<ITask>(olTaskItem);
  EXPECT_EQ(fine->Save(), S_OK);
  fine->Release();
  EXPECT_EQ(ItemFiles("tasks").size(), 1u);
}

// A refused record is told as the store's reason, with the date as it came: a day or month 0,
// which the readers pass on as typed, ended the run with no reason at all.
TEST_F(PocketOutlookTest, ConversionRefusesRecordsThatAreNoDate) {
  const struct {
    SYSTEMTIME time;
    const char* reason;
  } cases[] = {
      {At(2024, 2, 30), "2024-02-30 is not a date: there is no day 30 in that month"},
      {At(2026, 12, 0), "2026-12-00 is not a date: there is no day 0 in that month"},
      {At(2027, 0, 0), "2027-00-00 is not a date: there is no month 0"},
      {At(0, 6, 12), "0000-06-12 is not a date: the years run from 1 to 9999"},
      {At(2024, 6, 12, 24, 5), "2024-06-12 24:05 is not a time of day"},
  };
  for (const auto& c : cases) {
    Application app;  // nothing failed yet
    SYSTEMTIME time = c.time;
    DATE date = 7.0;
    // A refused record returns E_INVALIDARG and leaves the output at its preset. The reason writes
    // the date out as it was given, fields of 0 included.
    EXPECT_EQ(app->SystemTimeToVariantTime(&time, &date), E_INVALIDARG) << c.reason;
    EXPECT_EQ(date, 7.0) << c.reason;
    EXPECT_EQ(app->LastFailure(), c.reason);
  }
  DATE date = 7.0;
  // A null record is a pointer error, not a date error.
  EXPECT_EQ(app_->SystemTimeToVariantTime(nullptr, &date), E_POINTER);
  // The same anchor as in the DATE tests, now converted through the application.
  EXPECT_DOUBLE_EQ(app_.Date(At(2024, 6, 12, 12)), 45455.5);
  EXPECT_EQ(app_->LastFailure(), "") << "a date is no failure";
}

TEST_F(PocketOutlookTest, TheItemAnswersForItsInterfaceAndIDispatch) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* appointment = Create<IAppointment>(olAppointmentItem);
  void* dispatch = nullptr;
  // Asking for IDispatch gives back the same pointer with one more reference. The Release after it
  // therefore returns 1: the item's own reference.
  ASSERT_EQ(appointment->QueryInterface(IID_IDispatch, &dispatch), S_OK);
  EXPECT_EQ(dispatch, static_cast<IDispatch*>(appointment));
  EXPECT_EQ(static_cast<IDispatch*>(dispatch)->Release(), 1u);
  // An item does not answer for the application's interface.
  EXPECT_EQ(appointment->QueryInterface(IID_IPOutlookApp, &dispatch), E_NOINTERFACE);
  EXPECT_EQ(appointment->Release(), 0u);
}

TEST_F(PocketOutlookTest, AppointmentDefaultsAndOwnMinutes) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* item = Create<IAppointment>(olAppointmentItem);
  // All day from a start alone: the written event has a date-only DTSTART and no DTEND.
  item->put_Start(app_.Date(At(2024, 6, 12)));
  item->put_AllDayEvent(1);
  item->put_ReminderSet(1);
  // A negative lead is refused, and the next put still succeeds; 30 minutes is written as a
  // trigger 30 minutes before the start.
  EXPECT_EQ(item->put_ReminderMinutesBeforeStart(-5), E_INVALIDARG);
  EXPECT_EQ(item->put_ReminderMinutesBeforeStart(30), S_OK);
  EXPECT_EQ(item->Save(), S_OK);
  item->Release();
  // DumpCalendar shows the properties one to a line with \n endings, starting at PRODID.
  EXPECT_EQ(OnlyItem("calendar"),
            "PRODID:-//Quillmark//Quillmark " QM_VERSION
            "//EN\nVERSION:2.0\nBEGIN:VEVENT\n"
            "DTSTART:20240612\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Quillmark\nTRIGGER:-PT30M\nEND:VALARM\n"
            "END:VEVENT\n");
}

TEST_F(PocketOutlookTest, TaskReminderIsTheUtcMomentOfItsLocalTime) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* item = Create<ITask>(olTaskItem);
  // The fixture's zone JST-9 is nine hours ahead of UTC. So 08:00 local on 06-12 is 08 − 9 = 23:00
  // UTC on 06-11, the trigger written, while the due day stays a plain date.
  item->put_DueDate(app_.Date(At(2024, 6, 12)));
  item->put_ReminderSet(1);
  item->put_ReminderTime(app_.Date(At(2024, 6, 12, 8)));
  EXPECT_EQ(item->Save(), S_OK);
  item->Release();
  // A task with nothing else set is written with STATUS:NEEDS-ACTION.
  EXPECT_EQ(OnlyItem("tasks"), "PRODID:-//Quillmark//Quillmark " QM_VERSION
                               "//EN\nVERSION:2.0\nBEGIN:VTODO\n"
                               "STATUS:NEEDS-ACTION\nDUE:20240612\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:"
                               "Quillmark\nTRIGGER:20240611T230000Z\n"
                               "END:VALARM\nEND:VTODO\n");
}

TEST_F(PocketOutlookTest, SaveRefusesWhatCannotBeWrittenAndLeavesNoFile) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* noStart = Create<IAppointment>(olAppointmentItem);
  EXPECT_EQ(noStart->Save(), E_INVALIDARG);
  noStart->Release();
  auto* backwards = Create<IAppointment>(olAppointmentItem);
  // An end an hour before the start is refused at Save.
  backwards->put_Start(app_.Date(At(2024, 6, 12, 10)));
  backwards->put_End(app_.Date(At(2024, 6, 12, 9)));
  EXPECT_EQ(backwards->Save(), E_INVALIDARG);
  backwards->Release();
  auto* task = Create<ITask>(olTaskItem);
  // A task that starts the day after it is due is refused as well.
  task->put_StartDate(app_.Date(At(2024, 6, 13)));
  task->put_DueDate(app_.Date(At(2024, 6, 12)));
  EXPECT_EQ(task->Save(), E_INVALIDARG);
  task->Release();
  // The midnight after 9999-12-31 (the end of an all-day item on that day) is no date: saved
  // without it, the item would be another one.
  const DATE pastTheLastDay = app_.Date(At(9999, 12, 31)) + 1.0;
  auto* lastDay = Create<IAppointment>(olAppointmentItem);
  lastDay->put_Start(app_.Date(At(9999, 12, 30)));
  // The end is refused when put, and the item cannot be saved after that. The same holds for the
  // task's due date below, even though a task with no due date at all does save
  // (AnItemIsSavedOnce).
  EXPECT_EQ(lastDay->put_End(pastTheLastDay), E_INVALIDARG);
  lastDay->put_AllDayEvent(1);
  EXPECT_EQ(lastDay->Save(), E_INVALIDARG);
  lastDay->Release();
  auto* lateTask = Create<ITask>(olTaskItem);
  EXPECT_EQ(lateTask->put_DueDate(pastTheLastDay), E_INVALIDARG);
  EXPECT_EQ(lateTask->Save(), E_INVALIDARG);
  lateTask->Release();
  // None of the refused saves left an item file in either collection.
  EXPECT_EQ(ItemFiles("calendar"), Names{});
  EXPECT_EQ(ItemFiles("tasks"), Names{});
}

TEST_F(PocketOutlookTest, AnItemIsSavedOnce) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* item = Create<ITask>(olTaskItem);
  EXPECT_EQ(item->Save(), S_OK);
  // A second Save of the same item is refused as unexpected and writes no second file.
  EXPECT_EQ(item->Save(), E_UNEXPECTED);
  item->Release();
  EXPECT_EQ(ItemFiles("tasks").size(), 1u);
}

TEST_F(PocketOutlookTest, AFailedSaveLeavesNoFile) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* item = Create<ITask>(olTaskItem);
  // The collection is taken away between creation and save. Save does not make it again; it fails.
  std::filesystem::remove_all(home_.Collection("tasks"));
  EXPECT_EQ(item->Save(), E_FAIL);
  item->Release();
  EXPECT_EQ(DirectoryEntries(home_.Collection("quillmark")), Names{});
  EXPECT_EQ(ItemFiles("calendar"), Names{});
}

std::string UnsafeUid() { return "../escape"; }
// Gives the stored item the known file name stored.ics, which is checked at the end.
std::string StoredUid() { return "stored"; }

// An item that is not stored takes back what opening its collection made: the save refused (a
// date past 9999), the file not written (a UID that WriteItemFile refuses stands for a write
// error), the item released unsaved. Before, the data directory, the collection and its
// displayname stayed. A stored item keeps them.
TEST_F(PocketOutlookTest, AnItemNotStoredLeavesNothingItsOpenMade) {
  // The data directory points at a path that does not exist yet, so everything the store makes
  // appears under home_.path(). An empty tree therefore means even new/ and new/data/ were taken
  // back.
  ScopedVariable dataHome("XDG_DATA_HOME", (home_.path() + "/new/data").c_str());
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* lastDay = Create<IAppointment>(olAppointmentItem);
  lastDay->put_Start(app_.Date(At(9999, 12, 31)));
  lastDay->put_End(app_.Date(At(9999, 12, 31)) + 1.0);
  lastDay->put_AllDayEvent(1);
  EXPECT_EQ(lastDay->Save(), E_INVALIDARG);
  // The collection already exists before Release, so it was made when the item was created, not
  // when it was saved.
  EXPECT_FALSE(TreeBelow(home_.path()).empty()) << "made while the item lives";
  lastDay->Release();
  EXPECT_EQ(TreeBelow(home_.path()), Names{}) << "a date past 9999";

  // Each item created while this source is set gets the UID "../escape"; passing nullptr puts the
  // usual source back.
  SetUidSource(UnsafeUid);
  auto* unwritten = Create<ITask>(olTaskItem);
  EXPECT_EQ(unwritten->Save(), E_FAIL);
  unwritten->Release();
  SetUidSource(nullptr);
  EXPECT_EQ(TreeBelow(home_.path()), Names{}) << "the file not written";

  // Created and released without any Save.
  Create<IAppointment>(olAppointmentItem)->Release();
  EXPECT_EQ(TreeBelow(home_.path()), Names{}) << "released unsaved";

  SetUidSource(StoredUid);
  auto* stored = Create<ITask>(olTaskItem);
  EXPECT_EQ(stored->Save(), S_OK);
  stored->Release();
  SetUidSource(nullptr);
  // TreeBelow lists directories with a trailing slash. Both collections are expected to remain
  // with their displayname files, next to the one stored file.
  EXPECT_EQ(TreeBelow(home_.path()),
            (Names{"new/", "new/data/", "new/data/quillmark/", "new/data/quillmark/calendar/",
                   "new/data/quillmark/calendar/displayname", "new/data/quillmark/tasks/",
                   "new/data/quillmark/tasks/displayname", "new/data/quillmark/tasks/stored.ics"}));
}

// The zone that timed items carry, by the settings' mode and the process's TZ; the task's
// reminder is 08:00 of its due day in that zone (in local time when the times are floating).
TEST_F(PocketOutlookTest, TimedItemsCarryTheChosenZone) {
  struct Case {
    const char* name;
    ZoneMode mode;
    const char* zoneName;
    const char* tz;
    const char* dtstart;  // the line as written
    const char* trigger;
  };
  // June offsets of the zones named: Tokyo is UTC+9, so 08:00 is 23:00Z the day before; Berlin is
  // UTC+2, giving 06:00Z; New York is UTC−4, giving 12:00Z. The POSIX rule JST-9 names no zone, so
  // its start is floating. A floating reminder is placed at 08:00 in TZ's zone. The posix/ and
  // right/ prefixes are written as the bare zone name.
  const Case cases[] = {
      {"local, TZ names a zone", ZoneMode::Local, "", "Asia/Tokyo", "DTSTART;TZID=Asia/Tokyo:20240612T143000",
       "TRIGGER:20240611T230000Z"},
      {"local, TZ with a colon", ZoneMode::Local, "", ":Europe/Berlin", "DTSTART;TZID=Europe/Berlin:20240612T143000",
       "TRIGGER:20240612T060000Z"},
      {"local, a POSIX rule: floating", ZoneMode::Local, "", "JST-9", "DTSTART:20240612T143000",
       "TRIGGER:20240611T230000Z"},
      {"floating, reminder in local time", ZoneMode::Floating, "", "Asia/Tokyo", "DTSTART:20240612T143000",
       "TRIGGER:20240611T230000Z"},
      {"a named zone, whatever TZ says", ZoneMode::Named, "America/New_York", "Asia/Tokyo",
       "DTSTART;TZID=America/New_York:20240612T143000", "TRIGGER:20240612T120000Z"},
      {"posix/ is the same zone", ZoneMode::Local, "", "posix/Europe/Berlin",
       "DTSTART;TZID=Europe/Berlin:20240612T143000", "TRIGGER:20240612T060000Z"},
      {"right/ is written as the zone, no leap seconds counted", ZoneMode::Named, "right/America/New_York",
       "Asia/Tokyo", "DTSTART;TZID=America/New_York:20240612T143000", "TRIGGER:20240612T120000Z"},
  };
  for (const Case& c : cases) {
    // Each case gets its own data home, zone, settings and application, so no file or failure from
    // one case reaches the next.
    ScopedDataHome home;
    ScopedTimeZone zone(c.tz);
    StoreSettings settings;
    settings.zoneMode = c.mode;
    settings.zoneName = c.zoneName;
    ScopedStoreSettings configured(settings);
    Application app;
    ASSERT_EQ(app->Logon(0), S_OK);
    IDispatch* created = nullptr;
    ASSERT_EQ(app->CreateItem(olAppointmentItem, &created), S_OK);
    auto* appointment = static_cast<IAppointment*>(created);
    appointment->put_Start(app.Date(At(2024, 6, 12, 14, 30)));
    appointment->put_End(app.Date(At(2024, 6, 12, 16, 0)));
    EXPECT_EQ(appointment->Save(), S_OK);
    appointment->Release();
    ASSERT_EQ(app->CreateItem(olTaskItem, &created), S_OK);
    auto* task = static_cast<ITask*>(created);
    task->put_DueDate(app.Date(At(2024, 6, 12)));
    task->put_ReminderSet(1);
    task->put_ReminderTime(app.Date(At(2024, 6, 12, 8)));
    EXPECT_EQ(task->Save(), S_OK);
    task->Release();
    // Unlike OnlyItem, this returns the raw file text, whose lines end in \r\n. The DTSTART line
    // is therefore matched as written, not as libical dumps it.
    const auto itemText = [&](const char* collection) {
      for (const std::string& name : DirectoryEntries(home.Collection(collection)))
        if (name.ends_with(".ics")) return ReadWholeFile(home.Collection(collection) + "/" + name);
      return std::string();
    };
    const std::string event = itemText("calendar");
    EXPECT_NE(event.find(std::string("\r\n") + c.dtstart + "\r\n"), std::string::npos) << c.name << "\n" << event;
    const bool zoned = std::string(c.dtstart).starts_with("DTSTART;TZID=");
    // A VTIMEZONE block is written exactly when the start carries a TZID.
    EXPECT_EQ(event.find("\r\nBEGIN:VTIMEZONE\r\n") != std::string::npos, zoned) << c.name;
    const std::string todo = DumpCalendar(itemText("tasks"));
    EXPECT_NE(todo.find(std::string("\n") + c.trigger + "\n"), std::string::npos) << c.name << "\n" << todo;
    EXPECT_NE(todo.find("\nDUE:20240612\n"), std::string::npos) << c.name << ": dates stay dates";
  }
}

// Wall times that the zone skips are written as readers take them; a start that this moves past
// the end is refused, with the reason recorded.
TEST_F(PocketOutlookTest, SkippedWallTimesAreWrittenAsReadersTakeThem) {
  StoreSettings settings;
  settings.zoneMode = ZoneMode::Named;
  settings.zoneName = "Europe/Berlin";
  ScopedStoreSettings configured(settings);
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* item = Create<IAppointment>(olAppointmentItem);
  // On 2026-03-29, Berlin's clocks jump from 02:00 to 03:00, so 02:30 does not exist and is
  // written an hour later, as 03:30. The end at 04:00 exists and is kept.
  item->put_Start(app_.Date(At(2026, 3, 29, 2, 30)));
  item->put_End(app_.Date(At(2026, 3, 29, 4, 0)));
  EXPECT_EQ(item->Save(), S_OK);
  item->Release();
  const std::string dump = OnlyItem("calendar");
  EXPECT_NE(dump.find("\nDTSTART:20260329T033000\nDTEND:20260329T040000\n"), std::string::npos) << dump;

  auto* inside = Create<IAppointment>(olAppointmentItem);
  inside->put_Start(app_.Date(At(2026, 3, 29, 2, 30)));
  inside->put_End(app_.Date(At(2026, 3, 29, 3, 0)));
  // Moved to 03:30, the start lies after the 03:00 end, so the save is refused. The reason names
  // both the typed start and the time it became.
  EXPECT_EQ(inside->Save(), E_INVALIDARG);
  inside->Release();
  EXPECT_EQ(app_->LastFailure(),
            "2026-03-29 02:30 does not exist in Europe/Berlin (it is 2026-03-29 03:30), which lies after the end "
            "2026-03-29 03:00");
  // Only the first appointment's file is in the collection.
  EXPECT_EQ(ItemFiles("calendar").size(), 1u);
}

// An appointment of one hour from a skipped start (the length it gets when no end is typed)
// keeps its hour from the moved start; an end of one hour from a start that exists is read on
// its own, and may be moved by a gap of its own.
TEST_F(PocketOutlookTest, AnHourFromASkippedStartKeepsItsHour) {
  struct Case {
    const char* name;
    const char* zone;
    SYSTEMTIME start, end;
    const char* written;  // DTSTART and DTEND as libical reads them back
  };
  // Berlin: the start moves from 02:30 to 03:30, and the end, an hour after the typed start, keeps
  // its hour and becomes 04:30, though 03:30 exists. Lord Howe's gap is half an hour, so 02:10
  // becomes 02:40 and the end follows to 03:40. With the start before the gap, the end is read
  // alone, and 02:30 in the gap moves to 03:30. In October's repeated hour, 02:30 exists and is
  // written unchanged.
  const Case cases[] = {
      {"the spring gap", "Europe/Berlin", At(2026, 3, 29, 2, 30), At(2026, 3, 29, 3, 30),
       "DTSTART:20260329T033000\nDTEND:20260329T043000\n"},
      {"a gap of half an hour", "Australia/Lord_Howe", At(2026, 10, 4, 2, 10), At(2026, 10, 4, 3, 10),
       "DTSTART:20261004T024000\nDTEND:20261004T034000\n"},
      {"the end in the gap, the start before it", "Europe/Berlin", At(2026, 3, 29, 1, 30), At(2026, 3, 29, 2, 30),
       "DTSTART:20260329T013000\nDTEND:20260329T033000\n"},
      {"a repeated start", "Europe/Berlin", At(2026, 10, 25, 2, 30), At(2026, 10, 25, 3, 30),
       "DTSTART:20261025T023000\nDTEND:20261025T033000\n"},
  };
  for (const Case& c : cases) {
    ScopedDataHome home;
    StoreSettings settings;
    settings.zoneMode = ZoneMode::Named;
    settings.zoneName = c.zone;
    ScopedStoreSettings configured(settings);
    Application app;
    ASSERT_EQ(app->Logon(0), S_OK);
    IDispatch* created = nullptr;
    ASSERT_EQ(app->CreateItem(olAppointmentItem, &created), S_OK);
    auto* item = static_cast<IAppointment*>(created);
    item->put_Start(app.Date(c.start));
    item->put_End(app.Date(c.end));
    EXPECT_EQ(item->Save(), S_OK) << c.name;
    item->Release();
    std::string dump;
    // Each case has its own data home, so the calendar holds one file, and the last one found is
    // that file.
    for (const std::string& name : DirectoryEntries(home.Collection("calendar")))
      if (name.ends_with(".ics")) dump = DumpCalendar(ReadWholeFile(home.Collection("calendar") + "/" + name));
    EXPECT_NE(dump.find(std::string("\n") + c.written), std::string::npos) << c.name << "\n" << dump;
  }
}

// Items saved from several threads at once, each with its own application, get a file each.
TEST_F(PocketOutlookTest, ItemsSavedAtOnceNeverShareAFile) {
  // 4 threads of 25 items each, so 100 files are expected.
  constexpr int Threads = 4;
  constexpr int ItemsPerThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([] {
      Application app;
      ASSERT_EQ(app->Logon(0), S_OK);
      for (int i = 0; i < ItemsPerThread; ++i) {
        IDispatch* created = nullptr;
        ASSERT_EQ(app->CreateItem(olAppointmentItem, &created), S_OK);
        auto* item = static_cast<IAppointment*>(created);
        item->put_Start(app.Date(At(2024, 6, 12, 9)));
        EXPECT_EQ(item->Save(), S_OK);
        item->Release();
      }
    });
  for (std::thread& thread : threads) thread.join();
  const Names files = ItemFiles("calendar");
  EXPECT_EQ(files.size(), static_cast<size_t>(Threads * ItemsPerThread));
  for (const std::string& name : files) EXPECT_TRUE(name.ends_with(".ics")) << name;
}

// A store in place of the stores (item_store.h's seam) that keeps what it is given.
struct StoreCall {
  std::string store;
  std::string collection;
  bool isTask;
  EventRecord event;
  std::string zone;  // an event's
  TodoRecord todo;
};
// Both are reset by ScopedItemStoreSource; g_storeResult picks the outcome that every keeping call
// returns.
std::vector<StoreCall> g_storeCalls;
StoreOutcome g_storeResult = StoreOutcome::Stored;

// Any outcome other than Stored also sets a failure text, which reaches LastFailure.
StoreOutcome Kept(const std::string& collection, std::string* failure) {
  g_storeCalls.back().collection = collection;
  if (g_storeResult != StoreOutcome::Stored)
    *failure = "evolution-data-server: calendar \"Work\" refused the item: Permission denied";
  return g_storeResult;
}
StoreOutcome KeepEvent(const EventRecord& event, const std::string& zone, const std::string& collection, StoredItem*,
                       std::string* failure) {
  g_storeCalls.back().event = event;
  g_storeCalls.back().zone = zone;
  return Kept(collection, failure);
}
StoreOutcome KeepTodo(const TodoRecord& todo, const std::string& collection, StoredItem*, std::string* failure) {
  g_storeCalls.back().isTask = true;
  g_storeCalls.back().todo = todo;
  return Kept(collection, failure);
}
// Removal and state queries always answer Missing.
RemoveOutcome KeepNothing(const StoredItem&, std::string*) { return RemoveOutcome::Missing; }
ItemState HoldNothing(const StoredItem&, ItemNow*, std::string*) { return ItemState::Missing; }
constexpr ItemStore KeepingStore = {ItemStoreVersion, KeepEvent, KeepTodo, KeepNothing, HoldNothing};

// Each lookup pushes a fresh record naming the store asked for, and hands out the same keeping
// store.
const ItemStore* KeepingStoreSource(const char* name, std::string*) {
  g_storeCalls.push_back({name, "", false, {}, "", {}});
  return &KeepingStore;
}

// Stands for a store whose shared object cannot be loaded. The failure text builds the file name
// from the store's name, and no store is returned.
const ItemStore* NoStore(const char* name, std::string* failure) {
  *failure = std::string("/usr/lib/quillmark/") + name + ".so: cannot open shared object file";
  return nullptr;
}

// Restores the linked stores of the tests after a test that put its own in their place.
class ScopedItemStoreSource {
 public:
  // Clears the records and sets the outcome back to Stored before installing the source, so each
  // scope starts empty. The destructor puts the linked stores back.
  explicit ScopedItemStoreSource(ItemStoreSource source) {
    g_storeCalls.clear();
    g_storeResult = StoreOutcome::Stored;
    SetItemStoreSource(source);
  }
  ~ScopedItemStoreSource() { SetItemStoreSource(LinkedStore); }
  ScopedItemStoreSource(const ScopedItemStoreSource&) = delete;
  ScopedItemStoreSource& operator=(const ScopedItemStoreSource&) = delete;
};

// An "eds:" collection is reached only when an item is saved: the item goes to the store named
// "eds" with the source's name, as the vdir store would get it: its times in the settings' zone.
TEST_F(PocketOutlookTest, ItemsOfAnEdsCollectionGoToThatStoreOnSave) {
  StoreSettings settings;
  settings.calendar = "eds:Work";
  settings.tasks = "eds:";
  settings.zoneMode = ZoneMode::Named;
  settings.zoneName = "Asia/Tokyo";
  ScopedStoreSettings configured(settings);
  ScopedItemStoreSource keeping(KeepingStoreSource);
  ASSERT_EQ(app_->Logon(0), S_OK);
  auto* appointment = Create<IAppointment>(olAppointmentItem);
  // The store is not looked up when the item is created.
  EXPECT_TRUE(g_storeCalls.empty()) << "no store before the save";
  BSTR subject = SysAllocString(u"会議");
  // The BSTR is freed right after the put, yet the subject still reaches the store, so the item
  // holds its own copy.
  appointment->put_Subject(subject);
  SysFreeString(subject);
  appointment->put_Start(app_.Date(At(2027, 1, 15, 14, 30)));
  appointment->put_End(app_.Date(At(2027, 1, 15, 16)));
  appointment->put_ReminderSet(1);
  EXPECT_EQ(appointment->Save(), S_OK);
  appointment->Release();
  // One save made one lookup, of the store named before the colon, with the name after it as the
  // collection.
  ASSERT_EQ(g_storeCalls.size(), 1u);
  EXPECT_EQ(g_storeCalls[0].store, "eds");
  EXPECT_EQ(g_storeCalls[0].collection, "Work");
  EXPECT_FALSE(g_storeCalls[0].isTask);
  const EventRecord& event = g_storeCalls[0].event;
  EXPECT_EQ(event.summary, u"会議");
  EXPECT_FALSE(event.uid.empty());
  EXPECT_EQ(CivilText(event.start), "2027-01-15 14:30");
  EXPECT_EQ(CivilText(event.end), "2027-01-15 16:00");
  // ReminderSet with no minutes given yields an alarm 15 minutes ahead.
  EXPECT_EQ(event.alarmMinutes, 15);
  // The times arrive as civil times, with the zone passed alongside them.
  EXPECT_EQ(g_storeCalls[0].zone, "Asia/Tokyo");

  auto* task = Create<ITask>(olTaskItem);
  EXPECT_EQ(task->Save(), S_OK);
  task->Release();
  ASSERT_EQ(g_storeCalls.size(), 2u);
  EXPECT_EQ(g_storeCalls[1].store, "eds");
  // "eds:" with nothing after the colon gives an empty collection name.
  EXPECT_EQ(g_storeCalls[1].collection, "") << "the default task list";
  EXPECT_TRUE(g_storeCalls[1].isTask);
  EXPECT_TRUE(ItemFiles("calendar").empty() && ItemFiles("tasks").empty()) << "nothing went to a vdir";
}

// A store that refuses, or one that cannot be loaded: nothing saved, the reason recorded.
TEST_F(PocketOutlookTest, AStoreThatFailsOrIsMissingRecordsItsReason) {
  StoreSettings settings;
  settings.calendar = "eds:Work";
  ScopedStoreSettings configured(settings);
  {
    ScopedItemStoreSource keeping(KeepingStoreSource);
    // The outcome is set after the source is installed, because the constructor resets it to
    // Stored.
    g_storeResult = StoreOutcome::Failed;
    ASSERT_EQ(app_->Logon(0), S_OK);
    auto* appointment = Create<IAppointment>(olAppointmentItem);
    appointment->put_Start(app_.Date(At(2027, 1, 15, 14, 30)));
    EXPECT_EQ(appointment->Save(), E_FAIL);
    EXPECT_EQ(app_->LastFailure(), "evolution-data-server: calendar \"Work\" refused the item: Permission denied");
    g_storeResult = StoreOutcome::Stored;
    // Unlike a second save after a success (AnItemIsSavedOnce), a save that failed can be repeated
    // on the same item.
    EXPECT_EQ(appointment->Save(), S_OK) << "a failed save may be tried again";
    appointment->Release();
  }
  // The keeping source's scope has ended and restored the linked stores; this scope replaces them
  // again. The log-on from inside the block still holds.
  ScopedItemStoreSource missing(NoStore);
  auto* appointment = Create<IAppointment>(olAppointmentItem);
  appointment->put_Start(app_.Date(At(2027, 1, 15, 14, 30)));
  EXPECT_EQ(appointment->Save(), E_FAIL);
  // NoStore built this path from the store name "eds" taken from the collection setting.
  EXPECT_EQ(app_->LastFailure(), "/usr/lib/quillmark/eds.so: cannot open shared object file");
  appointment->Release();
}

// What Save handed to a store is kept for the run's end, as the user typed it and as the store
// described it: an item stored, or one whose store did not answer; never one that failed.
TEST_F(PocketOutlookTest, AnItemHandedToAStoreIsKeptForTheRunsEnd) {
  ASSERT_EQ(app_->Logon(0), S_OK);
  // Starts with no kept item, so what SavedItem shows below comes only from this test's saves.
  ClearSavedItem();
  auto* appointment = Create<IAppointment>(olAppointmentItem);
  BSTR text = SysAllocString(u"会議");
  appointment->put_Subject(text);
  SysFreeString(text);
  text = SysAllocString(u"Room3");
  appointment->put_Location(text);
  SysFreeString(text);
  appointment->put_Start(app_.Date(At(2027, 12, 13, 14, 30)));
  appointment->put_End(app_.Date(At(2027, 12, 13, 16)));
  appointment->put_ReminderSet(1);
  EXPECT_EQ(appointment->Save(), S_OK);
  appointment->Release();
  ASSERT_NE(SavedItem(), nullptr);
  HistoryEntry saved = *SavedItem();
  EXPECT_EQ(saved.store, "vdir");
  EXPECT_FALSE(saved.unknown);
  // For the vdir store, the source is the collection's directory and the file is named after the
  // item's UID.
  EXPECT_EQ(saved.item.source, home_.Collection("calendar"));
  EXPECT_EQ(saved.item.shownName, "Quillmark calendar");
  EXPECT_EQ(ItemFiles("calendar"), Names{saved.item.uid + ".ics"});
  EXPECT_FALSE(saved.summary.task);
  EXPECT_EQ(saved.summary.subject, u"会議");
  EXPECT_EQ(saved.summary.location, u"Room3");
  EXPECT_FALSE(saved.summary.allDay);
  EXPECT_EQ(saved.summary.start, (CivilTime{2027, 12, 13, 14, 30}));
  EXPECT_EQ(saved.summary.end, (CivilTime{2027, 12, 13, 16}));
  EXPECT_TRUE(saved.summary.reminder);

  // All day from 12-18 to 04-01: the store writer's end is the midnight after the last day.
  auto* allDay = Create<IAppointment>(olAppointmentItem);
  allDay->put_Start(app_.Date(At(2026, 12, 18)));
  // The end put is the midnight after the last day, 2027-04-02 00:00; the summary shows the last
  // day itself, 2027-04-01.
  allDay->put_End(app_.Date(At(2027, 4, 2)));
  allDay->put_AllDayEvent(1);
  EXPECT_EQ(allDay->Save(), S_OK);
  allDay->Release();
  saved = *SavedItem();
  EXPECT_TRUE(saved.summary.allDay);
  EXPECT_EQ(saved.summary.end, (CivilTime{2027, 4, 1})) << "the last day";
  // No reminder was set on this item.
  EXPECT_FALSE(saved.summary.reminder);

  auto* task = Create<ITask>(olTaskItem);
  task->put_DueDate(app_.Date(At(2027, 6, 15)));
  task->put_ReminderSet(1);
  task->put_ReminderTime(app_.Date(At(2027, 6, 15, 8)));
  EXPECT_EQ(task->Save(), S_OK);
  task->Release();
  saved = *SavedItem();
  EXPECT_TRUE(saved.summary.task);
  // The task's due date becomes its summary's end; with no start date set, the start is empty.
  EXPECT_EQ(saved.summary.start, std::nullopt) << "no start date";
  EXPECT_EQ(saved.summary.end, (CivilTime{2027, 6, 15}));
  EXPECT_TRUE(saved.summary.reminder);
  EXPECT_EQ(saved.item.shownName, "Quillmark tasks");

  StoreSettings settings;
  settings.calendar = "eds:Work";
  // The settings change after the log-on, yet the items made next still go to the eds store, so
  // the collection is chosen after Logon.
  ScopedStoreSettings configured(settings);
  ScopedItemStoreSource keeping(KeepingStoreSource);
  struct Case {
    StoreOutcome outcome;
    HRESULT result;
    bool kept;  // SavedItem describes it
  };
  // An Unknown outcome fails the save but keeps the item, marked unknown; a Failed outcome keeps
  // nothing.
  const Case cases[] = {
      {StoreOutcome::Unknown, E_FAIL, true},
      {StoreOutcome::Failed, E_FAIL, false},
  };
  for (const Case& row : cases) {
    ClearSavedItem();
    g_storeResult = row.outcome;
    auto* item = Create<IAppointment>(olAppointmentItem);
    item->put_Start(app_.Date(At(2027, 1, 15, 14, 30)));
    EXPECT_EQ(item->Save(), row.result);
    item->Release();
    ASSERT_EQ(SavedItem() != nullptr, row.kept) << static_cast<int>(row.outcome);
    if (row.kept) {
      EXPECT_EQ(SavedItem()->store, "eds");
      EXPECT_TRUE(SavedItem()->unknown);
    }
  }
  // Leaves no kept item behind for the tests that follow.
  ClearSavedItem();
}

}  // namespace
