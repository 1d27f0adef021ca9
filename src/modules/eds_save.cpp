// Saving: the item's text read back with libical, its zone added to the calendar, the item created
// and read back by its UID; a create call that fails other than by a refusal settled by the
// read-back.
#include <libecal/libecal.h>

#include "modules/eds_fingerprint.h"
#include "modules/eds_items.h"
#include "modules/eds_source.h"
#include "modules/ical_text.h"

namespace eds {

namespace {

StoreOutcome SaveText(const std::string& text, const Kind& kind, const std::string& name, Job* job, StoredItem* stored,
                      std::string* failure) {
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
  *stored = {.uid = i_cal_component_get_uid(item.get()),
             .collection = name,
             .source = e_source_get_uid(source.get()),
             .file = "",
             .shownName = e_source_get_display_name(source.get()),
             .fingerprint = Fingerprint(item.get())};
  job->HandOver(TranslatedFormat("storing the item in the %s", {where}), where, *stored);
  GText uid;
  Error createError;
  const bool created = e_cal_client_create_object_sync(calendar.get(), item.get(), E_CAL_OPERATION_FLAG_NONE, uid.out(),
                                                       job->cancellable(), createError.out());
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
  *failure +=
      "; " + TranslatedFormat("the item may still appear in the %s, with UID %s", {report.where, report.item.uid});
  *stored = report.item;
  return StoreOutcome::Unknown;
}

}  // namespace

StoreOutcome SaveEvent(const EventRecord& event, const std::string& zone, const std::string& name, StoredItem* stored,
                       std::string* failure) {
  return SaveIntoEds(EventText(event, zone), Calendar, name, stored, failure);
}

StoreOutcome SaveTodo(const TodoRecord& todo, const std::string& name, StoredItem* stored, std::string* failure) {
  return SaveIntoEds(TodoText(todo), TaskList, name, stored, failure);
}

}  // namespace eds
