#include "engine/fast/line_view.h"

#include <algorithm>

#include "engine/fast/separator_scan.h"

namespace tarnwick {

namespace {

std::string_view capped(std::string_view field) {
    return field.substr(0, std::min(field.size(), kFieldCap));
}

// Returns the number of fields set.
std::size_t viewPlain(const SourceFormat& format, std::string_view line, DumpRecord& record, std::size_t slots) {
    std::size_t ends[kMaxSlots];
    const std::size_t filled = findSeparators(line, format.separator, std::min(slots, kMaxSlots), ends);
    std::size_t start = 0;
    for (std::size_t slot = 0; slot < filled; ++slot) {
        record.views[slot] = capped(line.substr(start, ends[slot] - start));
        start = ends[slot] + 1;
    }
    return filled;
}

// A field is the runs between its quote bytes; a view while at most one of them is non-empty.
std::size_t viewQuoted(const SourceFormat& format, std::string_view line, DumpRecord& record, std::size_t slots) {
    std::size_t slot = 0;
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
    std::size_t runStart = 0;
    // Bytes that are neither a quote nor a separator change nothing: only the others are visited,
    // found a batch at a time.
    constexpr std::size_t kBatch = 32;
    std::size_t specials[kBatch];
    for (std::size_t from = 0; slot < slots;) {
        const std::size_t found = findSpecials(line, from, format.separator, kBatch, specials);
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
            }
        }
        if (found < kBatch) break;
        from = specials[kBatch - 1] + 1;
    }
    return slot;
}

}  // namespace

void viewLine(const SourceFormat& format, std::string_view line, DumpRecord& record, std::size_t slots) {
    slots = std::min(slots, format.slotCount);
    std::size_t filled =
        format.quoted ? viewQuoted(format, line, record, slots) : viewPlain(format, line, record, slots);
    // The bytes after the last separator, and slots the source lacks, are no field.
    for (; filled < kMaxSlots; ++filled) record.views[filled] = {};
    record.viewed = true;
}

}  // namespace tarnwick
