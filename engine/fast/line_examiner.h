#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dump_record.h"
#include "engine/fast/needle_search.h"
#include "engine/query.h"
#include "engine/scan.h"
#include "engine/source.h"

namespace tarnwick {

// A counted hit found in a chunk, its fragment held in the owning ChunkHits::fragments.
struct ChunkHit {
    std::int64_t lineStart = 0;
    int score = 0;
    std::size_t fragmentBegin = 0;
    std::size_t fragmentEnd = 0;
};

// The counted hits of one stretch of a dump, in file order.
struct ChunkHits {
    std::vector<ChunkHit> hits;
    std::string fragments;
    // Parallel to `hits` when the run collects them.
    std::vector<RankedHit> collected;

    void clear() {
        hits.clear();
        fragments.clear();
        collected.clear();
    }
};

// What every examiner of one run reads; built once, shared read-only between threads.
struct ExamineContext {
    Source source = Source::KAT;
    std::array<bool, 10> cat_checked{};
    QueryTerms terms;
    std::string cacheBase;
    bool collect = false;

    // The search terms that can occur in a title (no line feed), for each case mode.
    NeedleSet exactNeedles{{}, true};
    NeedleSet foldedNeedles{{}, false};
    // TPB: some term holds a comma, so quote bytes dropped around it hide it from the needles.
    bool everyLine = false;

    ExamineContext(Source source, const std::array<bool, 10>& cat_checked, QueryTerms terms, std::string cacheBase,
                   bool collect);
};

// Tests lines the way the plain scan does and renders the counted hits. One per thread.
class LineExaminer {
public:
    explicit LineExaminer(const ExamineContext& context) : context_(context) {}

    // Score of the split `record` as a counted hit: 0 when the category, an exclusion, the terms or
    // (TPB) a missing info hash rule it out. A positive score leaves the highlight pending for emit().
    int test(const DumpRecord& record, bool caseSen);

    // Renders the hit just tested into `out` (slot 1 takes the highlighted title).
    void emit(DumpRecord& record, int score, std::int64_t lineStart, ChunkHits& out);

    // Examines the whole lines of data[begin, end) (data[end - 1] is a line feed) whose file offset is
    // `base` + index, appending their counted hits to `out`; stops once `out` holds `cap` hits or when
    // `cancel` is set. Only lines that can hold a term in their title are split.
    void examineLines(const char* data, std::size_t begin, std::size_t end, std::int64_t base, bool caseSen,
                      std::size_t cap, ChunkHits& out, const std::atomic<bool>& cancel);

private:
    const ExamineContext& context_;
    DumpRecord record_;
    std::string titleScratch_;
    std::string highlighted_;
    MarkupMask mask_;
};

}  // namespace tarnwick
