#pragma once

#include <string_view>

#include "engine/records/dump_record.h"
#include "engine/records/source.h"
#include "engine/records/source_format.h"

namespace tarnwick {

// Cuts one whole line (without its line feed) into `record`, which is cleared first. The n-th field
// followed by the source's separator goes into slot n-1; the bytes after the last separator, fields
// beyond the source's slots and bytes beyond kFieldCap of a field are dropped. A quoted source (TPB):
// a separator inside double quotes is field text, quote bytes are never stored, and the quote mode
// starts off for every line.
void splitLine(Source source, std::string_view line, DumpRecord& record);

// The same cut for a line that arrives in pieces (a line that straddles a chunk end). Memory stays
// bounded by the record's slots however long the line is. Usage: begin(), feed() any number of
// pieces holding no line feed, finish() at the line end; the record then equals splitLine's.
class LineSplitter {
public:
    explicit LineSplitter(Source source)
        : separator_(sourceFormat(source).separator),
          quoted_(sourceFormat(source).quoted),
          slots_(sourceFormat(source).slotCount) {}

    void begin(DumpRecord& record);
    void feed(std::string_view piece, DumpRecord& record);
    void finish(DumpRecord& record);

private:
    void endField();
    void addBytes(std::string_view bytes, DumpRecord& record);

    char separator_;
    bool quoted_;
    std::size_t slots_;
    // The slot the field being read goes into; its bytes are collected directly in that slot.
    std::size_t slot_ = 0;
    bool inQuotes_ = false;
};

}  // namespace tarnwick
