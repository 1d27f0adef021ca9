// The whole run, one straight pass: options, the item line, the input error, the confirmation,
// the store, the exit status.
//
// Status 0: the item was stored, or the user declined the confirmation. Status 1: the line was
// refused (its message shown as a warning) or the store writer failed (NotStoredMessage shown as
// an error while the connection is still open). The store is opened only after the line was
// accepted and, when asked for, confirmed.
#include "driver/options.h"
#include "input/error_text.h"
#include "input/item_line.h"
#include "input/messages.h"
#include "platform/entry.h"
#include "platform/message_box.h"
#include "store/confirm.h"
#include "store/store_writer.h"

int WinMain(HINSTANCE, HINSTANCE, const char16_t* commandLine, int) {
  const char16_t* line = commandLine;
  ReadOptions(&line);

  ItemInput item;
  const int accepted = g_itemKind == Task ? ReadTaskInput(line, &item) : ReadAppointmentInput(line, &item);
  if (!accepted) {
    MessageBoxW(nullptr, GetErrorText(), ProgramCaption, MB_OK | MB_ICONWARNING);
    return 1;
  }
  if (g_confirm != 0 && !ConfirmItem(&item)) return 0;

  StoreConnection connection;
  Open(&connection);
  const int stored = g_itemKind == Task ? AddTask(&connection, &item, g_reminder)
                                        : AddAppointment(&connection, &item, g_reminder);
  if (!stored) MessageBoxW(nullptr, MessageText(NotStoredMessage), ProgramCaption, MB_OK | MB_ICONERROR);
  Close(&connection);
  return stored ? 0 : 1;
}
