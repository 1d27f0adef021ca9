// Checking and removing: the item found by its source's UID and its own, compared by its
// fingerprint, removed and read back to make sure it is gone.
#include <libecal/libecal.h>

#include <memory>

#include "modules/eds_fingerprint.h"
#include "modules/eds_items.h"
#include "modules/eds_source.h"
#include "modules/ical_text.h"

namespace eds {

namespace {

// Opens the calendar or task list of item's source and reads the item back: *calendar, *found
// (null when it is not there) and *where, the source as the lines name it; false with *failure
// when that cannot be done.
bool ReadStoredItem(const StoredItem& item, Job* job, Owned<ECalClient>* calendar, Owned<ICalComponent>* found,
                    std::string* where, std::string* failure) {
  Owned<ESourceRegistry> registry(OpenRegistry(job, failure));
  if (registry.get() == nullptr) return false;
  // The registry hands back its own reference, or null when no source has that UID; Owned drops
  // the reference.
  Owned<ESource> source(e_source_registry_ref_source(registry.get(), item.source.c_str()));
  const Kind* kind = nullptr;
  // A source that is gone leaves kind null, as does one with neither extension; both give the same
  // failure below.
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
  // ReadBack is true with found null when the item is absent; false only when the calendar gave no
  // answer.
  if (!ReadBack(calendar->get(), item.uid, job, found, &error)) {
    FailCall(failure, TranslatedFormat("%s cannot give the item back", {*where}), *where, error);
    return false;
  }
  return true;
}

// Failed when the source cannot be read, Missing when the item is gone, AsStored while its
// fingerprint is the stored one; otherwise Changed, with *now holding the item's current summary
// and start.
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
  // An item edited since it was stored is kept: no remove call is made.
  if (Fingerprint(found.get()) != item.fingerprint) return RemoveOutcome::Changed;
  Error error;
  job->HandOver(TranslatedFormat("removing the item from the %s", {where}), where, item);
  if (!e_cal_client_remove_object_sync(calendar.get(), item.uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL,
                                       E_CAL_OPERATION_FLAG_NONE, job->cancellable(), error.out())) {
    // A concurrent removal between the read and this call is reported as Missing, not as a
    // failure.
    if (error.is(E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)) return RemoveOutcome::Missing;
    FailCall(failure, TranslatedFormat("%s refused to remove the item", {where}), where, error);
    return RemoveOutcome::Failed;
  }
  // A removal that reports success is trusted only after this read finds no item under the UID.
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

}  // namespace

RemoveOutcome RemoveItem(const StoredItem& item, std::string* failure) {
  failure->clear();
  Report report;
  // The lambda takes item by copy, so a call that RunStoreCall stops waiting for never refers to
  // the caller's item.
  const auto remove = [item](Job* job, StoredItem*, std::string* reason) {
    return static_cast<int>(RemoveText(item, job, reason));
  };
  // RunStoreCall answers true only when the call ended within its bound; report.outcome then holds
  // RemoveText's outcome as an int.
  if (RunStoreCall(remove, &report)) {
    *failure = report.failure;
    return static_cast<RemoveOutcome>(report.outcome);
  }
  *failure = NoAnswer(report);
  // Once HandOver has run, the remove call may have been sent, so a call that never answered may
  // still have removed the item.
  if (report.handedOver) *failure += "; " + TranslatedFormat("the item may be gone from the %s or not", {report.where});
  return RemoveOutcome::Failed;
}

ItemState CheckItem(const StoredItem& item, ItemNow* now, std::string* failure) {
  failure->clear();
  Report report;
  // The thread writes what it found here before it ends; it is read only when it ended.
  auto found = std::make_shared<ItemNow>();
  // The shared_ptr keeps found alive for the call even after this function has returned on a
  // timeout.
  const auto check = [item, found](Job* job, StoredItem*, std::string* reason) {
    return static_cast<int>(CheckText(item, job, found.get(), reason));
  };
  // On a timeout *now is left untouched and only the failure line is set.
  if (!RunStoreCall(check, &report)) {
    *failure = NoAnswer(report);
    return ItemState::Failed;
  }
  *failure = report.failure;
  *now = *found;
  return static_cast<ItemState>(report.outcome);
}

}  // namespace eds
