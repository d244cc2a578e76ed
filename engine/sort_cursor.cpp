/*
 * Writes a SortCursor as one line of colon-separated text and reads it back. The parser expects
 * two fields for the sort order, one for the check value in hex, then either "start" or the last
 * hit's key, score and offset. It works from left to right and returns nothing at the first field
 * that fails. cursorText and parseCursor must change together, since each relies on the other's
 * field order and number forms.
 */
#include "engine/sort_cursor.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tarnwick {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Capital digits are refused: appendKey writes text keys in lower case only.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// from_chars stops at the first character it cannot use, so the end test is what refuses "12x"; by
// then `value` already holds 12. A number too large for T fails through the error code.
template <typename T>
bool parseWhole(std::string_view text, T& value, int base = 10) {
    if (text.empty() || text.front() == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The next ":"-separated field of `rest`, consumed.
std::string_view nextField(std::string_view& rest) {
    // Without a colon the whole rest is the field and `rest` becomes empty, so a missing field
    // reads as an empty one, which parseKey and parseWhole refuse.
    const std::size_t colon = rest.find(':');
    const std::string_view field = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    return field;
}

// The first letter tells the kind: "i42" is an integer, "t4142" the text "AB". For "-" the key is
// left as it came, so the caller must pass a fresh one. After a false return it may be half
// filled.
bool parseKey(std::string_view text, HitKey& key) {
    if (text == "-") return true;
    if (text.empty()) return false;
    const char kind = text.front();
    text.remove_prefix(1);
    if (kind == 'i') {
        key.kind = HitKey::Kind::Integer;
        return parseWhole(text, key.integer);
    }
    if (kind == 'd') {
        key.kind = HitKey::Kind::Decimal;
        if (text.empty() || text.front() == '+') return false;
        // The floating-point from_chars takes no base, so parseWhole does not fit here. It also
        // accepts "inf" and "nan", hence the isfinite test.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key.decimal);
        return error == std::errc() && end == text.data() + text.size() && std::isfinite(key.decimal);
    }
    if (kind == 't') {
        // The length is checked before the loop writes into key.text, which has room for
        // kTextBytes bytes. A bare "t" passes as an empty text.
        if (text.size() % 2 != 0 || text.size() / 2 > HitKey::kTextBytes) return false;
        key.kind = HitKey::Kind::Text;
        key.textLength = static_cast<std::uint8_t>(text.size() / 2);
        for (std::size_t i = 0; i < key.textLength; ++i) {
            const int high = hexValue(text[2 * i]);
            const int low = hexValue(text[2 * i + 1]);
            if (high < 0 || low < 0) return false;
            key.text[i] = static_cast<char>(high << 4 | low);
        }
        return true;
    }
    return false;
}

void appendKey(std::string& out, const HitKey& key) {
    char buffer[64];
    switch (key.kind) {
        case HitKey::Kind::None: out += '-'; return;
        case HitKey::Kind::Integer: out += 'i' + std::to_string(key.integer); return;
        case HitKey::Kind::Decimal: {
            // Without a precision, to_chars writes the shortest digits that read back as the same
            // double, so a decimal key survives the round trip.
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, key.decimal);
            out += 'd';
            out.append(buffer, end.ptr);
            return;
        }
        case HitKey::Kind::Text:
            out += 't';
            // In hex, a colon inside the text cannot be taken for a field separator. The casts
            // keep bytes above 127 from becoming negative indexes where char is signed.
            for (const char c : key.textView()) {
                out += kHex[static_cast<unsigned char>(c) >> 4];
                out += kHex[static_cast<unsigned char>(c) & 15];
            }
            return;
    }
}

bool sameKey(const HitKey& a, const HitKey& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case HitKey::Kind::None: return true;
        case HitKey::Kind::Integer: return a.integer == b.integer;
        case HitKey::Kind::Decimal: return a.decimal == b.decimal;
        case HitKey::Kind::Text: return a.textView() == b.textView();
    }
    return false;
}

}  // namespace

bool SortCursor::operator==(const SortCursor& other) const {
    if (order != other.order || check != other.check || last.has_value() != other.last.has_value()) return false;
    if (!last) return true;
    return sameKey(last->key, other.last->key) && last->score == other.last->score &&
           last->offset == other.last->offset;
}

std::string cursorText(const SortCursor& cursor) {
    std::string out = sortOrderText(cursor.order);
    out += ':';
    // Leading zeros are kept, because parseCursor insists on 16 digits: 0x1f becomes
    // "000000000000001f".
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(cursor.check >> shift) & 15];
    out += ':';
    if (!cursor.last) return out + "start";
    appendKey(out, cursor.last->key);
    out += ':' + std::to_string(cursor.last->score) + ':' + std::to_string(cursor.last->offset);
    return out;
}

std::optional<SortCursor> parseCursor(std::string_view text) {
    std::string_view rest = text;
    const std::string_view key = nextField(rest);
    const std::string_view direction = nextField(rest);
    const std::optional<SortOrder> order = parseSortOrder(std::string(key) + ":" + std::string(direction));
    if (!order || order->relevance()) return std::nullopt;
    SortCursor cursor;
    cursor.order = *order;
    const std::string_view check = nextField(rest);
    if (check.size() != 16 || !parseWhole(check, cursor.check, 16)) return std::nullopt;
    // "start" has to be the whole remainder; "start:" falls through to parseKey, which knows no
    // kind 's'.
    if (rest == "start") return cursor;
    HitRank last;
    if (!parseKey(nextField(rest), last.key)) return std::nullopt;
    const std::string_view score = nextField(rest);
    if (!parseWhole(score, last.score) || last.score < 1) return std::nullopt;
    // The offset takes all that is left, so a surplus field leaves a colon in it and the parse
    // fails.
    if (!parseWhole(rest, last.offset) || last.offset < 0) return std::nullopt;
    cursor.last = last;
    return cursor;
}

}  // namespace tarnwick
