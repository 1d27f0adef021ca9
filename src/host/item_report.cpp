// The line about a stored or removed item, built from translated pieces, and where it is shown.
#include "host/item_report.h"

#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <vector>

#include "host/dialog.h"
#include "ground/display_text.h"
#include "host/notification.h"
#include "ground/utf8.h"
#include "ground/translation.h"

namespace {

// Sunday first, as DayOfWeek counts the days of the week.
constexpr const char* WeekdayNames[] = {
    CatalogueText("(日)"), CatalogueText("(月)"), CatalogueText("(火)"), CatalogueText("(水)"),
    CatalogueText("(木)"), CatalogueText("(金)"), CatalogueText("(土)"),
};
static_assert(std::size(WeekdayNames) == 7);

// A date as the question writes it and its weekday: "2027/12/13 (月)", with the time of day
// before the weekday when timed: "2027/12/13 14:30 (月)".
std::string DateText(const CivilTime& time, bool timed) {
  char text[48];
  const long long year = time.year;
  if (timed)
    std::snprintf(text, sizeof text, "%04lld/%02d/%02d %02d:%02d", year, time.month, time.day, time.hour, time.minute);
  else
    std::snprintf(text, sizeof text, "%04lld/%02d/%02d", year, time.month, time.day);
  return std::string(text) + " " + WeekdayText(time);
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

// The pieces after the heading: location, dates, reminder, collection.
std::vector<std::string> Details(const HistoryEntry& entry) {
  const ItemSummary& item = entry.summary;
  std::vector<std::string> details;
  if (!item.task) {
    if (!item.location.empty()) details.push_back(TranslatedFormat("場所 %s", {Shown(item.location)}));
    const std::string start = DateText(item.start.value_or(CivilTime{}), !item.allDay);
    const std::string end = DateText(item.end.value_or(CivilTime{}), !item.allDay);
    if (!item.allDay) details.push_back(TranslatedFormat("%s 〜 %s", {start, end}));
    else if (start == end) details.push_back(TranslatedFormat("終日 %s", {start}));
    else details.push_back(TranslatedFormat("終日 %s 〜 %s", {start, end}));
  } else {
    if (item.start) details.push_back(TranslatedFormat("開始日 %s", {DateText(*item.start, false)}));
    if (item.end) details.push_back(TranslatedFormat("期限 %s", {DateText(*item.end, false)}));
    else details.push_back(Translated("期限なし"));
  }
  details.push_back(item.reminder ? Translated("リマインダーあり") : Translated("リマインダーなし"));
  details.push_back(TranslatedFormat("保存先 %s", {Shown(entry.item.shownName)}));
  return details;
}

}  // namespace

std::string WeekdayText(const CivilTime& date) { return Translated(WeekdayNames[DayOfWeek(date)]); }

std::string StoredItemLine(const HistoryEntry& entry) {
  const std::string subject = Shown(entry.summary.subject);
  // TRANSLATORS: the line after an item was stored; the pieces that follow are joined with "、".
  std::string line = entry.summary.task ? TranslatedFormat("仕事「%s」を登録しました: ", {subject})
                                        : TranslatedFormat("予定「%s」を登録しました: ", {subject});
  const std::vector<std::string> details = Details(entry);
  for (size_t i = 0; i < details.size(); ++i) {
    // TRANSLATORS: what joins the pieces of the line after an item was stored.
    if (i > 0) line += Translated("、");
    line += details[i];
  }
  return line;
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

void TellUser(const std::string& line) {
  PrintOnTerminal(line);
  if (MessagesAreWindows()) ShowNotification(line);
}

bool WillTellUser() { return OutputIsTerminal() || MessagesAreWindows(); }

void ReportSavedItem(int status, ProblemReport report) {
  const HistoryEntry* saved = SavedItem();
  if (saved == nullptr) {
    if (status == 0) PrintOnTerminal(NothingStoredLine());
    return;
  }
  std::string failure;
  const bool recorded = AppendToHistory(*saved, &failure);
  ReleaseSavedItemSignals();  // what a signal ends now leaves nothing untold in the history
  if (!recorded)
    report(TranslatedFormat("the item was not added to the history, so --undo will not find it: %s", {failure}));
  if (!saved->unknown && WillTellUser()) TellUser(StoredItemLine(*saved));
}
