/*
 * Converts raw size, date and verified fields into the text a page shows. leadingDecimal and
 * leadingInteger read the number that starts a field, convertSize and convertDate format it, and
 * sizeHtml and dateHtml fall back to the escaped field when there is no result. Failure travels as
 * an empty optional, with the reason stored if the caller passed a string. Success leaves that
 * string untouched, so test the optional and not the string.
 */
#include "engine/render/value_format.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/query/text_utils.h"

namespace tarnwick {

namespace {

void setFailure(std::string* failure, const char* text) {
    if (failure != nullptr) *failure = text;
}

// The decimal conversion must not follow the process locale (a toolkit may have set one whose
// decimal point is a comma); the C locale is created once and never changed.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Length of the longest decimal number at the start of `s`, 0 when none starts there.
std::size_t decimalPrefix(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers while "." and
    // "+" are not.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is taken only when a digit follows: "12e+" has length 2, "12e+3" has length
        // 5.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

std::optional<double> leadingDecimal(std::string_view field, std::string* failure) {
    field.remove_prefix(leadingCSpace(field));
    // Cutting the number out first keeps strtod from reading forms it would accept by itself:
    // "0x10" is cut to "0".
    const std::size_t length = decimalPrefix(field);
    if (length == 0) {
        setFailure(failure, "invalid stod argument");
        return std::nullopt;
    }
    // Sorting reads this for every hit: a short number is copied to the stack.
    char small[64];
    std::string large;
    const char* number = small;
    // The view need not end in a NUL, which strtod needs, hence the copy. 63 characters still
    // leave room for it; 64 go to the string.
    if (length < sizeof small) {
        std::memcpy(small, field.data(), length);
        small[length] = '\0';
    } else {
        large.assign(field.substr(0, length));
        number = large.c_str();
    }
    // strtod does not reset errno on success, so an old ERANGE would look like a failure of this
    // number.
    errno = 0;
    const locale_t locale = cLocale();
    // Without a C locale object the plain conversion is the best that is left.
    const double value =
        locale != static_cast<locale_t>(nullptr) ? strtod_l(number, nullptr, locale) : std::strtod(number, nullptr);
    if (errno == ERANGE) {
        setFailure(failure, "stod argument out of range");
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> leadingInteger(std::string_view field, std::string* failure) {
    std::size_t i = leadingCSpace(field);
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    // A digit must follow the sign directly, so "-" and "- 5" are refused.
    if (i >= field.size() || !isDigit(field[i])) {
        setFailure(failure, "invalid stoll argument");
        return std::nullopt;
    }
    // Magnitude up to 2^63 (the most negative value) fits an unsigned accumulator.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; i < field.size() && isDigit(field[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(field[i] - '0');
        // Tests magnitude * 10 + digit > limit without overflowing. At 922337203685477580 a
        // positive number may take a 7, where the quotient is the same value, but not an 8, where
        // it is one less.
        if (magnitude > (limit - digit) / 10) {
            setFailure(failure, "stoll argument out of range");
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // 2^63 has no positive int64_t to negate, so it is returned as INT64_MIN directly.
    return magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

namespace {

std::string escapedField(std::string_view field) {
    std::string out;
    appendHtmlText(out, field);
    return out;
}

}  // namespace

std::optional<std::string> convertSize(std::string_view field, std::string* failure) {
    const std::optional<double> bytes = leadingDecimal(field, failure);
    if (!bytes) return std::nullopt;
    // This is 1/1024, a power of two, so a double holds it exactly.
    constexpr double kStep = 0.0009765625;
    double value = *bytes * kStep;
    const char* unit = "KB";
    // The comparison is strict: 1048576 bytes stay "1024KB", while 1572864 bytes are 1536 KB and
    // become "1.5MB". Negative sizes stay in KB.
    if (value > 1024.0) {
        value *= kStep;
        unit = "MB";
        if (value > 1024.0) {
            value *= kStep;
            unit = "GB";
        }
    }
    // Rounding comes after the unit is chosen, so 1023.99 KB shows as "1024KB". Doubles from 1e16
    // up have no fraction left to round.
    if (std::fabs(value) < 1e16) value = std::nearbyint(value * 10) / 10;
    char buffer[64];
    // to_chars ignores the locale and writes no terminator, so the text ends at written.ptr. Six
    // significant digits turn 1234567.8 into "1.23457e+06".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, written.ptr);
    text += unit;
    return text;
}

std::optional<std::string> convertDate(std::string_view field, std::string* failure) {
    const std::optional<std::int64_t> seconds = leadingInteger(field, failure);
    if (!seconds) return std::nullopt;
    const std::time_t time = static_cast<std::time_t>(*seconds);
    std::tm local{};
    // Enough for any int year: at most 11 characters, 6 for month and day, and the terminator.
    char buffer[20];
    if (localtime_r(&time, &local) == nullptr) {
        setFailure(failure, "local time conversion failed");
        return std::nullopt;
    }
    // strftime computes the year as an int, which wraps from the year 2^31 on.
    const std::int64_t year = std::int64_t{local.tm_year} + 1900;
    if (year > INT_MAX) {
        if (std::strftime(buffer, sizeof buffer, "-%m-%d", &local) == 0) {
            setFailure(failure, "local time conversion failed");
            return std::nullopt;
        }
        return std::to_string(year) + buffer;
    }
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local) == 0) {
        setFailure(failure, "local time conversion failed");
        return std::nullopt;
    }
    return std::string(buffer);
}

std::string sizeHtml(std::string_view field) {
    std::optional<std::string> text = convertSize(field);
    // Converted text holds just a number and a unit, so it needs no escaping.
    return text ? std::move(*text) : escapedField(field);
}

std::string dateHtml(std::string_view field) {
    std::optional<std::string> text = convertDate(field);
    return text ? std::move(*text) : escapedField(field);
}

std::string_view verifiedText(std::string_view slot) {
    // The whole slot is compared, so "01", "1 " and an empty slot all give "no".
    return slot == "1" ? "yes" : "no";
}

}  // namespace tarnwick
