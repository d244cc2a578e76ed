#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tarnwick {

// A hit's value of one key: a whole number (seeds, peers, files, the date's seconds), a decimal
// (size in bytes) or none. Whole numbers are exact over the whole 64-bit range.
class KeyValue {
public:
    // None.
    KeyValue() = default;
    static KeyValue whole(std::int64_t value);
    // NaN is none; -0 is 0.
    static KeyValue decimal(double value);

    bool present() const { return kind_ != Kind::None; }
    bool isWhole() const { return kind_ == Kind::Whole; }
    // The value of a present whole number.
    std::int64_t wholeValue() const { return static_cast<std::int64_t>(bits_); }
    // The value as a double (rounded for a whole number beyond 2^53); NaN for none.
    double approximate() const {
        if (kind_ == Kind::Decimal) return std::bit_cast<double>(bits_);
        return kind_ == Kind::Whole ? static_cast<double>(wholeValue()) : std::numeric_limits<double>::quiet_NaN();
    }

    // The exact order of present values, whole and decimal alike; none comes after every value.
    friend std::strong_ordering operator<=>(const KeyValue& a, const KeyValue& b) {
        // Values of one key are of one kind: that case is read for every ranked hit.
        if (a.kind_ == Kind::Whole && b.kind_ == Kind::Whole) return a.wholeValue() <=> b.wholeValue();
        if (a.kind_ == Kind::Decimal && b.kind_ == Kind::Decimal) {
            // Neither is NaN.
            const double x = a.approximate();
            const double y = b.approximate();
            return x < y   ? std::strong_ordering::less
                   : x > y ? std::strong_ordering::greater
                           : std::strong_ordering::equal;
        }
        return compareMixed(a, b);
    }
    friend bool operator==(const KeyValue& a, const KeyValue& b) { return (a <=> b) == 0; }

private:
    static std::strong_ordering compareMixed(const KeyValue& a, const KeyValue& b);

    enum class Kind : std::uint8_t { None, Whole, Decimal };
    Kind kind_ = Kind::None;
    // The whole number, or the bits of the decimal.
    std::uint64_t bits_ = 0;
};

// A number that grows with a value in one direction of an order, the same for every value of one
// kind (all whole or all decimal, as the values of one key are): larger is better. 0 is the least
// measure and that of none; a value may share it with none only at the far end of its range.
using KeyMeasure = std::uint64_t;
inline KeyMeasure measureOf(const KeyValue& value, bool ascending) {
    constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
    if (!value.present()) return 0;
    std::uint64_t code = 0;
    if (value.isWhole()) {
        code = static_cast<std::uint64_t>(value.wholeValue()) ^ kSignBit;
    } else {
        // The bits of a double, reordered so that they grow with its value.
        const auto bits = std::bit_cast<std::uint64_t>(value.approximate());
        code = (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
    }
    return ascending ? ~code : code;
}

// The cursor's form of a value: "-" for none, else "d" and the value. A whole number of at most
// 2^53 in magnitude and a decimal in the shortest form that reads back exactly ("d1e+05", "d0.3"),
// a larger whole number in its digits.
void appendKeyValueText(std::string& out, const KeyValue& value);
// The value appendKeyValueText wrote for a key of whole (`whole`) or decimal values; false for any
// other text. A whole key takes only integral values within 64 bits.
bool parseKeyValueText(std::string_view text, bool whole, KeyValue& value);

}  // namespace tarnwick
