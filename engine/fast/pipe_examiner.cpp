// The examiner of a pipe or FIFO read as it is. Its writer may pause for any time, so the run
// cannot wait for a full chunk: what has arrived is examined at once, and a stop request is looked
// at after every read and whenever nothing came for kStopLookMs. One thread reads and examines; a
// pipe delivers no faster than that thread examines.
#include <cstring>
#include <memory>

#include "engine/fast/line_examiner.h"
#include "engine/records/line_carry.h"
#include "engine/records/record_take.h"
#include "engine/scan/scan_plan.h"

namespace tarnwick {

namespace {

// Longest wait for bytes before the stop request is looked at again.
constexpr int kStopLookMs = 50;
// Most bytes taken in one read.
constexpr std::size_t kPiece = 1 << 20;

class PipeExaminer {
public:
    explicit PipeExaminer(const ScanPlan& plan)
        : plan_(plan),
          context_(plan.inputs.source, plan.inputs.cat_checked, plan.inputs.filter, plan.terms, plan.format,
                   plan.ledger.gate()),
          examiner_(context_),
          out_(plan.ledger, plan.format),
          taker_(plan.inputs.source, plan.inputs.cat_checked, plan.inputs.filter, plan.terms, context_.deferTitles),
          carry_(plan.inputs.source) {}

    void run();

private:
    // Examines data[begin, end), whose index 0 lies at offset `base`: the lines it completes, and
    // the line its end cuts is carried on. False when the run has ended.
    bool examine(const char* data, std::size_t begin, std::size_t end, std::int64_t base);
    // Ends the line with `rest` and takes its record. False when the run has ended.
    bool complete(std::int64_t lineStart, std::string_view rest) {
        const DumpRecord& record = carry_.complete(lineStart, rest);
        return taker_.take(record, lineStart, plan_.caseSensitive(), out_);
    }

    const ScanPlan& plan_;
    const ExamineContext context_;
    LineExaminer examiner_;
    LedgerHitOut out_;
    RecordTaker taker_;
    LineCarry carry_;
    const std::atomic<bool> neverCancel_{false};
};

void PipeExaminer::run() {
    HitLedger& ledger = plan_.ledger;
    const std::int64_t chunkSize = plan_.chunkSize;
    const auto buffer = std::make_unique<char[]>(kPiece);
    for (std::int64_t chunkOffset = plan_.gridStart;; chunkOffset += chunkSize) {
        ledger.chunkStarts(chunkOffset);
        // The resume index of the run's first chunk: the bytes before it were examined before.
        const std::int64_t from = chunkOffset == plan_.gridStart ? static_cast<std::int64_t>(plan_.from) : 0;
        std::int64_t filled = 0;
        while (filled < chunkSize) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(chunkSize - filled, kPiece));
            bool stalled = false;
            const std::size_t got = plan_.reader.readArrived(buffer.get(), want, kStopLookMs, stalled);
            if (got == 0 && !stalled) {
                // The last line of the data counts without its line feed.
                if (carry_.carrying() && plan_.lastLineCounts() && !complete(0, {})) return;
                ledger.endOfData(chunkOffset + filled);
                return;
            }
            const std::int64_t base = chunkOffset + filled;
            const std::int64_t begin = std::max<std::int64_t>(from - filled, 0);
            filled += static_cast<std::int64_t>(got);
            if (begin < static_cast<std::int64_t>(got) &&
                !examine(buffer.get(), static_cast<std::size_t>(begin), got, base)) {
                return;
            }
            // Inside the chunk a stop ends the page where the examination stands; the chunk's end
            // looks at it as for any other input.
            if (filled < chunkSize && !ledger.fullChunkEnd(carry_.nextLine(chunkOffset + std::max(filled, from))))
                return;
        }
        if (!ledger.fullChunkEnd(carry_.nextLine(chunkOffset + chunkSize))) return;
    }
}

bool PipeExaminer::examine(const char* data, std::size_t begin, std::size_t end, std::int64_t base) {
    const std::int64_t lineStart = base + static_cast<std::int64_t>(begin);
    const void* first = std::memchr(data + begin, '\n', end - begin);
    if (first == nullptr) {
        carry_.feed(lineStart, std::string_view(data + begin, end - begin));
        return true;
    }
    const auto firstLineFeed = static_cast<std::size_t>(static_cast<const char*>(first) - data);
    if (!complete(lineStart, std::string_view(data + begin, firstLineFeed - begin))) return false;
    const std::size_t wholeFrom = firstLineFeed + 1;
    const void* last = ::memrchr(data + wholeFrom, '\n', end - wholeFrom);
    const std::size_t wholeTo = last == nullptr ? wholeFrom : static_cast<const char*>(last) - data + 1;
    if (wholeTo > wholeFrom) {
        examiner_.examineLines(data, wholeFrom, wholeTo, base, plan_.caseSensitive(), out_, neverCancel_);
        if (plan_.ledger.ended()) return false;
    }
    if (wholeTo < end)
        carry_.feed(base + static_cast<std::int64_t>(wholeTo), std::string_view(data + wholeTo, end - wholeTo));
    return true;
}

}  // namespace

void examinePipe(const ScanPlan& plan) {
    PipeExaminer(plan).run();
}

}  // namespace tarnwick
