/*
 * Builds key values, orders them, and writes and reads their cursor text. The header's comparison
 * settles two present values of one kind itself and leaves other pairs to compareMixed, which
 * weighs a whole number against a decimal without rounding the whole number to a double. Cursor
 * text does not record the kind, so its reader must be told whether the key is whole.
 */
#include "engine/records/key_value.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace tarnwick {

namespace {

// 2^53: every whole number up to it in magnitude is a double.
constexpr std::int64_t kExactInDouble = std::int64_t{1} << 53;
// 2^63 as a double.
constexpr double kTwoTo63 = 9223372036854775808.0;

std::strong_ordering compareWholeDecimal(std::int64_t whole, double decimal) {
    // Both range tests must precede the cast below, which is undefined for a double outside 64
    // bits. They also settle the infinities; -2^63 itself passes, as it fits.
    if (decimal >= kTwoTo63) return std::strong_ordering::less;
    if (decimal < -kTwoTo63) return std::strong_ordering::greater;
    // Within range: the integral part converts exactly, the fraction decides a tie.
    const double integral = std::trunc(decimal);
    const auto truncated = static_cast<std::int64_t>(integral);
    if (whole != truncated) return whole <=> truncated;
    // For 5 against 5.5 the integral parts tie and 0.5 makes the whole number less; for -5 against
    // -5.5 the fraction is -0.5 and makes it greater.
    const double fraction = decimal - integral;
    if (fraction > 0) return std::strong_ordering::less;
    if (fraction < 0) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

std::strong_ordering reversed(std::strong_ordering order) {
    return 0 <=> order;
}

}  // namespace

KeyValue KeyValue::whole(std::int64_t value) {
    KeyValue out;
    out.kind_ = Kind::Whole;
    out.bits_ = static_cast<std::uint64_t>(value);
    return out;
}

KeyValue KeyValue::decimal(double value) {
    KeyValue out;
    // NaN has no place in a total order, so it becomes none before it can be stored.
    if (std::isnan(value)) return out;
    out.kind_ = Kind::Decimal;
    // -0 equals 0 but has other bits; storing one form gives both the same measure in measureOf.
    out.bits_ = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
    return out;
}

std::strong_ordering KeyValue::compareMixed(const KeyValue& a, const KeyValue& b) {
    // The operands are swapped so that none sorts last: with only a present this is false <=>
    // true, which is less.
    if (!a.present() || !b.present()) return b.present() <=> a.present();
    if (a.kind_ == Kind::Whole && b.kind_ == Kind::Whole) return a.wholeValue() <=> b.wholeValue();
    if (a.kind_ == Kind::Whole) return compareWholeDecimal(a.wholeValue(), b.approximate());
    if (b.kind_ == Kind::Whole) return reversed(compareWholeDecimal(b.wholeValue(), a.approximate()));
    // Neither is NaN.
    const double x = a.approximate();
    const double y = b.approximate();
    if (x < y) return std::strong_ordering::less;
    if (x > y) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

void appendKeyValueText(std::string& out, const KeyValue& value) {
    if (!value.present()) {
        out += '-';
        return;
    }
    char buffer[64];
    const std::int64_t whole = value.wholeValue();
    const bool exactDouble = !value.isWhole() || (whole >= -kExactInDouble && whole <= kExactInDouble);
    // Whole numbers a double holds keep the form earlier cursors gave them.
    const auto end = exactDouble ? std::to_chars(buffer, buffer + sizeof buffer, value.approximate())
                                 : std::to_chars(buffer, buffer + sizeof buffer, whole);
    out += 'd';
    out.append(buffer, end.ptr);
}

bool parseKeyValueText(std::string_view text, bool whole, KeyValue& value) {
    if (text == "-") {
        value = KeyValue();
        return true;
    }
    if (text.size() < 2 || text.front() != 'd' || text[1] == '+') return false;
    text.remove_prefix(1);
    const char* const first = text.data();
    const char* const last = text.data() + text.size();
    // Digits are tried first because a double would round 9007199254740993. In "d1e+05" the
    // integer parse stops at the e, so the double below reads it as 100000.
    if (whole) {
        std::int64_t digits = 0;
        if (const auto [end, error] = std::from_chars(first, last, digits); error == std::errc() && end == last) {
            value = KeyValue::whole(digits);
            return true;
        }
    }
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // from_chars reads "inf" and "nan" without error, so finiteness needs its own test.
    if (error != std::errc() || end != last || !std::isfinite(number)) return false;
    if (!whole) {
        value = KeyValue::decimal(number);
        return true;
    }
    if (number != std::trunc(number) || number >= kTwoTo63 || number < -kTwoTo63) return false;
    value = KeyValue::whole(static_cast<std::int64_t>(number));
    return true;
}

}  // namespace tarnwick
