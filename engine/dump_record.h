#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/source.h"
#include "engine/text_utils.h"

namespace tarnwick {

// Slots of the widest format (KAT).
inline constexpr std::size_t kMaxSlots = 12;
// A stored field keeps at most this many bytes.
inline constexpr std::size_t kFieldCap = 1024;

// Number of field slots of a source's format: KAT 12, TPB 10, BIT 5.
constexpr std::size_t slotCount(Source source) {
    switch (source) {
        case Source::KAT: return 12;
        case Source::TPB: return 10;
        case Source::BIT: return 5;
    }
    return 0;
}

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
