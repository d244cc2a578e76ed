/*
 * Reads the numbers a hit is ranked and filtered by out of a record's text fields. readHitKey
 * picks the field and parser for one key, and readHitKeys calls it for each key in turn. A field
 * the format lacks gives a default KeyValue. The number parsers skip leading space, read as far as
 * the number goes and ignore what follows.
 */
#include "engine/hit_facts.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/calendar.h"
#include "engine/text_utils.h"

namespace tarnwick {

namespace {

std::string_view withoutSpace(std::string_view text) {
    return text.substr(leadingCSpace(text));
}

// A leading decimal integer (white space, a sign, digits), as the date conversion reads one.
KeyValue leadingInteger(std::string_view text) {
    text = withoutSpace(text);
    // from_chars takes a minus sign but no plus, so a plus is dropped first.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text is no error: "12 abc" gives 12. No digits, or a number beyond 64 bits, gives a
    // default KeyValue.
    return error == std::errc() ? KeyValue::whole(value) : KeyValue();
}

// A leading decimal number with an optional point and exponent, as the size conversion reads one
// (no hex, inf or nan).
double leadingDouble(std::string_view text) {
    text = withoutSpace(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const std::size_t digitAt = !text.empty() && text[0] == '-' ? 1 : 0;
    // Keeps out "inf" and "nan", which from_chars would accept in general format.
    const bool startsNumber = digitAt < text.size() && (isDigit(text[digitAt]) || text[digitAt] == '.');
    if (!startsNumber) return std::nan("");
    // Most sizes are whole numbers of bytes: read those without the library's general parser.
    std::size_t at = digitAt;
    // The loop takes at most 18 digits, so this stays below 10^18 and cannot overflow.
    std::uint64_t whole = 0;
    while (at < text.size() && at - digitAt < 18 && isDigit(text[at])) whole = whole * 10 + (text[at++] - '0');
    // A 19th digit, a point or an exponent needs the general parser: "1.5" stops at the point with
    // whole = 1, which must not be returned.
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

KeyValue calendarDate(std::string_view text) {
    const std::optional<std::int64_t> seconds = calendarSeconds(text);
    return seconds ? KeyValue::whole(*seconds) : KeyValue();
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
        case HitKey::Date: return read(Field::Date, format.calendarDate ? calendarDate : leadingInteger);
    }
    return KeyValue();
}

HitKeys readHitKeys(const SourceFormat& format, const DumpRecord& record) {
    HitKeys keys;
    // The cast needs the HitKey values to run from 0 without gaps.
    for (std::size_t k = 0; k < kHitKeyCount; ++k) keys.values[k] = readHitKey(format, record, static_cast<HitKey>(k));
    return keys;
}

}  // namespace tarnwick
