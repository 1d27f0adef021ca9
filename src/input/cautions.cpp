// The rules that note cautions and hints, and their texts.
#include "input/cautions.h"

#include <cassert>
#include <cstdio>

#include "ground/display_text.h"
#include "ground/reminder.h"
#include "ground/translation.h"
#include "ground/utf8.h"
#include "input/date_field.h"

namespace {

// Blanks as the item line's pattern knows them: space, tab, carriage return, line feed and the
// ideographic space.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000'; }
// Both ASCII digits and their full-width forms count, so either width of typing reads alike.
bool IsDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'\uFF10' && c <= u'\uFF19'); }
bool IsAtSign(char16_t c) { return c == u'@' || c == u'\uFF20'; }
bool IsDash(char16_t c) { return c == u'-' || c == u'\u30FC' || c == u'\uFF0D'; }
// What joins the parts of a date, a time or a range as people write them: dashes, slashes, colons.
bool IsDateSeparator(char16_t c) { return IsDash(c) || c == u'/' || c == u'\uFF0F' || c == u':' || c == u'\uFF1A'; }
// Only ASCII letters count, so a dash followed by a full-width letter never reads as an option.
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A word that reads as a date, a time or a range: digits and separators only, and either a
// separator or an even run of 2 to 12 digits (a date field typed after a blank).
bool LooksLikeDate(std::u16string_view word) {
  // Worked cases: "10:00" has 4 digits and a separator, so it is a date; "1000" has an even run of
  // 4; "100" is refused as an odd run; "123456789012345" is refused as longer than 12.
  size_t digits = 0;
  bool separated = false;
  for (char16_t c : word) {
    if (IsDigit(c))
      ++digits;
    else if (IsDateSeparator(c))
      separated = true;
    else
      return false;
  }
  // A word of separators alone, such as "--" or "/", holds no digit and is no date.
  if (digits == 0) return false;
  return separated || (digits >= 2 && digits <= 12 && digits % 2 == 0);
}

// A word that reads as an option: "--" and a letter, or "-" and a letter ("-t", "-h").
bool LooksLikeOption(std::u16string_view word) {
  // Only the ASCII hyphen opens an option: "-t" passes here, "--dialog" passes on the next line,
  // and "-15" fails both because a digit follows the dash.
  if (word.size() >= 2 && word[0] == u'-' && IsAsciiLetter(word[1])) return true;
  return word.size() >= 3 && word[0] == u'-' && word[1] == u'-' && IsAsciiLetter(word[2]);
}

// days from a to b, by their dates alone.
int64_t DaysBetween(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  // Day numbers of the two dates subtracted: negative when b comes before a, and hours and minutes
  // are ignored.
  return DaysFromCivil(b.wYear, b.wMonth, b.wDay) - DaysFromCivil(a.wYear, a.wMonth, a.wDay);
}

// The typed text as one printed line shows it.
std::string Typed(const std::u16string& typed) { return ToUtf8(ReplaceControls(typed, TextUse::Line)); }

// "2027/08/26", or "2027/12/17 09:00" when timed.
std::string DateValue(const SYSTEMTIME& value, bool timed) {
  // Each field is at most five digits (65535), so the timed form needs at most 29 characters and
  // the terminator, which fits in 32.
  char text[32];
  if (timed)
    std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u", unsigned{value.wYear}, unsigned{value.wMonth},
                  unsigned{value.wDay}, unsigned{value.wHour}, unsigned{value.wMinute});
  else
    std::snprintf(text, sizeof text, "%04u/%02u/%02u", unsigned{value.wYear}, unsigned{value.wMonth},
                  unsigned{value.wDay});
  return text;
}

}  // namespace

void LineNotes::add(Caution caution) {
  // Cautions past MaxCautions are dropped without a trace.
  if (count < MaxCautions) cautions[count++] = std::move(caution);
}

void NoteCarriedFields(const char16_t* typed, uint8_t allDay, const SYSTEMTIME& read, const SYSTEMTIME& normalised,
                       LineNotes* notes) {
  assert(typed != nullptr && notes != nullptr);
  // The day is measured against the month that the month's carry made, as NormalizeTime does.
  const uint16_t month = read.wMonth == 0 ? 0 : static_cast<uint16_t>((read.wMonth - 1) % 12 + 1);
  const int32_t year = read.wYear + (read.wMonth == 0 ? 0 : (read.wMonth - 1) / 12);
  const uint16_t length = DaysInMonth(year, month);
  const bool monthCarried = read.wMonth > 12;
  // Month 0 has length 0, so no day is counted as carried, matching NormalizeTime, which leaves
  // such a day alone.
  const bool dayCarried = length != 0 && read.wDay > length;
  const bool hourCarried = read.wHour > 23;
  const bool minuteCarried = read.wMinute > 59;
  if (!monthCarried && !dayCarried && !hourCarried && !minuteCarried) return;  // the usual case, at no cost

  // A typed form with no known layout gives an empty layout, so no carry of it is noted at all.
  const char* form = FormLayout(typed, allDay);
  const std::string_view layout = form != nullptr ? form : "";
  const bool timed = layout.find('H') != std::string_view::npos;
  // A carry is noted only when the layout shows the field was typed, naming the value it was typed
  // as and the normalised date.
  const auto note = [&](char field, bool carried, CautionKind kind, uint16_t number) {
    if (carried && layout.find(field) != std::string_view::npos)
      notes->add(Caution{kind, typed, normalised, timed, number});
  };
  note('M', monthCarried, CautionKind::MonthCarried, read.wMonth);
  note('D', dayCarried, CautionKind::DayCarried, read.wDay);
  note('H', hourCarried, CautionKind::HourCarried, read.wHour);
  note('m', minuteCarried, CautionKind::MinuteCarried, read.wMinute);
}

void NoteItemLength(const char16_t* endDigits, const SYSTEMTIME& start, const SYSTEMTIME& end, bool allDay, bool task,
                    LineNotes* notes) {
  assert(endDigits != nullptr && notes != nullptr);
  // An all-day item holds its last day; a timed one ends at its end's minute.
  const int64_t minutes = (DaysBetween(start, end) * 24 + end.wHour - start.wHour) * 60 + end.wMinute - start.wMinute;
  // An all-day item counts both its first and last days: 08/01 to 08/31 is 31 days and passes
  // unnoted, to 09/01 is 32. A timed item's day count truncates its minutes.
  const int64_t days = allDay ? DaysBetween(start, end) + 1 : minutes / (24 * 60);
  const bool longer = allDay ? days > LongestUnnotedDays : minutes > int64_t{LongestUnnotedDays} * 24 * 60;
  if (!longer) return;
  const char* layout = FormLayout(endDigits, allDay ? 1 : 0);
  // Digits whose layout begins with the year named the year themselves, so a long item is then
  // told as LongItem, not as a year moved on.
  const bool namesYear = layout != nullptr && layout[0] == 'Y';
  if (!namesYear && end.wYear > start.wYear)
    notes->add(Caution{task ? CautionKind::DueInNextYear : CautionKind::EndInNextYear, endDigits, end, !allDay, 0});
  else
    notes->add(Caution{CautionKind::LongItem, endDigits, end, !allDay, static_cast<uint32_t>(days)});
}

void NoteSubject(std::u16string_view subject, LineNotes* notes) {
  assert(notes != nullptr);
  // The same blanks IsBlank knows, so an all-blank subject is empty.
  const size_t first = subject.find_first_not_of(u" \t\r\n\u3000");
  if (first == std::u16string_view::npos) {
    notes->add(Caution{CautionKind::EmptySubject, {}, {}, false, 0});
    return;
  }
  size_t end = first;
  while (end < subject.size() && !IsBlank(subject[end]) && !IsAtSign(subject[end])) ++end;
  const std::u16string_view word = subject.substr(first, end - first);
  // Options are tried first; "-15" is no option (a digit follows the dash) and then reads as a
  // date.
  if (LooksLikeOption(word))
    notes->add(Caution{CautionKind::SubjectLikeOption, std::u16string(word), {}, false, 0});
  else if (LooksLikeDate(word))
    notes->add(Caution{CautionKind::SubjectLikeDate, std::u16string(word), {}, false, 0});
}

void NoteReminder(const ItemInput& item, ItemKind kind, uint8_t reminder, LineNotes* notes) {
  assert(notes != nullptr);
  if (reminder == 0) return;
  if (kind == Task) {
    // A task whose end is all zeros down to the second has no due date.
    if (CompareCivil(item.end, SYSTEMTIME{}, CivilPrecision::Second) == 0)
      notes->add(Caution{CautionKind::ReminderWithoutDue, {}, {}, false, 0});
  } else if (item.allDay != 0) {
    notes->add(Caution{CautionKind::AllDayReminder, {}, RecordOf(AppointmentReminder(CivilOf(item.start))), true, 0});
  }
}

RefusalHint HintForRefusedLine(const char16_t* line) {
  if (line == nullptr || line[0] == 0) return RefusalHint::None;
  // Only the first line is read; the hint looks no further either.
  std::u16string_view text(line);
  // Cut at the first carriage return or line feed; a line without one is kept whole.
  text = text.substr(0, text.find_first_of(u"\r\n"));
  // Measured in UTF-16 units of the first line.
  if (text.size() > LongestReadLine) return RefusalHint::LineTooLong;
  size_t atSigns = 0;
  size_t firstAt = std::u16string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsAtSign(text[i])) continue;
    // Counts every at-sign and records the position of the first.
    if (atSigns++ == 0) firstAt = i;
  }
  if (atSigns == 0) return RefusalHint::None;
  // Any second at-sign gives SeveralAtSigns before the character after the first is looked at.
  if (atSigns > 1) return RefusalHint::SeveralAtSigns;
  // An at-sign that is the line's last character falls through to BlankInLocation.
  if (firstAt + 1 < text.size() && IsBlank(text[firstAt + 1])) return RefusalHint::NothingAfterAtSign;
  return RefusalHint::BlankInLocation;
}

std::string CautionText(const Caution& caution) {
  // All three pieces are built for every kind; kinds whose text leaves them out ignore them.
  const std::string typed = Typed(caution.typed);
  const std::string value = DateValue(caution.value, caution.timed);
  const std::string number = std::to_string(caution.number);
  switch (caution.kind) {
    case CautionKind::MonthCarried:
      // Arguments are passed as typed, number, value and picked by position in the format.
      return TranslatedFormat("「%1$s」の月 %2$s は12を超えるため繰り越し、%3$s になりました", {typed, number, value});
    case CautionKind::DayCarried:
      return TranslatedFormat("「%1$s」の日 %2$s はその月の末日を過ぎるため繰り越し、%3$s になりました",
                              {typed, number, value});
    case CautionKind::HourCarried:
      return TranslatedFormat("「%1$s」の時 %2$s は24以上のため繰り越し、%3$s になりました", {typed, number, value});
    case CautionKind::MinuteCarried:
      return TranslatedFormat("「%1$s」の分 %2$s は60以上のため繰り越し、%3$s になりました", {typed, number, value});
    case CautionKind::EndInNextYear: return TranslatedFormat("「%1$s」は %2$s、開始の翌年に終わります", {typed, value});
    case CautionKind::DueInNextYear: return TranslatedFormat("「%1$s」の期限は %2$s、開始の翌年です", {typed, value});
    case CautionKind::LongItem:
      return TranslatedFormat("「%1$s」で期間が %2$s 日になり、%3$s に終わります", {typed, number, value});
    case CautionKind::SubjectLikeDate:
      return TranslatedFormat("「%s」は日時のようですが、件名の一部になりました", {typed});
    case CautionKind::SubjectLikeOption:
      return TranslatedFormat(
          "「%s」はオプションではありません。オプションは先頭の --dialogs=FORM と --dry-run、続く /c、/t、/a:on、"
          "/a:off です",
          {typed});
    case CautionKind::EmptySubject: return Translated("件名が空です");
    case CautionKind::OptionSkipped:
      return TranslatedFormat("「%s」はオプションではないため読み飛ばしました。オプションは /c、/t、/a:on、/a:off です",
                              {typed});
    case CautionKind::ReminderValueIgnored:
      return TranslatedFormat("「%s」は /a:on でも /a:off でもないため、リマインダーを変えていません", {typed});
    case CautionKind::AllDayReminder: return TranslatedFormat("終日予定のリマインダーは前日に鳴ります: %s", {value});
    case CautionKind::ReminderWithoutDue: return Translated("期限のない仕事にはリマインダーを設定しません");
  }
  // Reached only for a value outside the listed kinds.
  return {};
}

std::string HintText(RefusalHint hint) {
  switch (hint) {
    case RefusalHint::None: return {};
    case RefusalHint::BlankInLocation: return Translated("場所は最初の空白で終わります");
    case RefusalHint::SeveralAtSigns: return Translated("＠が複数あります: 場所は最初の＠に続く空白のない文字列です");
    case RefusalHint::NothingAfterAtSign: return Translated("＠の直後に場所がありません: 空白を入れずに続けて書きます");
    case RefusalHint::LineTooLong:
      // The bound is printed in decimal, the same LongestReadLine that HintForRefusedLine measures
      // against.
      return TranslatedFormat("行が長すぎます: 読めるのは %s 文字までです", {std::to_string(LongestReadLine)});
  }
  return {};
}
