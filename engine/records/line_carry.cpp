/*
 * Joins a line cut across reads: the first feed opens the record, later pieces continue from the
 * splitter's state, and complete closes it, or splits an uncarried line directly into the same
 * record.
 */
#include "engine/records/line_carry.h"

namespace tarnwick {

void LineCarry::feed(std::int64_t lineStart, std::string_view piece) {
    if (!carrying_) {
        carrying_ = true;
        start_ = lineStart;
        splitter_.begin(record_);
    }
    splitter_.feed(piece, record_);
}

const DumpRecord& LineCarry::complete(std::int64_t& lineStart, std::string_view rest) {
    if (!carrying_) {
        splitLine(source_, rest, record_);
        return record_;
    }
    carrying_ = false;
    lineStart = start_;
    splitter_.feed(rest, record_);
    splitter_.finish(record_);
    return record_;
}

}  // namespace tarnwick
