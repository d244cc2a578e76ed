/*
 * Turns the text fields of a record into the key values that hits are compared by. For each key, a
 * table row names the field and the way to read it, and the source's format says whether the field
 * exists and how its dates are written. Text after a leading number is ignored, and a field
 * without a readable number gives an empty key rather than zero.
 */
#include "engine/records/hit_facts.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/query/text_utils.h"
#include "engine/records/calendar.h"

namespace tarnwick {

namespace {

std::string_view withoutSpace(std::string_view text) {
    return text.substr(leadingCSpace(text));
}

// A leading decimal integer (white space, a sign, digits), as the date conversion reads one.
KeyValue leadingInteger(std::string_view text) {
    text = withoutSpace(text);
    // std::from_chars takes a minus sign but not a plus, so a plus has to be removed first.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12 files" gives 12. No digits, or a value beyond 64 bits, gives an empty key.
    return error == std::errc() ? KeyValue::whole(value) : KeyValue();
}

// A leading decimal number with an optional point and exponent, as the size conversion reads one
// (no hex, inf or nan).
double leadingDouble(std::string_view text) {
    text = withoutSpace(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const std::size_t digitAt = !text.empty() && text[0] == '-' ? 1 : 0;
    // std::from_chars also accepts "inf" and "nan"; requiring a digit or a point after the sign
    // keeps those words out.
    const bool startsNumber = digitAt < text.size() && (isDigit(text[digitAt]) || text[digitAt] == '.');
    if (!startsNumber) return std::nan("");
    // Most sizes are whole numbers of bytes: read those without the library's general parser.
    std::size_t at = digitAt;
    // At most 18 digits are gathered here, and 999999999999999999 fits in 64 bits, so the sum
    // cannot overflow.
    std::uint64_t whole = 0;
    while (at < text.size() && at - digitAt < 18 && isDigit(text[at])) whole = whole * 10 + (text[at++] - '0');
    // "1500 bytes" is finished here as 1500. A nineteenth digit, a point or an exponent, as in
    // "1.5e3", sends the whole text to the general parser.
    const bool more = at < text.size() && (isDigit(text[at]) || text[at] == '.' || text[at] == 'e' || text[at] == 'E');
    if (at > digitAt && !more) return digitAt == 1 ? -static_cast<double>(whole) : static_cast<double>(whole);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // A lone point fails to parse and a value outside the range of double is an error too; both
    // become NaN.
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
    const SortKeyRow& row = sortKeyRow(key);
    // Checked before the text is fetched, so a source without the field gives an empty key.
    if (!format.has(row.field)) return KeyValue();
    const std::string_view text = format.text(record, row.field);
    switch (row.read) {
        case KeyRead::Whole: return leadingInteger(text);
        case KeyRead::Decimal: return leadingNumber(text);
        // The same key is read as calendar text or as an integer, depending on the source.
        case KeyRead::SourceDate: return format.calendarDate ? calendarDate(text) : leadingInteger(text);
    }
    return KeyValue();
}

HitKeys readHitKeys(const SourceFormat& format, const DumpRecord& record) {
    HitKeys keys;
    // The loop counter is cast to the key, so the HitKey values must run from 0 without gaps.
    for (std::size_t k = 0; k < kHitKeyCount; ++k) keys.values[k] = readHitKey(format, record, static_cast<HitKey>(k));
    return keys;
}

}  // namespace tarnwick
