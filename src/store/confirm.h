// Confirmation dialog: asks whether the accepted item should be registered, and, for --undo,
// whether a stored one should be removed.
//
// ConfirmItem composes one question (a heading, then one line per field of the item kind in
// g_itemKind, each ending in a line feed), shows it in a Yes/No message box and returns 1 for
// Yes, 0 otherwise. A subject or location longer than MaxShownFieldUnits is shown shortened,
// ending in "…", so that every line of the question is always shown (the item keeps the whole
// text); the question stays far below QuestionCapacity. FormatDateTime makes the display form
// of a date.
#pragma once

#include <cstddef>

#include "input/item_input.h"

constexpr size_t QuestionCapacity = 1024;   // units of the question and of one line, terminator included
constexpr size_t DisplayTextCapacity = 20;  // "yyyy/mm/dd hh:mm" takes 16, terminator included
// Units of a subject or location in the question, "…" included: two fields at this bound take 600
// of QuestionCapacity's units, leaving over 400 for the heading and the other lines in any language.
constexpr size_t MaxShownFieldUnits = 300;

// Writes into text (DisplayTextCapacity units): "" for an all-zero record, "%04d/%02d/%02d %02d:%02d"
// when the hour is not 0, "%04d/%02d/%02d" otherwise (so 00:30 shows as the date alone).
void FormatDateTime(char16_t* text, const SYSTEMTIME* time);

int ConfirmItem(const ItemInput* input);

// Asks whether an item that an earlier run stored should be removed again: the lines of kind as
// ConfirmItem lists them, under the heading "以下の%sを削除します。よろしいですか？" (%s the item
// kind), or, for an item whose store did not answer when it was stored (outcomeUnknown),
// "以下の%sは登録できたかどうか分かりません。削除しますか？". 1 for Yes, 0 otherwise.
int ConfirmRemoval(const ItemInput* input, ItemKind kind, bool outcomeUnknown);
