/*
 * Reads typed limits into a HitFilter, tests records against it and writes it out as text. The
 * table kLimitRows drives all of this: a row's kind picks the parser, the comparison and the
 * wording, and its field and end tie the two ends of a range together. Texts pass through
 * readLimits, which also refuses a range whose ends are crossed; filterProblem and filterFor then
 * fit a filter to a source's record layout. passesFilter runs for every record, so its row tests
 * are chosen at compile time and stop at the first failure.
 */
#include "engine/order/hit_filter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "engine/query/text_utils.h"
#include "engine/records/calendar.h"
#include "engine/records/hit_facts.h"
#include "engine/records/source_format.h"
#include "engine/render/value_format.h"

namespace tarnwick {

namespace {

// Empty text counts as no digits, so a lone "-" in readLimit is reported as no whole number and
// not as below 0.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// The date the page shows for `record`, as "YYYY-MM-DD"; false when it shows no such date.
bool shownDay(Source source, const DumpRecord& record, std::array<char, 10>& day) {
    const SourceFormat& format = sourceFormat(source);
    const std::string_view field = format.text(record, Field::Date);
    if (format.page == PageStyle::Tpb) {
        // A text that holds no real day or time holds no date, as its key.
        if (!calendarSeconds(field)) return false;
        // Only the first ten characters are kept; a time after them plays no part in a day limit.
        field.copy(day.data(), day.size());
        return true;
    }
    std::optional<std::string> converted = convertDate(field);
    // Days are compared as text, so the converted date must be exactly ten characters in the day
    // shape; anything else counts as no date.
    if (!converted || !startsWithDayShape(*converted) || converted->size() != 10) return false;
    converted->copy(day.data(), day.size());
    return true;
}

// Whether the least value `least` lies above the greatest `greatest` of a range of `kind`.
bool above(LimitKind kind, const LimitValue& least, const LimitValue& greatest) {
    // Zero-padded YYYY-MM-DD texts sort in calendar order, so comparing strings is enough. Equal
    // ends are not above each other, which lets a range hold a single day or number.
    return kind == LimitKind::Day ? least.day > greatest.day : least.number > greatest.number;
}

// The value a limit's text or an unset limit gives a run's check.
std::string checkText(const LimitRow& row, const LimitValue* value) {
    if (!value) return "-";
    switch (row.kind) {
        case LimitKind::Size: return std::to_string(value->number.approximate());
        case LimitKind::Count: return std::to_string(value->number.wholeValue());
        case LimitKind::Day: return value->day;
        // A flag carries no value, so a fixed mark says that it is set.
        case LimitKind::Flag: return "v";
    }
    return "-";
}

// The value of a size or count limit as the status line shows it.
std::string numberText(const LimitRow& row, const LimitValue& value) {
    // A size of 734003200 bytes shows as "700M", while a count keeps its plain digits.
    return row.kind == LimitKind::Size ? sizeLimitText(value.number.approximate())
                                       : std::to_string(value.number.wholeValue());
}

// The rows in the order a record is best tested: a flag's bytes before a number's, a date (a
// conversion to the local calendar) last.
constexpr std::array<std::size_t, kLimitCount> kCheapestFirst = [] {
    // Each pass over the table appends the rows of one kind, so rows of the same kind keep their
    // table order. Each kind in use must be in the list: rows of a kind left out would not be
    // tested, and their slots would stay 0 and test row 0 again.
    std::array<std::size_t, kLimitCount> order{};
    std::size_t next = 0;
    for (const LimitKind kind : {LimitKind::Flag, LimitKind::Count, LimitKind::Size, LimitKind::Day}) {
        for (std::size_t i = 0; i < kLimitCount; ++i) {
            if (kLimitRows[i].kind == kind) order[next++] = i;
        }
    }
    return order;
}();

// The limits of one filter tested on one record, the rows unrolled: read for every record, so
// each row's test is its own code, as if written out.
struct RecordLimits {
    Source source;
    // These references point at the caller's objects, so a RecordLimits must not outlive the
    // passesFilter call that builds it.
    const SourceFormat& format;
    const HitFilter& filter;
    const DumpRecord& record;
    // Read once for both ends of a range.
    std::array<char, 10> day;
    // Empty until a day limit first needs the date, then whether the record shows one; `day` is
    // meaningful only when this holds true.
    std::optional<bool> dated;

    template <std::size_t... I>
    bool passesAll(std::index_sequence<I...>) {
        // The && fold stops at the first failing limit, so the costly date conversion happens only
        // for records that met the set flag, count and size limits.
        return (passes<kCheapestFirst[I]>() && ...);
    }

    template <std::size_t At>
    bool passes() {
        // The row is a compile-time constant, which lets `if constexpr` below keep only the branch
        // for its kind.
        constexpr const LimitRow& row = kLimitRows[At];
        const LimitValue* limit = filter.find(row.limit);
        if (!limit) return true;
        if constexpr (row.kind == LimitKind::Flag) {
            // Only a field of exactly "1" meets a flag limit; an empty field fails it.
            return format.text(record, row.field) == "1";
        } else if constexpr (row.kind == LimitKind::Day) {
            if (!dated) dated = shownDay(source, record, day);
            if (!*dated) return false;
            const std::string_view shown(day.data(), day.size());
            // Both ends are inclusive: a record shown as 2014-01-31 passes a last day of
            // 2014-01-31.
            return row.end == LimitEnd::Least ? shown >= limit->day : shown <= limit->day;
        } else {
            // The values the orders read, by the same rules.
            const KeyValue value = readHitKey(format, record, row.key);
            // A record without a number fails either end, even a least of 0 or a very high
            // greatest.
            if (!value.present()) return false;
            return row.end == LimitEnd::Least ? value >= limit->number : value <= limit->number;
        }
    }
};

}  // namespace

// Takes the digits and point first, then treats the rest as the unit. "1.5G" stops at i = 3 with
// two digits counted, and 1.5 times 1024^3 gives 1610612736.
std::optional<double> parseSizeLimit(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // `digits` counts both sides of the point, so "." alone is refused, and so is a number of more
    // than 30 digits.
    if (digits == 0 || digits > 30) return std::nullopt;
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
        // A leading B is left in place for the next test, so "4096B" and "700MB" both end with an
        // empty unit. "700BB" and "700MiB" still have text left over and are refused.
        if (unit.front() != 'b' && unit.front() != 'B') unit.remove_prefix(1);
        if (unit == "b" || unit == "B") unit = {};
        if (!unit.empty()) return std::nullopt;
    }
    return *value * scale;
}

std::optional<std::int64_t> parseCountLimit(std::string_view text) {
    // from_chars alone would accept a minus sign and stop quietly at a letter, reading "12x" as
    // 12, so the whole text is checked first.
    if (!allDigits(text)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits that exceed the type, from 9223372036854775808 up, end here.
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::optional<std::string> parseDayLimit(std::string_view text) {
    // The exact length shuts out text after the day and keeps the limit as wide as the ten
    // characters it is compared with.
    if (text.size() != 10 || !startsWithRealDay(text)) return std::nullopt;
    return std::string(text);
}

// Each case returns as soon as the text reads; leaving the switch means failure with `wrong`
// filled in. `problem` is written only then and may be null.
std::optional<LimitValue> readLimit(const LimitRow& row, std::string_view text, std::string* problem) {
    std::string wrong;
    const std::string quoted = "\"" + std::string(text) + "\"";
    switch (row.kind) {
        case LimitKind::Size:
            if (const std::optional<double> bytes = parseSizeLimit(text))
                return LimitValue{KeyValue::decimal(*bytes), {}};
            // "-5M" is told it is below 0 because "5M" would read; "-x" gets the general message.
            wrong = text.starts_with('-') && parseSizeLimit(text.substr(1))
                        ? std::string(text) + " is below 0"
                        : quoted + " is no size (a number with K, M, G or T, such as " + std::string(row.hint) + ")";
            break;
        case LimitKind::Count:
            if (const std::optional<std::int64_t> count = parseCountLimit(text))
                return LimitValue{KeyValue::whole(*count), {}};
            if (text.starts_with('-') && allDigits(text.substr(1))) {
                // parseCountLimit has already refused the text, so digits alone can only mean a
                // number too large.
                wrong = std::string(text) + " is below 0";
            } else if (allDigits(text)) {
                wrong = std::string(text) + " is above " + std::to_string(INT64_MAX);
            } else {
                wrong = quoted + " is no whole number";
            }
            break;
        case LimitKind::Day:
            if (std::optional<std::string> day = parseDayLimit(text)) return LimitValue{{}, std::move(*day)};
            // "2014-02-30" has the right shape and is told it names no real day, while "2014-2-3"
            // is told the expected form.
            wrong = text.size() == 10 && startsWithDayShape(text) ? std::string(text) + " is no day of the calendar"
                                                                  : quoted + " is no day as YYYY-MM-DD";
            break;
        case LimitKind::Flag:
            // The returned value is empty: being set in the filter is all a flag says.
            if (text == "1") return LimitValue{};
            wrong = quoted + " is not 1";
            break;
    }
    if (problem != nullptr) *problem = std::move(wrong);
    return std::nullopt;
}

std::optional<LimitProblem> readLimits(const LimitTexts& texts, HitFilter& filter) {
    // On a refusal `filter` keeps what was read before it, and after crossed ends it holds every
    // limit given, so it is ready to use only when nothing is returned.
    filter = HitFilter{};
    for (const LimitRow& row : kLimitRows) {
        const std::string& text = texts[static_cast<std::size_t>(row.limit)];
        // An empty text leaves its limit unset and is no problem.
        if (text.empty()) continue;
        std::string problem;
        std::optional<LimitValue> value = readLimit(row, text, &problem);
        if (!value) return LimitProblem{row.limit, std::string(row.label) + ": " + problem + "."};
        filter.set(row.limit, std::move(*value));
    }
    if (const auto conflict = limitConflict(filter)) {
        const LimitRow& least = limitRow(conflict->first);
        const LimitRow& greatest = limitRow(conflict->second);
        // The message repeats the texts as they were typed, not the parsed values.
        return LimitProblem{greatest.limit, std::string(least.label) + " " +
                                                texts[static_cast<std::size_t>(least.limit)] +
                                                (least.kind == LimitKind::Day ? " is after " : " is above ") +
                                                std::string(greatest.label) + " " +
                                                texts[static_cast<std::size_t>(greatest.limit)] + "."};
    }
    return std::nullopt;
}

std::optional<std::pair<Limit, Limit>> limitConflict(const HitFilter& filter) {
    for (const LimitRow& least : kLimitRows) {
        if (least.end != LimitEnd::Least || !filter.find(least.limit)) continue;
        for (const LimitRow& greatest : kLimitRows) {
            // Ends are paired by field and kind, wherever they stand in the table, and only when
            // both are set.
            if (greatest.end != LimitEnd::Greatest || greatest.field != least.field || greatest.kind != least.kind ||
                !filter.find(greatest.limit))
                continue;
            if (above(least.kind, *filter.find(least.limit), *filter.find(greatest.limit)))
                return std::pair(least.limit, greatest.limit);
        }
    }
    return std::nullopt;
}

std::optional<std::string> filterProblem(Source source, const HitFilter& filter) {
    const SourceFormat& format = sourceFormat(source);
    // Lacking fields are looked for first, so crossed ends are reported only when the records hold
    // every limited field.
    for (const LimitRow& row : kLimitRows) {
        if (filter.find(row.limit) != nullptr && !format.has(row.field))
            return std::string(format.code) + " records hold no " + std::string(row.lacking);
    }
    if (const auto conflict = limitConflict(filter)) {
        const LimitRow& least = limitRow(conflict->first);
        if (least.kind == LimitKind::Day) return "the first day is after the last";
        return "the least " + std::string(least.summary) + " is above the greatest";
    }
    return std::nullopt;
}

HitFilter filterFor(Source source, const HitFilter& filter) {
    const SourceFormat& format = sourceFormat(source);
    HitFilter out = filter;
    for (const LimitRow& row : kLimitRows) {
        // clear() also resets the stored value, so the result compares equal to a filter that
        // never had the limit.
        if (!format.has(row.field)) out.clear(row.limit);
    }
    return out;
}

bool passesFilter(Source source, const HitFilter& filter, const DumpRecord& record) {
    // `dated` starts empty for each record; carrying it over would test one record by another's
    // date.
    RecordLimits limits{source, sourceFormat(source), filter, record, {}, std::nullopt};
    return limits.passesAll(std::make_index_sequence<kLimitCount>());
}

// Tries the units from T down and falls back to plain bytes. 1610612736 is below 1T and gives
// "1.5G", which reads back exactly. 1000000 would be "976.5625K", nine characters, so it stays
// "1000000".
std::string sizeLimitText(double bytes) {
    static constexpr std::array<const char*, 5> kUnits = {"", "K", "M", "G", "T"};
    // The fixed form of the largest double has 309 digits, which fits.
    char buffer[400];
    for (std::size_t unit = kUnits.size() - 1; unit > 0; --unit) {
        const double value = bytes / std::pow(1024.0, static_cast<double>(unit));
        // Skipping values below 1 gives "512M" and not "0.5G".
        if (value < 1) continue;
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        std::string text = std::string(buffer, end.ptr) + kUnits[unit];
        // The largest unit that names the value exactly and briefly.
        if (text.size() <= 8 && parseSizeLimit(text) == bytes) return text;
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, bytes, std::chars_format::fixed);
    return std::string(buffer, end.ptr);
}

std::string filterSummary(const HitFilter& filter) {
    std::string out;
    const auto add = [&](const std::string& part) {
        if (!out.empty()) out += ", ";
        out += part;
    };
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        const LimitRow& row = kLimitRows[i];
        if (row.kind == LimitKind::Flag) {
            if (filter.find(row.limit) != nullptr) add(std::string(row.summary));
            continue;
        }
        // A range's two ends side by side say it in one part.
        const bool pairsWithNext = row.end == LimitEnd::Least && i + 1 < kLimitCount &&
                                   kLimitRows[i + 1].field == row.field && kLimitRows[i + 1].end == LimitEnd::Greatest;
        // The least end's turn has already written both ends, so the greatest end is skipped. This
        // relies on a range's two rows being neighbours in the table, unlike limitConflict.
        const bool pairedWithLast = row.end == LimitEnd::Greatest && i > 0 && kLimitRows[i - 1].field == row.field &&
                                    kLimitRows[i - 1].end == LimitEnd::Least;
        if (pairedWithLast) continue;
        // A row without a partner stands for itself here, and the end checks below leave the side
        // it lacks null.
        const LimitRow& greatestRow = pairsWithNext ? kLimitRows[i + 1] : row;
        const LimitValue* least = row.end == LimitEnd::Least ? filter.find(row.limit) : nullptr;
        const LimitValue* greatest = greatestRow.end == LimitEnd::Greatest ? filter.find(greatestRow.limit) : nullptr;
        if (least == nullptr && greatest == nullptr) continue;
        if (row.kind == LimitKind::Day) {
            if (least && greatest) {
                add(least->day + " to " + greatest->day);
            } else {
                add(least ? "from " + least->day : "until " + greatest->day);
            }
            continue;
        }
        const std::string noun = std::string(row.summary) + " ";
        if (least && greatest) {
            add(noun + numberText(row, *least) + "-" + numberText(greatestRow, *greatest));
        } else if (least) {
            add(noun + numberText(row, *least) + "+");
        } else {
            add(noun + "up to " + numberText(greatestRow, *greatest));
        }
    }
    return out;
}

std::string filterCheckText(const HitFilter& filter) {
    std::string out;
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        // The parts keep the table's order and unset rows still take a place, so a least of 10 and
        // a greatest of 10 give different texts.
        if (i > 0) out += '/';
        out += checkText(kLimitRows[i], filter.find(kLimitRows[i].limit));
    }
    return out;
}

}  // namespace tarnwick
