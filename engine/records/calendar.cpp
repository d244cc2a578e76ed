/*
 * Checks and converts calendar dates held as text, using integer arithmetic alone. The shape of a
 * date is tested first, then its month and day, and after that it is turned into days and seconds.
 * That order matters, because the month indexes a table of twelve entries.
 */
#include "engine/records/calendar.h"

#include "engine/query/text_utils.h"

namespace tarnwick {

namespace {

// The number of `count` digits at `text[at]`, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // Too short a text gives -1 instead of a read past its end, so calendarSeconds can ask for
    // time digits before checking the length.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 becomes year 1969, era 4, year of era 369 and day of year 306. That makes 584388
    // + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool startsWithDayShape(std::string_view text) {
    if (text.size() < 10) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !isDigit(text[i])) return false;
    }
    return true;
}

bool startsWithRealDay(std::string_view text) {
    if (!startsWithDayShape(text)) return false;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    // The month is tested before daysInMonth runs, which would otherwise index outside its table.
    return month >= 1 && month <= 12 && day >= 1 &&
           static_cast<unsigned>(day) <= daysInMonth(year, static_cast<unsigned>(month));
}

std::optional<std::int64_t> calendarSeconds(std::string_view text) {
    if (!startsWithRealDay(text)) return std::nullopt;
    const auto month = static_cast<unsigned>(digitsAt(text, 5, 2));
    const auto day = static_cast<unsigned>(digitsAt(text, 8, 2));
    std::int64_t seconds = daysFromCivil(digitsAt(text, 0, 4), month, day) * 86400;
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const bool timeShape = text.size() >= 19 && text[10] == ' ' && text[13] == ':' && text[16] == ':' && hour >= 0 &&
                           minute >= 0 && second >= 0;
    // A bare date, or one followed by other text, counts as midnight. A time of the right shape
    // but out of range gives nothing instead.
    if (!timeShape) return seconds;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // For 01:02:03 this adds 3600 + 120 + 3 = 3723 seconds.
    return seconds + hour * 3600 + minute * 60 + second;
}

}  // namespace tarnwick
