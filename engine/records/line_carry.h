#pragma once

#include <cstdint>
#include <string_view>

#include "engine/records/dump_record.h"
#include "engine/records/source.h"
#include "engine/records/splitter.h"

namespace tarnwick {

// The line a read or unit end cuts, carried into the data that follows. Its fields are split as
// its pieces arrive, so memory stays bounded by the record however long the line is. Used by one
// thread, in file order.
class LineCarry {
public:
    explicit LineCarry(Source source) : source_(source), splitter_(source) {}

    // Adds `piece` (no line feed) to the carried line; when none is carried, a line starting at
    // offset `lineStart` begins with it.
    void feed(std::int64_t lineStart, std::string_view piece);

    // The line that ends with `rest` (the bytes before its line feed, or the last bytes of the
    // data): the carried line when there is one, else `rest` alone, which starts at `lineStart`.
    // Returns its record; `lineStart` becomes where the line starts. Nothing is carried after it.
    const DumpRecord& complete(std::int64_t& lineStart, std::string_view rest);

    // The start of the carried line, or `otherwise` when none is carried: the first line not yet
    // examined when the data read so far ends at `otherwise`.
    std::int64_t nextLine(std::int64_t otherwise) const { return carrying_ ? start_ : otherwise; }
    bool carrying() const { return carrying_; }

private:
    const Source source_;
    LineSplitter splitter_;
    DumpRecord record_;
    bool carrying_ = false;
    std::int64_t start_ = 0;
};

}  // namespace tarnwick
