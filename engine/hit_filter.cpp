/*
 * Parses the texts of size, seeds and day limits, tests records against them and writes the limits
 * back as text. filterProblem checks a filter against a source once, apart from any record;
 * passesFilter does not repeat those checks, so limits set the wrong way round simply let no
 * record through. Days are compared as strings, which gives calendar order because both sides have
 * the shape YYYY-MM-DD. sizeLimitText parses its own output to prove that a short form is exact.
 */
#include "engine/hit_filter.h"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/calendar.h"
#include "engine/hit_facts.h"
#include "engine/hit_key.h"
#include "engine/source_format.h"
#include "engine/text_utils.h"
#include "engine/value_format.h"

namespace tarnwick {

namespace {

// The date the page shows for `record`, as "YYYY-MM-DD"; false when it shows no such date.
bool shownDay(Source source, const DumpRecord& record, std::string& day) {
    const SourceFormat& format = sourceFormat(source);
    const std::string_view field = format.text(record, Field::Date);
    if (format.page == PageStyle::Tpb) {
        // A text that holds no real day or time holds no date, as its key.
        if (!calendarSeconds(field)) return false;
        // Only the day counts: a time after the first ten bytes would make the string sort after a
        // limit on the same day.
        day.assign(field.substr(0, 10));
        return true;
    }
    std::optional<std::string> converted = convertDate(field);
    // Any other shape or length would break the string comparison with the limits, so it counts as
    // no date.
    if (!converted || !startsWithDayShape(*converted) || converted->size() != 10) return false;
    day = std::move(*converted);
    return true;
}

}  // namespace

std::optional<double> parseSizeLimit(std::string_view text) {
    std::size_t i = 0;
    // Counts digits on both sides of the point, so "5." and ".5" get through while a lone "." does
    // not.
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0 || digits > 30) return std::nullopt;
    // Only the digits and point are handed over; the unit is read separately below.
    const std::optional<double> value = leadingDecimal(text.substr(0, i));
    if (!value) return std::nullopt;
    std::string_view unit = text.substr(i);
    double scale = 1;
    if (!unit.empty()) {
        switch (unit.front()) {
            case 'k':
            case 'K': scale = 1024.0; break;
            case 'm':
            case 'M': scale = 1024.0 * 1024; break;
            case 'g':
            case 'G': scale = 1024.0 * 1024 * 1024; break;
            case 't':
            case 'T': scale = 1024.0 * 1024 * 1024 * 1024; break;
            case 'b':
            case 'B': break;
            default: return std::nullopt;
        }
        // A leading B stays for the next line to take, so "K", "KB" and "B" all end up empty,
        // while "BB" or "KBs" leaves something over and is refused.
        if (unit.front() != 'b' && unit.front() != 'B') unit.remove_prefix(1);
        if (unit == "b" || unit == "B") unit = {};
        if (!unit.empty()) return std::nullopt;
    }
    // "1.5G" gives 1.5 * 1073741824 = 1610612736.
    return *value * scale;
}

std::optional<std::int64_t> parseSeedsLimit(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars alone would accept "-5" and would read "5x" as 5.
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All digits by now, so the error left is a number above 2^63-1.
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::optional<std::string> parseDayLimit(std::string_view text) {
    if (text.size() != 10 || !startsWithRealDay(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> filterProblem(Source source, const HitFilter& filter) {
    const SourceFormat& format = sourceFormat(source);
    const std::string code(format.code);
    if ((filter.minSize || filter.maxSize) && !format.has(Field::Size)) return code + " records hold no size to limit";
    if (filter.minSeeds && !format.has(Field::Seeds)) return code + " records hold no seeds to limit";
    if ((filter.since || filter.until) && !format.has(Field::Date)) return code + " records hold no date to limit";
    if (filter.verifiedOnly && !format.has(Field::Verified)) return code + " records hold no verified flag";
    // Equal limits are allowed, as both ends are inclusive; the days below follow the same rule.
    if (filter.minSize && filter.maxSize && *filter.minSize > *filter.maxSize)
        return "the least size is above the greatest";
    if (filter.since && filter.until && *filter.since > *filter.until) return "the first day is after the last";
    return std::nullopt;
}

bool passesFilter(Source source, const HitFilter& filter, const DumpRecord& record) {
    const SourceFormat& format = sourceFormat(source);
    if (filter.verifiedOnly && format.text(record, Field::Verified) != "1") return false;
    // The values the orders read, by the same rules.
    if (filter.minSeeds) {
        const KeyValue seeds = readHitKey(format, record, HitKey::Seeds);
        // A record without a seeds number fails even a limit of 0.
        if (!seeds.present() || seeds < KeyValue::whole(*filter.minSeeds)) return false;
    }
    if (filter.minSize || filter.maxSize) {
        const KeyValue size = readHitKey(format, record, HitKey::Size);
        // Needed for a greatest size too: an unknown size must not pass as a small one.
        if (!size.present()) return false;
        if (filter.minSize && size < KeyValue::decimal(*filter.minSize)) return false;
        if (filter.maxSize && size > KeyValue::decimal(*filter.maxSize)) return false;
    }
    if (filter.since || filter.until) {
        // Ten bytes: held without allocating.
        std::string day;
        if (!shownDay(source, record, day)) return false;
        if (filter.since && day < *filter.since) return false;
        if (filter.until && day > *filter.until) return false;
    }
    return true;
}

std::string sizeLimitText(double bytes) {
    static constexpr std::array<const char*, 5> kUnits = {"", "K", "M", "G", "T"};
    char buffer[400];
    // Tries T first and K last; plain bytes are left for the end.
    for (std::size_t unit = kUnits.size() - 1; unit > 0; --unit) {
        const double value = bytes / std::pow(1024.0, static_cast<double>(unit));
        if (value < 1) continue;
        // Fixed format, since parseSizeLimit reads no exponent. The buffer holds even the largest
        // double, which has 309 digits.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        // 734003200 bytes are below 1G, so G is skipped and M gives "700M", which parses back to
        // the same value.
        std::string text = std::string(buffer, end.ptr) + kUnits[unit];
        // The largest unit that names the value exactly and briefly.
        if (text.size() <= 8 && parseSizeLimit(text) == bytes) return text;
    }
    // 1000000 bytes come here: "976.5625K" is exact but has nine characters, so the result is
    // "1000000".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, bytes, std::chars_format::fixed);
    return std::string(buffer, end.ptr);
}

std::string filterSummary(const HitFilter& filter) {
    std::string out;
    // Puts the comma between parts only, so a filter without limits gives an empty string.
    const auto add = [&](const std::string& part) {
        if (!out.empty()) out += ", ";
        out += part;
    };
    if (filter.minSize && filter.maxSize) {
        add("size " + sizeLimitText(*filter.minSize) + "-" + sizeLimitText(*filter.maxSize));
    } else if (filter.minSize) {
        add("size " + sizeLimitText(*filter.minSize) + "+");
    } else if (filter.maxSize) {
        add("size up to " + sizeLimitText(*filter.maxSize));
    }
    if (filter.minSeeds) add("seeds " + std::to_string(*filter.minSeeds) + "+");
    if (filter.since && filter.until) {
        add(*filter.since + " to " + *filter.until);
    } else if (filter.since) {
        add("from " + *filter.since);
    } else if (filter.until) {
        add("until " + *filter.until);
    }
    if (filter.verifiedOnly) add("verified");
    return out;
}

}  // namespace tarnwick
