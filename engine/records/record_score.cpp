/*
 * Decides whether a split record counts as a hit and with what score, running its tests in turn
 * and returning 0 at the first that fails. slotsScored tells a splitter how far those tests read,
 * so the two must change together: a field newly read by scoreRecord has to be covered there.
 */
#include "engine/records/record_score.h"

#include <algorithm>

#include "engine/records/category.h"
#include "engine/records/source_format.h"

namespace tarnwick {

int scoreRecord(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked,
                const HitFilter& filter, const QueryTerms& terms, bool caseSen, std::string& highlighted,
                MarkupMask& mask, TitleScoring scoring) {
    const SourceFormat& format = sourceFormat(source);
    if (!acceptCategory(source, record, cat_checked)) return 0;
    if (filter.active() && !passesFilter(source, filter, record)) return 0;
    const std::string_view title = format.text(record, Field::Title);
    const int score = scoring.plainly ? plainTitleScore(title, terms, caseSen, scoring.holdsTerm)
                                      : scoreTitle(title, terms, caseSen, highlighted, mask, scoring.scratch);
    if (score <= 0) return 0;
    // Such a record is never a result, so it does not reach the limit either.
    if (format.needsInfoHash && format.text(record, Field::InfoHash).empty()) return 0;
    return score;
}

std::size_t slotsScored(Source source, const std::array<bool, 10>& cat_checked, const HitFilter& filter) {
    const SourceFormat& format = sourceFormat(source);
    // The category and filter tests may read fields beyond the title, so either one asks for all
    // slots.
    if (!cat_checked[0] || filter.active()) return format.slotCount;
    const auto title = static_cast<std::size_t>(format.slotOf(Field::Title));
    const auto hash = static_cast<std::size_t>(format.slotOf(Field::InfoHash));
    // The highest slot read, plus one, is the count: TPB has its title in slot 1 and its hash in
    // slot 7, giving 8; KAT needs only the title, giving 2.
    return std::max(title, format.needsInfoHash ? hash : 0) + 1;
}

}  // namespace tarnwick
