#pragma once

#include <string_view>

#include "engine/records/dump_record.h"
#include "engine/records/source_format.h"

namespace tarnwick {

// Splits one whole line (without its line feed) into `record` as splitLine does, every field reading
// the same, but as views into `line` rather than copies: the record is valid only while `line` is.
// A quoted field whose text is joined from runs between quote bytes is built in its slot instead.
// Allocates only when such a slot must grow. Only the first `slots` slots are split; the others read
// empty.
void viewLine(const SourceFormat& format, std::string_view line, DumpRecord& record, std::size_t slots = kMaxSlots);

// How far a split of a line went: the fields it set, and the index just after the separator that
// ended the last of them.
struct LineSplit {
    std::size_t fields = 0;
    std::size_t next = 0;
};

// Splits the first `slots` slots (at least done.fields) as viewLine does, going on from `done`, a
// split of the same line into the same record (LineSplit{} for none): its fields are not split
// again, since a split at a field's start reads the rest as a split from the line's start does.
// Returns how far this split went.
LineSplit viewLineFrom(const SourceFormat& format, std::string_view line, DumpRecord& record, LineSplit done,
                       std::size_t slots = kMaxSlots);

}  // namespace tarnwick
