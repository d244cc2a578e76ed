#include "engine/record_score.h"

#include "engine/category.h"

namespace tarnwick {

int scoreRecord(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked,
                const HitFilter& filter, const QueryTerms& terms, bool caseSen, std::string& highlighted,
                MarkupMask& mask) {
    if (!acceptCategory(source, record, cat_checked)) return 0;
    if (filter.active() && !passesFilter(source, filter, record)) return 0;
    const int score = scoreTitle(record.slots[1], terms, caseSen, highlighted, mask);
    if (score <= 0) return 0;
    // A TPB record without an info hash is never a result, so it does not reach the limit either.
    if (source == Source::TPB && record.slots[7].empty()) return 0;
    return score;
}

}  // namespace tarnwick
