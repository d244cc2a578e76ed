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

}  // namespace tarnwick
