#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/text_utils.h"

namespace tarnwick {

// Slots of the widest source (source_format.h says what each slot of a source holds).
inline constexpr std::size_t kMaxSlots = 12;
// A stored field keeps at most this many bytes.
inline constexpr std::size_t kFieldCap = 1024;

// The fields of one dump line. Invariant: only that line's own fields are held; slots it does not
// fill are empty. Slot 1 may hold the highlighted title, whose markers `titleMask` flags.
struct DumpRecord {
    std::array<std::string, kMaxSlots> slots;
    MarkupMask titleMask;

    // Empties every slot, keeping their storage for the next line.
    void clear() {
        for (std::string& slot : slots) slot.clear();
        titleMask.clear();
    }
};

}  // namespace tarnwick
