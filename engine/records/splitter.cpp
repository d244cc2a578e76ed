/*
 * Cuts a line into the slots of a record as its bytes arrive, writing straight into the current
 * slot with no buffer for the line. The slot number and quote mode live in the splitter between
 * calls, so a field or a quoted run may span pieces. The same record must be passed from begin
 * through finish.
 */
#include "engine/records/splitter.h"

#include <algorithm>

namespace tarnwick {

void LineSplitter::begin(DumpRecord& record) {
    record.clear();
    slot_ = 0;
    inQuotes_ = false;
}

void LineSplitter::addBytes(std::string_view bytes, DumpRecord& record) {
    if (slot_ >= slots_) return;
    std::string& field = record.slots[slot_];
    // The inner min keeps the subtraction from wrapping below zero should the field already exceed
    // the cap.
    const std::size_t room = kFieldCap - std::min(field.size(), kFieldCap);
    field.append(bytes.data(), std::min(room, bytes.size()));
}

void LineSplitter::endField() {
    // The field is already in its slot; the next one starts in the following slot.
    if (slot_ < slots_) ++slot_;
}

void LineSplitter::feed(std::string_view piece, DumpRecord& record) {
    if (!quoted_) {
        while (!piece.empty()) {
            const std::size_t sep = piece.find(separator_);
            if (sep == std::string_view::npos) {
                addBytes(piece, record);
                return;
            }
            addBytes(piece.substr(0, sep), record);
            endField();
            piece.remove_prefix(sep + 1);
        }
        return;
    }
    // A run is the stretch of text since the last quote or active separator. With comma as
    // separator, a,"b,c",d, fills three slots: a, then b,c without its quotes, then d.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '"') {
            addBytes(piece.substr(runStart, i - runStart), record);
            inQuotes_ = !inQuotes_;
            runStart = i + 1;
        } else if (c == separator_ && !inQuotes_) {
            addBytes(piece.substr(runStart, i - runStart), record);
            endField();
            runStart = i + 1;
        }
    }
    // The run left at the end of the piece is stored now, since piece may be gone by the next
    // call; the field stays open.
    addBytes(piece.substr(runStart), record);
}

// Clears the slot still being filled: a|b|c keeps a and b and drops c. Once every slot has been
// ended, slot_ equals slots_ and there is nothing to clear.
void LineSplitter::finish(DumpRecord& record) {
    // Bytes behind the last separator are never a field.
    if (slot_ < slots_) record.slots[slot_].clear();
    slot_ = 0;
    inQuotes_ = false;
}

void splitLine(Source source, std::string_view line, DumpRecord& record) {
    LineSplitter splitter(source);
    splitter.begin(record);
    splitter.feed(line, record);
    splitter.finish(record);
}

}  // namespace tarnwick
