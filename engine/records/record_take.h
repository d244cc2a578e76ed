#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/order/hit_filter.h"
#include "engine/query/query.h"
#include "engine/query/text_utils.h"
#include "engine/records/dump_record.h"
#include "engine/records/source.h"
#include "engine/render/hit_format.h"

namespace tarnwick {

// The one step every examiner takes with a split record: score it (scoreRecord) and hand a counted
// hit to an out. Holds the highlighting scratch, so a taker is used by one thread at a time.
class RecordTaker {
public:
    // With `deferTitles` a title that plainTitleScore scores is highlighted only when the out
    // makes the hit's bytes (completeHit): most hits of an order over the whole dump, and of a
    // count, are never made into bytes.
    RecordTaker(Source source, const std::array<bool, 10>& cat_checked, const HitFilter& filter,
                const QueryTerms& terms, bool deferTitles = false)
        : source_(source),
          cat_checked_(cat_checked),
          filter_(filter),
          terms_(terms),
          defers_{deferTitles && scoresPlainly(terms, false), deferTitles && scoresPlainly(terms, true)} {}

    // True unless the record was a hit and `out` stopped after it. `titleHoldsTerm`: the caller
    // found some search term in the record's title already. `rest`: the record holds only the
    // fields the score reads (and the run's rank and torrent), `rest` splits the others.
    bool take(const DumpRecord& record, std::int64_t lineStart, bool caseSen, HitOut& out, bool titleHoldsTerm = false,
              const FoundHit::PendingFields* rest = nullptr);

private:
    const Source source_;
    const std::array<bool, 10>& cat_checked_;
    const HitFilter& filter_;
    const QueryTerms& terms_;
    // Whether titles are scored plainly and highlighted later, without and with case.
    const bool defers_[2];
    std::string highlighted_;
    MarkupMask mask_;
    TitleScratch scratch_;
};

}  // namespace tarnwick
