#include "engine/fast/line_examiner.h"

#include <algorithm>
#include <functional>

#include "engine/fast/candidate_lines.h"
#include "engine/fast/line_view.h"
#include "engine/records/record_score.h"
#include "engine/records/source_format.h"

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

// Whether the needle occurrence at data[needle] (at most `longest` bytes) lies within `title`,
// which may be a view into the same line or a copy.
bool holdsNeedle(std::string_view title, const char* data, std::size_t needle, std::size_t longest) {
    if (needle == CandidateLines::kNoNeedle) return false;
    const std::less_equal<const char*> notAfter;
    const char* const at = data + needle;
    return notAfter(title.data(), at) && notAfter(at + longest, title.data() + title.size());
}

// The slots a hit's line is split into before the gate has seen it (see ExamineContext::splitSlots).
std::size_t slotsBeforeGate(Source source, const std::array<bool, 10>& cat_checked, const HitFilter& filter,
                            const HitGate& gate) {
    const std::size_t scored = slotsScored(source, cat_checked, filter);
    if (gate.keepsNone()) return scored;
    if (gate.keepsEveryHit()) return kMaxSlots;
    const SourceFormat& format = sourceFormat(source);
    const auto upTo = [&format](Field field) {
        return format.has(field) ? static_cast<std::size_t>(format.slotOf(field)) + 1 : 0;
    };
    std::size_t slots = scored;
    if (hitKeyOf(gate.key())) slots = std::max(slots, upTo(sortKeyRow(gate.key()).field));
    if (gate.collates()) slots = std::max(slots, upTo(Field::InfoHash));
    return slots;
}

bool anyHolds(const std::vector<std::string>& terms, char separator) {
    return std::any_of(terms.begin(), terms.end(),
                       [&](const std::string& t) { return t.find(separator) != std::string::npos; });
}

}  // namespace

ExamineContext::ExamineContext(Source source_, const std::array<bool, 10>& cat_checked_, const HitFilter& filter_,
                               const QueryTerms& terms_, const HitFormat& format_, const HitGate& gate)
    : source(source_),
      cat_checked(cat_checked_),
      filter(filter_),
      terms(terms_),
      format(format_),
      exactNeedles(titleTerms(terms), true),
      foldedNeedles(titleTerms(terms), false),
      everyLine(sourceFormat(source_).quoted && anyHolds(titleTerms(terms), sourceFormat(source_).separator)),
      deferTitles(!gate.keepsEveryHit()),
      splitSlots(slotsBeforeGate(source_, cat_checked_, filter_, gate)) {}

bool AheadHitOut::take(std::int64_t lineStart, const FoundHit& hit) {
    if (gate_.keepsNone()) {
        ++hits_.refused;
        return true;
    }
    const HitRank rank = gate_.rankOf(lineStart, hit);
    if (!gate_.tallied(rank, hit, lane_) || !gate_.wantsBytes(rank) ||
        (!gate_.keepsEveryHit() && !gate_.collates() && !best_.offer(rank, gate_))) {
        ++hits_.refused;
        if (gate_.follows(rank)) ++hits_.refusedCandidates;
        return true;
    }
    completeHit(hit);
    const HitFacts facts = factsOf(lineStart, hit);
    const std::size_t before = hits_.bytes.size();
    format_.append(hit, hits_.bytes);
    const std::size_t size = hits_.bytes.size() - before;
    hits_.hits.push_back(ChunkHit{facts, before, before + size});
    return ahead_.fetch_add(size, std::memory_order_relaxed) + size <= budget_;
}

void LineExaminer::RestOfLine::complete() const {
    viewLineFrom(format_, line, record_, split);
}

std::size_t LineExaminer::examineLines(const char* data, std::size_t begin, std::size_t end, std::int64_t base,
                                       bool caseSen, HitOut& out, const std::atomic<bool>& cancel) {
    const NeedleSet& needles = caseSen ? context_.exactNeedles : context_.foldedNeedles;
    CandidateLines lines(context_.source, needles, context_.everyLine, data, begin, end);
    const SourceFormat& format = sourceFormat(context_.source);
    const auto titleSlot = static_cast<std::size_t>(format.slotOf(Field::Title));
    std::size_t start = 0;
    std::size_t lineFeed = 0;
    while (lines.next(start, lineFeed)) {
        if (cancel.load(std::memory_order_relaxed)) return start;
        const std::string_view line(data + start, lineFeed - start);
        // Cheap first: only a title holding some term can score. Mostly the needle that made the
        // line a candidate lies in the title, which then needs no search. The title is the view of
        // its slot: a split that reads no further (a count) is then done. The line stays in the
        // buffer until the hit is handed over, so its fields need no copy.
        const LineSplit titled = viewLineFrom(format, line, record_, LineSplit{}, titleSlot + 1);
        const std::string_view title = record_.field(titleSlot);
        if (!holdsNeedle(title, data, lines.needleAt(), needles.longest()) && !needles.containsAny(title)) continue;
        // The rest of the split goes on after the title, which is not split again.
        rest_.line = line;
        rest_.split = viewLineFrom(format, line, record_, titled, context_.splitSlots);
        const bool partial = context_.splitSlots < format.slotCount;
        if (!taker_.take(record_, base + static_cast<std::int64_t>(start), caseSen, out, true,
                         partial ? &rest_ : nullptr))
            return lineFeed + 1;
    }
    return end;
}

}  // namespace tarnwick
