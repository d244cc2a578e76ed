// The reference examiner. Lines are found with memchr on one chunk buffer and split one at a time;
// a line that reaches the chunk end is carried into the next chunk by the streaming splitter.
#include <cstring>
#include <memory>

#include "engine/record_score.h"
#include "engine/scan_plan.h"
#include "engine/splitter.h"

namespace tarnwick {

namespace {

class PlainExaminer {
public:
    explicit PlainExaminer(const ScanPlan& plan)
        : plan_(plan), source_(plan.inputs.source), out_(plan.ledger, plan.format), splitter_(source_) {}

    void run();

private:
    // Examines the chunk's bytes [from, got). False when the run has ended.
    bool scanChunk(std::int64_t chunkOffset, std::size_t from, std::size_t got);
    // Tests record_ and hands a counted hit over. False when the run has ended.
    bool examine(std::int64_t lineStart);

    const ScanPlan& plan_;
    const Source source_;
    LedgerHitOut out_;
    std::unique_ptr<char[]> buffer_;
    DumpRecord record_;
    LineSplitter splitter_;
    std::string highlighted_;
    MarkupMask mask_;
    // A line begun in an earlier chunk, not yet ended, and its offset.
    bool carrying_ = false;
    std::int64_t carryStart_ = 0;
};

void PlainExaminer::run() {
    RunLedger& ledger = plan_.ledger;
    const std::int64_t chunkSize = plan_.chunkSize;
    std::size_t from = plan_.from;
    buffer_ = std::make_unique<char[]>(static_cast<std::size_t>(chunkSize));
    for (std::int64_t chunkOffset = plan_.gridStart;; chunkOffset += chunkSize, from = 0) {
        ledger.chunkStarts(chunkOffset);
        const std::size_t got = plan_.reader.read(buffer_.get(), static_cast<std::size_t>(chunkSize));
        if (!scanChunk(chunkOffset, from, got)) return;
        if (got < static_cast<std::size_t>(chunkSize)) {
            if (carrying_ && plan_.lastLineCounts()) {
                carrying_ = false;
                splitter_.finish(record_);
                if (!examine(carryStart_)) return;
            }
            ledger.endOfData(chunkOffset + static_cast<std::int64_t>(got));
            return;
        }
        if (!ledger.fullChunkEnd(carrying_ ? carryStart_ : chunkOffset + chunkSize)) return;
    }
}

bool PlainExaminer::scanChunk(std::int64_t chunkOffset, std::size_t from, std::size_t got) {
    const char* const data = buffer_.get();
    std::size_t pos = from;
    while (pos < got) {
        const void* found = std::memchr(data + pos, '\n', got - pos);
        if (found == nullptr) {
            if (!carrying_) {
                carrying_ = true;
                carryStart_ = chunkOffset + static_cast<std::int64_t>(pos);
                splitter_.begin(record_);
            }
            splitter_.feed(std::string_view(data + pos, got - pos), record_);
            return true;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        std::int64_t lineStart = chunkOffset + static_cast<std::int64_t>(pos);
        if (carrying_) {
            carrying_ = false;
            lineStart = carryStart_;
            splitter_.feed(std::string_view(data + pos, end - pos), record_);
            splitter_.finish(record_);
        } else {
            splitLine(source_, std::string_view(data + pos, end - pos), record_);
        }
        if (!examine(lineStart)) return false;
        pos = end + 1;
    }
    return true;
}

bool PlainExaminer::examine(std::int64_t lineStart) {
    const int score = scoreRecord(source_, record_, plan_.inputs.cat_checked, plan_.terms, plan_.caseSensitive(),
                                  highlighted_, mask_);
    if (score <= 0) return true;
    FoundHit hit{source_, score, record_, highlighted_, mask_};
    return out_.take(lineStart, hit);
}

}  // namespace

void examinePlain(const ScanPlan& plan) {
    PlainExaminer(plan).run();
}

}  // namespace tarnwick
