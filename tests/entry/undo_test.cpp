// --undo against a history of the test's own, with the vdir store linked in and scripted answers:
// only the tool's collections are removed from, a changed or gone item is found before the
// question and its entry leaves, and only a yes removes.
#include "entry/undo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/message_box.h"
#include "support/calendar_files.h"

namespace {

// Every line UndoLastItem hands to its report callback, in order, so a test can compare the whole
// list; the fixture clears it, and FoundBeforeTheQuestion clears it again for each row.
std::vector<std::string> g_reported;
// How many times Answer ran, that is, how many questions were asked; 0 proves that undo decided
// without asking.
int g_questions = 0;
// The answer to every question; IDNO by default, so a test that never sets it declines.
int g_answer = IDNO;

void Report(const std::string& line) { g_reported.push_back(line); }
// Installed as the message box handler for each fixture's life; it ignores the text, caption and
// type, counts the call and returns g_answer.
int Answer(const char16_t*, const char16_t*, uint32_t) {
  ++g_questions;
  return g_answer;
}

// The single UID that every history entry and item file here uses; the item's file name is this
// UID plus ".ics".
constexpr char Uid[] = "00000000-0000-4000-8000-000000000001";

class UndoTest : public ::testing::Test {
 protected:
  // Members are built in their declaration order: state_ and collection_ read home_, and file_
  // reads collection_, so reordering the fields would read them before they exist.
  UndoTest()
      : state_("XDG_STATE_HOME", (home_.path() + "/state").c_str()),
        collection_(home_.Collection("calendar")),
        file_(collection_ + "/" + Uid + ".ics") {
    // The directory must exist first, because an ofstream into a missing directory does not open
    // and writes nothing.
    std::filesystem::create_directories(collection_);
    std::ofstream(file_) << "abc";
    // SHA-256 of "abc" (FIPS 180-2, appendix B.1).
    Append(collection_, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Installed after the entry is appended; the counters are reset so each test starts with no
    // questions and no report lines.
    SetMessageBoxHandler(Answer);
    g_reported.clear();
    g_questions = 0;
  }
  // Clears the handler installed in the constructor, so no later test is answered by Answer.
  ~UndoTest() override { SetMessageBoxHandler(nullptr); }

  // Adds an all-day appointment whose collection and source are both folder and whose file is
  // folder/Uid.ics; the ASSERT_TRUE ends only this helper, not the calling test.
  static void Append(const std::string& folder, const std::string& fingerprint) {
    const HistoryEntry entry{.summary = {.task = false,
                                         .subject = u"Dentist",
                                         .location = u"Clinic",
                                         .allDay = true,
                                         .start = CivilTime{2027, 12, 13},
                                         .end = CivilTime{2027, 12, 13},
                                         .reminder = false},
                             .store = "vdir",
                             .unknown = false,
                             .item = {.uid = Uid,
                                      .collection = folder,
                                      .source = folder,
                                      .file = folder + "/" + Uid + ".ics",
                                      .shownName = "Quillmark calendar",
                                      .fingerprint = fingerprint}};
    std::string failure;
    ASSERT_TRUE(AppendToHistory(entry, &failure)) << failure;
  }
  // The history file lies under XDG_STATE_HOME, which state_ points into home_; once its only
  // entry leaves, the file reads as "".
  std::string History() const { return ReadWholeFile(home_.path() + "/state/quillmark/history"); }

  ScopedDataHome home_;  // the default collections below it
  // Points XDG_STATE_HOME at home_/state while the fixture lives.
  ScopedVariable state_;
  std::string collection_;
  std::string file_;
};

// The same entry twice: the first call declines, so the file and the entry stay for the second
// call, which removes both; each call asks once, and neither reports anything.
TEST_F(UndoTest, RemovedOnYesOnly) {
  g_answer = IDNO;
  EXPECT_EQ(UndoLastItem(Report), 0);
  EXPECT_TRUE(std::filesystem::exists(file_)) << "declined";
  g_answer = IDYES;
  EXPECT_EQ(UndoLastItem(Report), 0);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_EQ(History(), "") << "the entry left with the item";
  EXPECT_EQ(g_questions, 2);
  EXPECT_EQ(g_reported, std::vector<std::string>{});
}

TEST_F(UndoTest, FoundBeforeTheQuestion) {
  struct Row {
    const char* name;
    const char* content;  // what the file holds now; null: no file
    std::string reported;
  };
  const Row rows[] = {
      {"changed", "abd",
       "the appointment \"Dentist\" in Quillmark calendar was changed since it was stored (it was \"Dentist\", "
       "2027/12/13; it is now \"\"), and stays; its entry was dropped from the history"},
      {"gone", nullptr,
       "the appointment \"Dentist\" in Quillmark calendar is no longer there; its entry was dropped from the history"},
  };
  // Each row starts from the same state: the file is rewritten with the row's content or left
  // absent, and the entry is re-appended if the previous row's undo dropped it; "abd" no longer
  // matches the stored fingerprint.
  for (const Row& row : rows) {
    std::filesystem::remove(file_);
    if (row.content != nullptr) std::ofstream(file_) << row.content;
    if (History().empty())
      Append(collection_, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    g_reported.clear();
    g_questions = 0;
    g_answer = IDYES;
    // Returns 1 without asking, even though the answer would be yes: the mismatch or absence is
    // found before any question.
    EXPECT_EQ(UndoLastItem(Report), 1) << row.name;
    EXPECT_EQ(g_questions, 0) << row.name << ": nothing asked";
    EXPECT_EQ(g_reported, std::vector<std::string>{row.reported}) << row.name;
    EXPECT_EQ(std::filesystem::exists(file_), row.content != nullptr) << row.name << ": the item stays as it is";
    EXPECT_EQ(History(), "") << row.name;
  }
}

// A line that names a folder outside the tool's collections removes nothing there, whatever the
// fingerprint says.
TEST_F(UndoTest, OnlyTheToolsOwnCollections) {
  // This is a folder under home_ but outside the default collections, holding a byte-identical
  // copy, so the fingerprint matches and only the collection check can refuse it.
  const std::string other = home_.path() + "/other";
  std::filesystem::create_directories(other);
  std::filesystem::copy_file(file_, other + "/" + Uid + ".ics");
  Append(other, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  g_answer = IDYES;
  // The entry naming other was appended after the fixture's entry, so it is the one undone.
  EXPECT_EQ(UndoLastItem(Report), 1);
  EXPECT_EQ(g_reported, std::vector<std::string>{"nothing was removed: " + other +
                                                 " is not one of quillmark's collections; remove it by hand"});
  EXPECT_TRUE(std::filesystem::exists(other + "/" + Uid + ".ics"));
  EXPECT_EQ(g_questions, 0);
}

}  // namespace
