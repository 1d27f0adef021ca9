// What a run notices in its line, read as --dry-run reads it (RunCommandLine, nothing stored), at
// the fixed time 2026-12-14 10:00: the lines that surprise a new user, each still read as the
// readers read it and now with its cautions; the lines of ordinary use with none; the hints after
// a refused line. Every text in Japanese (as written) and in English (this build's catalogue).
#include "input/cautions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "input/messages.h"
#include "platform/message_box.h"
#include "support/calendar_files.h"
#include "support/fixed_clock.h"
#include "support/system_time.h"

namespace {

// Monday 2026-12-14 10:00.
const SYSTEMTIME kToday{2026, 12, 1, 14, 10, 0, 0, 0};

// While it lives, the texts are those of language (LANG), from this build's catalogues.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* lang)
      : all_("LC_ALL", nullptr),
        messages_("LC_MESSAGES", nullptr),
        language_("LANGUAGE", nullptr),
        lang_("LANG", lang) {
    StartTranslation(QM_CATALOGUES);
  }
  ~ScopedLanguage() { StopTranslation(); }

 private:
  ScopedVariable all_, messages_, language_, lang_;
};

std::string g_boxes;  // what the boxes showed, "|" for a line feed, one box a line

int RecordBox(const char16_t* text, const char16_t*, uint32_t) {
  std::string shown = ToUtf8(text);
  for (char& c : shown)
    if (c == '\n') c = '|';
  g_boxes += shown + "\n";
  return IDNO;
}

// A dry run of commandLine: what it read ("subject / start / end / allDay") and its cautions.
struct Noticed {
  int status;
  std::string read;
  std::vector<std::string> cautions;
};

Noticed DryRun(const std::string& commandLine) {
  const FixedClock clock(kToday);
  g_boxes.clear();
  SetMessageBoxHandler(&RecordBox);
  const RunResult run = RunCommandLine(FromUtf8(commandLine).c_str(), RunMode::DryRun);
  SetMessageBoxHandler(nullptr);
  Noticed noticed{run.status, {}, {}};
  // "-" for a task's date not given.
  const auto date = [](const SYSTEMTIME& time) {
    return CompareCivil(time, SYSTEMTIME{}, CivilPrecision::Second) == 0 ? std::string("-") : SystemTimeText(time);
  };
  if (run.accepted)
    noticed.read = ToUtf8(run.item.subject) + " / " + date(run.item.start) + " / " + date(run.item.end) + " / " +
                   std::to_string(run.item.allDay);
  for (size_t i = 0; i < run.notes.count; ++i) noticed.cautions.push_back(CautionText(run.notes.cautions[i]));
  return noticed;
}

struct CautionCase {
  const char* line;
  const char* read;  // as the readers read it, with or without cautions
  std::vector<std::string> japanese;
  std::vector<std::string> english;
};

const CautionCase kCautionCases[] = {
    // The lines that stored what was not meant.
    {"2026-12-15 Meeting",
     "-15 Meeting / 2027-08-26 00:00 / 2027-09-12 00:00 / 1",
     {"「2026」の月 20 は12を超えるため繰り越し、2027/08/26 になりました",
      "「-15」は日時のようですが、件名の一部になりました"},
     {"\"2026\" was read as month 20, which is past 12: carried to 2027/08/26",
      "\"-15\" looks like a date or time but became part of the subject"}},
    {"12/15 Meeting",
     "/15 Meeting / 2027-01-12 00:00 / 2027-01-12 00:00 / 1",
     {"「/15」は日時のようですが、件名の一部になりました"},
     {"\"/15\" looks like a date or time but became part of the subject"}},
    {"1232 Party",
     "Party / 2027-01-01 00:00 / 2027-01-01 00:00 / 1",
     {"「1232」の日 32 はその月の末日を過ぎるため繰り越し、2027/01/01 になりました"},
     {"\"1232\": day 32 is past the month's last day: carried to 2027/01/01"}},
    {"12181000-12170900 Broken",
     "Broken / 2026-12-18 10:00 / 2027-12-17 09:00 / 0",
     {"「12170900」は 2027/12/17 09:00、開始の翌年に終わります"},
     {"\"12170900\" ends 2027/12/17 09:00, in the year after its start"}},
    {"1215", " / 2026-12-15 00:00 / 2026-12-15 00:00 / 1", {"件名が空です"}, {"the subject is empty"}},
    {"--dialog=window",
     "--dialog=window / 2026-12-14 00:00 / 2026-12-14 00:00 / 1",
     {"「--dialog=window」はオプションではありません。オプションは先頭の --dialogs=FORM と --dry-run、続く "
      "/c、/t、/a:on、"
      "/a:off です"},
     {"\"--dialog=window\" is not an option; the options are --dialogs=FORM and --dry-run first, then /c, /t, /a:on "
      "and /a:off"}},
    {"-t 1215 Hyphen",
     "-t 1215 Hyphen / 2026-12-14 00:00 / 2026-12-14 00:00 / 1",
     {"「-t」はオプションではありません。オプションは先頭の --dialogs=FORM と --dry-run、続く /c、/t、/a:on、/a:off "
      "です"},
     {"\"-t\" is not an option; the options are --dialogs=FORM and --dry-run first, then /c, /t, /a:on and /a:off"}},
    {"1215 10:00 Meeting",
     "10:00 Meeting / 2026-12-15 00:00 / 2026-12-15 00:00 / 1",
     {"「10:00」は日時のようですが、件名の一部になりました"},
     {"\"10:00\" looks like a date or time but became part of the subject"}},
    {"/a:maybe 1219 X",
     "X / 2026-12-19 00:00 / 2026-12-19 00:00 / 1",
     {"「/a:maybe」は /a:on でも /a:off でもないため、リマインダーを変えていません"},
     {"\"/a:maybe\" is neither /a:on nor /a:off: the reminder was not changed"}},
    {"/a:on 1216 X",
     "X / 2026-12-16 00:00 / 2026-12-16 00:00 / 1",
     {"終日予定のリマインダーは前日に鳴ります: 2026/12/15 23:45"},
     {"the reminder of an all-day item rings the day before: 2026/12/15 23:45"}},
    // More of the same kinds.
    {"12152430 Late",
     "Late / 2026-12-16 00:30 / 2026-12-16 01:30 / 0",
     {"「12152430」の時 24 は24以上のため繰り越し、2026/12/16 00:30 になりました"},
     {"\"12152430\": hour 24 is 24 or more: carried to 2026/12/16 00:30"}},
    {"12151075 Call",
     "Call / 2026-12-15 11:15 / 2026-12-15 12:15 / 0",
     {"「12151075」の分 75 は60以上のため繰り越し、2026/12/15 11:15 になりました"},
     {"\"12151075\": minute 75 is 60 or more: carried to 2026/12/15 11:15"}},
    {"20261215-20270120 Trip",
     "Trip / 2026-12-15 00:00 / 2027-01-20 00:00 / 1",
     {"「20270120」で期間が 37 日になり、2027/01/20 に終わります"},
     {"\"20270120\" makes the item 37 days long, ending 2027/01/20"}},
    {"/t 0615-0610 Report",
     "Report / 2027-06-15 00:00 / 2028-06-10 00:00 / 1",
     {"「0610」の期限は 2028/06/10、開始の翌年です"},
     {"\"0610\" is due 2028/06/10, in the year after its start"}},
    {"/t /a:on Report",
     "Report / - / - / 1",
     {"期限のない仕事にはリマインダーを設定しません"},
     {"a task without a due date gets no reminder"}},
    {"/x 1215 X",
     "X / 2026-12-15 00:00 / 2026-12-15 00:00 / 1",
     {"「/x」はオプションではないため読み飛ばしました。オプションは /c、/t、/a:on、/a:off です"},
     {"\"/x\" is not an option and was skipped; the options are /c, /t, /a:on and /a:off"}},
    {"1215 1000 Meeting",
     "1000 Meeting / 2026-12-15 00:00 / 2026-12-15 00:00 / 1",
     {"「1000」は日時のようですが、件名の一部になりました"},
     {"\"1000\" looks like a date or time but became part of the subject"}},
    // Ordinary use: no caution.
    {"1215 Dentist@Clinic", "Dentist / 2026-12-15 00:00 / 2026-12-15 00:00 / 1", {}, {}},
    {"12151400-1530 Review@RoomA", "Review / 2026-12-15 14:00 / 2026-12-15 15:30 / 0", {}, {}},
    {"/t 1220 Report", "Report / - / 2026-12-20 00:00 / 1", {}, {}},
    {"/a:on 12161000 Call", "Call / 2026-12-16 10:00 / 2026-12-16 11:00 / 0", {}, {}},
    {"1228-0103 Trip", "Trip / 2026-12-28 00:00 / 2027-01-03 00:00 / 1", {}, {}},
    {"15 Lunch", "Lunch / 2026-12-15 00:00 / 2026-12-15 00:00 / 1", {}, {}},
    {"/c /t /a:off 0105 Plan 2 people", "Plan 2 people / - / 2027-01-05 00:00 / 1", {}, {}},
    {"1215 2nd review@会議室", "2nd review / 2026-12-15 00:00 / 2026-12-15 00:00 / 1", {}, {}},
};

void PrintTo(const CautionCase& c, std::ostream* os) { *os << c.line; }

class CautionTest : public ::testing::TestWithParam<CautionCase> {};

TEST_P(CautionTest, ReadAsBeforeAndNoticed) {
  const CautionCase& c = GetParam();
  for (const char* lang : {"C.UTF-8", "en_US.UTF-8"}) {
    const ScopedLanguage language(lang);
    const Noticed noticed = DryRun(c.line);
    EXPECT_EQ(noticed.status, 0) << lang << ": " << g_boxes;
    EXPECT_EQ(noticed.read, c.read) << lang;
    EXPECT_EQ(noticed.cautions, std::string(lang) == "C.UTF-8" ? c.japanese : c.english) << lang;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CautionTest, ::testing::ValuesIn(kCautionCases));

// A refused line: the message first and unchanged, its hint on the line after when the line
// shows the cause; status 1, no caution.
TEST(CautionTest, HintsAfterARefusal) {
  struct Case {
    std::string line;
    std::string japanese;  // the box, "|" between its lines
    std::string english;
  };
  const std::string badLine = "入力形式が間違っています。";
  const std::string badLineEn = "The input is not in a valid format.";
  const Case cases[] = {
      {"1215 打合せ@会議室 3F", badLine + "|場所は最初の空白で終わります",
       badLineEn + "|a location ends at the first blank"},
      {"Review@Room A", badLine + "|場所は最初の空白で終わります", badLineEn + "|a location ends at the first blank"},
      {"1215 a@b c@d", badLine + "|＠が複数あります: 場所は最初の＠に続く空白のない文字列です",
       badLineEn + "|the line has more than one at-sign: the location is what follows the first, up to a blank"},
      {"/c Meeting @ Room3", badLine + "|＠の直後に場所がありません: 空白を入れずに続けて書きます",
       badLineEn + "|nothing follows the at-sign: write the location right after it, without a blank"},
      {"1215 " + std::string(6000, 'x'), badLine + "|行が長すぎます: 読めるのは 5984 文字までです",
       badLineEn + "|the line is too long: at most 5984 characters are read"},
      // The cause is not the line's shape: the message alone.
      {"061-15 Trip", "日付の形式が間違っています。", "The date is not in a valid format."},
      {"", badLine, badLineEn},
      {"/a:maybe 1215 Room@A B", badLine + "|場所は最初の空白で終わります",
       badLineEn + "|a location ends at the first blank"},
  };
  for (const Case& c : cases) {
    for (const char* lang : {"C.UTF-8", "en_US.UTF-8"}) {
      const ScopedLanguage language(lang);
      const Noticed noticed = DryRun(c.line);
      const std::string name = std::string(lang) + ": " + c.line.substr(0, 40);
      EXPECT_EQ(noticed.status, 1) << name;
      EXPECT_EQ(g_boxes, (std::string(lang) == "C.UTF-8" ? c.japanese : c.english) + "\n") << name;
      EXPECT_TRUE(noticed.cautions.empty()) << name;
    }
  }
}

// A line just within the walk's bound is read; the hint's bound is below where lines begin to fail.
TEST(CautionTest, TheLongestLineReadIsRead) {
  const Noticed noticed = DryRun(std::string(LongestReadLine, 'x'));
  EXPECT_EQ(noticed.status, 0) << g_boxes;
}

}  // namespace
