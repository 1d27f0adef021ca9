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
// the one SessionBusAddress names (modules/session_bus.h), as for the desktop notification. No
// session bus, no source of that name and kind (the line lists those there are), a read-only
// source, a server out of reach or a refused item are failures with one line that says which
// source and what evolution-data-server said. GLib's own messages never reach the terminal.
//
// Removing finds the source by its UID and the item by its UID, removes it only while its
// fingerprint is the stored one (an item edited since is kept; eds_fingerprint.h) and reads it
// back to make sure it is gone; checking reads it back alone.
//
// This file is the module's entry point; the work is split by job: the bounded calls and their
// lines (eds_call), the sources (eds_source), the fingerprint (eds_fingerprint), saving
// (eds_save) and checking and removing (eds_remove).
#include "host/item_store.h"
#include "modules/eds_items.h"

namespace {

constexpr ItemStore EdsStore = {ItemStoreVersion, eds::SaveEvent, eds::SaveTodo, eds::RemoveItem, eds::CheckItem};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ItemStore* QuillmarkItemStore() { return &EdsStore; }
