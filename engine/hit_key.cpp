#include "engine/hit_key.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/source_format.h"
#include "engine/value_format.h"

namespace tarnwick {

namespace {

template <typename T>
int compareValues(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareKeys(const HitKey& a, const HitKey& b) {
    switch (a.kind) {
        case HitKey::Kind::None: return 0;
        case HitKey::Kind::Integer: return compareValues(a.integer, b.integer);
        case HitKey::Kind::Decimal: return compareValues(a.decimal, b.decimal);
        case HitKey::Kind::Text: {
            const int c = a.textView().compare(b.textView());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    return 0;
}

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool startsWithDayShape(std::string_view text) {
    if (text.size() < 10) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : !isDigit(text[i])) return false;
    }
    return true;
}

HitKey readHitKey(Source source, SortKey key, const DumpRecord& record) {
    HitKey out;
    const std::optional<Field> fact = sortKeyField(key);
    const SourceFormat& format = sourceFormat(source);
    if (!fact || !format.has(*fact)) return out;
    const std::string_view field = format.text(record, *fact);
    if (*fact == Field::Size) {
        if (const std::optional<double> value = leadingDecimal(field)) {
            out.kind = HitKey::Kind::Decimal;
            // -0 and 0 are one value.
            out.decimal = *value == 0 ? 0.0 : *value;
        }
    } else if (*fact == Field::Date && format.page == PageStyle::Tpb) {
        if (startsWithDayShape(field)) {
            out.kind = HitKey::Kind::Text;
            out.textLength = static_cast<std::uint8_t>(std::min(field.size(), HitKey::kTextBytes));
            std::memcpy(out.text.data(), field.data(), out.textLength);
        }
    } else if (const std::optional<std::int64_t> value = leadingInteger(field)) {
        out.kind = HitKey::Kind::Integer;
        out.integer = *value;
    }
    return out;
}

bool ranksBefore(const HitRank& a, const HitRank& b, bool ascending) {
    if (a.key.present() != b.key.present()) return a.key.present();
    if (a.key.present()) {
        const int c = compareKeys(a.key, b.key);
        if (c != 0) return ascending ? c < 0 : c > 0;
    }
    if (a.score != b.score) return a.score > b.score;
    return a.offset < b.offset;
}

double keyMeasure(const HitKey& key, bool ascending) {
    double value = 0;
    switch (key.kind) {
        case HitKey::Kind::None: return -std::numeric_limits<double>::infinity();
        case HitKey::Kind::Integer: value = static_cast<double>(key.integer); break;
        case HitKey::Kind::Decimal: value = key.decimal; break;
        case HitKey::Kind::Text: {
            // The first eight bytes, big-endian: text order never goes against it.
            std::uint64_t prefix = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                const unsigned char byte = i < key.textLength ? static_cast<unsigned char>(key.text[i]) : 0;
                prefix = prefix << 8 | byte;
            }
            value = static_cast<double>(prefix);
            break;
        }
    }
    return ascending ? -value : value;
}

}  // namespace tarnwick
