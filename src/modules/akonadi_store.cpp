// Akonadi's store: an item goes into a collection of KDE's own calendar store through Akonadi's
// client library, so KOrganizer, Merkuro and the Plasma calendar show it and the reminder daemon
// (kalendarac) rings its alarm. Built as the store module akonadi.so (item_store.h), the only
// part of the tool that loads Qt.
//
// The collection is a name: empty for KOrganizer's default calendar (korganizerrc, [Calendar]
// "Default Calendar") when one is set and it takes the item's kind, else the only writable
// collection that takes it; else the collection whose id or display name is the name. A
// collection that takes events takes the appointments, one that takes to-dos the tasks. The
// item is the text that the vdir store would write (EventText, TodoText), read into an
// incidence by KCalendarCore's ICalFormat (its zone is the zone database's, by its TZID) and
// created with an Akonadi::ItemCreateJob; it is Stored only once Akonadi gives it back by its
// Akonadi id. A read-only collection is refused before anything is sent.
//
// When Akonadi is not running it is started as KDE's programs start it (akonadi_control, as
// ServerManager::start runs it, in a process of its own) and waited for at most StartSeconds; a server that cannot be
// started, or that says it is broken, is a failure with its reason. Every call then runs in an
// event loop of the module's own (a QCoreApplication is made when the process has none) bounded
// by AnswerSeconds: a store that has not answered is a failure while the item was not sent yet,
// and Unknown once the create job was started (the line says so, with the item's UID, or its
// Akonadi id once known). Qt's and Akonadi's own messages never reach the terminal.
//
// The stored item is described by its UID, the collection's and the item's Akonadi ids as the
// source, "COLLECTION/ITEM" (only "COLLECTION" when the create job never answered), the
// collection's display name and the fingerprint: SHA-256, in lower-case hex, of the incidence as
// Akonadi gives it back, written by ICalFormat, its content lines unfolded and sorted, without
// DTSTAMP (ICalFormat writes the moment of writing there). Checking and removing find the item by
// its Akonadi id (by its UID among the collection's items when the id is not known); removing
// deletes it only while the fingerprint is the stored one, then makes sure it is gone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <Akonadi/Collection>
#include <Akonadi/CollectionFetchJob>
#include <Akonadi/CollectionFetchScope>
#include <Akonadi/Item>
#include <Akonadi/ItemCreateJob>
#include <Akonadi/ItemDeleteJob>
#include <Akonadi/ItemFetchJob>
#include <Akonadi/ItemFetchScope>
#include <Akonadi/ServerManager>
#include <Akonadi/Session>
#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/Incidence>
#include <KCalendarCore/Todo>
#include <KConfig>
#include <KConfigGroup>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ground/display_text.h"
#include "ground/translation.h"
#include "host/item_store.h"
#include "modules/ical_text.h"
#include "modules/session_bus.h"

namespace {

constexpr int AnswerSeconds = 10;  // each store call, all its jobs together
constexpr int StartSeconds = 10;   // starting Akonadi, before that
constexpr int StatePollMilliseconds = 100;
constexpr char Store[] = "akonadi: ";

using Akonadi::Collection;
using Akonadi::Item;
using KCalendarCore::Incidence;

void Fail(std::string* failure, const std::string& reason) { *failure = Store + reason; }

std::string Text(const QString& text) { return DisplayLine(text.toStdString()); }

// What the process is told once, before Qt runs: Qt's and Akonadi's messages are the libraries'
// own, not the user's, so none reaches the terminal; the session bus is the one
// SessionBusAddress names (modules/session_bus.h), as for the other modules, handed to Qt's D-Bus
// through the variable; and the application object that Qt's event loops need, made when the
// process has none and kept until it ends (Akonadi's session keeps objects of its own in it).
// False when there is no session bus.
bool PrepareQt(std::string* failure) {
  static std::once_flag prepared;
  static std::string address;
  std::call_once(prepared, [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    address = SessionBusAddress();
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty() && (given == nullptr || address != given))
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Qt's platform plugins are not loaded by a QCoreApplication; Akonadi's jobs need none.
    if (!address.empty() && QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "quillmark";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  });
  if (address.empty()) Fail(failure, Translated("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
  return !address.empty();
}

// Runs the module's event loop until job has ended or deadline has passed; whether it ended.
// An unfinished job is left to the process's end (what it sent may still arrive).
bool Await(KJob* job, const QDeadlineTimer& deadline) {
  QEventLoop loop;
  bool ended = false;
  QObject::connect(job, &KJob::result, &loop, [&ended, &loop] {
    ended = true;
    loop.quit();
  });
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  bound.start(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
  loop.exec();
  return ended;
}

// Waits in the event loop for at most milliseconds.
void Pause(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// Starts Akonadi as ServerManager::start does (akonadi_control found on PATH, with the instance
// that AKONADI_INSTANCE names, else started by D-Bus activation), but as a process of its own
// from the start: a session of its own, no signal blocked (the store runs while the tool holds
// TERM, INT and HUP, and the server must stay stoppable), and its output not on the user's
// terminal. Whether it was started.
bool StartAkonadi() {
  using Akonadi::ServerManager;
  const QString control = QStandardPaths::findExecutable(QStringLiteral("akonadi_control"));
  if (!control.isEmpty()) {
    std::vector<std::string> arguments = {control.toStdString()};
    if (ServerManager::hasInstanceIdentifier())
      arguments.insert(arguments.end(), {"--instance", ServerManager::instanceIdentifier().toStdString()});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    for (int descriptor : {0, 1, 2})
      posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t started = 0;
    const int spawned = posix_spawn(&started, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0) return true;
  }
  const QDBusReply<void> activated =
      QDBusConnection::sessionBus().interface()->startService(ServerManager::serviceName(ServerManager::Control));
  return activated.isValid();
}

// Akonadi running, started when it is not; false with *failure set when it cannot be.
bool Running(std::string* failure) {
  using Akonadi::ServerManager;
  ServerManager::State state = ServerManager::state();
  if (state == ServerManager::Running) return true;
  if (state != ServerManager::Starting && !StartAkonadi()) {
    Fail(failure, Translated("Akonadi is not running and cannot be started (is akonadi-server installed?)"));
    return false;
  }
  const QDeadlineTimer deadline(StartSeconds * 1000);
  while ((state = ServerManager::state()) != ServerManager::Running) {
    if (state == ServerManager::Broken) {
      const QString reason = ServerManager::brokenReason();
      Fail(failure, TranslatedFormat("Akonadi cannot start: %s",
                                     {reason.isEmpty() ? Translated("no reason given") : Text(reason)}));
      return false;
    }
    if (deadline.hasExpired()) {
      Fail(failure, TranslatedFormat("Akonadi did not start within %s seconds", {std::to_string(StartSeconds)}));
      return false;
    }
    Pause(StatePollMilliseconds);
  }
  return true;
}

// A kind of item, as Akonadi names it.
struct Kind {
  QLatin1String mimeType;
  const char* noCollection;  // "%s": the name that matched no collection, "%s": the collections
};
const Kind EventKind = {KCalendarCore::Event::eventMimeType(),
                        CatalogueText("no Akonadi collection for appointments whose name or id is \"%s\" (%s)")};
const Kind TodoKind = {KCalendarCore::Todo::todoMimeType(),
                       CatalogueText("no Akonadi collection for tasks whose name or id is \"%s\" (%s)")};

std::string Shown(const Collection& collection) { return Text(collection.displayName()); }

// The collection as the lines name it.
std::string Where(const Collection& collection) { return TranslatedFormat("collection \"%s\"", {Shown(collection)}); }

// The failure of a job that ended with an error: what, and Akonadi's own words.
void FailJob(std::string* failure, const std::string& what, const KJob* job) {
  Fail(failure,
       what + ": " + (job->errorString().isEmpty() ? Translated("no reason given") : Text(job->errorString())));
}

// The collections that take kind (not the virtual ones: searches); false with *failure set when
// Akonadi does not list them within deadline.
bool Collections(const Kind& kind, const QDeadlineTimer& deadline, Collection::List* found, std::string* failure) {
  auto* fetch = new Akonadi::CollectionFetchJob(Collection::root(), Akonadi::CollectionFetchJob::Recursive);
  fetch->fetchScope().setContentMimeTypes({kind.mimeType});
  fetch->fetchScope().setListFilter(Akonadi::CollectionFetchScope::NoFilter);
  if (!Await(fetch, deadline)) {
    Fail(failure, TranslatedFormat("no answer within %s seconds (%s)",
                                   {std::to_string(AnswerSeconds), Translated("listing the collections")}));
    return false;
  }
  if (fetch->error() != 0) {
    FailJob(failure, Translated("the collections cannot be listed"), fetch);
    return false;
  }
  for (const Collection& collection : fetch->collections())
    if (!collection.isVirtual() && collection.contentMimeTypes().contains(kind.mimeType)) found->push_back(collection);
  return true;
}

// The display names, quoted, in byte order, with ", " between them; "none" when there are none.
std::string Names(const Collection::List& collections) {
  std::vector<std::string> names;
  for (const Collection& collection : collections) names.push_back("\"" + Shown(collection) + "\"");
  std::sort(names.begin(), names.end());
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? Translated("there are none") : TranslatedFormat("collections: %s", {list});
}

bool Writable(const Collection& collection) { return (collection.rights() & Collection::CanCreateItem) != 0; }

// KOrganizer's default calendar: its collection id, -1 when none is set.
Collection::Id DefaultCalendarId() {
  KConfig config(QStringLiteral("korganizerrc"), KConfig::SimpleConfig);
  return config.group("Calendar").readEntry("Default Calendar", Collection::Id(-1));
}

// The collection that name names for kind (see the top of this file); false with *failure set.
bool FindCollection(const Kind& kind, const std::string& name, const QDeadlineTimer& deadline, Collection* found,
                    std::string* failure) {
  Collection::List collections;
  if (!Collections(kind, deadline, &collections, failure)) return false;
  if (name.empty()) {
    const Collection::Id chosen = DefaultCalendarId();
    Collection::List writable;
    for (const Collection& collection : collections) {
      if (collection.id() == chosen) {
        *found = collection;
        return true;
      }
      if (Writable(collection)) writable.push_back(collection);
    }
    if (writable.size() == 1) {
      *found = writable.front();
      return true;
    }
    Fail(failure, TranslatedFormat(writable.empty()
                                       ? CatalogueText("no writable Akonadi collection takes this kind of item (%s)")
                                       : CatalogueText("KOrganizer has no default calendar and more than one "
                                                       "Akonadi collection takes this kind of item: name one (%s)"),
                                   {Names(collections)}));
    return false;
  }
  const QString wanted = QString::fromStdString(name);
  for (int pass = 0; pass < 2; ++pass)
    for (const Collection& collection : collections)
      if (pass == 0 ? QString::number(collection.id()) == wanted : collection.displayName() == wanted) {
        *found = collection;
        return true;
      }
  Fail(failure, TranslatedFormat(kind.noCollection, {name, Names(collections)}));
  return false;
}

void AppendUnfolded(const std::string& line, std::string* text) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
      i += (i + 2 < line.size() && (line[i + 2] == ' ' || line[i + 2] == '\t')) ? 2 : 1;
      continue;
    }
    *text += line[i];
  }
}

// The incidence as ICalFormat writes it, its content lines unfolded and sorted, without DTSTAMP.
std::string CanonicalText(const Incidence::Ptr& incidence) {
  KCalendarCore::ICalFormat format;
  std::string unfolded;
  AppendUnfolded(format.toString(incidence).toStdString(), &unfolded);
  std::vector<std::string> lines;
  for (size_t start = 0; start < unfolded.size();) {
    const size_t end = std::min(unfolded.find('\n', start), unfolded.size());
    std::string line = unfolded.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && !line.starts_with("DTSTAMP")) lines.push_back(line + "\n");
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

std::string Fingerprint(const Incidence::Ptr& incidence) {
  const std::string text = CanonicalText(incidence);
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

std::string SourceOf(Collection::Id collection, Item::Id item) {
  return std::to_string(collection) + (item >= 0 ? "/" + std::to_string(item) : "");
}

// The item id of source, -1 when it names none; false when source is no "COLLECTION[/ITEM]".
bool ParseSource(const std::string& source, Collection::Id* collection, Item::Id* item) {
  const size_t slash = source.find('/');
  bool read = false;
  *collection = QString::fromStdString(source.substr(0, slash)).toLongLong(&read);
  if (!read) return false;
  *item = -1;
  if (slash == std::string::npos) return true;
  *item = QString::fromStdString(source.substr(slash + 1)).toLongLong(&read);
  return read;
}

// The item id, with its payload, as Akonadi gives it back: true with *found (no payload: it is
// not there), false with *failure when Akonadi did not say within deadline.
enum class Fetched { Found, Missing, Failed };
Fetched FetchItem(Item::Id id, const std::string& where, const QDeadlineTimer& deadline, Incidence::Ptr* found,
                  std::string* failure) {
  auto* fetch = new Akonadi::ItemFetchJob(Item(id));
  fetch->fetchScope().fetchFullPayload();
  if (!Await(fetch, deadline)) {
    Fail(failure, TranslatedFormat(
                      "no answer within %s seconds (%s)",
                      {std::to_string(AnswerSeconds), TranslatedFormat("reading the item back from the %s", {where})}));
    return Fetched::Failed;
  }
  // An id that Akonadi does not hold is an error of the job with no item.
  if (fetch->items().isEmpty()) return Fetched::Missing;
  const Item& item = fetch->items().front();
  if (!item.hasPayload<Incidence::Ptr>()) {
    Fail(failure, TranslatedFormat("%s gives the item back without its content", {where}));
    return Fetched::Failed;
  }
  *found = item.payload<Incidence::Ptr>();
  return Fetched::Found;
}

StoreOutcome SaveText(const std::string& text, const Kind& kind, const std::string& name, StoredItem* stored,
                      std::string* failure) {
  failure->clear();
  if (text.empty()) return StoreOutcome::NoICalendarForm;
  if (!PrepareQt(failure)) return StoreOutcome::Failed;
  KCalendarCore::ICalFormat format;
  const Incidence::Ptr incidence = format.fromString(QString::fromStdString(text));
  if (incidence.isNull() || incidence->mimeType() != kind.mimeType) {
    Fail(failure, Translated("the item's iCalendar text cannot be read back"));
    return StoreOutcome::Failed;
  }
  if (!Running(failure)) return StoreOutcome::Failed;
  const QDeadlineTimer deadline(AnswerSeconds * 1000);
  Collection collection;
  if (!FindCollection(kind, name, deadline, &collection, failure)) return StoreOutcome::Failed;
  const std::string where = Where(collection);
  if (!Writable(collection)) {
    Fail(failure, TranslatedFormat("%s is read-only", {where}));
    return StoreOutcome::Failed;
  }
  Item item;
  item.setMimeType(kind.mimeType);
  item.setPayload<Incidence::Ptr>(incidence);
  // Until Akonadi gives it back, the item is known as it was sent.
  *stored = {.uid = incidence->uid().toStdString(),
             .collection = name,
             .source = SourceOf(collection.id(), -1),
             .file = "",
             .shownName = Shown(collection),
             .fingerprint = Fingerprint(incidence)};
  auto* create = new Akonadi::ItemCreateJob(item, collection);
  const std::string mayAppear =
      "; " + TranslatedFormat("the item may still appear in the %s, with UID %s", {where, stored->uid});
  if (!Await(create, deadline)) {
    Fail(failure,
         TranslatedFormat("no answer within %s seconds (%s)",
                          {std::to_string(AnswerSeconds), TranslatedFormat("storing the item in the %s", {where})}) +
             mayAppear);
    return StoreOutcome::Unknown;
  }
  if (create->error() != 0) {
    FailJob(failure, TranslatedFormat("%s refused the item", {where}), create);
    return StoreOutcome::Failed;
  }
  const Item::Id id = create->item().id();
  stored->source = SourceOf(collection.id(), id);
  Incidence::Ptr found;
  switch (FetchItem(id, where, deadline, &found, failure)) {
    case Fetched::Found: break;
    case Fetched::Missing:
      Fail(failure, TranslatedFormat("%s took the item but does not hold it", {where}));
      return StoreOutcome::Failed;
    case Fetched::Failed:
      *failure += "; " + TranslatedFormat("the item may still appear in the %s, with Akonadi id %s",
                                          {where, std::to_string(id)});
      return StoreOutcome::Unknown;
  }
  stored->fingerprint = Fingerprint(found);
  return StoreOutcome::Stored;
}

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& name, StoredItem* stored,
                       std::string* failure) {
  return SaveText(EventText(event, zone), EventKind, name, stored, failure);
}

StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& name, StoredItem* stored, std::string* failure) {
  return SaveText(TodoText(todo), TodoKind, name, stored, failure);
}

// The stored item as Akonadi holds it now: its id (*id) and its incidence, found by its id, or by
// its UID among the items of its collection when the id is not known.
Fetched FindStoredItem(const StoredItem& stored, const QDeadlineTimer& deadline, Item::Id* id, Incidence::Ptr* found,
                       std::string* failure) {
  Collection::Id collection = -1;
  if (!ParseSource(stored.source, &collection, id)) {
    Fail(failure, TranslatedFormat("\"%s\" names no Akonadi collection", {stored.source}));
    return Fetched::Failed;
  }
  const std::string where = TranslatedFormat("collection \"%s\"", {stored.shownName});
  if (*id < 0) {
    auto* list = new Akonadi::ItemFetchJob(Collection(collection));
    list->fetchScope().setFetchGid(true);
    if (!Await(list, deadline)) {
      Fail(failure, TranslatedFormat("no answer within %s seconds (%s)",
                                     {std::to_string(AnswerSeconds), TranslatedFormat("listing the %s", {where})}));
      return Fetched::Failed;
    }
    if (list->error() != 0) {
      FailJob(failure, TranslatedFormat("the %s cannot be listed", {where}), list);
      return Fetched::Failed;
    }
    for (const Item& item : list->items())
      if (item.gid().toStdString() == stored.uid) *id = item.id();
    if (*id < 0) return Fetched::Missing;
  }
  const Fetched fetched = FetchItem(*id, where, deadline, found, failure);
  // Another item under the id would be no item of ours.
  if (fetched == Fetched::Found && (*found)->uid().toStdString() != stored.uid) return Fetched::Missing;
  return fetched;
}

ItemState CheckItem(const StoredItem& item, ItemNow* now, std::string* failure) {
  failure->clear();
  if (!PrepareQt(failure) || !Running(failure)) return ItemState::Failed;
  const QDeadlineTimer deadline(AnswerSeconds * 1000);
  Item::Id id = -1;
  Incidence::Ptr found;
  switch (FindStoredItem(item, deadline, &id, &found, failure)) {
    case Fetched::Found: break;
    case Fetched::Missing: return ItemState::Missing;
    case Fetched::Failed: return ItemState::Failed;
  }
  if (Fingerprint(found) == item.fingerprint) return ItemState::AsStored;
  KCalendarCore::ICalFormat format;
  *now = ItemNowOf(format.toString(found).toStdString());
  return ItemState::Changed;
}

RemoveOutcome RemoveItem(const StoredItem& item, std::string* failure) {
  failure->clear();
  if (!PrepareQt(failure) || !Running(failure)) return RemoveOutcome::Failed;
  const QDeadlineTimer deadline(AnswerSeconds * 1000);
  Item::Id id = -1;
  Incidence::Ptr found;
  switch (FindStoredItem(item, deadline, &id, &found, failure)) {
    case Fetched::Found: break;
    case Fetched::Missing: return RemoveOutcome::Missing;
    case Fetched::Failed: return RemoveOutcome::Failed;
  }
  if (Fingerprint(found) != item.fingerprint) return RemoveOutcome::Changed;
  const std::string where = TranslatedFormat("collection \"%s\"", {item.shownName});
  auto* remove = new Akonadi::ItemDeleteJob(Item(id));
  if (!Await(remove, deadline)) {
    Fail(failure,
         TranslatedFormat("no answer within %s seconds (%s)",
                          {std::to_string(AnswerSeconds), TranslatedFormat("removing the item from the %s", {where})}) +
             "; " + TranslatedFormat("the item may be gone from the %s or not", {where}));
    return RemoveOutcome::Failed;
  }
  if (remove->error() != 0) {
    FailJob(failure, TranslatedFormat("%s refused to remove the item", {where}), remove);
    return RemoveOutcome::Failed;
  }
  Incidence::Ptr left;
  switch (FetchItem(id, where, deadline, &left, failure)) {
    case Fetched::Missing: return RemoveOutcome::Removed;
    case Fetched::Found: Fail(failure, TranslatedFormat("%s still holds the item after removing it", {where})); break;
    case Fetched::Failed: break;
  }
  return RemoveOutcome::Failed;
}

constexpr ItemStore AkonadiStore = {ItemStoreVersion, SaveEvent, SaveTodo, RemoveItem, CheckItem};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ItemStore* QuillmarkItemStore() { return &AkonadiStore; }
