// The history of stored items: where it lives and how it is made, entries read back as written,
// newest first, dropped, trimmed, lines that a crash cut short, and appends from several writers
// at once.
#include "host/item_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "host/files.h"
#include "support/calendar_files.h"
#include "support/system_time.h"

namespace {

using Names = std::vector<std::string>;

// A UID of the form the tool writes (a version 4 UUID), numbered so that a test can find it.
std::string Uid(int n) {
  char uid[40];
  std::snprintf(uid, sizeof uid, "00000000-0000-4000-8000-%012d", n);
  return uid;
}

constexpr char Fingerprint[] = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

HistoryEntry Entry(int n, const std::u16string& subject = u"Meeting") {
  const std::string uid = Uid(n);
  return {
      .summary = {false, subject, u"Room3", false, CivilTime{2027, 12, 13, 14, 30}, CivilTime{2027, 12, 13, 16}, true},
      .store = "vdir",
      .item = {uid, "/c", "/c", "/c/" + uid + ".ics", "Quillmark calendar", Fingerprint}};
}

// The fields of an entry in one text, so that a difference shows which.
std::string Shown(const HistoryEntry& entry) {
  const ItemSummary& s = entry.summary;
  const StoredItem& i = entry.item;
  return entry.store + (entry.unknown ? " unknown" : " stored") + " uid=" + i.uid + " collection=" + i.collection +
         " source=" + i.source + " file=" + i.file + " shown=" + i.shownName + " fingerprint=" + i.fingerprint +
         (s.task ? " task" : " appointment") + " subject=" + testing::PrintToString(s.subject) +
         " location=" + testing::PrintToString(s.location) + (s.allDay ? " all-day" : " timed") +
         " start=" + (s.start ? CivilText(*s.start) : "none") + " end=" + (s.end ? CivilText(*s.end) : "none") +
         (s.reminder ? " reminder" : "");
}

// The newest entry as Shown shows it, after how many lines were skipped when any were.
std::string NewestShown() {
  HistoryEntry entry;
  std::string failure;
  size_t skipped = 0;
  const HistoryRead read = NewestHistoryEntry(&entry, &skipped, &failure);
  const std::string before = skipped > 0 ? "(" + std::to_string(skipped) + " skipped) " : "";
  if (read == HistoryRead::Empty) return before + "(empty)";
  if (read == HistoryRead::Failed) return before + "(failed) " + failure;
  return before + Shown(entry);
}

// Drops entry under the history's lock; false with *failure when either fails.
bool Drop(const HistoryEntry& entry, std::string* failure) {
  const HistoryLock lock;
  if (!lock.held()) {
    *failure = lock.failure();
    return false;
  }
  return DropFromHistory(lock, entry, failure);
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
  HistoryEntry odd = Entry(1, u"a\tb\\c d e \\t 会議 \uFFFD \u202E");
  odd.summary.location = u"";
  odd.item.shownName = "Work\t\\n";
  HistoryEntry task = Entry(2, u"報告");
  task.store = "eds";
  task.unknown = true;
  task.summary = {true, u"報告", u"", true, std::nullopt, CivilTime{2027, 6, 15}, false};
  task.item = {Uid(2), "Personal", "1234abcd", "", "個人", std::string(Fingerprint).substr(7)};
  HistoryEntry allDay = Entry(3);
  allDay.summary = {false, u"", u"", true, CivilTime{9999, 12, 31}, CivilTime{9999, 12, 31}, false};
  for (const HistoryEntry& entry : {odd, task, allDay}) {
    Append(entry);
    EXPECT_EQ(NewestShown(), Shown(entry));
  }
  EXPECT_EQ(Lines(), 3u) << "one line each, whatever the texts hold";
}

// Every text goes through the rule for stored texts: no control byte reaches the file raw (a
// terminal that shows it with cat runs none), and each comes back as U+FFFD.
TEST_F(ItemHistoryTest, TheFileHoldsNoControlByte) {
  HistoryEntry entry = Entry(1, u"a\x1b[2Jb\u0001c\u007f d\u0085e\u009bf\ng\rh\ti");
  entry.summary.location = u"\x1b]0;title\x07";
  entry.item.shownName = "Work\x1b[31m";
  entry.item.collection = entry.item.source = "/c\x1b";
  entry.item.file = "/c\x1b/" + entry.item.uid + ".ics";
  Append(entry);
  const std::string content = ReadWholeFile(File());
  for (size_t i = 0; i < content.size(); ++i) {
    const auto octet = static_cast<unsigned char>(content[i]);
    const bool c1 = octet == 0xC2 && i + 1 < content.size() && static_cast<unsigned char>(content[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(content[i + 1]) <= 0x9F;
    EXPECT_FALSE((octet < 0x20 && octet != '\t' && octet != '\n') || octet == 0x7F || c1)
        << "octet " << i << " of " << testing::PrintToString(content);
  }
  HistoryEntry expected = entry;
  expected.summary.subject = u"a\uFFFD[2Jb\uFFFDc\uFFFD d\uFFFDe\uFFFDf\uFFFDg\uFFFDh\ti";
  expected.summary.location = u"\uFFFD]0;title\uFFFD";
  expected.item.shownName = "Work\uFFFD[31m";
  expected.item.collection = expected.item.source = "/c\uFFFD";
  expected.item.file = "/c\uFFFD/" + entry.item.uid + ".ics";
  EXPECT_EQ(NewestShown(), Shown(expected));
}

TEST_F(ItemHistoryTest, MadePrivateWhereXdgAsks) {
  EXPECT_EQ(NewestShown(), "(empty)") << "no directory yet: an empty history";
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() + "/state")) << "reading makes nothing";
  Append(Entry(1));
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
    EXPECT_FALSE(AppendToHistory(Entry(2), &failure));
    EXPECT_EQ(failure, home + ": No such file or directory") << "the home is never made";
    std::filesystem::create_directory(home);
    Append(Entry(2));
    EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.local/state/quillmark/history"), 0600u);
    EXPECT_EQ(NewestShown(), Shown(Entry(2)));
    std::filesystem::remove_all(home);
  }
  ScopedVariable noHome("HOME", nullptr);
  ScopedVariable noState("XDG_STATE_HOME", nullptr);
  std::string failure;
  EXPECT_FALSE(AppendToHistory(Entry(3), &failure));
  EXPECT_EQ(failure, "no state directory: neither XDG_STATE_HOME nor HOME is an absolute path");
  HistoryEntry entry;
  size_t skipped = 0;
  EXPECT_EQ(NewestHistoryEntry(&entry, &skipped, &failure), HistoryRead::Failed);
}

TEST_F(ItemHistoryTest, TheNewestFirstAndDroppedByItsItem) {
  Append(Entry(1, u"first"));
  Append(Entry(2, u"second"));
  HistoryEntry other = Entry(2, u"same UID, other store");
  other.store = "eds";
  other.item = {Uid(2), "Personal", "1234abcd", "", "個人", std::string(Fingerprint).substr(7)};
  Append(other);
  std::string failure;
  ASSERT_TRUE(Drop(other, &failure)) << failure;
  EXPECT_EQ(NewestShown(), Shown(Entry(2, u"second")));
  ASSERT_TRUE(Drop(Entry(2), &failure)) << failure;
  EXPECT_EQ(NewestShown(), Shown(Entry(1, u"first")));
  EXPECT_TRUE(Drop(Entry(2), &failure)) << "dropped already: nothing to do";
  ASSERT_TRUE(Drop(Entry(1), &failure)) << failure;
  EXPECT_EQ(NewestShown(), "(empty)");
  EXPECT_EQ(ModeOf(File()), 0600u) << "the rewritten file";
  EXPECT_EQ(DirectoryEntries(scratch_.path() + "/state/quillmark"), (Names{"history", "history.lock"}))
      << "no temporary left";
}

// Where the file system has no unnamed files the rewrite goes through a named file; one that a
// KILL left is removed by the next run that takes the lock, and never becomes the history.
TEST_F(ItemHistoryTest, ARewriteLeavesNoTemporary) {
  Append(Entry(1));
  Append(Entry(2));
  SetUnnamedFiles(false);
  std::string failure;
  EXPECT_TRUE(Drop(Entry(2), &failure)) << failure;
  SetUnnamedFiles(true);
  EXPECT_EQ(DirectoryEntries(scratch_.path() + "/state/quillmark"), (Names{"history", "history.lock"}));
  std::ofstream(scratch_.path() + "/state/quillmark/.history.new") << "left by a KILL\n";
  Append(Entry(3));
  EXPECT_EQ(DirectoryEntries(scratch_.path() + "/state/quillmark"), (Names{"history", "history.lock"}));
  EXPECT_EQ(NewestShown(), Shown(Entry(3)));
}

// A crash during an append leaves a line without its end (or only part of it): the reader skips
// it, and the next append ends it first so that its own line stays whole.
TEST_F(ItemHistoryTest, ALineCutShortIsSkippedAndEnded) {
  Append(Entry(1));
  const std::string whole = ReadWholeFile(File());
  // Ended, a line cut just before its line feed is the entry again; the others stay lines that
  // are no entry, so the skipped lines add up.
  const struct {
    size_t cut;
    const char* skipped;
  } cuts[] = {{whole.size() - 1, "(1 skipped) "}, {whole.size() / 2, "(1 skipped) "}, {5, "(2 skipped) "}};
  for (const auto& [cut, skipped] : cuts) {
    std::ofstream(File(), std::ios::app) << whole.substr(0, cut);
    EXPECT_EQ(NewestShown(), skipped + Shown(Entry(1))) << "cut at " << cut;
    Append(Entry(2));
    EXPECT_EQ(NewestShown(), Shown(Entry(2))) << "cut at " << cut;
    std::string failure;
    ASSERT_TRUE(Drop(Entry(2), &failure)) << failure;
  }
}

TEST_F(ItemHistoryTest, TheNewestHundredAreKept) {
  for (int n = 1; n <= static_cast<int>(MaxHistoryEntries + HistoryTrimSlack); ++n) Append(Entry(n));
  EXPECT_EQ(Lines(), MaxHistoryEntries + HistoryTrimSlack) << "appended, not rewritten";
  Append(Entry(151));
  EXPECT_EQ(Lines(), MaxHistoryEntries) << "trimmed to the newest";
  EXPECT_EQ(ReadWholeFile(File()).find("\t" + Uid(51) + "\t"), std::string::npos);
  EXPECT_NE(ReadWholeFile(File()).find("\t" + Uid(52) + "\t"), std::string::npos);
  EXPECT_EQ(NewestShown(), Shown(Entry(151)));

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
        EXPECT_TRUE(AppendToHistory(Entry(w * 1000 + n), &failure)) << failure;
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
      const size_t at = content.find("\t" + Uid(w * 1000 + n) + "\t");
      if (at == std::string::npos) continue;  // trimmed
      EXPECT_GE(at, last) << "writer " << w << " entry " << n << " out of order";
      last = at;
    }
  }
  EXPECT_EQ(Lines(), static_cast<size_t>(std::count(content.begin(), content.end(), '\t')) / 15) << "whole lines";
}

// A line is an entry only when every field is as this program writes it; any other is skipped, and
// counted. Each row changes one field of a good line.
TEST_F(ItemHistoryTest, EveryFieldIsReadStrictly) {
  struct Row {
    const char* name;
    size_t field;  // the field's index in the line
    std::string value;
  };
  const std::string hex64 = std::string(Fingerprint).substr(7);
  const Row rows[] = {
      {"a year below one", 13, "-001-01-01T00:00"},
      {"year zero", 13, "0000-01-01T00:00"},
      {"a month 13", 13, "2027-13-01T00:00"},
      {"29 February of a common year", 13, "2027-02-29T00:00"},
      {"hour 24", 13, "2027-12-13T24:00"},
      {"minute 60", 14, "2027-12-13T16:60"},
      {"a blank for the T", 13, "2027-12-13 14:30"},
      {"a sign before the year", 13, "+027-12-13T14:30"},
      {"a blank before the year", 13, " 027-12-13T14:30"},
      {"seconds", 13, "2027-12-13T14:30:00"},
      {"an appointment without a start", 13, ""},
      {"a timed task", 9, "task"},
      {"another store", 1, "khal"},
      {"another outcome", 2, "maybe"},
      {"another kind", 9, "event"},
      {"a flag 2", 12, "2"},
      {"a flag yes", 15, "yes"},
      {"a UID that is a path", 3, "../../etc/passwd"},
      {"a UID in capitals", 3, "00000000-0000-4000-8000-00000000000A"},
      {"a UID of another version", 3, "00000000-0000-1000-8000-000000000001"},
      {"a short fingerprint", 8, "sha256:00"},
      {"a fingerprint in capitals", 8, "sha256:" + std::string(64, 'A')},
      {"a fingerprint without its prefix", 8, hex64},
      {"a relative folder", 5, "c"},
      {"a file outside the folder", 6, "/etc/passwd"},
  };
  for (const Row& row : rows) {
    Append(Entry(1));
    const std::string good = ReadWholeFile(File());
    std::vector<std::string> fields;
    std::string line = good.substr(good.rfind('\n', good.size() - 2) + 1);
    line.pop_back();
    for (size_t start = 0, tab; (tab = line.find('\t', start)), true; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
    }
    ASSERT_EQ(fields.size(), 16u);
    fields[row.field] = row.value;
    if (row.field == 5) fields[4] = row.value;  // the collection is the folder
    std::string bad;
    for (const std::string& field : fields) bad += (bad.empty() ? "" : "\t") + field;
    std::ofstream(File(), std::ios::app) << bad << "\n";
    EXPECT_EQ(NewestShown(), "(1 skipped) " + Shown(Entry(1))) << row.name << ": " << bad;
  }
  // A store's own fingerprint: evolution-data-server's has no prefix.
  HistoryEntry eds = Entry(2);
  eds.store = "eds";
  eds.item = {Uid(2), "Personal", "1234abcd", "", "個人", "sha256:" + hex64};
  Append(eds);
  EXPECT_EQ(NewestShown(), "(2 skipped) " + Shown(Entry(1))) << "the last row's line and this one";
  Append(Entry(3));
  std::ofstream(File(), std::ios::app) << std::string(3, '\n') << "not an entry\n";
  EXPECT_EQ(NewestShown(), "(1 skipped) " + Shown(Entry(3))) << "empty lines are no lines that were written";
}

// An Akonadi entry's source is its collection's id and its item's, "C/I", or the collection's alone
// (the store never learnt the item's); its fingerprint is bare hex, and it has no file.
TEST_F(ItemHistoryTest, AkonadiEntriesHaveTheirOwnForm) {
  struct Row {
    const char* name;
    std::string source;
    std::string fingerprint;
    std::string file;
    bool entry;  // read back as an entry; else skipped
  };
  const std::string hex64 = std::string(Fingerprint).substr(7);
  const Row rows[] = {
      {"a collection and an item", "6/42", hex64, "", true},
      {"a collection alone", "6", hex64, "", true},
      {"ids of 18 digits", "123456789012345678/123456789012345678", hex64, "", true},
      {"an id of 19 digits", "6/1234567890123456789", hex64, "", false},
      {"an id with a leading zero", "6/042", hex64, "", false},
      {"an id zero", "0/42", hex64, "", false},
      {"a negative id", "6/-1", hex64, "", false},
      {"an empty item id", "6/", hex64, "", false},
      {"two slashes", "6/42/1", hex64, "", false},
      {"a name for the collection", "Personal/42", hex64, "", false},
      {"a path for the source", "/c", hex64, "", false},
      {"no source", "", hex64, "", false},
      {"the vdir store's fingerprint", "6/42", Fingerprint, "", false},
      {"a fingerprint in capitals", "6/42", std::string(64, 'A'), "", false},
      {"a file", "6/42", hex64, "/c/" + Uid(7) + ".ics", false},
  };
  for (const Row& row : rows) {
    HistoryEntry akonadi = Entry(7);
    akonadi.store = "akonadi";
    akonadi.item = {Uid(7), "Personal", row.source, row.file, "Personal", row.fingerprint};
    Append(Entry(1));
    Append(akonadi);
    EXPECT_EQ(NewestShown(), row.entry ? Shown(akonadi) : "(1 skipped) " + Shown(Entry(1))) << row.name;
  }
}

// The history is trusted only while it is private and made of regular files: otherwise nothing
// is read from it or added to it, and the failure names the path, its owner and its mode.
TEST_F(ItemHistoryTest, TrustedOnlyWhilePrivate) {
  const std::string folder = scratch_.path() + "/state/quillmark";
  const std::string uid = std::to_string(geteuid());
  struct Row {
    const char* name;
    std::string path;
    unsigned mode;
    std::string failure;
  };
  const std::string untrusted = "; the history is used only while it is the user's own and writable by nobody else";
  const Row rows[] = {
      {"the folder writable by its group", folder, 0770,
       folder + " is owned by uid " + uid + " with mode 0770" + untrusted},
      {"the history writable by others", File(), 0602,
       File() + " is owned by uid " + uid + " with mode 0602" + untrusted},
      {"the lock writable by its group", folder + "/history.lock", 0620,
       folder + "/history.lock is owned by uid " + uid + " with mode 0620" + untrusted},
  };
  for (const Row& row : rows) {
    Append(Entry(1));
    ASSERT_EQ(chmod(row.path.c_str(), row.mode), 0);
    EXPECT_EQ(NewestShown(), "(failed) " + row.failure) << row.name;
    std::string failure;
    EXPECT_FALSE(AppendToHistory(Entry(2), &failure)) << row.name;
    EXPECT_EQ(failure, row.failure) << row.name;
    EXPECT_EQ(ReadWholeFile(File()).find(Uid(2)), std::string::npos) << row.name << ": written all the same";
    ASSERT_EQ(chmod(row.path.c_str(), row.path == folder ? 0700 : 0600), 0);
  }
  if (geteuid() == 0) {  // only root can give a file away
    ASSERT_EQ(chown(File().c_str(), 65534, 65534), 0);
    EXPECT_EQ(NewestShown(), "(failed) " + File() + " is owned by uid 65534 with mode 0600" + untrusted);
  }
}

TEST_F(ItemHistoryTest, OnlyRegularFiles) {
  const std::string folder = scratch_.path() + "/state/quillmark";
  struct Row {
    const char* name;
    const char* file;
    void (*make)(const std::string& path);
    const char* kind;
  };
  const Row rows[] = {
      {"a FIFO for the history", "history", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "a FIFO"},
      {"a FIFO for the lock", "history.lock", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "a FIFO"},
      {"a directory for the history", "history",
       [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "a directory"},
      {"a symbolic link for the history", "history",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, "a symbolic link"},
  };
  for (const Row& row : rows) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string path = folder + "/" + row.file;
    row.make(path);
    const std::string failure = path + " is " + row.kind + ", not a regular file";
    EXPECT_EQ(NewestShown(), "(failed) " + failure) << row.name;
    std::string appended;
    EXPECT_FALSE(AppendToHistory(Entry(1), &appended)) << row.name;
    EXPECT_EQ(appended, failure) << row.name;
  }
}

// Another run that holds the lock makes a run wait only so long, then go on without the history.
TEST_F(ItemHistoryTest, TheLockIsWaitedForWithinItsBound) {
  Append(Entry(1));
  const std::string lockPath = scratch_.path() + "/state/quillmark/history.lock";
  const int other = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);  // another open file: another holder
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  SetHistoryLockWait(50);
  std::string failure;
  EXPECT_FALSE(AppendToHistory(Entry(2), &failure));
  EXPECT_EQ(failure, lockPath + ": busy: another run of quillmark has held it for 0.05 seconds");
  const HistoryLock lock;
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.failure(), failure);
  close(other);
  EXPECT_TRUE(AppendToHistory(Entry(2), &failure)) << failure;
  SetHistoryLockWait(-1);
}

}  // namespace
