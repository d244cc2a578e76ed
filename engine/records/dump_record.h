#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick {

// Slots of the widest source (source_format.h says what each slot of a source holds).
inline constexpr std::size_t kMaxSlots = 12;
// A stored field keeps at most this many bytes.
inline constexpr std::size_t kFieldCap = 1024;

// The fields of one dump line, as split. Invariant: only that line's own fields are held; slots it
// does not fill are empty. Readers after the split never change them.
struct DumpRecord {
    std::array<std::string, kMaxSlots> slots;
    // Set by viewLine (engine/fast/line_view.h): the fields are `views`, into the line split or
    // into `slots`, valid while that line is; `slots` alone hold them otherwise.
    std::array<std::string_view, kMaxSlots> views;
    bool viewed = false;

    // The field in `slot`, however the line was split.
    std::string_view field(std::size_t slot) const { return viewed ? views[slot] : std::string_view(slots[slot]); }

    // Empties every slot, keeping their storage for the next line.
    void clear() {
        for (std::string& slot : slots) slot.clear();
        viewed = false;
    }
};

}  // namespace tarnwick
