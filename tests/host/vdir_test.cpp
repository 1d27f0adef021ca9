// The store's collections: where they go and how they are made and taken back, and the names a
// new file shows while an open's displayname and an item file are written.
#include "host/vdir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/files.h"
#include "host/held_signals.h"
#include "modules/vdir_files.h"
#include "support/calendar_files.h"

namespace {

using Names = std::vector<std::string>;

// Opens the collection of kind and keeps what the open made, as a stored item does.
// An open that succeeds tells no failure, not even one in making the other kind's collection.
std::string Opened(CollectionKind kind) {
  std::string path, failure;
  CollectionMade made;
  EXPECT_TRUE(OpenCollection(kind, &path, &made, &failure)) << failure;
  EXPECT_EQ(failure, "");
  made.Keep();
  return path;
}

// Whether opening the collection of kind fails; *failure says why.
bool OpenFails(CollectionKind kind, std::string* failure) {
  std::string path;
  CollectionMade made;
  return !OpenCollection(kind, &path, &made, failure);
}

// Opening either kind makes both default collections, so that calendar programs find the other
// one before its first item (before, a task list was missing until the first task).
TEST(VdirCollectionsTest, MadeTogetherUnderTheDataHomeWithTheirNames) {
  for (CollectionKind kind : {CollectionKind::Calendar, CollectionKind::Tasks}) {
    ScopedDataHome home;
    EXPECT_EQ(Opened(kind), home.Collection(kind == CollectionKind::Calendar ? "calendar" : "tasks"));
    EXPECT_EQ(ModeOf(home.path() + "/quillmark"), 0700u);
    EXPECT_EQ(TreeBelow(home.path()), (Names{"quillmark/", "quillmark/calendar/", "quillmark/calendar/displayname",
                                             "quillmark/tasks/", "quillmark/tasks/displayname"}));
    EXPECT_EQ(ModeOf(home.Collection("calendar")), 0700u);
    EXPECT_EQ(ModeOf(home.Collection("tasks")), 0700u);
    EXPECT_EQ(ReadWholeFile(home.Collection("calendar") + "/displayname"), "Quillmark calendar");
    EXPECT_EQ(ReadWholeFile(home.Collection("tasks") + "/displayname"), "Quillmark tasks");
  }
}

// The other kind's collection is made only when it is a default one too, and only as a courtesy:
// when it cannot be made, nothing of it stays and the open goes on.
TEST(VdirCollectionsTest, TheOtherDefaultCollectionOnlyWhereItCanBe) {
  struct Case {
    const char* name;
    const char* tasks;  // the configured task collection; null: the default
    const char* file;   // a file in the way below the data home; null: none
    Names left;         // below the data home after the calendar was opened and kept
  };
  const Case cases[] = {
      {"tasks configured",
       "/elsewhere",
       nullptr,
       {"quillmark/", "quillmark/calendar/", "quillmark/calendar/displayname"}},
      {"tasks in the desktop's store",
       "eds:",
       nullptr,
       {"quillmark/", "quillmark/calendar/", "quillmark/calendar/displayname"}},
      {"a file in the way",
       nullptr,
       "/quillmark/tasks",
       {"quillmark/", "quillmark/calendar/", "quillmark/calendar/displayname", "quillmark/tasks"}},
  };
  for (const Case& c : cases) {
    ScopedDataHome home;
    StoreSettings settings;
    if (c.tasks != nullptr) settings.tasks = c.tasks[0] == '/' ? home.path() + c.tasks : c.tasks;
    ScopedStoreSettings configured(settings);
    if (c.tasks != nullptr && c.tasks[0] == '/') std::filesystem::create_directory(settings.tasks);
    if (c.file != nullptr) {
      std::filesystem::create_directories(std::filesystem::path(home.path() + c.file).parent_path());
      std::ofstream(home.path() + c.file) << "in the way";
    }
    EXPECT_EQ(Opened(CollectionKind::Calendar), home.Collection("calendar")) << c.name;
    Names left = TreeBelow(home.path());
    std::erase(left, "elsewhere/");
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST(VdirCollectionsTest, ExistingCollectionsAndNamesAreKept) {
  ScopedDataHome home;
  std::filesystem::create_directories(home.Collection("calendar"));
  std::filesystem::permissions(home.Collection("calendar"), std::filesystem::perms(0750));
  std::ofstream(home.Collection("calendar") + "/displayname") << "Work";
  const std::string calendar = Opened(CollectionKind::Calendar);
  EXPECT_EQ(ModeOf(calendar), 0750u);
  EXPECT_EQ(ReadWholeFile(calendar + "/displayname"), "Work");
  Opened(CollectionKind::Calendar);  // a second run changes nothing
  EXPECT_EQ(DirectoryEntries(calendar), Names{"displayname"});
}

TEST(VdirCollectionsTest, HomeWhenTheDataHomeIsUnsetOrRelative) {
  ScopedDataHome scratch;
  const std::string home = scratch.path() + "/home";
  std::filesystem::create_directory(home);
  ScopedVariable homeVariable("HOME", (home + "/").c_str());
  const char* dataHomes[] = {nullptr, "", "relative/share"};
  for (const char* dataHome : dataHomes) {
    ScopedVariable dataHomeVariable("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(Opened(CollectionKind::Tasks), home + "/.local/share/quillmark/tasks") << (dataHome ? dataHome : "unset");
  }
  EXPECT_EQ(ModeOf(home + "/.local"), 0700u);  // the missing parents below the home are made private too
  EXPECT_EQ(ModeOf(home + "/.local/share"), 0700u);
}

// A configured collection is taken as it is: never made, and nothing but items written into it.
TEST(VdirCollectionsTest, AConfiguredCollectionIsUsedAsItIs) {
  ScopedDataHome scratch;
  const std::string mine = scratch.path() + "/calendars/personal";
  std::filesystem::create_directories(mine);
  StoreSettings settings;
  settings.calendar = mine;
  settings.tasks = scratch.path() + "/calendars/missing";
  ScopedStoreSettings configured(settings);
  EXPECT_EQ(Opened(CollectionKind::Calendar), mine);
  std::string failure;
  EXPECT_TRUE(OpenFails(CollectionKind::Tasks, &failure));
  EXPECT_EQ(failure, settings.tasks + ": No such file or directory");
  EXPECT_EQ(TreeBelow(scratch.path()), (Names{"calendars/", "calendars/personal/"})) << "no displayname, nothing made";
}

// A data home that does not exist yet is made, with each missing parent, all private (it was
// refused for a while); what the open made stays only while something keeps it.
TEST(VdirCollectionsTest, AMissingDataHomeIsMadeWithItsParents) {
  ScopedDataHome scratch;
  const std::string dataHome = scratch.path() + "/new/data";
  ScopedVariable variable("XDG_DATA_HOME", (dataHome + "//").c_str());
  EXPECT_EQ(Opened(CollectionKind::Calendar), dataHome + "/quillmark/calendar");
  for (const char* made :
       {"/new", "/new/data", "/new/data/quillmark", "/new/data/quillmark/calendar", "/new/data/quillmark/tasks"})
    EXPECT_EQ(ModeOf(scratch.path() + made), 0700u) << made;
  EXPECT_EQ(TreeBelow(scratch.path()), (Names{"new/", "new/data/", "new/data/quillmark/",
                                              "new/data/quillmark/calendar/", "new/data/quillmark/calendar/displayname",
                                              "new/data/quillmark/tasks/", "new/data/quillmark/tasks/displayname"}));
}

// What an open made goes again when no item keeps it: every directory and the displayname, but
// never what was there before or what another run stored meanwhile.
TEST(VdirCollectionsTest, WhatAnOpenMadeIsTakenBackUnlessKept) {
  struct Case {
    const char* name;
    const char* before;   // a directory below the scratch directory made first; null: none
    const char* another;  // a file that another run stores in the collection after the open; null: none
    Names left;           // below the scratch directory afterwards
  };
  const Case cases[] = {
      {"a fresh data home", nullptr, nullptr, Names{}},
      // Its name stays: another run may have opened the collection with that name meanwhile and
      // store into it later, when nothing would name the collection again.
      {"an existing collection without its name", "/data/quillmark/calendar", nullptr,
       Names{"data/", "data/quillmark/", "data/quillmark/calendar/", "data/quillmark/calendar/displayname"}},
      // Both collections stay, as that run would have made them (before, the task list went).
      {"another run stored an item meanwhile", nullptr, "other.ics",
       Names{"data/", "data/quillmark/", "data/quillmark/calendar/", "data/quillmark/calendar/displayname",
             "data/quillmark/calendar/other.ics", "data/quillmark/tasks/", "data/quillmark/tasks/displayname"}},
      {"another run stored a task meanwhile", nullptr, "../tasks/other.ics",
       Names{"data/", "data/quillmark/", "data/quillmark/calendar/", "data/quillmark/calendar/displayname",
             "data/quillmark/tasks/", "data/quillmark/tasks/displayname", "data/quillmark/tasks/other.ics"}},
  };
  for (const Case& c : cases) {
    ScopedDataHome scratch;
    ScopedVariable dataHome("XDG_DATA_HOME", (scratch.path() + "/data").c_str());
    if (c.before != nullptr) std::filesystem::create_directories(scratch.path() + c.before);
    {
      std::string path;
      CollectionMade made;
      std::string failure;
      ASSERT_TRUE(OpenCollection(CollectionKind::Calendar, &path, &made, &failure)) << c.name << ": " << failure;
      EXPECT_TRUE(std::filesystem::exists(path + "/displayname")) << c.name;
      if (c.another != nullptr) std::ofstream(path + "/" + c.another) << "BEGIN:VCALENDAR";
      CollectionMade moved = std::move(made);  // handed on as CreateItem hands it to the item
    }
    EXPECT_EQ(TreeBelow(scratch.path()), c.left) << c.name;
  }
}

void ReplaceFile(const std::string& path, const char* content) {
  std::ofstream(path + ".new") << content;
  std::filesystem::rename(path + ".new", path);
}

// What a failed run takes back is only what is still exactly what it made: a displayname goes
// only with the folder this run made for it, while it is the very file written, unchanged. Each
// row: what was there, what another run or program did while the open was not kept, and what
// it did after the take-back; all were faults (the first one lost the name of the collection
// that another run stored into, the second kept a task list made for nothing, the others lost a
// name that another program had written).
TEST(VdirCollectionsTest, TakingBackLeavesWhatOthersMadeOrRelyOn) {
  struct Case {
    const char* name;
    void (*before)(const std::string& collection);  // null: nothing
    void (*meanwhile)(const std::string& collection);
    void (*after)(const std::string& collection);  // null: nothing
    Names left;                                    // below the data home afterwards
    const char* displayName;                       // what the collection's displayname holds then
  };
  const Names collection = {"quillmark/", "quillmark/calendar/", "quillmark/calendar/displayname"};
  const Names stored = {"quillmark/", "quillmark/calendar/", "quillmark/calendar/displayname",
                        "quillmark/calendar/other.ics"};
  const Case cases[] = {
      {"another run made the folders and stores after the take-back",
       [](const std::string& at) { std::filesystem::create_directories(at); }, [](const std::string&) {},
       [](const std::string& at) { std::ofstream(at + "/other.ics") << "BEGIN:VCALENDAR"; }, stored,
       "Quillmark calendar"},
      {"a calendar that was there with an item but no name: its name stays, the new task list goes",
       [](const std::string& at) {
         std::filesystem::create_directories(at);
         std::ofstream(at + "/other.ics") << "BEGIN:VCALENDAR";
       },
       [](const std::string&) {}, nullptr, stored, "Quillmark calendar"},
      {"the name replaced by another", nullptr,
       [](const std::string& at) { ReplaceFile(at + "/displayname", "Personal"); }, nullptr, collection, "Personal"},
      {"the same name written anew", nullptr,
       [](const std::string& at) { ReplaceFile(at + "/displayname", "Quillmark calendar"); }, nullptr, collection,
       "Quillmark calendar"},
      {"the name changed in place", nullptr,
       [](const std::string& at) { std::ofstream(at + "/displayname", std::ios::trunc) << "Personal"; }, nullptr,
       collection, "Personal"},
  };
  for (const Case& c : cases) {
    ScopedDataHome home;
    if (c.before != nullptr) c.before(home.Collection("calendar"));
    {
      std::string path;
      CollectionMade made;
      std::string failure;
      ASSERT_TRUE(OpenCollection(CollectionKind::Calendar, &path, &made, &failure)) << c.name << ": " << failure;
      c.meanwhile(path);
    }
    if (c.after != nullptr) c.after(home.Collection("calendar"));
    EXPECT_EQ(TreeBelow(home.path()), c.left) << c.name;
    EXPECT_EQ(ReadWholeFile(home.Collection("calendar") + "/displayname"), c.displayName) << c.name;
  }
}

// Each row: the environment and what is in place; the open must fail, say where and why, and
// leave the scratch directory as it was. Rows marked "made" were faults: the store made the
// missing home and every parent up to the root, or left the directories it had made. Rows marked
// "link" were too: a symbolic link that points nowhere was "Not a directory".
TEST(VdirCollectionsTest, AFailedOpenSaysWhyAndLeavesNothingItMade) {
  struct Case {
    const char* name;
    const char* dataHome;  // below the scratch directory; null: XDG_DATA_HOME unset
    const char* home;      // below the scratch directory; null: HOME unset
    const char* file;      // a file made below the scratch directory first; null: none
    const char* linkTo;    // not null: file is a symbolic link to this instead
    const char* failure;   // below the scratch directory, then ": " and the reason
  };
  const Case cases[] = {
      {"home missing (made)", nullptr, "/gone/home", nullptr, nullptr, "/gone/home: No such file or directory"},
      {"home is a file", nullptr, "/home", "/home", nullptr, "/home: Not a directory"},
      {"data home below a file", "/file/share", nullptr, "/file", nullptr, "/file: Not a directory"},
      {"a file in the way", "", nullptr, "/quillmark", nullptr, "/quillmark: Not a directory"},
      {"a file in the way below the home", nullptr, "", "/.local/share", nullptr, "/.local/share: Not a directory"},
      {"the collection a link to nothing (link)", "", nullptr, "/quillmark/calendar", "../gone",
       "/quillmark/calendar: the symbolic link points nowhere (to ../gone)"},
      {"the data home a link to nothing (link)", "/data", nullptr, "/data", "/nowhere/data",
       "/data: the symbolic link points nowhere (to /nowhere/data)"},
      {"the home a link to nothing (link)", nullptr, "/home", "/home", "gone",
       "/home: the symbolic link points nowhere (to gone)"},
  };
  for (const Case& c : cases) {
    ScopedDataHome scratch;
    const std::string root = scratch.path();
    if (c.file != nullptr) {
      std::filesystem::create_directories(std::filesystem::path(root + c.file).parent_path());
      if (c.linkTo != nullptr)
        std::filesystem::create_symlink(c.linkTo, root + c.file);
      else
        std::ofstream(root + c.file) << "in the way";
    }
    const Names before = TreeBelow(root);
    ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome ? (root + c.dataHome).c_str() : nullptr);
    ScopedVariable home("HOME", c.home ? (root + c.home).c_str() : nullptr);
    std::string failure;
    EXPECT_TRUE(OpenFails(CollectionKind::Calendar, &failure)) << c.name;
    EXPECT_EQ(failure, root + c.failure) << c.name;
    EXPECT_EQ(TreeBelow(root), before) << c.name;
  }
}

// A data directory so deep that quillmark/ still fits below it but its collection does not:
// the open fails and takes back the quillmark/ it made (before, every directory it made stayed),
// and the missing data directory that it made first.
TEST(VdirCollectionsTest, APathTooLongLeavesNothingBehind) {
  ScopedDataHome scratch;
  std::string deep = scratch.path();
  const size_t quillmarkLength = std::string("/quillmark").size();
  while (deep.size() + quillmarkLength + 100 < PATH_MAX) deep += "/" + std::string(90, 'd');
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  deep += "/" + std::string(PATH_MAX - 1 - quillmarkLength - deep.size() - 1, 'e');  // missing
  ASSERT_EQ(deep.size() + quillmarkLength, PATH_MAX - 1u);
  const Names before = TreeBelow(scratch.path());
  ScopedVariable dataHome("XDG_DATA_HOME", deep.c_str());
  std::string failure;
  EXPECT_TRUE(OpenFails(CollectionKind::Calendar, &failure));
  EXPECT_EQ(failure, deep + "/quillmark/calendar: File name too long");
  EXPECT_EQ(TreeBelow(scratch.path()), before);
}

TEST(VdirCollectionsTest, NoDataDirectoryIsNamed) {
  ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
  ScopedVariable noHome("HOME", "relative");
  const std::string noDataDirectory = "no data directory: neither XDG_DATA_HOME nor HOME is an absolute path";
  std::string path, failure;
  EXPECT_FALSE(LocateCollection(CollectionKind::Tasks, &path, &failure));
  EXPECT_EQ(failure, noDataDirectory);
  failure.clear();
  EXPECT_TRUE(OpenFails(CollectionKind::Tasks, &failure));
  EXPECT_EQ(failure, noDataDirectory);
}

// The names made in a directory while it is watched, in the order made (created or moved in).
class MadeNames {
 public:
  explicit MadeNames(const std::string& directory) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(watch_, directory.c_str(), IN_CREATE | IN_MOVED_TO), 0) << directory;
  }
  ~MadeNames() { close(watch_); }
  MadeNames(const MadeNames&) = delete;
  MadeNames& operator=(const MadeNames&) = delete;

  // Every name made so far (the events are queued by the calls that made them).
  Names Read() {
    Names names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.push_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    return names;
  }

 private:
  int watch_;
};

// Files are written into an unnamed file that gets its name once it is whole, so that no run,
// however it ends, leaves a temporary behind (before, a hidden named temporary came first). On a
// file system without unnamed files, a named temporary is the way, and it goes again.
TEST(NewFilesTest, OnlyTheirNamesAppear) {
  struct Case {
    bool unnamedFiles;
    Names made;  // in the collection, a temporary's random part as XXXXXX
  };
  const Case cases[] = {
      {true, {"displayname", "item.ics"}},
      {false, {".displayname.XXXXXX.tmp", "displayname", ".item.ics.XXXXXX.tmp", "item.ics"}},
  };
  for (const Case& c : cases) {
    ScopedDataHome home;
    SetUnnamedFiles(c.unnamedFiles);
    std::filesystem::create_directories(home.Collection("calendar"));  // a collection without its name
    MadeNames made(home.Collection("calendar"));
    EXPECT_EQ(Opened(CollectionKind::Calendar), home.Collection("calendar"));
    std::string failure;
    EXPECT_TRUE(WriteItemFile(home.Collection("calendar"), "item", "BEGIN:VCALENDAR", &failure)) << failure;
    Names names = made.Read();
    for (std::string& name : names)
      if (name.ends_with(".tmp")) name.replace(name.size() - 10, 6, "XXXXXX");
    EXPECT_EQ(names, c.made) << "unnamed files: " << c.unnamedFiles;
    EXPECT_EQ(DirectoryEntries(home.Collection("calendar")), (Names{"displayname", "item.ics"}));
    EXPECT_EQ(ReadWholeFile(home.Collection("calendar") + "/item.ics"), "BEGIN:VCALENDAR");
    EXPECT_EQ(ModeOf(home.Collection("calendar") + "/item.ics"), 0600u);
  }
  SetUnnamedFiles(true);
}

// What the signal handler of SignalsTest saw: how many signals came, and whether the collection
// was there when the last one came.
volatile sig_atomic_t g_signalsDelivered = 0;
volatile sig_atomic_t g_collectionThere = 0;
const char* g_collectionPath = nullptr;

void CountSignal(int) {
  g_signalsDelivered = g_signalsDelivered + 1;
  g_collectionThere = access(g_collectionPath, F_OK) == 0;
}

// TERM, INT and HUP blocked as a run blocks them wait through an open, the item's keeping or the
// taking back of what was made: nothing of an open is a point where the run may end (before,
// they ended the run with a collection half made or without its item), and they are taken only
// where the run takes them, once the open's work is decided.
TEST(SignalsTest, NothingOfAnOpenEndsTheRun) {
  struct Case {
    int signal;
    bool keep;  // the item is stored
  };
  const Case cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGHUP, true}, {SIGTERM, false}};
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  for (const Case& c : cases) {
    ScopedDataHome home;
    const std::string collection = home.Collection("calendar");
    g_collectionPath = collection.c_str();
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = CountSignal;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(c.signal, &counting, &previous), 0);
    g_signalsDelivered = 0;
    BlockEndingSignals();
    {
      std::string path;
      CollectionMade made;
      std::string failure;
      ASSERT_TRUE(OpenCollection(CollectionKind::Calendar, &path, &made, &failure)) << failure;
      raise(c.signal);
      if (c.keep) made.Keep();
    }
    EXPECT_EQ(g_signalsDelivered, 0) << strsignal(c.signal) << " came before the run took it";
    TakeEndingSignals();
    EXPECT_EQ(g_signalsDelivered, 1) << strsignal(c.signal);
    EXPECT_EQ(g_collectionThere, c.keep ? 1 : 0) << strsignal(c.signal) << ": the collection kept or taken back first";
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(c.signal, &previous, nullptr);
  }
}

}  // namespace
