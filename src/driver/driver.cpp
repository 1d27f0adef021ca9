// The run's steps called in order, each failure shown in a box and turned into the status; what
// the readers noticed handed back beside it.
#include "driver/driver.h"

#include <string>

#include "driver/options.h"
#include "ground/caption.h"
#include "ground/utf8.h"
#include "input/error_text.h"
#include "input/item_line.h"
#include "input/messages.h"
#include "platform/message_box.h"
#include "store/confirm.h"
#include "store/store_writer.h"

int WinMain(HINSTANCE, HINSTANCE, const char16_t* commandLine, int) { return RunCommandLine(commandLine).status; }

RunResult RunCommandLine(const char16_t* commandLine, RunMode mode, CautionShow beforeQuestion) {
  RunResult run;
  const char16_t* line = commandLine;
  ReadOptions(&line, &run.notes);
  run.kind = g_itemKind;
  run.reminder = g_reminder;

  ItemInput& item = run.item;
  const int accepted =
      g_itemKind == Task ? ReadTaskInput(line, &item, &run.notes) : ReadAppointmentInput(line, &item, &run.notes);
  if (!accepted) {
    run.notes.count = 0;  // the options' cautions too: the refusal is what counts
    std::u16string shown = GetErrorText();
    // The message stays first and as it is; its cause, when the line shows it, on the line after.
    const std::string hint = HintText(run.notes.hint);
    if (!hint.empty()) shown += u"\n" + FromUtf8(hint);
    MessageBoxW(nullptr, shown.c_str(), ProgramCaption, MB_OK | MB_ICONWARNING);
    run.status = 1;
    return run;
  }
  run.accepted = true;
  NoteReminder(item, g_itemKind, g_reminder, &run.notes);
  if (mode == RunMode::DryRun) return run;
  if (g_confirm != 0) {
    if (beforeQuestion != nullptr && run.notes.count > 0) run.cautionsShown = beforeQuestion(run.notes);
    if (!ConfirmItem(&item)) return run;
  }

  StoreConnection connection;
  Open(&connection);
  const int stored =
      g_itemKind == Task ? AddTask(&connection, &item, g_reminder) : AddAppointment(&connection, &item, g_reminder);
  if (!stored)
    MessageBoxWithReason(nullptr, MessageText(NotStoredMessage), ProgramCaption, MB_OK | MB_ICONERROR,
                         connection.failure);
  Close(&connection);
  run.status = stored ? 0 : 1;
  run.storeFailure = connection.failure;
  return run;
}
