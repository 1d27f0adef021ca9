// Store writer: the calls that Open, AddAppointment or AddTask and Close make on the store, their
// order and values, seen through the recording store; the component runtime's state around a
// connection; and items written into the real store and read back.
#include "store/store_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/item_uid.h"
#include "support/calendar_files.h"
#include "support/recording_store.h"
#include "support/system_time.h"

namespace {

// Builds an ItemInput in field order: subject, location, start, end, all-day flag. The two strings
// are moved in.
ItemInput Item(std::u16string subject, std::u16string location, SYSTEMTIME start, SYSTEMTIME end, uint8_t allDay) {
  return ItemInput{std::move(subject), std::move(location), start, end, allDay};
}

// One row: the input for a single AddAppointment or AddTask call, the faults the recording store
// injects, and the result and store-call transcript expected.
struct WriterCase {
  const char* name;
  ItemKind kind;
  ItemInput input;
  uint8_t reminder;
  // Which store calls fail and with which HRESULT; the empty aggregate fails none.
  StoreFaults faults;
  int result;         // of AddAppointment or AddTask
  std::string calls;  // from Open to Close
};

using expected::OneItem;

// In the all-day rows the stored end is the midnight after the given end, so an item ending on the
// last day of a year is stored as ending at the first midnight of the next year. A reminder of 1
// gives appointments a 15-minute flag and gives tasks 08:00 on the due day. Rows that expect 0
// while their transcript still comes from OneItem show that the item reached the store before the
// failure was reported.
const WriterCase WriterCases[] = {
    {"timed appointment, reminder off: the flag is set to 0 explicitly, no minutes",
     Appointment,
     Item(u"Meeting", u"Room3", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 16, 0), 0),
     0,
     {},
     1,
     OneItem(expected::Appointment{
         .subject = "Meeting", .location = "Room3", .start = At(2024, 6, 12, 14, 30), .end = At(2024, 6, 12, 16, 0)})},
    {"timed appointment, reminder on: 15 minutes before the start",
     Appointment,
     Item(u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0),
     1,
     {},
     1,
     OneItem(expected::Appointment{
         .subject = "Meeting", .start = At(2024, 6, 12, 14, 30), .end = At(2024, 6, 12, 15, 30), .reminder = true})},
    {"all-day appointment D to D: the end is the midnight after D",
     Appointment,
     Item(u"Trip", u"", At(2024, 6, 12), At(2024, 6, 12), 1),
     0,
     {},
     1,
     OneItem(expected::Appointment{.subject = "Trip",
                                   .start = At(2024, 6, 12),
                                   .end = At(2024, 6, 12),
                                   .storedEnd = At(2024, 6, 13),
                                   .allDay = 1})},
    {"all-day appointment ending on New Year's Eve, reminder on",
     Appointment,
     Item(u"休暇", u"実家", At(2024, 12, 28), At(2024, 12, 31), 1),
     1,
     {},
     1,
     OneItem(expected::Appointment{.subject = "休暇",
                                   .location = "実家",
                                   .start = At(2024, 12, 28),
                                   .end = At(2024, 12, 31),
                                   .storedEnd = At(2025, 1, 1),
                                   .allDay = 1,
                                   .reminder = true})},
    {"task with start, due date and reminder: 08:00 on the due day",
     Task,
     Item(u"Report", u"", At(2024, 6, 15), At(2024, 7, 10), 1),
     1,
     {},
     1,
     OneItem(expected::Task{
         .subject = "Report", .start = At(2024, 6, 15), .due = At(2024, 7, 10), .reminderAt = At(2024, 7, 10, 8, 0)})},
    {"task with a due date only, reminder off",
     Task,
     Item(u"Report", u"", At(0, 0, 0), At(2024, 6, 20), 1),
     0,
     {},
     1,
     OneItem(expected::Task{.subject = "Report", .due = At(2024, 6, 20)})},
    {"task with a start only and the reminder asked for: no due day, so no reminder",
     Task,
     Item(u"Report", u"", At(2024, 6, 15), At(0, 0, 0), 1),
     1,
     {},
     1,
     OneItem(expected::Task{.subject = "Report", .start = At(2024, 6, 15)})},
    {"task without dates and the reminder asked for: only the subject and the flag 0",
     Task,
     Item(u"", u"", At(0, 0, 0), At(0, 0, 0), 1),
     1,
     {},
     1,
     OneItem(expected::Task{.subject = ""})},
    {"refused log-on: the application is released at once, no item, no log-off",
     Appointment,
     Item(u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0),
     0,
     {.logon = E_FAIL},
     0,
     expected::LogOnRefused()},
    {"refused item: nothing is set",
     Task,
     Item(u"Report", u"", At(0, 0, 0), At(2024, 6, 20), 1),
     0,
     {.createItem = E_OUTOFMEMORY},
     0,
     expected::LogOn() + expected::CreateItem(olTaskItem, true) + expected::LogOff()},

    // Failures the writer once reported as success.
    {"a failed save is a failure",
     Appointment,
     Item(u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0),
     1,
     {.save = E_FAIL},
     0,
     OneItem(expected::Appointment{.subject = "Meeting",
                                   .start = At(2024, 6, 12, 14, 30),
                                   .end = At(2024, 6, 12, 15, 30),
                                   .reminder = true,
                                   .save = E_FAIL})},
    {"an appointment start that is no date (day 0 is passed on unchanged): released unsaved",
     Appointment,
     Item(u"Meeting", u"", At(2024, 6, 0, 14, 30), At(2024, 6, 1, 15, 30), 0),
     0,
     {},
     0,
     OneItem(
         expected::Appointment{.subject = "Meeting", .start = At(2024, 6, 0, 14, 30), .end = At(2024, 6, 1, 15, 30)})},
    {"an appointment end that is no date: released unsaved",
     Appointment,
     Item(u"Trip", u"", At(2024, 6, 12), At(2024, 0, 3), 1),
     0,
     {},
     0,
     OneItem(expected::Appointment{.subject = "Trip", .start = At(2024, 6, 12), .end = At(2024, 0, 3), .allDay = 1})},
    {"a task due date that is no date: released unsaved, no reminder",
     Task,
     Item(u"Report", u"", At(2024, 6, 15), At(2024, 2, 30), 1),
     1,
     {},
     0,
     OneItem(expected::Task{
         .subject = "Report", .start = At(2024, 6, 15), .due = At(2024, 2, 30), .reminderAt = At(2024, 2, 30, 8, 0)})},
};

// gtest prints a parameter through this overload, so a failing instance is named by its row rather
// than shown as bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class StoreWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(StoreWriterTest, CallsFromOpenToClose) {
  const WriterCase& c = GetParam();
  // Declared before the connection, so it outlives Close and records every call through to the
  // last one.
  RecordingStore store(c.faults);
  StoreConnection connection;
  Open(&connection);
  const int result = c.kind == Appointment ? AddAppointment(&connection, &c.input, c.reminder)
                                           : AddTask(&connection, &c.input, c.reminder);
  // Close runs even after a refused log-on or item, and any calls it makes belong to the
  // transcript too.
  Close(&connection);
  EXPECT_EQ(result, c.result) << c.name;
  EXPECT_EQ(store.Calls(), c.calls) << c.name;
  // Every string the writer allocated for the store calls must be released by the time Close
  // returns, in failure rows as much as in success rows.
  EXPECT_EQ(SysStringsOutstanding(), 0) << c.name;
}

// One test per row, each named by its index and printed by its case name.
INSTANTIATE_TEST_SUITE_P(Table, StoreWriterTest, ::testing::ValuesIn(WriterCases));

// The runtime state after Close, seen through a further initialisation: S_OK when the thread was
// left uninitialised, S_FALSE when it is still initialised.
HRESULT ProbeInitialisation() {
  // The probe initialises the thread itself, so it is undone at once; only its return code is
  // kept. S_OK and S_FALSE both count as successes that need a matching CoUninitialize.
  const HRESULT probe = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  CoUninitialize();
  return probe;
}

// On a thread the test left uninitialised, Open records 0 and gets an application; Close must then
// undo Open's initialisation completely.
TEST(StoreConnectionTest, CloseUninitialisesWhatOpenInitialised) {
  RecordingStore store;
  StoreConnection connection;
  Open(&connection);
  EXPECT_EQ(connection.alreadyInitialised, 0);
  EXPECT_NE(connection.application, nullptr);
  Close(&connection);
  EXPECT_EQ(ProbeInitialisation(), S_OK);
}

TEST(StoreConnectionTest, AnAlreadyInitialisedRuntimeStaysInitialised) {
  RecordingStore store;
  // The test's own initialisation, which Open must find already in place.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  StoreConnection connection;
  Open(&connection);
  EXPECT_EQ(connection.alreadyInitialised, 1);
  Close(&connection);
  // Still initialised after Close, from the test's own call and from Open's.
  EXPECT_EQ(ProbeInitialisation(), S_FALSE);
  CoUninitialize();
  // Open's own call counted too (S_FALSE is a success) and Close does not undo it: the thread
  // stays initialised one level deeper than its owner made it.
  EXPECT_EQ(ProbeInitialisation(), S_FALSE);
  CoUninitialize();
  // The second uninitialisation returns the thread to the state the test found.
  EXPECT_EQ(ProbeInitialisation(), S_OK);
}

// When initialisation fails, Open leaves no application: a later add returns 0 without any store
// call, and Close must not uninitialise what never succeeded.
TEST(StoreConnectionTest, AFailedInitialisationLeavesNoConnection) {
  RecordingStore store;
  CoInitializeFailWith(E_OUTOFMEMORY);
  StoreConnection connection;
  Open(&connection);
  // Reset right after Open, so the probe and later tests initialise normally.
  CoInitializeFailWith(S_OK);
  EXPECT_EQ(connection.application, nullptr);
  const ItemInput input = Item(u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0);
  EXPECT_EQ(AddAppointment(&connection, &input, 0), 0);
  Close(&connection);
  // An empty transcript: not even a log-on was attempted.
  EXPECT_EQ(store.Calls(), "");
  EXPECT_EQ(ProbeInitialisation(), S_OK);
}

TEST(StoreConnectionTest, AnUnknownStoreClassLeavesNoConnection) {
  // With no RecordingStore, a null factory for CLSID_Application leaves Open unable to create the
  // application. The factory that was installed is returned and put back afterwards.
  const ClassFactory installed = CoRegisterInProcessClass(CLSID_Application, nullptr);
  StoreConnection connection;
  Open(&connection);
  EXPECT_EQ(connection.application, nullptr);
  const ItemInput input = Item(u"Report", u"", At(0, 0, 0), At(0, 0, 0), 1);
  EXPECT_EQ(AddTask(&connection, &input, 0), 0);
  Close(&connection);
  CoRegisterInProcessClass(CLSID_Application, installed);
  // The thread must still be clean, although Open initialised it and then failed to create the
  // application.
  EXPECT_EQ(ProbeInitialisation(), S_OK);
}

struct RoundTripCase {
  const char* name;
  ItemKind kind;
  ItemInput input;
  uint8_t reminder;
  // Compared after the calendar's PRODID and VERSION lines, which the test adds itself.
  const char* item;  // the one item as libical reads it back, without the calendar's lines
};

// Commas, semicolons and backslashes in the texts must come back exactly as given. All-day DTEND
// is the day after the last day. An appointment that ends at its start has no DTEND. A task due on
// its start day has no DTSTART. 08:00 JST on the due day is 23:00 UTC the day before, since JST is
// nine hours ahead. A task without dates gets no alarm, even when one is asked for.
const RoundTripCase RoundTripCases[] = {
    {"timed appointment, a location that needs escaping, reminder", Appointment,
     Item(u"定例会議, 第3回; 議事録\\あり", u"本社 3F,会議室;A\\B", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 16, 0), 0),
     1,
     "BEGIN:VEVENT\n"
     "SUMMARY:定例会議, 第3回; 議事録\\あり\n"
     "LOCATION:本社 3F,会議室;A\\B\n"
     "DTSTART:20240612T143000\n"
     "DTEND:20240612T160000\n"
     "BEGIN:VALARM\n"
     "ACTION:DISPLAY\n"
     "DESCRIPTION:定例会議, 第3回; 議事録\\あり\n"
     "TRIGGER:-PT15M\n"
     "END:VALARM\n"
     "END:VEVENT\n"},
    {"all-day appointment over New Year, no reminder", Appointment,
     Item(u"Trip", u"", At(2024, 12, 30), At(2025, 1, 2), 1), 0,
     "BEGIN:VEVENT\n"
     "SUMMARY:Trip\n"
     "DTSTART:20241230\n"
     "DTEND:20250103\n"
     "END:VEVENT\n"},
    {"timed appointment ending at its start", Appointment,
     Item(u"Call", u"", At(2024, 6, 12, 9, 0), At(2024, 6, 12, 9, 0), 0), 0,
     "BEGIN:VEVENT\n"
     "SUMMARY:Call\n"
     "DTSTART:20240612T090000\n"
     "END:VEVENT\n"},
    {"task with start, due date and reminder at 08:00 local (JST)", Task,
     Item(u"報告書", u"", At(2024, 6, 15), At(2024, 7, 10), 1), 1,
     "BEGIN:VTODO\n"
     "SUMMARY:報告書\n"
     "STATUS:NEEDS-ACTION\n"
     "DTSTART:20240615\n"
     "DUE:20240710\n"
     "BEGIN:VALARM\n"
     "ACTION:DISPLAY\n"
     "DESCRIPTION:報告書\n"
     "TRIGGER:20240709T230000Z\n"
     "END:VALARM\n"
     "END:VTODO\n"},
    {"task due on its start day", Task, Item(u"Report", u"", At(2024, 6, 20), At(2024, 6, 20), 1), 0,
     "BEGIN:VTODO\n"
     "SUMMARY:Report\n"
     "STATUS:NEEDS-ACTION\n"
     "DUE:20240620\n"
     "END:VTODO\n"},
    {"task without dates, reminder asked for", Task, Item(u"Someday", u"", At(0, 0, 0), At(0, 0, 0), 1), 1,
     "BEGIN:VTODO\n"
     "SUMMARY:Someday\n"
     "STATUS:NEEDS-ACTION\n"
     "END:VTODO\n"},
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Each test gets a fresh data directory through XDG_DATA_HOME and JST as the local zone; both are
// undone when the fixture is destroyed, the zone first.
class RealStoreTest : public ::testing::Test {
 protected:
  // Runs the writer from Open to Close against the real store.
  int Write(ItemKind kind, const ItemInput& input, uint8_t reminder) {
    StoreConnection connection;
    Open(&connection);
    const int result =
        kind == Appointment ? AddAppointment(&connection, &input, reminder) : AddTask(&connection, &input, reminder);
    // Close runs whatever the add returned, so the connection and the runtime are always released.
    Close(&connection);
    return result;
  }
  // The collection's entries without displayname, so only item files remain; empty when the
  // collection was never created.
  std::vector<std::string> ItemFiles(const char* collection) const {
    std::vector<std::string> files = DirectoryEntries(home_.Collection(collection));
    std::erase(files, "displayname");
    return files;
  }

  ScopedDataHome home_;
  // In POSIX form, "JST-9" names a zone nine hours east of UTC; the expected task alarm times
  // follow from it.
  ScopedTimeZone zone_{"JST-9"};
};

class RealStoreRoundTripTest : public RealStoreTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RealStoreRoundTripTest, EveryFieldReadsBack) {
  const RoundTripCase& c = GetParam();
  // ASSERT stops the test here, so no file is inspected after a failed write.
  ASSERT_EQ(Write(c.kind, c.input, c.reminder), 1);
  const char* collection = c.kind == Appointment ? "calendar" : "tasks";
  const std::vector<std::string> files = ItemFiles(collection);
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadWholeFile(home_.Collection(collection) + "/" + files[0]);
  // The name without its four-character suffix; the next check confirms that the suffix really is
  // ".ics".
  const std::string uid = files[0].substr(0, files[0].size() - 4);
  EXPECT_EQ(files[0], uid + ".ics");
  // CRLF on both sides makes the UID match a whole line of the raw text, not part of another
  // value.
  EXPECT_NE(text.find("\r\nUID:" + uid + "\r\n"), std::string::npos) << "the file is named by its UID";
  const std::string calendarLines = "PRODID:-//Quillmark//Quillmark " QM_VERSION "//EN\nVERSION:2.0\n";
  // QM_VERSION is joined to the literal at compile time, so the expected PRODID follows the build.
  EXPECT_EQ(DumpCalendar(text), calendarLines + c.item);
  // The item must land only in its own collection: appointments in calendar, tasks in tasks.
  EXPECT_EQ(ItemFiles(c.kind == Appointment ? "tasks" : "calendar").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, RealStoreRoundTripTest, ::testing::ValuesIn(RoundTripCases));

TEST_F(RealStoreTest, AStoreThatCannotBeMadeRefusesTheItem) {
  // A plain file where the store's directory would go means the directory cannot be created.
  std::ofstream(home_.path() + "/quillmark") << "in the way";
  const ItemInput input = Item(u"Meeting", u"", At(2024, 6, 12, 14, 30), At(2024, 6, 12, 15, 30), 0);
  EXPECT_EQ(Write(Appointment, input, 0), 0);
  // Nothing else may appear in the data home, not even a partly made collection.
  EXPECT_EQ(DirectoryEntries(home_.path()), std::vector<std::string>{"quillmark"});
}

// Always gives the same UID, so the new task's file name collides with the file the test placed
// there.
std::string TakenUid() { return "taken"; }

// The save fails on a file of the same name, which is never replaced.
TEST_F(RealStoreTest, AFailedSaveIsReportedAndLeavesNothing) {
  // The collection is made in advance, so the colliding file can be put in it.
  std::filesystem::create_directories(home_.Collection("tasks"));
  std::ofstream(home_.Collection("tasks") + "/taken.ics") << "another item";
  SetUidSource(TakenUid);
  StoreConnection connection;
  Open(&connection);
  // The connection must be up, so the 0 below comes from the save and not from Open.
  ASSERT_NE(connection.application, nullptr);
  const ItemInput input = Item(u"Report", u"", At(0, 0, 0), At(2024, 6, 20), 1);
  EXPECT_EQ(AddTask(&connection, &input, 1), 0);
  Close(&connection);
  // Reset, so later tests get generated UIDs again.
  SetUidSource(nullptr);
  EXPECT_EQ(ReadWholeFile(home_.Collection("tasks") + "/taken.ics"), "another item");
  EXPECT_EQ(ItemFiles("tasks"), std::vector<std::string>{"taken.ics"});
  // The failure holds the path and the system's message for the create that found the file there.
  EXPECT_EQ(connection.failure, home_.Collection("tasks") + "/taken.ics: File exists");
}

// The application that could not log on is gone when the run shows the failure; its reason stays.
TEST_F(RealStoreTest, AFailedLogOnKeepsTheStoresReason) {
  // With both variables unset, the store has no data directory, so log-on fails inside Open.
  ScopedVariable noDataHome("XDG_DATA_HOME", nullptr);
  ScopedVariable noHome("HOME", nullptr);
  StoreConnection connection;
  Open(&connection);
  EXPECT_EQ(connection.application, nullptr);
  // The reason survives the release of the application and can still be read after Open returns.
  EXPECT_EQ(connection.failure, "no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
  Close(&connection);
}

struct EmptyDateCase {
  SYSTEMTIME date;
  int empty;
};

// Each non-empty row sets one field away from zero; 256 as the year has a zero low byte, so a
// check that looked only at low bytes would miss it. Only the all-zero date is empty.
TEST(IsEmptyDateTest, EveryByteCounts) {
  const EmptyDateCase cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 1},   {{2024, 6, 0, 12, 0, 0, 0, 0}, 0}, {{0, 0, 1, 0, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 0},   {{0, 0, 0, 0, 0, 0, 1, 0}, 0},     {{0, 0, 0, 0, 8, 0, 0, 0}, 0},
      {{256, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (size_t row = 0; row < std::size(cases); ++row)
    EXPECT_EQ(IsEmptyDate(&cases[row].date), cases[row].empty) << "row " << row;
}

}  // namespace
