// evolution-data-server's store: an item goes into a calendar or task list of the desktop's own
// store through libecal, so GNOME Calendar, Evolution and the shell's clock show it, the
// reminder service rings its alarm and the accounts of GNOME Online Accounts sync it. Built as
// the store module eds.so (item_store.h), the only part of the tool that loads GLib.
//
// The collection is a source name: empty for the registry's default calendar (task list for a
// task), else the display name or the UID of a source of the item's kind. The item is the text
// that the vdir store would write (EventText, TodoText), read back with libical: its VTIMEZONE,
// if any, is added to the calendar first (e_cal_client_add_timezone_sync), then the VEVENT or
// VTODO is created (e_cal_client_create_object_sync). Every call is bounded: a store that has not
// answered within AnswerSeconds, all calls together, is a failure. No session bus, no source of
// that name and kind, a source that cannot be opened or a refused item are failures with one
// line that says which source and what evolution-data-server said. GLib's own messages never
// reach the terminal.
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "ground/text_rules.h"
#include "ground/translation.h"
#include "host/ical_text.h"
#include "host/item_store.h"

namespace {

constexpr int AnswerSeconds = 10;
constexpr char Store[] = "evolution-data-server: ";

// One reference of a GObject, dropped on every path.
template <class T>
class Owned {
 public:
  explicit Owned(T* object = nullptr) : object_(object) {}
  ~Owned() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* get() const { return object_; }
  T** out() { return &object_; }

 private:
  T* object_;
};

class Error {
 public:
  Error() = default;
  ~Error() { g_clear_error(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  GError** out() { return &error_; }
  // What the store said, as one line.
  std::string text() const {
    std::string said = error_ != nullptr && error_->message != nullptr ? error_->message : Translated("no reason given");
    for (char& c : said)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return said;
  }

 private:
  GError* error_ = nullptr;
};

class SourceList {
 public:
  SourceList(ESourceRegistry* registry, const char* extension)
      : sources_(e_source_registry_list_sources(registry, extension)) {}
  ~SourceList() { g_list_free_full(sources_, g_object_unref); }
  SourceList(const SourceList&) = delete;
  SourceList& operator=(const SourceList&) = delete;
  bool empty() const { return sources_ == nullptr; }
  // The source whose display name or UID is name, with a reference of its own; null when none.
  ESource* find(const std::string& name) const {
    for (GList* entry = sources_; entry != nullptr; entry = entry->next) {
      auto* source = static_cast<ESource*>(entry->data);
      if (name == e_source_get_uid(source) || name == e_source_get_display_name(source))
        return static_cast<ESource*>(g_object_ref(source));
    }
    return nullptr;
  }

 private:
  GList* sources_;
};

// One store call, run on a thread of its own so that the caller can stop waiting for it: not all
// of libecal's calls end when their cancellable is cancelled (the registry's waits out D-Bus's
// own 25 seconds). Shared by the caller and the thread, so that either may be the last to let go.
class Job {
 public:
  Job() : cancellable_(g_cancellable_new()) {}
  ~Job() { g_object_unref(cancellable_); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // What the thread is waiting for now, for the message when the store does not answer.
  void Enter(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
  }
  void Finish(bool saved, const std::string& failure) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      saved_ = saved;
      failure_ = failure;
    }
    ended_.notify_all();
  }
  // Waits at most seconds for the end: true with *saved and *failure from the thread; false, with
  // the calls cancelled and *failure saying where it waited, when the time ran out.
  bool Wait(int seconds, bool* saved, std::string* failure) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
      *saved = saved_;
      *failure = failure_;
      return true;
    }
    g_cancellable_cancel(cancellable_);
    *failure = Store + TranslatedFormat("no answer within %s seconds (%s)", {std::to_string(seconds), step_});
    return false;
  }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::string step_ = "the session bus";
  bool done_ = false;
  bool saved_ = false;
  std::string failure_;
};

// GLib's messages (the registry's criticals on a bus without evolution-data-server among them)
// are the library's, not the user's: none reaches the terminal.
GLogWriterOutput DropMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

bool Fail(std::string* failure, const std::string& reason) {
  *failure = Store + reason;
  return false;
}

// A failed call: what evolution-data-server said.
bool FailCall(std::string* failure, const std::string& what, const Error& error) {
  return Fail(failure, what + ": " + error.text());
}

// Whether a session bus is there to ask, without letting GLib start one (its autolaunch).
bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (IsSet(address)) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!IsAbsolutePath(runtime)) return false;
  struct stat status {};
  return stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// A kind of source, with the messages that name it (whole sentences, so that a translation can
// say each as its language does).
struct Kind {
  const char* extension;
  ECalClientSourceType type;
  ICalComponentKind component;
  const char* source;     // one source of the kind: "%s" its display name
  const char* noDefault;  // the registry has no default source of the kind
  const char* noSource;   // "%s": the name that matched no source
  const char* otherKind;  // "%s": the name that matched a source of the other kind
};
constexpr Kind Calendar = {E_SOURCE_EXTENSION_CALENDAR, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, I_CAL_VEVENT_COMPONENT,
                           CatalogueText("calendar \"%s\""),
                           CatalogueText("no default calendar (is evolution-data-server installed and running?)"),
                           CatalogueText("no calendar whose name or UID is \"%s\""),
                           CatalogueText("\"%s\" is a task list, not a calendar")};
constexpr Kind TaskList = {E_SOURCE_EXTENSION_TASK_LIST, E_CAL_CLIENT_SOURCE_TYPE_TASKS, I_CAL_VTODO_COMPONENT,
                           CatalogueText("task list \"%s\""),
                           CatalogueText("no default task list (is evolution-data-server installed and running?)"),
                           CatalogueText("no task list whose name or UID is \"%s\""),
                           CatalogueText("\"%s\" is a calendar, not a task list")};

// The source the item goes into, with a reference of its own; null with *failure set.
ESource* FindSource(ESourceRegistry* registry, const Kind& kind, const Kind& otherKind, const std::string& name,
                    std::string* failure) {
  const SourceList sources(registry, kind.extension);
  if (name.empty()) {
    // Asked for a default with no source at all, the registry prints criticals and answers null.
    ESource* source = sources.empty() ? nullptr
                      : kind.type == E_CAL_CLIENT_SOURCE_TYPE_EVENTS
                          ? e_source_registry_ref_default_calendar(registry)
                          : e_source_registry_ref_default_task_list(registry);
    if (source == nullptr)
      Fail(failure, Translated(kind.noDefault));
    return source;
  }
  if (ESource* source = sources.find(name)) return source;
  const SourceList others(registry, otherKind.extension);
  if (Owned<ESource> other(others.find(name)); other.get() != nullptr)
    Fail(failure, TranslatedFormat(kind.otherKind, {name}));
  else
    Fail(failure, TranslatedFormat(kind.noSource, {name}));
  return nullptr;
}

bool SaveText(const std::string& text, const Kind& kind, const std::string& name, Job* job, std::string* failure) {
  GCancellable* cancellable = job->cancellable();
  Owned<ICalComponent> whole(i_cal_component_new_from_string(text.c_str()));
  Owned<ICalComponent> item(whole.get() != nullptr ? i_cal_component_get_first_component(whole.get(), kind.component)
                                                   : nullptr);
  if (item.get() == nullptr) return Fail(failure, Translated("the item's iCalendar text cannot be read back"));
  if (!HasSessionBus()) return Fail(failure, Translated("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
  Error error;
  job->Enter(Translated("the session bus"));
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, error.out()));
  if (bus.get() == nullptr) return FailCall(failure, Translated("the session bus"), error);
  job->Enter(Translated("the source registry"));
  Owned<ESourceRegistry> registry(e_source_registry_new_sync(cancellable, error.out()));
  if (registry.get() == nullptr) return FailCall(failure, Translated("the source registry"), error);
  Owned<ESource> source(FindSource(registry.get(), kind, &kind == &Calendar ? TaskList : Calendar, name, failure));
  if (source.get() == nullptr) return false;
  const std::string where = TranslatedFormat(kind.source, {e_source_get_display_name(source.get())});
  // Waiting for the "connected" state costs its whole wait for the first client of a source
  // (0 never returns); (guint32) -1 does not wait for it at all.
  job->Enter(TranslatedFormat("opening the %s", {where}));
  Owned<EClient> client(e_cal_client_connect_sync(source.get(), kind.type, static_cast<guint32>(-1), cancellable,
                                                  error.out()));
  if (client.get() == nullptr) return FailCall(failure, TranslatedFormat("%s cannot be opened", {where}), error);
  auto* calendar = E_CAL_CLIENT(client.get());

  Owned<ICalComponent> zoneDefinition(i_cal_component_get_first_component(whole.get(), I_CAL_VTIMEZONE_COMPONENT));
  if (zoneDefinition.get() != nullptr) {
    // The calendar keeps its own copy of the zone, under the TZID the item names.
    Owned<ICalTimezone> zone(i_cal_timezone_new());
    Owned<ICalComponent> copy(i_cal_component_clone(zoneDefinition.get()));
    if (!i_cal_timezone_set_component(zone.get(), copy.get()))
      return Fail(failure, Translated("the item's time zone cannot be read back"));
    job->Enter(TranslatedFormat("adding the time zone to the %s", {where}));
    if (!e_cal_client_add_timezone_sync(calendar, zone.get(), cancellable, error.out()))
      return FailCall(failure, TranslatedFormat("%s refused the time zone %s", {where, i_cal_timezone_get_tzid(zone.get())}),
                      error);
  }
  job->Enter(TranslatedFormat("storing the item in the %s", {where}));
  gchar* uid = nullptr;
  if (!e_cal_client_create_object_sync(calendar, item.get(), E_CAL_OPERATION_FLAG_NONE, &uid, cancellable,
                                       error.out()))
    return FailCall(failure, TranslatedFormat("%s refused the item", {where}), error);
  g_free(uid);
  return true;
}

// Writes text (empty: no iCalendar form) into the source name of kind, waiting at most
// AnswerSeconds. A call that has not ended by then is left to the process's end; what it sent may
// still arrive.
StoreOutcome SaveIntoEds(const std::string& text, const Kind& kind, const std::string& name, std::string* failure) {
  failure->clear();
  if (text.empty()) return StoreOutcome::NoICalendarForm;
  static std::once_flag quieted;
  std::call_once(quieted, [] { g_log_set_writer_func(DropMessage, nullptr, nullptr); });
  auto job = std::make_shared<Job>();
  std::thread([job, text, &kind, name] {
    std::string reason;
    const bool saved = SaveText(text, kind, name, job.get(), &reason);
    job->Finish(saved, reason);
  }).detach();
  bool saved = false;
  job->Wait(AnswerSeconds, &saved, failure);
  return saved ? StoreOutcome::Stored : StoreOutcome::Failed;
}

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& name,
                       StoredItem* /*stored*/, std::string* failure) {
  return SaveIntoEds(EventText(event, zone), Calendar, name, failure);
}

StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& name, StoredItem* /*stored*/, std::string* failure) {
  return SaveIntoEds(TodoText(todo), TaskList, name, failure);
}

RemoveOutcome RemoveItem(const StoredItem& /*item*/, std::string* failure) {
  *failure = Translated("removing is not supported by this store");
  return RemoveOutcome::Failed;
}

constexpr ItemStore EdsStore = {ItemStoreVersion, SaveEvent, SaveTodo, RemoveItem};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ItemStore* QuillmarkItemStore() { return &EdsStore; }
