#include "engine/order/sort_cursor.h"

#include <charconv>

namespace tarnwick {

namespace {

constexpr char kHex[] = "0123456789abcdef";

template <typename T>
bool parseWhole(std::string_view text, T& value, int base = 10) {
    if (text.empty() || text.front() == '+') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The next ":"-separated field of `rest`, consumed.
std::string_view nextField(std::string_view& rest) {
    const std::size_t colon = rest.find(':');
    const std::string_view field = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    return field;
}

}  // namespace

bool SortCursor::operator==(const SortCursor& other) const {
    if (order != other.order || check != other.check || collection != other.collection ||
        last.has_value() != other.last.has_value())
        return false;
    if (!last) return true;
    return last->value == other.last->value && last->score == other.last->score && last->source == other.last->source &&
           last->offset == other.last->offset;
}

std::string cursorText(const SortCursor& cursor) {
    std::string out = cursor.collection ? "all:" : "";
    out += cursor.order.relevance() ? std::string("relevance:desc") : sortOrderText(cursor.order);
    out += ':';
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(cursor.check >> shift) & 15];
    out += ':';
    if (!cursor.last) return out + "start";
    appendKeyValueText(out, cursor.last->value);
    out += ':' + std::to_string(cursor.last->score) + ':';
    if (cursor.collection) {
        out += sourceCode(static_cast<Source>(cursor.last->source));
        out += ':';
    }
    out += std::to_string(cursor.last->offset);
    return out;
}

std::optional<SortCursor> parseCursor(std::string_view text) {
    std::string_view rest = text;
    SortCursor cursor;
    cursor.collection = rest.substr(0, 4) == "all:";
    if (cursor.collection) rest.remove_prefix(4);
    const std::string_view key = nextField(rest);
    const std::string_view direction = nextField(rest);
    const std::optional<SortOrder> order = parseSortOrder(std::string(key) + ":" + std::string(direction));
    if (!order || (order->relevance() && !cursor.collection)) return std::nullopt;
    cursor.order = *order;
    const std::string_view check = nextField(rest);
    if (check.size() != 16 || !parseWhole(check, cursor.check, 16)) return std::nullopt;
    if (rest == "start") return cursor;
    HitRank last;
    if (!parseKeyValueText(nextField(rest), keyHoldsWholes(cursor.order.key), last.value)) return std::nullopt;
    const std::string_view score = nextField(rest);
    if (!parseWhole(score, last.score) || last.score < 1) return std::nullopt;
    if (cursor.collection) {
        const std::optional<Source> source = sourceFromCode(nextField(rest));
        if (!source) return std::nullopt;
        last.source = static_cast<std::uint8_t>(*source);
    }
    if (!parseWhole(rest, last.offset) || last.offset < 0) return std::nullopt;
    cursor.last = last;
    return cursor;
}

}  // namespace tarnwick
