#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/pages/hit_ledger.h"
#include "engine/query/query.h"
#include "engine/reader/dump_reader.h"
#include "engine/render/hit_format.h"
#include "engine/scan/scan.h"

namespace tarnwick {

// What an examiner of one run works from: where the run starts, how its lines are judged and
// formatted, where its bytes come from and where its hits go.
struct ScanPlan {
    const ScanInputs& inputs;
    const QueryTerms& terms;
    const HitFormat& format;
    // Already at gridStart for sequential reads.
    DumpReader& reader;
    HitLedger& ledger;
    // Grid origin (LastMFP of a resumed run, else 0) and the index of the first byte to examine in
    // the first chunk (LastMCI, else 0).
    std::int64_t gridStart = 0;
    std::size_t from = 0;
    std::int64_t chunkSize = 0;

    // Whether a last line without its line feed is examined at the end of the data: not when the
    // data ended on damage, which may have cut it.
    bool lastLineCounts() const { return !reader.cutShort(); }

    bool caseSensitive() const {
        return inputs.csen_search != nullptr && inputs.csen_search->load(std::memory_order_relaxed);
    }
};

// The reference examiner: one chunk buffer, every line split byte by byte.
void examinePlain(const ScanPlan& plan);

// The fast examiner: chunks read and prefiltered on `threads` threads (see fast_scan.h).
void examineFast(const ScanPlan& plan, unsigned threads);

// The examiner of a reader that stalls (a pipe or FIFO read as it is), whichever examiner was
// asked for: what has arrived is examined at once, and a stop request ends the page inside a
// chunk too, within about 0.1 s, where the examination stands.
void examinePipe(const ScanPlan& plan);

}  // namespace tarnwick
