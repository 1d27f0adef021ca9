// What the readers notice besides their result: cautions about a line they accepted, and a hint
// about why they refused one.
//
// The readers keep every lenient reading (a value out of range carried, an end a year on, a
// subject that holds what looked like a date): a caution only says what happened, naming what
// was typed and what it became. Noting changes nothing that is read, stored or returned. A line
// of ordinary use gets none: the rules below fire only on readings a user would not expect.
// A hint names the cause of a BadLineMessage refusal when the line shows it; the message itself
// stays as it is. CautionText and HintText give the texts in the user's language
// (ground/translation.h), with the typed text's controls replaced as one printed line's are
// (ground/display_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/calendar_record.h"
#include "input/item_input.h"

enum class CautionKind : uint8_t {
  MonthCarried,          // a month above 12, carried into the year; number: the month typed
  DayCarried,            // a day past its month's last, carried into the month; number: the day
  HourCarried,           // an hour of 24 or more, carried into the day; number: the hour
  MinuteCarried,         // a minute of 60 or more, carried into the hour; number: the minute
  EndInNextYear,         // an appointment's end the year rule put into the year after a start more
                         // than LongestUnnotedDays before it
  DueInNextYear,         // the same for a task's due date
  LongItem,              // an item longer than LongestUnnotedDays; number: its days
  SubjectLikeDate,       // the subject begins with what reads as a date, time or range
  SubjectLikeOption,     // the subject begins with what reads as an option ("-t", "--dialog=window")
  EmptySubject,          // nothing for a subject
  OptionSkipped,         // a slash option of no known letter ("/x"), skipped
  ReminderValueIgnored,  // "/a" with a value other than on and off, or none: changed nothing
  AllDayReminder,        // a reminder on an all-day appointment: it rings the day before; value: when
  ReminderWithoutDue,    // "/a:on" for a task without a due date: no reminder is set
};

struct Caution {
  CautionKind kind;
  std::u16string typed;  // what the user typed that it is about: digits, a word, an option
  SYSTEMTIME value{};    // what it became: the carried date, the end, when a reminder rings
  bool timed = false;    // value is shown with its time of day
  uint32_t number = 0;   // see the kind
};

// The refused line's cause, when it can be told.
enum class RefusalHint : uint8_t {
  None,
  BlankInLocation,     // one at-sign, a blank inside what follows it
  SeveralAtSigns,      // more than one at-sign, and a blank after the first
  NothingAfterAtSign,  // an at-sign followed by a blank
  LineTooLong,         // longer than LongestReadLine: past the pattern walk's depth bound
};

constexpr size_t MaxCautions = 8;       // more than any one line can raise
constexpr int LongestUnnotedDays = 31;  // an item longer than this is worth a caution
// A line longer than this may pass the depth bound of the pattern walk (pattern/matcher.h: two
// levels a unit, and a few more for the line's parts); a shorter one never does.
constexpr size_t LongestReadLine = 5984;

// What one run's readers noticed: the cautions in the order noted, and the hint of a refusal.
struct LineNotes {
  Caution cautions[MaxCautions];
  size_t count = 0;
  RefusalHint hint = RefusalHint::None;

  // Keeps caution unless MaxCautions are kept already.
  void add(Caution caution);
};

// The fields of a date that NormalizeTime carried and that typed gave itself (ReadDateField read
// it with allDay on entry into read; normalised is read after NormalizeTime), one caution each.
// What the completion from the reference carried (a day of the next month, the next day) is no
// typing and gets none.
void NoteCarriedFields(const char16_t* typed, uint8_t allDay, const SYSTEMTIME& read, const SYSTEMTIME& normalised,
                       LineNotes* notes);

// An item from start to end (a task's due date) longer than LongestUnnotedDays, told as one
// whose end the year rule put into the next year when the end's digits (endDigits, as typed)
// named no year.
void NoteItemLength(const char16_t* endDigits, const SYSTEMTIME& start, const SYSTEMTIME& end, bool allDay, bool task,
                    LineNotes* notes);

// An empty subject, or one whose first word reads as a date, a time or a range ("-15", "/15",
// "10:00", "1000-1100", "1000") or as an option ("-t", "--dialog=window").
void NoteSubject(std::u16string_view subject, LineNotes* notes);

// The reminder of an accepted item: an all-day appointment's rings the day before, a task without
// a due date gets none.
void NoteReminder(const ItemInput& item, ItemKind kind, uint8_t reminder, LineNotes* notes);

// The cause of a BadLineMessage refusal of line (null and empty lines have none).
RefusalHint HintForRefusedLine(const char16_t* line);

// The caution as one line, and the hint (empty for None), in the user's language.
std::string CautionText(const Caution& caution);
std::string HintText(RefusalHint hint);
