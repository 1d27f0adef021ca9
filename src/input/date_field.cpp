// The date field reader: a digit run folded to half-width, cut into pairs and read by the form
// that its pair count and the all-day flag choose (DateForms).
#include "input/date_field.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <string>

#include "input/calendar.h"
#include "input/error_text.h"
#include "input/messages.h"
#include "platform/locale_map.h"
#include "platform/wide_string.h"

namespace {

// The longest text that can be folded: the mapping takes its lengths as int, and the work
// buffer holds 2n + 1 units.
constexpr size_t MaxFoldLength = (INT_MAX - 1) / 2;

// How the fields a form leaves out are filled from the reference.
enum class Completion {
  None,         // the form names its own year: nothing is filled
  MonthForDay,  // ResolveMonthForDay
  DayForTime,   // ResolveDayForTime
  YearRule,     // the reference's year, the next one when (month, day) lies before the reference's
};

constexpr int KeepAllDay = -1;  // the flag itself chose the form and stays as it came in

// One way of reading a run of pairs.
struct DateForm {
  const char* layout;     // two letters per pair: YY (twice: century, then year), MM, DD, HH, mm
  Completion completion;  // how the rest is filled from the reference
  int allDayOnExit;       // 1 date-only form, 0 timed form, or KeepAllDay
};

enum FormId {
  Day,
  Hour,
  MonthDay,
  HourMinute,
  MonthDayHour,
  YearDate,
  MonthDayTime,
  YearDateHour,
  YearDateTime,
  FormCount
};

constexpr DateForm DateForms[] = {
    {"DD", Completion::MonthForDay, KeepAllDay}, {"HH", Completion::DayForTime, KeepAllDay},
    {"MMDD", Completion::YearRule, KeepAllDay},  {"HHmm", Completion::DayForTime, KeepAllDay},
    {"MMDDHH", Completion::YearRule, 0},         {"YYYYMMDD", Completion::None, 1},
    {"MMDDHHmm", Completion::YearRule, 0},       {"YYYYMMDDHH", Completion::None, 0},
    {"YYYYMMDDHHmm", Completion::None, 0},
};
static_assert(sizeof DateForms / sizeof DateForms[0] == FormCount, "one form per FormId");

// The form for a run of pairs, or null when the count names none (no pairs at all). One or two
// pairs are a date with the flag set and a time without it; four pairs are a date-only form
// with a year when the first pair is 13 or more, else a month and a time.
const DateForm* ChooseForm(int pairs, uint8_t allDay, uint16_t firstPair) {
  switch (pairs) {
    case 1: return &DateForms[allDay ? Day : Hour];
    case 2: return &DateForms[allDay ? MonthDay : HourMinute];
    case 3: return &DateForms[MonthDayHour];
    case 4: return &DateForms[firstPair > 12 ? YearDate : MonthDayTime];
    case 5: return &DateForms[YearDateHour];
    case 6: return &DateForms[YearDateTime];
    default: return nullptr;
  }
}

// Stores the pairs into the fields the layout names; "YYYY" makes the year P1 * 100 + P2.
void FillFields(const char* layout, const uint16_t* pairs, int count, SYSTEMTIME* result) {
  for (int i = 0; i < count; ++i) {
    switch (layout[2 * i]) {
      case 'Y': result->wYear = static_cast<uint16_t>(result->wYear * 100 + pairs[i]); break;
      case 'M': result->wMonth = pairs[i]; break;
      case 'D': result->wDay = pairs[i]; break;
      case 'H': result->wHour = pairs[i]; break;
      case 'm': result->wMinute = pairs[i]; break;
    }
  }
}

void Complete(Completion completion, SYSTEMTIME* result, const SYSTEMTIME* reference) {
  switch (completion) {
    case Completion::None: break;
    case Completion::MonthForDay: ResolveMonthForDay(result, reference); break;
    case Completion::DayForTime: ResolveDayForTime(result, reference); break;
    case Completion::YearRule:
      // Only month and day decide: a time that has already passed today stays today.
      result->wYear = reference->wYear;
      if (CompareMonthDay(result, reference) < 0) ++result->wYear;
      break;
  }
}

}  // namespace

// Folds into a zero-filled work buffer of 2n + 1 units, room for a mapping that lengthens the
// text; the folded length decides. A mapping that writes nothing gives no pairs and success.
int ReadDigitPairs(const char16_t* text, uint16_t* slots, int* count) {
  assert(text != nullptr && slots != nullptr && count != nullptr && *count >= 0);
  for (int i = 0; i < *count; ++i) slots[i] = 0;

  size_t length = wcslen16(text);
  if (length > MaxFoldLength) return 0;  // far more pairs than any capacity anyway
  int sourceLength = static_cast<int>(length);
  int capacity = 2 * sourceLength + 1;
  std::u16string folded(static_cast<size_t>(capacity), u'\0');
  LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_HALFWIDTH, text, sourceLength, folded.data(), capacity);

  size_t foldedLength = wcslen16(folded.c_str());
  if (foldedLength % 2 != 0 || foldedLength / 2 > static_cast<size_t>(*count)) return 0;

  *count = static_cast<int>(foldedLength / 2);
  for (int i = 0; i < *count; ++i) {
    int value = 0;
    ScanTwoDigits(&folded[2 * static_cast<size_t>(i)], &value);
    slots[i] = static_cast<uint16_t>(value);
  }
  return 1;
}

const char* FormLayout(const char16_t* text, uint8_t allDay) {
  uint16_t pairs[MaxDigitPairs];
  int count = MaxDigitPairs;
  if (text == nullptr || !ReadDigitPairs(text, pairs, &count) || count == 0) return nullptr;
  const DateForm* form = ChooseForm(count, allDay, pairs[0]);
  return form != nullptr ? form->layout : nullptr;
}

int ReadDateField(const char16_t* text, SYSTEMTIME* result, uint8_t* allDay, const SYSTEMTIME* reference) {
  assert(result != nullptr && allDay != nullptr && reference != nullptr);
  *result = SYSTEMTIME{};
  if (text == nullptr || text[0] == 0) {
    SetErrorText(u"");
    return 0;
  }

  uint16_t pairs[MaxDigitPairs];
  int count = MaxDigitPairs;
  const DateForm* form = ReadDigitPairs(text, pairs, &count) ? ChooseForm(count, *allDay, pairs[0]) : nullptr;
  if (form == nullptr) {
    SetErrorText(MessageText(BadDateMessage));
    return 0;
  }

  FillFields(form->layout, pairs, count, result);
  Complete(form->completion, result, reference);
  if (form->allDayOnExit != KeepAllDay) *allDay = static_cast<uint8_t>(form->allDayOnExit);
  return 1;
}
