// The line about a stored or removed item, built from translated pieces, and where it is shown.
#include "host/item_report.h"

#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <vector>

#include "ground/display_text.h"
#include "ground/reminder.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/dialog.h"
#include "host/held_signals.h"
#include "host/notification.h"

namespace {

// Sunday first, as DayOfWeek counts the days of the week.
constexpr const char* WeekdayNames[] = {
    CatalogueText("(日)"), CatalogueText("(月)"), CatalogueText("(火)"), CatalogueText("(水)"),
    CatalogueText("(木)"), CatalogueText("(金)"), CatalogueText("(土)"),
};
static_assert(std::size(WeekdayNames) == 7);

// A date as the question writes it and its weekday: "2027/12/13 (月)".
std::string DateText(const CivilTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld/%02d/%02d", static_cast<long long>(time.year), time.month, time.day);
  return std::string(text) + " " + WeekdayText(time);
}

// A time of day: "14:30".
std::string TimeText(const CivilTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
  return text;
}

// A date with its weekday and, when timed, the time of day after it: "2027/12/13 (月) 14:30".
std::string DateText(const CivilTime& time, bool timed) {
  return timed ? DateText(time) + " " + TimeText(time) : DateText(time);
}

// A text of the item (UTF-8) on the line: as one printed line shows it, and a tab (which such a
// line keeps) as U+FFFD too, so that the line's pieces stay apart.
std::string Shown(const std::string& text) {
  std::u16string shown = ReplaceControls(FromUtf8(text), TextUse::Line);
  for (char16_t& c : shown)
    if (c == u'\t') c = u'\uFFFD';
  return ToUtf8(shown);
}
std::string Shown(const std::u16string& text) { return Shown(ToUtf8(text)); }

// The reminder's piece: when it rings, as a time of day when that is on the item's own day (an
// appointment's start, a task's due date), else with its date.
std::string ReminderText(const ItemSummary& item) {
  if (!item.reminder) return Translated("リマインダーなし");
  const CivilTime day = item.task ? item.end.value_or(CivilTime{}) : item.start.value_or(CivilTime{});
  const CivilTime ringing = item.task ? TaskReminder(day) : AppointmentReminder(day);
  const std::string when = DayOf(ringing) == DayOf(day) ? TimeText(ringing) : DateText(ringing, true);
  return TranslatedFormat("リマインダー %s", {when});
}

// The pieces after the heading: location, dates, reminder (and the collection, which the caller
// adds).
std::vector<std::string> Details(const ItemSummary& item) {
  std::vector<std::string> details;
  if (!item.task) {
    if (!item.location.empty()) details.push_back(TranslatedFormat("場所 %s", {Shown(item.location)}));
    const CivilTime start = item.start.value_or(CivilTime{});
    const CivilTime end = item.end.value_or(CivilTime{});
    if (!item.allDay && DayOf(start) == DayOf(end))
      // TRANSLATORS: a timed item on one day: its date and weekday, then start and end time.
      details.push_back(TranslatedFormat("%1$s %2$s〜%3$s", {DateText(start), TimeText(start), TimeText(end)}));
    else if (!item.allDay)
      details.push_back(TranslatedFormat("%s 〜 %s", {DateText(start, true), DateText(end, true)}));
    else if (DayOf(start) == DayOf(end))
      details.push_back(TranslatedFormat("終日 %s", {DateText(start)}));
    else
      details.push_back(TranslatedFormat("終日 %s 〜 %s", {DateText(start), DateText(end)}));
  } else {
    if (item.start) details.push_back(TranslatedFormat("開始日 %s", {DateText(*item.start)}));
    if (item.end)
      details.push_back(TranslatedFormat("期限 %s", {DateText(*item.end)}));
    else
      details.push_back(Translated("期限なし"));
  }
  details.push_back(ReminderText(item));
  return details;
}

// The heading, then the pieces joined.
std::string JoinedLine(std::string line, const std::vector<std::string>& details) {
  for (size_t i = 0; i < details.size(); ++i) {
    // TRANSLATORS: what joins the pieces of the line after an item was stored.
    if (i > 0) line += Translated("、");
    line += details[i];
  }
  return line;
}

}  // namespace

std::string WeekdayText(const CivilTime& date) { return Translated(WeekdayNames[DayOfWeek(date)]); }

std::string StoredItemLine(const HistoryEntry& entry) {
  const std::string subject = Shown(entry.summary.subject);
  // TRANSLATORS: the line after an item was stored; the pieces that follow are joined with "、".
  std::string line = entry.summary.task ? TranslatedFormat("仕事「%s」を登録しました: ", {subject})
                                        : TranslatedFormat("予定「%s」を登録しました: ", {subject});
  std::vector<std::string> details = Details(entry.summary);
  details.push_back(TranslatedFormat("保存先 %s", {Shown(entry.item.shownName)}));
  return JoinedLine(std::move(line), details);
}

std::string WouldStoreLine(const ItemSummary& item) {
  const std::string subject = Shown(item.subject);
  if (item.task) {
    // TRANSLATORS: --dry-run's line, in the form of the line after an item was stored.
    return JoinedLine(TranslatedFormat("仕事「%s」を登録します（--dry-run のため保存しません）: ", {subject}),
                      Details(item));
  }
  return JoinedLine(TranslatedFormat("予定「%s」を登録します（--dry-run のため保存しません）: ", {subject}),
                    Details(item));
}

std::string RemovedItemLine(const HistoryEntry& entry) {
  const std::string subject = Shown(entry.summary.subject);
  const std::string collection = Shown(entry.item.shownName);
  return entry.summary.task ? TranslatedFormat("仕事「%s」を%sから削除しました。", {subject, collection})
                            : TranslatedFormat("予定「%s」を%sから削除しました。", {subject, collection});
}

std::string NothingStoredLine() { return Translated("何も登録しませんでした。"); }

std::string ItemName(const HistoryEntry& entry) {
  const std::string subject = Shown(entry.summary.subject);
  const std::string collection = Shown(entry.item.shownName);
  return entry.summary.task ? TranslatedFormat("the task \"%s\" in %s", {subject, collection})
                            : TranslatedFormat("the appointment \"%s\" in %s", {subject, collection});
}

namespace {

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool MessagesAreWindows() { return ChooseBoxForm(CurrentDialogSetting()) == BoxForm::Window; }

}  // namespace

void PrintOnTerminal(const std::string& line) {
  if (!OutputIsTerminal()) return;
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void TellUser(const std::string& line, const std::vector<std::string>& cautions, bool cautionsPrinted) {
  if (OutputIsTerminal()) {
    std::string printed = line + '\n';
    if (!cautionsPrinted)
      for (const std::string& caution : cautions) printed += caution + '\n';
    std::fputs(printed.c_str(), stdout);
    std::fflush(stdout);
  }
  if (MessagesAreWindows()) {
    std::string body = line;
    for (const std::string& caution : cautions) body += '\n' + caution;
    ShowNotification(body);
  }
}

bool WillTellUser() { return OutputIsTerminal() || MessagesAreWindows(); }

void ReportSavedItem(int status, ProblemReport report, const std::vector<std::string>& cautions, bool cautionsPrinted) {
  const HistoryEntry* saved = SavedItem();
  if (saved == nullptr) {
    if (status == 0) PrintOnTerminal(NothingStoredLine());
    return;
  }
  std::string failure;
  const bool recorded = AppendToHistory(*saved, &failure);
  TakeEndingSignals();  // what a signal ends now leaves nothing untold in the history
  if (!recorded)
    report(TranslatedFormat("the item was not added to the history, so --undo will not find it: %s", {failure}));
  if (!saved->unknown && WillTellUser()) TellUser(StoredItemLine(*saved), cautions, cautionsPrinted);
}
