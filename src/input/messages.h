// The nine messages a user can be shown, each written once.
//
// Eight are the input checks' refusals, which the readers leave in g_errorText through
// SetErrorText; the last is the driver's notice that the store did not take the item. Every
// reader, the driver, the fuzz targets and the tests take the text from here. Each Japanese text
// is also the message id of its translations (ground/translation.h): MessageText gives the
// text in the user's language, and the text itself where no catalogue has one.
#pragma once

#include "ground/translation.h"

enum MessageId {
  BadLineMessage,            // the line is not of the item line's form
  BadDateMessage,            // a digit run is no date form
  EndWithoutStartMessage,    // an appointment's end with no start
  TimedEndNeedsTimeMessage,  // a timed start with a date-only end
  AllDayEndHasTimeMessage,   // an all-day start with a timed end
  EndBeforeStartMessage,     // an appointment that ends before it starts
  TaskHasTimeMessage,        // a task's date with a time of day
  DueBeforeStartMessage,     // a task due before its start
  NotStoredMessage,          // the store writer failed
  MessageCount
};

constexpr const char16_t* MessageTexts[] = {
    CatalogueText(u"入力形式が間違っています。"),
    CatalogueText(u"日付の形式が間違っています。"),
    CatalogueText(u"終了日時のみの入力はできません。"),
    CatalogueText(u"終日予定ではないため、終了日時に時分を入力してください。"),
    CatalogueText(u"終日予定のため、終了日時に時分は入力できません。"),
    CatalogueText(u"開始日時より終了日時が小さいです。"),
    CatalogueText(u"仕事では時分の入力はできません。"),
    CatalogueText(u"開始日より期限が小さいです。"),
    CatalogueText(u"登録に失敗しました。"),
};
static_assert(sizeof MessageTexts / sizeof MessageTexts[0] == MessageCount, "one text per MessageId");

inline const char16_t* MessageText(MessageId id) { return Translated(MessageTexts[id]); }
