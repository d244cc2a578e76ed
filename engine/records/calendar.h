#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// Dates of the proleptic Gregorian calendar, as the dumps and the date limits write them.

bool isLeapYear(std::int64_t year);
// 28 to 31; `month` 1-12.
unsigned daysInMonth(std::int64_t year, unsigned month);
// Days from 1970-01-01 to y-m-d.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

// "YYYY-MM-DD" in shape: four digits, dash, two digits, dash, two digits; what follows is not read.
bool startsWithDayShape(std::string_view text);
// Whether `text` starts with YYYY-MM-DD naming a day the calendar has (months 01-12, days as the
// month has them).
bool startsWithRealDay(std::string_view text);

// Seconds since 1970 of the UTC date YYYY-MM-DD that `text` starts with and of the time " hh:mm:ss"
// right after it where one has that shape. Nothing when the text starts with no real day, or its
// time is none of the day's (hour 24 or more, minute or second 60 or more).
std::optional<std::int64_t> calendarSeconds(std::string_view text);

}  // namespace tarnwick
