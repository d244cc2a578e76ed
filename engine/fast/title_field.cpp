#include "engine/fast/title_field.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/dump_record.h"
#include "engine/fast/swar.h"

namespace tarnwick {

namespace {

std::string_view barTitle(std::string_view line) {
    const std::size_t first = line.find('|');
    if (first == std::string_view::npos) return {};
    const std::size_t second = line.find('|', first + 1);
    if (second == std::string_view::npos) return {};
    return line.substr(first + 1, std::min(second - first - 1, kFieldCap));
}

// Index of the first comma or double quote at or after `i`, or the line's size.
std::size_t nextSpecial(std::string_view line, std::size_t i) {
    for (; i + 8 <= line.size(); i += 8) {
        const std::uint64_t v = swar::load64(line.data() + i);
        const std::uint64_t found =
            swar::zeroBytes(v ^ swar::broadcast(',')) | swar::zeroBytes(v ^ swar::broadcast('"'));
        if (found == 0) continue;
        // The lowest flagged byte is exact (only bytes above a match may be flagged spuriously).
        if constexpr (std::endian::native == std::endian::little)
            return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        break;
    }
    for (; i < line.size(); ++i) {
        if (line[i] == ',' || line[i] == '"') return i;
    }
    return i;
}

std::string_view csvTitle(std::string_view line, std::string& scratch) {
    bool quoted = false;
    std::size_t i = nextSpecial(line, 0);
    // Field 0: only its end matters.
    for (; i < line.size(); i = nextSpecial(line, i + 1)) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            break;
        }
    }
    if (i >= line.size()) return {};
    ++i;
    // Field 1: the runs between its quote bytes. A view suffices while only one run is non-empty.
    std::string_view single;
    bool joined = false;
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
    for (i = nextSpecial(line, i); i < line.size(); i = nextSpecial(line, i + 1)) {
        const char c = line[i];
        if (c == '"') {
            addRun(runStart, i);
            quoted = !quoted;
            runStart = i + 1;
        } else if (c == ',' && !quoted) {
            addRun(runStart, i);
            if (!joined) return single.substr(0, std::min(single.size(), kFieldCap));
            return scratch;
        }
    }
    return {};
}

}  // namespace

std::string_view titleField(Source source, std::string_view line, std::string& scratch) {
    return source == Source::TPB ? csvTitle(line, scratch) : barTitle(line);
}

}  // namespace tarnwick
