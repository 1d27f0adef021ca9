// SYSTEMTIME records as short texts, for test tables and failure messages.
//
// The text is "YYYY-MM-DD HH:MM", followed by " dow=N", " s=N" and " ms=N" for each of day of
// week, second and milliseconds that is not 0, so a dump shows a stray write to those fields.
// Values out of range are written as they are ("2024-13-00 24:60").
#pragma once

#include <string>

#include "platform/systime.h"

std::string SystemTimeText(const SYSTEMTIME& time);

// The record a "YYYY-MM-DD HH:MM" text names (day of week, second, milliseconds 0); throws
// std::invalid_argument for any other text, which the test framework reports as a failure.
SYSTEMTIME SystemTimeFromText(const std::string& text);
