#pragma once

#include <optional>
#include <string_view>

#include "engine/dump_record.h"
#include "engine/source.h"

namespace tarnwick {

// The facts of a record that hits are ordered and narrowed by, and the slot that holds each.
enum class RecordFact { Size, Date, Seeds, Peers, Files, Verified };

// The slot of `fact` in `source`'s records; nothing when its records lack it. KAT holds every fact,
// TPB size, date and files (its page shows no seeds), BIT none.
std::optional<std::size_t> factSlot(Source source, RecordFact fact);

// The field of `fact` in `record`; empty when the source lacks it.
inline std::string_view factField(Source source, const DumpRecord& record, RecordFact fact) {
    const std::optional<std::size_t> slot = factSlot(source, fact);
    return slot ? std::string_view(record.slots[*slot]) : std::string_view();
}

}  // namespace tarnwick
