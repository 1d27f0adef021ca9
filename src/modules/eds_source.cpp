// Sources found by UID or name, clients connected, items read back.
#include "modules/eds_source.h"

#include <algorithm>
#include <vector>

#include "modules/session_bus.h"

namespace eds {

namespace {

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

}  // namespace

const Kind Calendar = {E_SOURCE_EXTENSION_CALENDAR,
                       E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                       I_CAL_VEVENT_COMPONENT,
                       CatalogueText("calendar \"%s\""),
                       CatalogueText("no default calendar (is evolution-data-server installed and running?)"),
                       CatalogueText("no calendar whose name or UID is \"%s\" (%s)"),
                       CatalogueText("calendars: %s"),
                       CatalogueText("there is no calendar at all"),
                       CatalogueText("\"%s\" is a task list, not a calendar")};
const Kind TaskList = {E_SOURCE_EXTENSION_TASK_LIST,
                       E_CAL_CLIENT_SOURCE_TYPE_TASKS,
                       I_CAL_VTODO_COMPONENT,
                       CatalogueText("task list \"%s\""),
                       CatalogueText("no default task list (is evolution-data-server installed and running?)"),
                       CatalogueText("no task list whose name or UID is \"%s\" (%s)"),
                       CatalogueText("task lists: %s"),
                       CatalogueText("there is no task list at all"),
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
    Fail(failure,
         TranslatedFormat(kind.noSource, {name, sources.empty() ? Translated(kind.noSources)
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

bool ReadBack(ECalClient* calendar, const std::string& uid, Job* job, Owned<ICalComponent>* found, Error* error) {
  if (e_cal_client_get_object_sync(calendar, uid.c_str(), nullptr, found->out(), job->cancellable(), error->out()))
    return true;
  return error->is(E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND);
}

}  // namespace eds
