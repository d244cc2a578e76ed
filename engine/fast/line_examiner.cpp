#include "engine/fast/line_examiner.h"

#include <algorithm>

#include "engine/category.h"
#include "engine/fast/candidate_lines.h"
#include "engine/fast/title_field.h"
#include "engine/render.h"
#include "engine/splitter.h"

namespace tarnwick {

namespace {

// A title holds no line feed, so a term with one never matches and is left out of the needles.
std::vector<std::string> titleTerms(const QueryTerms& terms) {
    std::vector<std::string> kept;
    for (const std::string& term : terms.searchTerms) {
        if (term.find('\n') == std::string::npos) kept.push_back(term);
    }
    return kept;
}

bool anyComma(const std::vector<std::string>& terms) {
    return std::any_of(terms.begin(), terms.end(),
                       [](const std::string& t) { return t.find(',') != std::string::npos; });
}

}  // namespace

ExamineContext::ExamineContext(Source source_, const std::array<bool, 10>& cat_checked_, QueryTerms terms_,
                               std::string cacheBase_, bool collect_)
    : source(source_),
      cat_checked(cat_checked_),
      terms(std::move(terms_)),
      cacheBase(std::move(cacheBase_)),
      collect(collect_),
      exactNeedles(titleTerms(terms), true),
      foldedNeedles(titleTerms(terms), false),
      everyLine(source_ == Source::TPB && anyComma(titleTerms(terms))) {}

int LineExaminer::test(const DumpRecord& record, bool caseSen) {
    if (!acceptCategory(context_.source, record, context_.cat_checked)) return 0;
    const int score = scoreTitle(record.slots[1], context_.terms, caseSen, highlighted_, mask_);
    if (score <= 0) return 0;
    if (context_.source == Source::TPB && record.slots[7].empty()) return 0;
    return score;
}

void LineExaminer::emit(DumpRecord& record, int score, std::int64_t lineStart, ChunkHits& out) {
    if (context_.collect) {
        RankedHit& hit = out.collected.emplace_back();
        hit.score = score;
        hit.source = context_.source;
        hit.record = record;
        hit.plainTitle = record.slots[1];
    }
    record.slots[1].swap(highlighted_);
    record.titleMask.swap(mask_);
    ChunkHit hit;
    hit.lineStart = lineStart;
    hit.score = score;
    hit.fragmentBegin = out.fragments.size();
    renderFragment(context_.source, record, context_.cacheBase, out.fragments);
    hit.fragmentEnd = out.fragments.size();
    if (context_.collect) out.collected.back().fragment.assign(out.fragments, hit.fragmentBegin);
    out.hits.push_back(hit);
}

void LineExaminer::examineLines(const char* data, std::size_t begin, std::size_t end, std::int64_t base, bool caseSen,
                                std::size_t cap, ChunkHits& out, const std::atomic<bool>& cancel) {
    const NeedleSet& needles = caseSen ? context_.exactNeedles : context_.foldedNeedles;
    CandidateLines lines(context_.source, needles, context_.everyLine, data, begin, end);
    std::size_t start = 0;
    std::size_t lineFeed = 0;
    while (out.hits.size() < cap && lines.next(start, lineFeed)) {
        if (cancel.load(std::memory_order_relaxed)) return;
        const std::string_view line(data + start, lineFeed - start);
        // Cheap first: only a title holding some term can score.
        if (!needles.containsAny(titleField(context_.source, line, titleScratch_))) continue;
        splitLine(context_.source, line, record_);
        const int score = test(record_, caseSen);
        if (score > 0) emit(record_, score, base + static_cast<std::int64_t>(start), out);
    }
}

}  // namespace tarnwick
