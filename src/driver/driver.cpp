// The run's steps called in order, each failure shown in a box and turned into the status.
#include "driver/driver.h"

#include "driver/options.h"
#include "ground/caption.h"
#include "input/error_text.h"
#include "input/item_line.h"
#include "input/messages.h"
#include "platform/message_box.h"
#include "store/confirm.h"
#include "store/store_writer.h"

int WinMain(HINSTANCE, HINSTANCE, const char16_t* commandLine, int) { return RunCommandLine(commandLine).status; }

RunResult RunCommandLine(const char16_t* commandLine) {
  const char16_t* line = commandLine;
  ReadOptions(&line);

  ItemInput item;
  const int accepted = g_itemKind == Task ? ReadTaskInput(line, &item) : ReadAppointmentInput(line, &item);
  if (!accepted) {
    MessageBoxW(nullptr, GetErrorText(), ProgramCaption, MB_OK | MB_ICONWARNING);
    return {1, {}};
  }
  if (g_confirm != 0 && !ConfirmItem(&item)) return {0, {}};

  StoreConnection connection;
  Open(&connection);
  const int stored = g_itemKind == Task ? AddTask(&connection, &item, g_reminder)
                                        : AddAppointment(&connection, &item, g_reminder);
  if (!stored)
    MessageBoxWithReason(nullptr, MessageText(NotStoredMessage), ProgramCaption, MB_OK | MB_ICONERROR,
                         connection.failure);
  Close(&connection);
  return {stored ? 0 : 1, connection.failure};
}
