// The process entry: the room above the driver, the one unit that runs WinMain (driver.h).
//
// Joins the arguments after the program name with single spaces into the wide command line
// (invalid UTF-8 becomes U+FFFD), runs WinMain (RunCommandLine, which hands back the store's
// reason too) and exits with its status. "--help" (or "-h")
// and "--version" alone print the usage or the version instead of registering an item called so;
// when standard output does not take it whole, the status is 1 and the reason follows.
// A first argument "--dialogs=window" or "--dialogs=terminal" forces the form of every message
// (dialog.h) and is no part of the line; a desktop launcher runs "quillmark --dialogs=window".
// Started with no line from the desktop, it asks for the line in a window; refused for want of a
// line with standard error on a terminal, it adds "Try 'quillmark --help'.".
// "--undo" as the line's only argument removes the item that the last run stored, after asking
// (undo.h). After WinMain, the item that the run handed to a store goes into the history and,
// when stored, the user is told what was stored (item_report.h).
// The configuration file (config.h) is read and checked first, for --undo too: an error in it
// ends the run with one line and status 1 before the line is read. When the run fails in the store, the reason
// that the store gave (one line: where and why) follows the store's message. Either line
// goes to standard error; when messages are windows, the same text is shown in a window as well
// (a launcher's standard error is read by nobody): the configuration's error in an error window
// of its own, the store's reason beneath the store's message in that message's window
// (platform/message_box.h). Every line written to standard error shows its controls as U+FFFD
// (DisplayLine, display_text.h).
// The language of every text is chosen first (translation.h).
// An exception that escapes the run (the string class's length error, an allocation failure) ends
// it with a short message and status 1, never with an abort.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "entry/undo.h"
#include "ground/caption.h"
#include "ground/display_text.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "host/config.h"
#include "host/dialog.h"
#include "host/held_signals.h"
#include "host/item_report.h"
#include "host/program_files.h"

namespace {

// The usage, one paragraph a message (each ends in a line feed; a blank line comes between). Its
// texts are Japanese, as the messages' are, so that it speaks the language the messages speak:
// as written where no catalogue has a language (C, POSIX), translated by the catalogues.
constexpr const char* UsageParagraphs[] = {
    CatalogueText("使い方: quillmark [--dialogs=形式] [--dry-run] [オプション] [開始][-終了] 件名[@場所]\n"
                  "        quillmark --help | -h | --version\n"
                  "1行から予定を1件（/t のときは仕事を1件）登録します。\n"),
    CatalogueText("オプション:\n"
                  "  /c        登録する前に確認する\n"
                  "  /t        予定ではなく仕事を登録する\n"
                  "  /a:on     リマインダーを付ける（15分前。仕事は期限日の8:00）\n"
                  "  /a:off    リマインダーを付けない（既定）\n"
                  "  --dry-run 行を読んで登録する内容を示すだけで、何も保存しない\n"),
    CatalogueText("日時は2桁ずつの数字で書きます（半角・全角）。日付は DD、MMDD、YYYYMMDD、\n"
                  "時刻付きは MMDDHH、MMDDHHmm、YYYYMMDDHH、YYYYMMDDHHmm。終了は HH、HHmm も可。\n"),
    CatalogueText("例:\n"
                  "  quillmark 0612 Review@RoomA              6月12日の終日\n"
                  "  quillmark 0612-15 Trip                   6月12日から15日まで\n"
                  "  quillmark /c 06121430-1600 Meeting@Room3 6月12日 14:30～16:00、先に確認\n"
                  "  quillmark /t /a:on 0615 Report           6月15日期限の仕事、8:00にリマインダー\n"),
    CatalogueText("予定と仕事は iCalendar ファイルとして $XDG_DATA_HOME/quillmark/calendar/ と\n"
                  "$XDG_DATA_HOME/quillmark/tasks/ に保存します（XDG_DATA_HOME がなければ ~/.local/share）。\n"),
    CatalogueText("設定（任意）: $XDG_CONFIG_HOME/quillmark/config.toml（XDG_CONFIG_HOME がなければ\n"
                  "~/.config）、または QUILLMARK_CONFIG が指すファイル。キー:\n"
                  "  calendar = \"~/calendars/home\"   予定を入れる既存の vdir コレクション\n"
                  "  tasks    = \"~/calendars/tasks\"  仕事を入れる既存の vdir コレクション\n"
                  "  calendar = \"eds:\"               GNOME のカレンダー（evolution-data-server）の既定の\n"
                  "                                  もの、\"eds:名前\" ならその名前のもの。tasks も同様\n"
                  "  timezone = \"local\"              \"local\"（既定）、\"floating\" またはゾーン名\n"
                  "                                  （\"Europe/Berlin\" など）\n"
                  "時刻付きの予定にはゾーン（TZID）が付き、日付だけの予定は日付のままです。\n"
                  "\"local\" は TZ が指すゾーン（\"Asia/Tokyo\" または \":Asia/Tokyo\"。JST-9 のような\n"
                  "規則はゾーンを指しません）、なければ /etc/localtime か /etc/timezone のゾーンで、\n"
                  "どれも指さなければ時刻は floating になります。\n"
                  "ファイルに誤りがあると、何も読まず何も登録せずに終わります。\n"),
    CatalogueText("quillmark [--dialogs=形式] --undo は、最後の実行で登録した項目を /c と同じように\n"
                  "尋ねてから削除します（y、yes、はい で削除）。繰り返すと、それより前の項目へ順に\n"
                  "さかのぼります（最後の100件。$XDG_STATE_HOME/quillmark/history に記録）。登録後に\n"
                  "変更された項目は削除しません。終了ステータス: 0 削除または取り消し、1 それ以外。\n"),
    CatalogueText("デスクトップ（端末がなく、DISPLAY か WAYLAND_DISPLAY がある）では、メッセージと\n"
                  "確認はウィンドウに出て、引数なしで起動すると1行をウィンドウで尋ねます。\n"
                  "最初の引数 --dialogs=window または --dialogs=terminal でどちらかに決められます\n"
                  "（QUILLMARK_DIALOGS=window または =terminal と同じで、引数のほうが優先します）。\n"
                  "終了ステータス: 0 登録した・取りやめた、1 受け付けなかった・登録できなかった。\n"),
};

constexpr char DialogsOption[] = "--dialogs=";
constexpr char DryRunOption[] = "--dry-run";
constexpr char UndoOption[] = "--undo";

// Writes "quillmark: " and text as one line on standard error, its controls shown as U+FFFD
// (display_text.h): a path or a name in it may hold anything.
void WriteProblem(const std::string& text) { std::fprintf(stderr, "quillmark: %s\n", DisplayLine(text).c_str()); }

// Writes text to standard output whole; false, with the reason on standard error, when it could
// not be written (a full device, a closed output): the text is lost, so the run failed.
bool WriteOutput(const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return true;
  WriteProblem(TranslatedFormat("standard output: %s", {std::strerror(errno)}));
  return false;
}

// WriteProblem and, when the run's messages are windows, the same line in an error window too.
void ReportProblem(const std::string& text) {
  WriteProblem(text);
  if (ChooseBoxForm(CurrentDialogSetting()) == BoxForm::Window)
    WindowMessageBox(DialogProgram, FromUtf8(DisplayLine(text)).c_str(), ProgramCaption, WindowBox::Error);
}

// The run's cautions, one line each, in the user's language.
std::vector<std::string> CautionLines(const LineNotes& notes) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < notes.count; ++i) lines.push_back(CautionText(notes.cautions[i]));
  return lines;
}

// Before the question on a terminal: the cautions first, on the question's own stream, so that
// they are read before the answer. A question in a window leaves them to the notification.
bool PrintCautionsBeforeQuestion(const LineNotes& notes) {
  const DialogSetting setting = CurrentDialogSetting();
  if (ChooseBoxForm(setting) != BoxForm::Terminal || !setting.standardErrorIsTerminal) return false;
  std::string printed;
  for (const std::string& line : CautionLines(notes)) printed += line + '\n';
  std::fputs(printed.c_str(), stderr);
  std::fflush(stderr);
  return true;
}

// The item a dry run read, as the line after a stored item shows one: a timed appointment's wall
// times, an all-day one's first and last day, a task's dates; a task's reminder only with a due
// date, as the store writer sets it.
ItemSummary DryRunSummary(const RunResult& run) {
  const ItemInput& item = run.item;
  ItemSummary summary;
  summary.task = run.kind == Task;
  summary.subject = item.subject;
  summary.location = item.location;
  summary.allDay = summary.task || item.allDay != 0;
  const bool hasStart = !summary.task || CompareCivil(item.start, SYSTEMTIME{}, CivilPrecision::Second) != 0;
  const bool hasEnd = !summary.task || CompareCivil(item.end, SYSTEMTIME{}, CivilPrecision::Second) != 0;
  if (hasStart) summary.start = CivilOf(item.start);
  if (hasEnd) summary.end = CivilOf(item.end);
  summary.reminder = run.reminder != 0 && hasEnd;
  return summary;
}

}  // namespace

int main(int argc, char** argv) {
  // TERM, INT and HUP wait for the named points where ending is safe (held_signals.h): blocked
  // here, before any thread starts, and taken, at the latest, whenever main returns.
  BlockEndingSignals();
  const struct TakenAtReturn {
    ~TakenAtReturn() { TakeEndingSignals(); }
  } takenAtReturn;
  StartTranslation(CatalogueDirectory());
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::string usage;
    for (size_t i = 0; i < std::size(UsageParagraphs); ++i) {
      if (i > 0) usage += '\n';
      usage += Translated(UsageParagraphs[i]);
    }
    return WriteOutput(usage) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return WriteOutput("quillmark " QM_VERSION "\n") ? 0 : 1;
  int first = 1;  // the line's first argument
  if (argc > 1 && std::strncmp(argv[1], DialogsOption, std::strlen(DialogsOption)) == 0) {
    const char* form = argv[1] + std::strlen(DialogsOption);
    if (std::strcmp(form, "window") != 0 && std::strcmp(form, "terminal") != 0) {
      WriteProblem(TranslatedFormat("%s: the form is window or terminal", {argv[1]}));
      return 1;
    }
    ForceDialogForm(form);
    first = 2;
  }
  // Reads the line and tells what would be stored, storing nothing: on standard output whatever
  // it is (it was asked for), with the cautions; a refusal is shown as in any run.
  const bool dryRun = first < argc && std::strcmp(argv[first], DryRunOption) == 0;
  if (dryRun) ++first;
  bool undoing = false;  // the run removes an item, so it cannot say that nothing was stored
  try {
    undoing = !dryRun && first < argc && std::strcmp(argv[first], UndoOption) == 0;
    if (undoing && first + 1 < argc) {
      WriteProblem(TranslatedFormat("%s takes no further arguments", {UndoOption}));
      return 1;
    }
    StoreSettings settings;
    bool configRequired = false;
    const std::string configPath = ConfigPath(&configRequired);
    std::string problem;
    if (!ReadConfig(configPath, configRequired, &settings, &problem)) {
      ReportProblem(problem);
      return 1;
    }
    SetStoreSettings(settings);
    // The configuration names the collections that an undo may remove from.
    if (undoing) return UndoLastItem(ReportProblem);
    std::string joined;
    for (int i = first; i < argc; ++i) {
      if (i > first) joined += ' ';
      joined += argv[i];
    }
    std::u16string commandLine = FromUtf8(joined);
    // Started bare from a desktop launcher: the line is asked for in a window.
    if (first == argc && AskForCommandLine(&commandLine) == LineEntry::Cancelled) return 0;
    // WinMain's run, with the store's reason beside its status.
    const RunResult run =
        RunCommandLine(commandLine.c_str(), dryRun ? RunMode::DryRun : RunMode::Store, PrintCautionsBeforeQuestion);
    const int status = run.status;
    if (dryRun && run.accepted) {
      std::string told = WouldStoreLine(DryRunSummary(run)) + '\n';
      for (const std::string& line : CautionLines(run.notes)) told += line + '\n';
      return WriteOutput(told) ? 0 : 1;
    }
    // The store's message says only that it failed; where and why follows on its own line (its
    // window showed it already).
    if (status != 0 && !run.storeFailure.empty()) WriteProblem(run.storeFailure);
    // Run bare on a terminal: the format message alone does not say where to read on.
    if (status != 0 && commandLine.empty() && CurrentDialogSetting().standardErrorIsTerminal)
      std::fprintf(stderr, "%s\n", Translated("Try 'quillmark --help'."));
    ReportSavedItem(status, ReportProblem, CautionLines(run.notes), run.cautionsShown);
    return status;
  } catch (const std::bad_alloc&) {
    // A fixed text, written without allocating. Nothing was stored unless a store took the item
    // before the run broke off.
    const bool nothingStored = !undoing && SavedItem() == nullptr;
    std::fprintf(stderr, "quillmark: %s\n",
                 nothingStored ? Translated("out of memory; nothing was stored") : Translated("out of memory"));
  } catch (const std::exception& error) {
    const bool nothingStored = !undoing && SavedItem() == nullptr;
    WriteProblem(nothingStored ? TranslatedFormat("%s; nothing was stored", {error.what()})
                               : std::string(error.what()));
  }
  return 1;
}
