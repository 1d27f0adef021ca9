// What the user is told after a run: one line saying what was stored (or removed again by
// --undo, or that nothing was stored), on the terminal and on the desktop.
//
// The line is in the user's language (the texts are Japanese, the English catalogue translates
// them) and shows the text as a message box does (DisplayText), on one line: what kind, the
// subject, an appointment's location, its start and end (a task's start and due date) as
// YYYY/MM/DD and the weekday, with HH:MM after it for a timed appointment (a timed appointment on
// one day shows its date once), when the reminder rings (its time of day, with its date when
// that is another day than the item's own) or that there is none, and the collection or
// calendar that holds it, e.g.
//   予定「会議」を登録しました: 場所 第3会議室、2027/12/13 (月) 14:30〜16:00、リマインダー 14:15、保存先 Quillmark
//   calendar Stored the appointment "Meeting": at Room3, 2027/12/13 (Mon) 14:30–16:00, reminder at 14:15, in Quillmark
//   calendar
// TellUser writes it on standard output when that is a terminal, and shows it in a desktop
// notification (notification.h) when messages are windows (dialog.h); otherwise nothing is said,
// so a run whose output goes to a pipe or a file is as quiet as it always was. The run's cautions
// (input/cautions.h, made into lines by the entry) follow it, one a line, in both.
#pragma once

#include <string>
#include <vector>

#include "host/item_history.h"

std::string StoredItemLine(const HistoryEntry& entry);
// --dry-run's line: the item as StoredItemLine would tell it, "Would store …", without a collection.
std::string WouldStoreLine(const ItemSummary& item);
std::string RemovedItemLine(const HistoryEntry& entry);
std::string NothingStoredLine();

// The item as a reason line names it, shown as the line shows texts: "the appointment "Meeting"
// in Quillmark calendar" (a reason line's words: English, translated by the catalogues).
std::string ItemName(const HistoryEntry& entry);

// The weekday of a date in the user's language, in parentheses: "(月)", "(Mon)".
std::string WeekdayText(const CivilTime& date);

// Where the line goes (see above), with cautions after it; cautionsPrinted: the terminal has them
// already (before the question), the notification still shows them. PrintOnTerminal is the
// terminal's half alone, for what needs no notification (that nothing was stored or removed).
// WillTellUser says whether TellUser shows anything in this run, so that a run told nothing does
// not make the line.
void TellUser(const std::string& line, const std::vector<std::string>& cautions = {}, bool cautionsPrinted = false);
void PrintOnTerminal(const std::string& line);
bool WillTellUser();

// How the entry reports a problem: one line on standard error, and in a window when messages are
// windows.
using ProblemReport = void (*)(const std::string& line);

// After WinMain ended with status: the item that the run handed to a store (SavedItem) is added
// to the history (a failure to do so is reported, the status stays) and, when it was stored,
// told (StoredItemLine, then cautions as TellUser tells them); a run that ended with 0 and stored
// nothing (a declined question) prints NothingStoredLine on a terminal.
void ReportSavedItem(int status, ProblemReport report, const std::vector<std::string>& cautions = {},
                     bool cautionsPrinted = false);
