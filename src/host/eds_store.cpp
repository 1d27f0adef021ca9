// evolution-data-server's store: an item goes into a calendar or task list of the desktop's own
// store through libecal, so GNOME Calendar, Evolution and the shell's clock show it, the
// reminder service rings its alarm and the accounts of GNOME Online Accounts sync it. Built as
// the store module eds.so (item_store.h), the only part of the tool that loads GLib.
//
// The collection is a source name: empty for the registry's default calendar (task list for a
// task), else the UID, the display name as the user's language shows it, or the untranslated
// display name ("Personal" of the built-in ones, "個人" in Japanese) of a source of the item's
// kind. The item is the text that the vdir store would write (EventText, TodoText), read back
// with libical: a read-only calendar is refused before anything is sent; the VTIMEZONE, if any,
// is added to the calendar first (e_cal_client_add_timezone_sync), then the VEVENT or VTODO is
// created (e_cal_client_create_object_sync) and read back by its UID: Stored only when the
// calendar holds it. A create call that fails is read back too, unless the backend refused it
// (an error of libecal's domains) or the server was out of reach: an error such as a lost reply
// or a closed connection may come after the calendar took the item, so the item held is Stored,
// not held Failed, and a calendar that cannot say Unknown. A calendar of a server that the
// server's absence makes evolution-data-server keep the item for later (nothing holds that
// calendar open) holds it: Stored.
//
// Every call is bounded: a store that has not answered within AnswerSeconds, all calls together,
// is a failure when the item was not handed over yet, and Unknown once the create call was sent
// (it may still store the item): the line then says so, with the item's UID. The session bus is
// the one SessionBusAddress names (host/session_bus.h), as for the desktop notification. No
// session bus, no source of that name and kind (the line lists those there are), a read-only
// source, a server out of reach or a refused item are failures with one line that says which
// source and what evolution-data-server said. GLib's own messages never reach the terminal.
//
// Removing finds the source by its UID and the item by its UID, removes it only while its
// fingerprint is the stored one (an item edited since is kept) and reads it back to make sure it
// is gone. The fingerprint is SHA-256 of the item as the calendar gives it back, its content lines
// unfolded and sorted, without the X-EVOLUTION- properties that evolution-data-server keeps for
// itself (a server's ETag, an alarm's UID), so that neither a calendar's reload nor a server's
// copy of the same item changes it.
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "ground/display_text.h"
#include "ground/translation.h"
#include "host/bounded_call.h"
#include "host/ical_text.h"
#include "host/item_store.h"
#include "host/session_bus.h"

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

// A string that GLib allocated, freed on every path.
class GText {
 public:
  explicit GText(gchar* text = nullptr) : text_(text) {}
  ~GText() { g_free(text_); }
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  std::string str() const { return text_ != nullptr ? text_ : ""; }
  gchar** out() { return &text_; }

 private:
  gchar* text_;
};

class Error {
 public:
  Error() = default;
  ~Error() { g_clear_error(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  GError** out() { return &error_; }
  bool is(GQuark domain, int code) const { return g_error_matches(error_, domain, code); }
  // Whether the backend refused the call (an error of libecal's own domains) or the calendar's
  // server was out of reach: then the call stored nothing. Any other error (the answer lost: no
  // reply, a connection closed) may have come after the call was carried out.
  bool refusal() const {
    if (error_ == nullptr) return false;
    return error_->domain == E_CAL_CLIENT_ERROR || error_->domain == E_CLIENT_ERROR || outOfReach();
  }
  // Whether the store could not reach the calendar's server (refused connection, no route, no such
  // host, the calendar offline): then nothing of the call reached the server.
  bool outOfReach() const {
    if (error_ == nullptr) return false;
    if (error_->domain == G_RESOLVER_ERROR) return true;
    for (int code : {G_IO_ERROR_CONNECTION_REFUSED, G_IO_ERROR_HOST_NOT_FOUND, G_IO_ERROR_HOST_UNREACHABLE,
                     G_IO_ERROR_NETWORK_UNREACHABLE})
      if (is(G_IO_ERROR, code)) return true;
    return is(E_CLIENT_ERROR, E_CLIENT_ERROR_REPOSITORY_OFFLINE);
  }
  // What the store said, as one line: its controls replaced as in every line the tool prints.
  std::string text() const {
    if (error_ == nullptr || error_->message == nullptr) return Translated("no reason given");
    return DisplayLine(error_->message);
  }

 private:
  GError* error_ = nullptr;
};

// A source's display name as its key file holds it, untranslated; empty when it has none.
std::string UntranslatedName(ESource* source) {
  gsize length = 0;
  GText data(e_source_to_string(source, &length));
  GKeyFile* file = g_key_file_new();
  GText name;
  if (g_key_file_load_from_data(file, data.str().c_str(), length, G_KEY_FILE_NONE, nullptr))
    *name.out() = g_key_file_get_string(file, "Data Source", "DisplayName", nullptr);
  g_key_file_free(file);
  return name.str();
}

class SourceList {
 public:
  SourceList(ESourceRegistry* registry, const char* extension)
      : sources_(e_source_registry_list_sources(registry, extension)) {}
  ~SourceList() { g_list_free_full(sources_, g_object_unref); }
  SourceList(const SourceList&) = delete;
  SourceList& operator=(const SourceList&) = delete;
  bool empty() const { return sources_ == nullptr; }
  // The source that name names, with a reference of its own; null when none: a source whose UID
  // is name, else the first whose display name is, as the user's language shows it, else as it
  // is untranslated.
  ESource* find(const std::string& name) const {
    for (int pass = 0; pass < 3; ++pass)
      for (GList* entry = sources_; entry != nullptr; entry = entry->next) {
        auto* source = static_cast<ESource*>(entry->data);
        const std::string candidate = pass == 0   ? e_source_get_uid(source)
                                      : pass == 1 ? e_source_get_display_name(source)
                                                  : UntranslatedName(source);
        if (candidate == name) return static_cast<ESource*>(g_object_ref(source));
      }
    return nullptr;
  }
  // The display names, quoted, in byte order, with ", " between them.
  std::string names() const {
    std::vector<std::string> names;
    for (GList* entry = sources_; entry != nullptr; entry = entry->next)
      names.push_back(std::string("\"") + e_source_get_display_name(static_cast<ESource*>(entry->data)) + "\"");
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
  }

 private:
  GList* sources_;
};

// What a store call on its own thread has done so far, as its caller sees it.
struct Report {
  std::string step = "the session bus";  // what the thread waits for now
  std::string where;                     // the source as the lines name it, once known
  bool handedOver = false;               // the item (its creation or removal) was sent to the store
  StoredItem item;                       // where the item goes, as far as known
  int outcome = 0;                       // a StoreOutcome, RemoveOutcome or ItemState, at the end
  std::string failure;                   // at the end
};

// One store call as its thread and its caller share it (bounded_call.h), with the cancellable
// that its libecal calls take.
class Job : public BoundedCall<Report> {
 public:
  Job() : cancellable_(g_cancellable_new()) {}
  ~Job() { g_object_unref(cancellable_); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // What the thread is waiting for now, for the line when the store does not answer.
  void Enter(const std::string& step) {
    Update([&](Report& report) { report.step = step; });
  }
  // The thread is about to send the item (or its removal): from now on an unanswered call may
  // still have done it.
  void HandOver(const std::string& step, const std::string& where, const StoredItem& item) {
    Update([&](Report& report) {
      report.step = step;
      report.where = where;
      report.handedOver = true;
      report.item = item;
    });
  }

 private:
  GCancellable* cancellable_;
};

// What GLib is told once per process, whichever calls come (it aborts when its log writer is set
// twice), on the caller's thread before any of GLib's threads runs:
// - its messages (the registry's criticals on a bus without evolution-data-server among them) are
//   the library's, not the user's: none reaches the terminal;
// - its session bus is the one SessionBusAddress names (host/session_bus.h), as the notification
//   module's is: GLib would take an empty DBUS_SESSION_BUS_ADDRESS for an address, and fall back
//   to X11 autolaunch, so the variable is given the address when it says otherwise.
void PrepareGLib() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
                          nullptr, nullptr);
    const std::string address = SessionBusAddress();
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty() && (given == nullptr || address != given))
      setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  });
}

// Runs call(job, &item, &failure) on a thread of its own and waits at most AnswerSeconds for it,
// cancelling its calls when the time runs out. Returns whether it ended, with *report as it left
// it.
template <class Call>
bool RunStoreCall(Call call, Report* report) {
  PrepareGLib();
  const auto job = std::make_shared<Job>();
  const bool ended = RunBounded(job, std::chrono::seconds(AnswerSeconds),
                                [call](Job& running) {
                                  StoredItem item;
                                  std::string failure;
                                  const int outcome = call(&running, &item, &failure);
                                  running.Update([&](Report& report) {
                                    report.outcome = outcome;
                                    report.item = item;
                                    report.failure = failure;
                                  });
                                },
                                report);
  // Outside the call's lock: the cancellable's handlers run in this call, on this thread.
  if (!ended) g_cancellable_cancel(job->cancellable());
  return ended;
}

std::string NoAnswer(const Report& report) {
  return Store + TranslatedFormat("no answer within %s seconds (%s)", {std::to_string(AnswerSeconds), report.step});
}

void Fail(std::string* failure, const std::string& reason) { *failure = Store + reason; }

// A failed call about the source where: what evolution-data-server said, after what, or after
// where's server being out of reach when it is.
void FailCall(std::string* failure, const std::string& what, const std::string& where, const Error& error) {
  const std::string said =
      error.outOfReach() ? TranslatedFormat("%s could not reach its server", {where}) : what;
  Fail(failure, said + ": " + error.text());
}

// A kind of source, with the messages that name it (whole sentences, so that a translation can
// say each as its language does).
struct Kind {
  const char* extension;
  ECalClientSourceType type;
  ICalComponentKind component;
  const char* source;     // one source of the kind: "%s" its display name
  const char* noDefault;  // the registry has no default source of the kind
  const char* noSource;   // "%s": the name that matched no source, "%s": sources or noSources
  const char* sources;    // "%s": the display names of the sources there are
  const char* noSources;  // there are none
  const char* otherKind;  // "%s": the name that matched a source of the other kind
};
constexpr Kind Calendar = {E_SOURCE_EXTENSION_CALENDAR, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, I_CAL_VEVENT_COMPONENT,
                           CatalogueText("calendar \"%s\""),
                           CatalogueText("no default calendar (is evolution-data-server installed and running?)"),
                           CatalogueText("no calendar whose name or UID is \"%s\" (%s)"),
                           CatalogueText("calendars: %s"), CatalogueText("there is no calendar at all"),
                           CatalogueText("\"%s\" is a task list, not a calendar")};
constexpr Kind TaskList = {E_SOURCE_EXTENSION_TASK_LIST, E_CAL_CLIENT_SOURCE_TYPE_TASKS, I_CAL_VTODO_COMPONENT,
                           CatalogueText("task list \"%s\""),
                           CatalogueText("no default task list (is evolution-data-server installed and running?)"),
                           CatalogueText("no task list whose name or UID is \"%s\" (%s)"),
                           CatalogueText("task lists: %s"), CatalogueText("there is no task list at all"),
                           CatalogueText("\"%s\" is a calendar, not a task list")};

// The registry of sources on the session bus; null with *failure set.
ESourceRegistry* OpenRegistry(Job* job, std::string* failure) {
  if (SessionBusAddress().empty()) {
    Fail(failure, Translated("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
    return nullptr;
  }
  Error error;
  job->Enter(Translated("the session bus"));
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, job->cancellable(), error.out()));
  if (bus.get() == nullptr) {
    Fail(failure, std::string(Translated("the session bus")) + ": " + error.text());
    return nullptr;
  }
  job->Enter(Translated("the source registry"));
  ESourceRegistry* registry = e_source_registry_new_sync(job->cancellable(), error.out());
  if (registry == nullptr) Fail(failure, std::string(Translated("the source registry")) + ": " + error.text());
  return registry;
}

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
    if (source == nullptr) Fail(failure, Translated(kind.noDefault));
    return source;
  }
  if (ESource* source = sources.find(name)) return source;
  const SourceList others(registry, otherKind.extension);
  if (Owned<ESource> other(others.find(name)); other.get() != nullptr)
    Fail(failure, TranslatedFormat(kind.otherKind, {name}));
  else
    Fail(failure, TranslatedFormat(kind.noSource, {name, sources.empty()
                                                             ? Translated(kind.noSources)
                                                             : TranslatedFormat(kind.sources, {sources.names()})}));
  return nullptr;
}

// Whether client is read-only for good. The backend says it is writable once it has opened, and
// the client learns that from a signal its own D-Bus thread handles: just after the first
// connection to a calendar it may still read as read-only, so it is asked again for a while
// (ReadOnlySettleMilliseconds, within the store's own bound).
bool StaysReadOnly(EClient* client, const Job* job) {
  constexpr int ReadOnlySettleMilliseconds = 2000;
  constexpr int StepMilliseconds = 20;
  for (int waited = 0; e_client_is_readonly(client); waited += StepMilliseconds) {
    if (waited >= ReadOnlySettleMilliseconds || g_cancellable_is_cancelled(job->cancellable())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(StepMilliseconds));
  }
  return false;
}

// The source's calendar client, connected and writable; null with *failure set.
ECalClient* Connect(ESource* source, const Kind& kind, const std::string& where, Job* job, std::string* failure) {
  Error error;
  // Waiting for the "connected" state costs its whole wait for the first client of a source
  // (0 never returns); (guint32) -1 does not wait for it at all.
  job->Enter(TranslatedFormat("opening the %s", {where}));
  Owned<EClient> client(
      e_cal_client_connect_sync(source, kind.type, static_cast<guint32>(-1), job->cancellable(), error.out()));
  if (client.get() == nullptr) {
    FailCall(failure, TranslatedFormat("%s cannot be opened", {where}), where, error);
    return nullptr;
  }
  // A read-only calendar may still answer a create with success and drop the item.
  if (StaysReadOnly(client.get(), job)) {
    Fail(failure, TranslatedFormat("%s is read-only", {where}));
    return nullptr;
  }
  return E_CAL_CLIENT(g_object_ref(client.get()));
}

void AppendUnfolded(const gchar* line, std::string* text) {
  for (const gchar* c = line; *c != '\0'; ++c) {
    if (c[0] == '\r' && c[1] == '\n') {
      c += (c[2] == ' ' || c[2] == '\t') ? 2 : 1;
      continue;
    }
    *text += *c;
  }
}

// The component's content lines unfolded, without evolution-data-server's own X-EVOLUTION-
// properties, each component's lines and subcomponents sorted.
std::string CanonicalText(ICalComponent* component) {
  std::vector<std::string> parts;
  for (ICalProperty* property = i_cal_component_get_first_property(component, I_CAL_ANY_PROPERTY); property != nullptr;
       property = i_cal_component_get_next_property(component, I_CAL_ANY_PROPERTY)) {
    GText line(i_cal_property_as_ical_string(property));
    g_object_unref(property);
    std::string unfolded;
    AppendUnfolded(line.str().c_str(), &unfolded);
    if (!unfolded.starts_with("X-EVOLUTION-")) parts.push_back(unfolded + "\n");
  }
  for (ICalComponent* child = i_cal_component_get_first_component(component, I_CAL_ANY_COMPONENT); child != nullptr;
       child = i_cal_component_get_next_component(component, I_CAL_ANY_COMPONENT)) {
    parts.push_back(CanonicalText(child));
    g_object_unref(child);
  }
  std::sort(parts.begin(), parts.end());
  const std::string kind = i_cal_component_kind_to_string(i_cal_component_isa(component));
  std::string text = "BEGIN:" + kind + "\n";
  for (const std::string& part : parts) text += part;
  return text + "END:" + kind + "\n";
}

std::string Fingerprint(ICalComponent* item) {
  return GText(g_compute_checksum_for_string(G_CHECKSUM_SHA256, CanonicalText(item).c_str(), -1)).str();
}

// Reads the item uid back from the calendar: true with *found, or not found (*found null);
// false when the calendar did not say.
bool ReadBack(ECalClient* calendar, const std::string& uid, Job* job, Owned<ICalComponent>* found, Error* error) {
  if (e_cal_client_get_object_sync(calendar, uid.c_str(), nullptr, found->out(), job->cancellable(), error->out()))
    return true;
  return error->is(E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND);
}

StoreOutcome SaveText(const std::string& text, const Kind& kind, const std::string& name, Job* job,
                      StoredItem* stored, std::string* failure) {
  Owned<ICalComponent> whole(i_cal_component_new_from_string(text.c_str()));
  Owned<ICalComponent> item(whole.get() != nullptr ? i_cal_component_get_first_component(whole.get(), kind.component)
                                                   : nullptr);
  if (item.get() == nullptr) {
    Fail(failure, Translated("the item's iCalendar text cannot be read back"));
    return StoreOutcome::Failed;
  }
  Owned<ESourceRegistry> registry(OpenRegistry(job, failure));
  if (registry.get() == nullptr) return StoreOutcome::Failed;
  Owned<ESource> source(FindSource(registry.get(), kind, &kind == &Calendar ? TaskList : Calendar, name, failure));
  if (source.get() == nullptr) return StoreOutcome::Failed;
  const std::string where = TranslatedFormat(kind.source, {e_source_get_display_name(source.get())});
  Owned<ECalClient> calendar(Connect(source.get(), kind, where, job, failure));
  if (calendar.get() == nullptr) return StoreOutcome::Failed;

  Error error;
  Owned<ICalComponent> zoneDefinition(i_cal_component_get_first_component(whole.get(), I_CAL_VTIMEZONE_COMPONENT));
  if (zoneDefinition.get() != nullptr) {
    // The calendar keeps its own copy of the zone, under the TZID the item names.
    Owned<ICalTimezone> zone(i_cal_timezone_new());
    Owned<ICalComponent> copy(i_cal_component_clone(zoneDefinition.get()));
    if (!i_cal_timezone_set_component(zone.get(), copy.get())) {
      Fail(failure, Translated("the item's time zone cannot be read back"));
      return StoreOutcome::Failed;
    }
    job->Enter(TranslatedFormat("adding the time zone to the %s", {where}));
    if (!e_cal_client_add_timezone_sync(calendar.get(), zone.get(), job->cancellable(), error.out())) {
      FailCall(failure, TranslatedFormat("%s refused the time zone %s", {where, i_cal_timezone_get_tzid(zone.get())}),
               where, error);
      return StoreOutcome::Failed;
    }
  }
  // Until the calendar gives it back, the item is known as it was sent.
  *stored = {i_cal_component_get_uid(item.get()), name, e_source_get_uid(source.get()), "",
             e_source_get_display_name(source.get()), Fingerprint(item.get())};
  job->HandOver(TranslatedFormat("storing the item in the %s", {where}), where, *stored);
  GText uid;
  Error createError;
  const bool created = e_cal_client_create_object_sync(calendar.get(), item.get(), E_CAL_OPERATION_FLAG_NONE,
                                                       uid.out(), job->cancellable(), createError.out());
  if (!created && createError.refusal()) {
    FailCall(failure, TranslatedFormat("%s refused the item", {where}), where, createError);
    return StoreOutcome::Failed;
  }
  // Created, or not answered for: the calendar says whether it holds the item.
  if (!uid.str().empty()) stored->uid = uid.str();
  job->Enter(TranslatedFormat("reading the item back from the %s", {where}));
  Owned<ICalComponent> found;
  if (!ReadBack(calendar.get(), stored->uid, job, &found, &error)) {
    const std::string said =
        created ? TranslatedFormat("%s took the item but cannot give it back", {where}) + ": " + error.text()
                : TranslatedFormat("%s did not say whether it took the item", {where}) + ": " + createError.text();
    Fail(failure,
         said + "; " + TranslatedFormat("the item may still appear in the %s, with UID %s", {where, stored->uid}));
    return StoreOutcome::Unknown;
  }
  if (found.get() == nullptr) {
    if (created)
      Fail(failure, TranslatedFormat("%s took the item but does not hold it", {where}));
    else
      FailCall(failure, TranslatedFormat("%s refused the item", {where}), where, createError);
    return StoreOutcome::Failed;
  }
  stored->fingerprint = Fingerprint(found.get());
  return StoreOutcome::Stored;
}

// Writes text (empty: no iCalendar form) into the source name of kind, waiting at most
// AnswerSeconds. A call that has not ended by then is left to the process's end; what it sent may
// still arrive.
StoreOutcome SaveIntoEds(const std::string& text, const Kind& kind, const std::string& name, StoredItem* stored,
                         std::string* failure) {
  failure->clear();
  if (text.empty()) return StoreOutcome::NoICalendarForm;
  Report report;
  const bool ended = RunStoreCall(
      [text, &kind, name](Job* job, StoredItem* item, std::string* reason) {
        return static_cast<int>(SaveText(text, kind, name, job, item, reason));
      },
      &report);
  if (ended) {
    *failure = report.failure;
    const auto outcome = static_cast<StoreOutcome>(report.outcome);
    if (outcome == StoreOutcome::Stored || outcome == StoreOutcome::Unknown) *stored = report.item;
    return outcome;
  }
  *failure = NoAnswer(report);
  if (!report.handedOver) return StoreOutcome::Failed;
  *failure += "; " + TranslatedFormat("the item may still appear in the %s, with UID %s",
                                      {report.where, report.item.uid});
  *stored = report.item;
  return StoreOutcome::Unknown;
}

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& name, StoredItem* stored,
                       std::string* failure) {
  return SaveIntoEds(EventText(event, zone), Calendar, name, stored, failure);
}

StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& name, StoredItem* stored, std::string* failure) {
  return SaveIntoEds(TodoText(todo), TaskList, name, stored, failure);
}

// Opens the calendar or task list of item's source and reads the item back: *calendar, *found
// (null when it is not there) and *where, the source as the lines name it; false with *failure
// when that cannot be done.
bool ReadStoredItem(const StoredItem& item, Job* job, Owned<ECalClient>* calendar, Owned<ICalComponent>* found,
                    std::string* where, std::string* failure) {
  Owned<ESourceRegistry> registry(OpenRegistry(job, failure));
  if (registry.get() == nullptr) return false;
  Owned<ESource> source(e_source_registry_ref_source(registry.get(), item.source.c_str()));
  const Kind* kind = nullptr;
  for (const Kind* candidate : {&Calendar, &TaskList})
    if (source.get() != nullptr && e_source_has_extension(source.get(), candidate->extension)) kind = candidate;
  if (kind == nullptr) {
    Fail(failure, TranslatedFormat("no calendar or task list whose UID is \"%s\" any more", {item.source}));
    return false;
  }
  *where = TranslatedFormat(kind->source, {e_source_get_display_name(source.get())});
  *calendar->out() = Connect(source.get(), *kind, *where, job, failure);
  if (calendar->get() == nullptr) return false;
  Error error;
  job->Enter(TranslatedFormat("reading the item back from the %s", {*where}));
  if (!ReadBack(calendar->get(), item.uid, job, found, &error)) {
    FailCall(failure, TranslatedFormat("%s cannot give the item back", {*where}), *where, error);
    return false;
  }
  return true;
}

ItemState CheckText(const StoredItem& item, Job* job, ItemNow* now, std::string* failure) {
  Owned<ECalClient> calendar;
  Owned<ICalComponent> found;
  std::string where;
  if (!ReadStoredItem(item, job, &calendar, &found, &where, failure)) return ItemState::Failed;
  if (found.get() == nullptr) return ItemState::Missing;
  if (Fingerprint(found.get()) == item.fingerprint) return ItemState::AsStored;
  *now = ItemNowOf(GText(i_cal_component_as_ical_string(found.get())).str());
  return ItemState::Changed;
}

RemoveOutcome RemoveText(const StoredItem& item, Job* job, std::string* failure) {
  Owned<ECalClient> calendar;
  Owned<ICalComponent> found;
  std::string where;
  if (!ReadStoredItem(item, job, &calendar, &found, &where, failure)) return RemoveOutcome::Failed;
  if (found.get() == nullptr) return RemoveOutcome::Missing;
  if (Fingerprint(found.get()) != item.fingerprint) return RemoveOutcome::Changed;
  Error error;
  job->HandOver(TranslatedFormat("removing the item from the %s", {where}), where, item);
  if (!e_cal_client_remove_object_sync(calendar.get(), item.uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL,
                                       E_CAL_OPERATION_FLAG_NONE, job->cancellable(), error.out())) {
    if (error.is(E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)) return RemoveOutcome::Missing;
    FailCall(failure, TranslatedFormat("%s refused to remove the item", {where}), where, error);
    return RemoveOutcome::Failed;
  }
  job->Enter(TranslatedFormat("reading the item back from the %s", {where}));
  Owned<ICalComponent> left;
  Error readError;
  if (!ReadBack(calendar.get(), item.uid, job, &left, &readError)) {
    FailCall(failure, TranslatedFormat("%s cannot give the item back", {where}), where, readError);
    return RemoveOutcome::Failed;
  }
  if (left.get() != nullptr) {
    Fail(failure, TranslatedFormat("%s still holds the item after removing it", {where}));
    return RemoveOutcome::Failed;
  }
  return RemoveOutcome::Removed;
}

RemoveOutcome RemoveItem(const StoredItem& item, std::string* failure) {
  failure->clear();
  Report report;
  const auto remove = [item](Job* job, StoredItem*, std::string* reason) {
    return static_cast<int>(RemoveText(item, job, reason));
  };
  if (RunStoreCall(remove, &report)) {
    *failure = report.failure;
    return static_cast<RemoveOutcome>(report.outcome);
  }
  *failure = NoAnswer(report);
  if (report.handedOver)
    *failure += "; " + TranslatedFormat("the item may be gone from the %s or not", {report.where});
  return RemoveOutcome::Failed;
}

ItemState CheckItem(const StoredItem& item, ItemNow* now, std::string* failure) {
  failure->clear();
  Report report;
  // The thread writes what it found here before it ends; it is read only when it ended.
  auto found = std::make_shared<ItemNow>();
  const auto check = [item, found](Job* job, StoredItem*, std::string* reason) {
    return static_cast<int>(CheckText(item, job, found.get(), reason));
  };
  if (!RunStoreCall(check, &report)) {
    *failure = NoAnswer(report);
    return ItemState::Failed;
  }
  *failure = report.failure;
  *now = *found;
  return static_cast<ItemState>(report.outcome);
}

constexpr ItemStore EdsStore = {ItemStoreVersion, SaveEvent, SaveTodo, RemoveItem, CheckItem};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ItemStore* QuillmarkItemStore() { return &EdsStore; }
