// The confirmation question, built line by line from the item kind's table, and its Yes/No box.
#include "store/confirm.h"

#include <cassert>
#include <cstring>
#include <span>
#include <string>

#include "ground/caption.h"
#include "ground/translation.h"
#include "input/run_settings.h"
#include "platform/message_box.h"
#include "platform/wide_string.h"
#include "store/store_writer.h"

namespace {

// What fills a line's %s.
enum class LineArgument {
  None,      // the line has no %s
  Subject,   // the item's subject
  Location,  // the item's location
  Start,     // the display text of start
  End,       // the display text of end (a task's due date)
};

// When a line is part of the question.
enum class LinePresence {
  Always,
  WithArgument,  // only when the argument's text is not empty
  AllDay,        // only when allDay is not 0
  Timed,         // only when allDay is 0
};

struct QuestionLine {
  const char16_t* format;  // one line ending in a line feed; "%s" for the argument; a message id
  LineArgument argument;
  LinePresence presence;
};

constexpr QuestionLine AppointmentLines[] = {
    {CatalogueText(u"件名:%s\n"), LineArgument::Subject, LinePresence::Always},
    {CatalogueText(u"場所:%s\n"), LineArgument::Location, LinePresence::WithArgument},
    {CatalogueText(u"開始:%s\n"), LineArgument::Start, LinePresence::Always},
    {CatalogueText(u"終了:%s\n"), LineArgument::End, LinePresence::Always},
    {CatalogueText(u"終日：はい\n"), LineArgument::None, LinePresence::AllDay},
    {CatalogueText(u"終日：いいえ\n"), LineArgument::None, LinePresence::Timed},
};

constexpr QuestionLine TaskLines[] = {
    {CatalogueText(u"件名:%s\n"), LineArgument::Subject, LinePresence::Always},
    {CatalogueText(u"開始日:%s\n"), LineArgument::Start, LinePresence::WithArgument},
    {CatalogueText(u"期限:%s\n"), LineArgument::End, LinePresence::WithArgument},
};

// The texts that fill the lines' %s.
struct LineTexts {
  std::u16string subject;   // the item's, shortened
  std::u16string location;  // the item's, shortened
  const char16_t* start;    // the display text of start
  const char16_t* end;      // the display text of end
};

// text whole when it has at most MaxShownFieldUnits units; otherwise its first units and "…",
// MaxShownFieldUnits in all, never cutting a surrogate pair.
std::u16string Shortened(const std::u16string& text) {
  if (text.size() <= MaxShownFieldUnits) return text;
  size_t kept = MaxShownFieldUnits - 1;
  if (text[kept] >= 0xDC00 && text[kept] <= 0xDFFF && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
  return text.substr(0, kept) + u"\u2026";
}

// The text for the line's %s, or null when it has none.
const char16_t* ArgumentOf(const QuestionLine& line, const LineTexts& texts) {
  switch (line.argument) {
    case LineArgument::None: return nullptr;
    case LineArgument::Subject: return texts.subject.c_str();
    case LineArgument::Location: return texts.location.c_str();
    case LineArgument::Start: return texts.start;
    case LineArgument::End: return texts.end;
  }
  return nullptr;
}

bool IsPresent(const QuestionLine& line, const char16_t* argument, uint8_t allDay) {
  switch (line.presence) {
    case LinePresence::Always: return true;
    case LinePresence::WithArgument: return argument[0] != 0;
    case LinePresence::AllDay: return allDay != 0;
    case LinePresence::Timed: return allDay == 0;
  }
  return true;
}

}  // namespace

void FormatDateTime(char16_t* text, const SYSTEMTIME* time) {
  assert(text != nullptr && time != nullptr);
  if (IsEmptyDate(time)) {
    text[0] = 0;
  } else if (time->wHour != 0) {
    snwprintf16(text, DisplayTextCapacity, u"%04d/%02d/%02d %02d:%02d", time->wYear, time->wMonth, time->wDay,
                time->wHour, time->wMinute);
  } else {
    snwprintf16(text, DisplayTextCapacity, u"%04d/%02d/%02d", time->wYear, time->wMonth, time->wDay);
  }
}

namespace {

// Shows heading (one line ending in a line feed; "%s" is the item kind) and the lines of kind for
// the item in a Yes/No box; 1 for Yes.
int AskAbout(const char16_t* heading, const ItemInput& input, ItemKind kind) {
  char16_t question[QuestionCapacity] = {};
  char16_t line[QuestionCapacity] = {};
  char16_t startText[DisplayTextCapacity];
  char16_t endText[DisplayTextCapacity];
  FormatDateTime(startText, &input.start);
  FormatDateTime(endText, &input.end);
  const LineTexts texts{Shortened(input.subject), Shortened(input.location), startText, endText};

  const bool isAppointment = kind == Appointment;
  snwprintf16(question, QuestionCapacity, heading, isAppointment ? Translated(u"予定") : Translated(u"仕事"));
  const std::span<const QuestionLine> lines =
      isAppointment ? std::span<const QuestionLine>(AppointmentLines) : std::span<const QuestionLine>(TaskLines);
  for (const QuestionLine& questionLine : lines) {
    const char16_t* argument = ArgumentOf(questionLine, texts);
    if (!IsPresent(questionLine, argument, input.allDay)) continue;
    if (argument == nullptr) {
      wcslcat16(question, Translated(questionLine.format), QuestionCapacity);
    } else {
      // With the texts shortened, no line and no question reaches the bounds in any language.
      snwprintf16(line, QuestionCapacity, Translated(questionLine.format), argument);
      wcslcat16(question, line, QuestionCapacity);
    }
  }
  return MessageBoxW(nullptr, question, ProgramCaption, MB_YESNO) == IDYES ? 1 : 0;
}

}  // namespace

int ConfirmItem(const ItemInput* input) {
  assert(input != nullptr);
  // TRANSLATORS: the question's heading; %s is the item kind, 予定 (appointment) or 仕事 (task).
  return AskAbout(Translated(u"以下の%sを登録します。よろしいですか？\n"), *input, g_itemKind);
}

int ConfirmRemoval(const ItemInput* input, ItemKind kind, bool outcomeUnknown) {
  assert(input != nullptr);
  // TRANSLATORS: the heading of the question before an item is removed again (--undo); %s is
  // the item kind, 予定 (appointment) or 仕事 (task). The second is for an item whose store did
  // not answer when it was stored.
  const char16_t* heading = outcomeUnknown ? Translated(u"以下の%sは登録できたかどうか分かりません。削除しますか？\n")
                                           : Translated(u"以下の%sを削除します。よろしいですか？\n");
  return AskAbout(heading, *input, kind);
}
