// The store's floating-point date and its conversions to and from SYSTEMTIME.
//
// A DATE counts days since 1899-12-30 00:00; the fraction is the time of day. Before that day the
// whole part is negative and the fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00. Seconds take part, milliseconds and the day of week do not.
#pragma once

#include "ground/calendar_record.h"

using DATE = double;

// Years a DATE may carry here: four digits, as the calendar files write them.
constexpr int MinDateYear = 1;
constexpr int MaxDateYear = 9999;

// The first field, in the order below, that makes a record no date; None when it is one: year
// within the bounds above, month 1-12, day 1 to the month's length, hour 0-23, minute and second
// 0-59.
enum class DateFault { None, Year, Month, Day, TimeOfDay };
DateFault FindDateFault(const SYSTEMTIME& record);

// Returns true and sets *date when record is a date (FindDateFault finds nothing). Otherwise
// returns false and leaves *date unchanged.
bool SystemTimeToDate(const SYSTEMTIME& record, DATE* date);

// Returns true and fills *record (to the nearest second; day of week and milliseconds 0) when
// date lies within the years above; false otherwise, *record unchanged.
bool DateToSystemTime(DATE date, SYSTEMTIME* record);
