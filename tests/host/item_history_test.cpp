// The history of stored items: where it lives and how it is made, entries read back as written,
// newest first, dropped, trimmed, lines that a crash cut short, and appends from several writers
// at once.
#include "host/item_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/calendar_files.h"
#include "support/system_time.h"

namespace {

using Names = std::vector<std::string>;

HistoryEntry Entry(const std::string& uid, const std::u16string& subject = u"Meeting") {
  HistoryEntry entry;
  entry.summary = {false, subject, u"Room3", false, CivilTime{2027, 12, 13, 14, 30}, CivilTime{2027, 12, 13, 16}, true};
  entry.store = "vdir";
  entry.item = {uid, "/c", "/c", "/c/" + uid + ".ics", "Quillmark calendar", "sha256:00"};
  return entry;
}

// The fields of an entry in one text, so that a difference shows which.
std::string Shown(const HistoryEntry& entry) {
  const ItemSummary& s = entry.summary;
  const StoredItem& i = entry.item;
  return entry.store + (entry.unknown ? " unknown" : " stored") + " uid=" + i.uid + " collection=" + i.collection +
         " source=" + i.source + " file=" + i.file + " shown=" + i.shownName + " fingerprint=" + i.fingerprint +
         (s.task ? " task" : " appointment") + " subject=" + testing::PrintToString(s.subject) +
         " location=" + testing::PrintToString(s.location) + (s.allDay ? " all-day" : " timed") +
         " start=" + (s.start ? CivilText(*s.start) : "none") + " end=" + (s.end ? CivilText(*s.end) : "none") + (s.reminder ? " reminder" : "");
}

std::string NewestShown() {
  HistoryEntry entry;
  std::string failure;
  const HistoryRead read = NewestHistoryEntry(&entry, &failure);
  if (read == HistoryRead::Empty) return "(empty)";
  if (read == HistoryRead::Failed) return "(failed) " + failure;
  return Shown(entry);
}

void Append(const HistoryEntry& entry) {
  std::string failure;
  ASSERT_TRUE(AppendToHistory(entry, &failure)) << failure;
}

class ItemHistoryTest : public ::testing::Test {
 protected:
  ItemHistoryTest() : state_("XDG_STATE_HOME", (scratch_.path() + "/state").c_str()) {}

  std::string File() const { return scratch_.path() + "/state/quillmark/history"; }
  size_t Lines() const {
    const std::string content = ReadWholeFile(File());
    return static_cast<size_t>(std::count(content.begin(), content.end(), '\n'));
  }

  ScopedDataHome scratch_;  // a private directory, removed afterwards
  ScopedVariable state_;
};

TEST_F(ItemHistoryTest, EntriesComeBackAsWritten) {
  HistoryEntry odd = Entry("u-1", u"a\tb\\c\nd\re \\t 会議 \uFFFD");
  odd.summary.location = u"";
  odd.item.shownName = "Work\t\\n";
  HistoryEntry task = Entry("u-2", u"報告");
  task.store = "eds";
  task.unknown = true;
  task.summary = {true, u"報告", u"", true, std::nullopt, CivilTime{2027, 6, 15}, false};
  task.item = {"u-2", "Personal", "1234abcd", "", "個人", "ical:…"};
  HistoryEntry allDay = Entry("u-3");
  allDay.summary = {false, u"", u"", true, CivilTime{9999, 12, 31}, CivilTime{9999, 12, 31}, false};
  for (const HistoryEntry& entry : {odd, task, allDay}) {
    Append(entry);
    EXPECT_EQ(NewestShown(), Shown(entry));
  }
  EXPECT_EQ(Lines(), 3u) << "one line each, whatever the texts hold";
}

TEST_F(ItemHistoryTest, MadePrivateWhereXdgAsks) {
  EXPECT_EQ(NewestShown(), "(empty)") << "no directory yet: an empty history";
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() + "/state")) << "reading makes nothing";
  Append(Entry("u-1"));
  EXPECT_EQ(ModeOf(scratch_.path() + "/state"), 0700u);
  EXPECT_EQ(ModeOf(scratch_.path() + "/state/quillmark"), 0700u);
  EXPECT_EQ(ModeOf(File()), 0600u);
  EXPECT_EQ(DirectoryEntries(scratch_.path() + "/state/quillmark"), (Names{"history", "history.lock"}));

  // Without an absolute XDG_STATE_HOME: below the home, which must exist.
  const std::string home = scratch_.path() + "/home";
  ScopedVariable homeVariable("HOME", home.c_str());
  for (const char* state : {static_cast<const char*>(nullptr), "", "relative"}) {
    ScopedVariable stateVariable("XDG_STATE_HOME", state);
    std::string failure;
    EXPECT_FALSE(AppendToHistory(Entry("u-2"), &failure));
    EXPECT_EQ(failure, home + ": No such file or directory") << "the home is never made";
    std::filesystem::create_directory(home);
    Append(Entry("u-2"));
    EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.local/state/quillmark/history"), 0600u);
    EXPECT_EQ(NewestShown(), Shown(Entry("u-2")));
    std::filesystem::remove_all(home);
  }
  ScopedVariable noHome("HOME", nullptr);
  ScopedVariable noState("XDG_STATE_HOME", nullptr);
  std::string failure;
  EXPECT_FALSE(AppendToHistory(Entry("u-3"), &failure));
  EXPECT_EQ(failure, "no state directory: neither XDG_STATE_HOME nor HOME is an absolute path");
  HistoryEntry entry;
  EXPECT_EQ(NewestHistoryEntry(&entry, &failure), HistoryRead::Failed);
}

TEST_F(ItemHistoryTest, TheNewestFirstAndDroppedByItsItem) {
  Append(Entry("u-1", u"first"));
  Append(Entry("u-2", u"second"));
  HistoryEntry other = Entry("u-2", u"same UID, other store");
  other.store = "eds";
  Append(other);
  std::string failure;
  ASSERT_TRUE(DropFromHistory(other, &failure)) << failure;
  EXPECT_EQ(NewestShown(), Shown(Entry("u-2", u"second")));
  ASSERT_TRUE(DropFromHistory(Entry("u-2"), &failure)) << failure;
  EXPECT_EQ(NewestShown(), Shown(Entry("u-1", u"first")));
  EXPECT_TRUE(DropFromHistory(Entry("u-2"), &failure)) << "dropped already: nothing to do";
  ASSERT_TRUE(DropFromHistory(Entry("u-1"), &failure)) << failure;
  EXPECT_EQ(NewestShown(), "(empty)");
  EXPECT_EQ(ModeOf(File()), 0600u) << "the rewritten file";
  EXPECT_EQ(DirectoryEntries(scratch_.path() + "/state/quillmark"), (Names{"history", "history.lock"}))
      << "no temporary left";
}

TEST_F(ItemHistoryTest, LinesThatAreNoEntryAreSkipped) {
  Append(Entry("u-1"));
  const std::string whole = ReadWholeFile(File());
  const std::string garbage[] = {
      "",
      "not an entry",
      "quillmark-history-2" + whole.substr(whole.find('\t')),  // a later format
      whole.substr(0, whole.find("Meeting")) + "bad \\x escape" + whole.substr(whole.find("Meeting") + 7),
      whole.substr(0, whole.rfind('\t')),  // a field short
      whole.substr(0, whole.find("2027-12-13T14:30")) + "2027-02-30T14:30" + whole.substr(whole.find("2027-12-13T14:30") + 16),
  };
  for (const std::string& line : garbage) {
    std::ofstream(File(), std::ios::app) << line << (line.ends_with('\n') ? "" : "\n");
    EXPECT_EQ(NewestShown(), Shown(Entry("u-1"))) << line;
  }
}

// A crash during an append leaves a line without its end (or only part of it): the reader skips
// it, and the next append ends it first so that its own line stays whole.
TEST_F(ItemHistoryTest, ALineCutShortIsSkippedAndEnded) {
  Append(Entry("u-1"));
  const std::string whole = ReadWholeFile(File());
  for (const size_t cut : {whole.size() - 1, whole.size() / 2, size_t{5}}) {
    std::ofstream(File(), std::ios::app) << whole.substr(0, cut);
    EXPECT_EQ(NewestShown(), Shown(Entry("u-1"))) << "cut at " << cut;
    Append(Entry("u-2"));
    EXPECT_EQ(NewestShown(), Shown(Entry("u-2"))) << "cut at " << cut;
    std::string failure;
    ASSERT_TRUE(DropFromHistory(Entry("u-2"), &failure)) << failure;
  }
}

TEST_F(ItemHistoryTest, TheNewestHundredAreKept) {
  for (size_t n = 1; n <= MaxHistoryEntries + HistoryTrimSlack; ++n) Append(Entry("u-" + std::to_string(n)));
  EXPECT_EQ(Lines(), MaxHistoryEntries + HistoryTrimSlack) << "appended, not rewritten";
  Append(Entry("u-151"));
  EXPECT_EQ(Lines(), MaxHistoryEntries) << "trimmed to the newest";
  EXPECT_EQ(ReadWholeFile(File()).find("\tu-51\t"), std::string::npos);
  EXPECT_NE(ReadWholeFile(File()).find("\tu-52\t"), std::string::npos);
  EXPECT_EQ(NewestShown(), Shown(Entry("u-151")));

  // Only the newest hundred lines count, whatever lies before them.
  std::ofstream(File(), std::ios::app) << std::string(MaxHistoryEntries, '\n');
  EXPECT_EQ(NewestShown(), "(empty)");
}

// Writers at once each add their line, in their own order, and a trim by one loses no other's:
// the count after N appends is what N appends one after another leave.
TEST_F(ItemHistoryTest, WritersAtOnceAreAllRecorded) {
  constexpr int Writers = 4;
  constexpr int EntriesEach = 60;
  std::vector<std::thread> writers;
  for (int w = 0; w < Writers; ++w)
    writers.emplace_back([w] {
      for (int n = 0; n < EntriesEach; ++n) {
        std::string failure;
        EXPECT_TRUE(AppendToHistory(Entry("w" + std::to_string(w) + "-" + std::to_string(n)), &failure)) << failure;
      }
    });
  for (std::thread& writer : writers) writer.join();
  size_t expected = 0;
  for (int n = 0; n < Writers * EntriesEach; ++n)
    if (++expected > MaxHistoryEntries + HistoryTrimSlack) expected = MaxHistoryEntries;
  EXPECT_EQ(Lines(), expected);
  const std::string content = ReadWholeFile(File());
  for (int w = 0; w < Writers; ++w) {
    size_t last = 0;
    for (int n = 0; n < EntriesEach; ++n) {
      const size_t at = content.find("\tw" + std::to_string(w) + "-" + std::to_string(n) + "\t");
      if (at == std::string::npos) continue;  // trimmed
      EXPECT_GE(at, last) << "writer " << w << " entry " << n << " out of order";
      last = at;
    }
  }
  EXPECT_EQ(Lines(), static_cast<size_t>(std::count(content.begin(), content.end(), '\t')) / 15) << "whole lines";
}

}  // namespace
