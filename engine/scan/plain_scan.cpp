// The reference examiner. Lines are found with memchr on one chunk buffer and split one at a time;
// a line that reaches the chunk end is carried into the next chunk.
#include <cstring>
#include <memory>

#include "engine/records/line_carry.h"
#include "engine/records/record_take.h"
#include "engine/scan/scan_plan.h"

namespace tarnwick {

namespace {

class PlainExaminer {
public:
    explicit PlainExaminer(const ScanPlan& plan)
        : plan_(plan),
          out_(plan.ledger, plan.format),
          taker_(plan.inputs.source, plan.inputs.cat_checked, plan.inputs.filter, plan.terms),
          carry_(plan.inputs.source) {}

    void run();

private:
    // Examines the chunk's bytes [from, got). False when the run has ended.
    bool scanChunk(std::int64_t chunkOffset, std::size_t from, std::size_t got);
    // Ends the line with `rest` and takes its record. False when the run has ended.
    bool examine(std::int64_t lineStart, std::string_view rest) {
        const DumpRecord& record = carry_.complete(lineStart, rest);
        return taker_.take(record, lineStart, plan_.caseSensitive(), out_);
    }

    const ScanPlan& plan_;
    LedgerHitOut out_;
    RecordTaker taker_;
    LineCarry carry_;
    std::unique_ptr<char[]> buffer_;
};

void PlainExaminer::run() {
    HitLedger& ledger = plan_.ledger;
    const std::int64_t chunkSize = plan_.chunkSize;
    std::size_t from = plan_.from;
    buffer_ = std::make_unique<char[]>(static_cast<std::size_t>(chunkSize));
    for (std::int64_t chunkOffset = plan_.gridStart;; chunkOffset += chunkSize, from = 0) {
        ledger.chunkStarts(chunkOffset);
        const std::size_t got = plan_.reader.read(buffer_.get(), static_cast<std::size_t>(chunkSize));
        if (!scanChunk(chunkOffset, from, got)) return;
        if (got < static_cast<std::size_t>(chunkSize)) {
            // The last line of the data counts without its line feed, unless damage may have cut it.
            if (carry_.carrying() && plan_.lastLineCounts() && !examine(0, {})) return;
            ledger.endOfData(chunkOffset + static_cast<std::int64_t>(got));
            return;
        }
        if (!ledger.fullChunkEnd(carry_.nextLine(chunkOffset + chunkSize))) return;
    }
}

bool PlainExaminer::scanChunk(std::int64_t chunkOffset, std::size_t from, std::size_t got) {
    const char* const data = buffer_.get();
    std::size_t pos = from;
    while (pos < got) {
        const std::int64_t lineStart = chunkOffset + static_cast<std::int64_t>(pos);
        const void* found = std::memchr(data + pos, '\n', got - pos);
        if (found == nullptr) {
            carry_.feed(lineStart, std::string_view(data + pos, got - pos));
            return true;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (!examine(lineStart, std::string_view(data + pos, end - pos))) return false;
        pos = end + 1;
    }
    return true;
}

}  // namespace

void examinePlain(const ScanPlan& plan) {
    PlainExaminer(plan).run();
}

}  // namespace tarnwick
