#include "engine/hit_facts.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/text_utils.h"

namespace tarnwick {

namespace {

std::string_view withoutSpace(std::string_view text) {
    return text.substr(leadingCSpace(text));
}

// A leading decimal integer (white space, a sign, digits), as the date conversion reads one.
KeyValue leadingInteger(std::string_view text) {
    text = withoutSpace(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? KeyValue::whole(value) : KeyValue();
}

// A leading decimal number with an optional point and exponent, as the size conversion reads one
// (no hex, inf or nan).
double leadingDouble(std::string_view text) {
    text = withoutSpace(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const std::size_t digitAt = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool startsNumber = digitAt < text.size() && (isDigit(text[digitAt]) || text[digitAt] == '.');
    if (!startsNumber) return std::nan("");
    // Most sizes are whole numbers of bytes: read those without the library's general parser.
    std::size_t at = digitAt;
    std::uint64_t whole = 0;
    while (at < text.size() && at - digitAt < 18 && isDigit(text[at])) whole = whole * 10 + (text[at++] - '0');
    const bool more = at < text.size() && (isDigit(text[at]) || text[at] == '.' || text[at] == 'e' || text[at] == 'E');
    if (at > digitAt && !more) return digitAt == 1 ? -static_cast<double>(whole) : static_cast<double>(whole);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    return error == std::errc() ? value : std::nan("");
}

KeyValue leadingNumber(std::string_view text) {
    return KeyValue::decimal(leadingDouble(text));
}

// Days from 1970-01-01 to the proleptic Gregorian date y-m-d.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The number of `count` digits at `text[at]`, or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

KeyValue calendarSeconds(std::string_view text) {
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || text[4] != '-' || text[7] != '-')
        return KeyValue();
    std::int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (text.size() >= 19 && text[10] == ' ' && text[13] == ':' && text[16] == ':' && hour >= 0 && minute >= 0 &&
        second >= 0)
        seconds += hour * 3600 + minute * 60 + second;
    return KeyValue::whole(seconds);
}

}  // namespace

KeyValue readHitKey(const SourceFormat& format, const DumpRecord& record, HitKey key) {
    const auto read = [&](Field field, KeyValue (*parse)(std::string_view)) {
        return format.has(field) ? parse(format.text(record, field)) : KeyValue();
    };
    switch (key) {
        case HitKey::Seeds: return read(Field::Seeds, leadingInteger);
        case HitKey::Peers: return read(Field::Peers, leadingInteger);
        case HitKey::Size: return read(Field::Size, leadingNumber);
        case HitKey::Files: return read(Field::Files, leadingInteger);
        case HitKey::Date: return read(Field::Date, format.calendarDate ? calendarSeconds : leadingInteger);
    }
    return KeyValue();
}

HitKeys readHitKeys(const SourceFormat& format, const DumpRecord& record) {
    HitKeys keys;
    for (std::size_t k = 0; k < kHitKeyCount; ++k) keys.values[k] = readHitKey(format, record, static_cast<HitKey>(k));
    return keys;
}

}  // namespace tarnwick
