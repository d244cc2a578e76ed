#include "engine/fast/line_view.h"

#include <algorithm>
#include <cstring>

#include "engine/fast/quoted_specials.h"
#include "engine/fast/separator_scan.h"

namespace tarnwick {

namespace {

std::string_view capped(std::string_view field) {
    return field.substr(0, std::min(field.size(), kFieldCap));
}

// Sets the slots from done.fields to `slots`, from done.next on.
LineSplit viewPlain(const SourceFormat& format, std::string_view line, DumpRecord& record, LineSplit done,
                    std::size_t slots) {
    std::size_t ends[kMaxSlots];
    const std::string_view rest = line.substr(done.next);
    const std::size_t found = findSeparators(rest, format.separator, std::min(slots, kMaxSlots) - done.fields, ends);
    std::size_t start = 0;
    for (std::size_t k = 0; k < found; ++k) {
        record.views[done.fields + k] = capped(rest.substr(start, ends[k] - start));
        start = ends[k] + 1;
    }
    return LineSplit{done.fields + found, done.next + start};
}

// The fields from `done` on that are plain text or one quoted run, each followed by a separator:
// nearly every field of a dump, read with a search for the one byte that ends it rather than for
// every quote and separator. Stops before the first other field (or the line's end), which
// viewQuoted then reads as it reads any field.
LineSplit viewSimple(const SourceFormat& format, std::string_view line, DumpRecord& record, LineSplit done,
                     std::size_t slots) {
    const char separator = format.separator;
    std::size_t slot = done.fields;
    std::size_t at = done.next;
    while (slot < slots && at < line.size()) {
        if (line[at] == '"') {
            const void* found = std::memchr(line.data() + at + 1, '"', line.size() - at - 1);
            if (found == nullptr) break;
            const auto close = static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
            if (close + 1 >= line.size() || line[close + 1] != separator) break;
            record.views[slot++] = capped(line.substr(at + 1, close - at - 1));
            at = close + 2;
        } else {
            const std::size_t end = nextSpecial(line, at, separator);
            if (end >= line.size() || line[end] != separator) break;
            record.views[slot++] = capped(line.substr(at, end - at));
            at = end + 1;
        }
    }
    return LineSplit{slot, at};
}

// A field is the runs between its quote bytes; a view while at most one of them is non-empty.
LineSplit viewQuoted(const SourceFormat& format, std::string_view line, DumpRecord& record, LineSplit done,
                     std::size_t slots) {
    // A split at a field's start reads the rest as a split from the line's start does.
    done = viewSimple(format, line, record, done, slots);
    std::size_t slot = done.fields;
    std::string_view single;
    bool joined = false;
    const auto addRun = [&](std::size_t from, std::size_t to) {
        if (to == from) return;
        const std::string_view run = line.substr(from, to - from);
        std::string& built = record.slots[slot];
        if (joined) {
            built.append(run.substr(0, kFieldCap - std::min(built.size(), kFieldCap)));
        } else if (single.empty()) {
            single = run;
        } else {
            built.assign(capped(single));
            built.append(run.substr(0, kFieldCap - built.size()));
            joined = true;
        }
    };
    bool inQuotes = false;
    std::size_t runStart = done.next;
    // Where the field after the last one set starts: a split from there reads it as this one would.
    std::size_t nextField = done.next;
    // Bytes that are neither a quote nor a separator change nothing: only the others are visited,
    // found a batch at a time.
    constexpr std::size_t kBatch = 32;
    std::size_t specials[kBatch];
    for (std::size_t from = done.next; slot < slots;) {
        // A field takes one special, a quoted one three: a split of few slots gathers few.
        const std::size_t most = std::min(kBatch, 3 * (slots - slot) + 1);
        const std::size_t found = findSpecials(line, from, format.separator, most, specials);
        for (std::size_t k = 0; k < found && slot < slots; ++k) {
            const std::size_t i = specials[k];
            if (line[i] == '"') {
                addRun(runStart, i);
                inQuotes = !inQuotes;
                runStart = i + 1;
            } else if (!inQuotes) {
                addRun(runStart, i);
                record.views[slot] = joined ? std::string_view(record.slots[slot]) : capped(single);
                ++slot;
                single = {};
                joined = false;
                runStart = i + 1;
                nextField = i + 1;
            }
        }
        if (found < most) break;
        from = specials[most - 1] + 1;
    }
    return LineSplit{slot, nextField};
}

}  // namespace

void viewLine(const SourceFormat& format, std::string_view line, DumpRecord& record, std::size_t slots) {
    viewLineFrom(format, line, record, LineSplit{}, slots);
}

LineSplit viewLineFrom(const SourceFormat& format, std::string_view line, DumpRecord& record, LineSplit done,
                       std::size_t slots) {
    slots = std::min(slots, format.slotCount);
    if (done.fields > 0 && done.fields >= slots) return done;
    const LineSplit split =
        format.quoted ? viewQuoted(format, line, record, done, slots) : viewPlain(format, line, record, done, slots);
    // The bytes after the last separator, and slots the source lacks, are no field.
    for (std::size_t slot = split.fields; slot < kMaxSlots; ++slot) record.views[slot] = {};
    record.viewed = true;
    return split;
}

}  // namespace tarnwick
