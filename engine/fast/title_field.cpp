/*
 * Cuts the title out of a line by its slot number, capped at kFieldCap bytes. Unquoted formats
 * take it from the list of separator indexes; quoted ones walk from special byte to special byte,
 * tracking whether they are inside quotes, and copy into the caller's scratch only when dropped
 * quotes split the title into several non-empty runs.
 */
#include "engine/fast/title_field.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/fast/separator_scan.h"
#include "engine/fast/swar.h"
#include "engine/records/dump_record.h"
#include "engine/records/source_format.h"

namespace tarnwick {

namespace {

std::string_view plainTitle(std::string_view line, char separator, std::size_t slot) {
    std::size_t ends[kMaxSlots];
    // The slot test comes first, as it keeps slot + 1 indexes within `ends`. The title's own
    // closing separator must be found too: for slot 1 of "a,b,c" the ends are 1 and 3, giving the
    // one byte at 2.
    if (slot >= kMaxSlots || findSeparators(line, separator, slot + 1, ends) <= slot) return {};
    const std::size_t start = slot == 0 ? 0 : ends[slot - 1] + 1;
    return line.substr(start, std::min(ends[slot] - start, kFieldCap));
}

// Index of the first separator or double quote at or after `i`, or the line's size.
std::size_t nextSpecial(std::string_view line, std::size_t i, char separator) {
    for (; i + 8 <= line.size(); i += 8) {
        const std::uint64_t v = swar::load64(line.data() + i);
        const std::uint64_t found =
            swar::zeroBytes(v ^ swar::broadcast(separator)) | swar::zeroBytes(v ^ swar::broadcast('"'));
        if (found == 0) continue;
        // The lowest flagged byte is exact (only bytes above a match may be flagged spuriously).
        if constexpr (std::endian::native == std::endian::little)
            return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        // On other byte orders the loop below finds the exact place within these eight bytes.
        break;
    }
    for (; i < line.size(); ++i) {
        if (line[i] == separator || line[i] == '"') return i;
    }
    return i;
}

std::string_view quotedTitle(std::string_view line, char separator, std::size_t slot, std::string& scratch) {
    bool quoted = false;
    std::size_t i = 0;
    // The fields before the title: only their ends matter.
    for (std::size_t skipped = 0; skipped < slot; ++skipped) {
        // A separator inside quotes does not end the field. The loop breaks only while unquoted,
        // so each field starts with `quoted` false.
        for (i = nextSpecial(line, i, separator); i < line.size(); i = nextSpecial(line, i + 1, separator)) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else if (!quoted) {
                break;
            }
        }
        if (i >= line.size()) return {};
        ++i;
    }
    // The title: the runs between its quote bytes. A view suffices while only one run is non-empty.
    std::string_view single;
    bool joined = false;
    // For "ab""cd" with its quotes the non-empty runs are ab and cd: the first is kept as a view,
    // the second makes scratch abcd. The assign also discards what an earlier line left there.
    const auto addRun = [&](std::size_t from, std::size_t to) {
        if (to == from) return;
        const std::string_view run = line.substr(from, to - from);
        if (joined) {
            scratch.append(run.substr(0, kFieldCap - std::min(scratch.size(), kFieldCap)));
        } else if (single.empty()) {
            single = run;
        } else {
            scratch.assign(single.substr(0, std::min(single.size(), kFieldCap)));
            scratch.append(run.substr(0, kFieldCap - scratch.size()));
            joined = true;
        }
    };
    std::size_t runStart = i;
    for (i = nextSpecial(line, i, separator); i < line.size(); i = nextSpecial(line, i + 1, separator)) {
        const char c = line[i];
        if (c == '"') {
            addRun(runStart, i);
            quoted = !quoted;
            runStart = i + 1;
        } else if (c == separator && !quoted) {
            addRun(runStart, i);
            if (!joined) return single.substr(0, std::min(single.size(), kFieldCap));
            // The view returned here points into the caller's string and holds only until that is
            // next changed.
            return scratch;
        }
    }
    // The line ended before an unquoted separator closed the title, which includes a quote left
    // open.
    return {};
}

}  // namespace

std::string_view titleField(const SourceFormat& format, std::string_view line, std::string& scratch) {
    const auto slot = static_cast<std::size_t>(format.slotOf(Field::Title));
    return format.quoted ? quotedTitle(line, format.separator, slot, scratch)
                         : plainTitle(line, format.separator, slot);
}

}  // namespace tarnwick
