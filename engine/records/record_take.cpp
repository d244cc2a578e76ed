/*
 * Scores one split record and passes a counted hit to the out, whose answer tells the caller
 * whether to go on. A record that is no hit never reaches the out and returns true.
 */
#include "engine/records/record_take.h"

#include "engine/records/record_score.h"
#include "engine/records/source_format.h"

namespace tarnwick {

bool RecordTaker::take(const DumpRecord& record, std::int64_t lineStart, bool caseSen, HitOut& out, bool titleHoldsTerm,
                       const FoundHit::PendingFields* rest) {
    const bool deferred = defers_[caseSen ? 1 : 0];
    const int score = scoreRecord(source_, record, cat_checked_, filter_, terms_, caseSen, highlighted_, mask_,
                                  TitleScoring{deferred, titleHoldsTerm, &scratch_});
    if (score <= 0) return true;
    const FoundHit::PendingTitle pending{
        sourceFormat(source_).text(record, Field::Title), terms_, caseSen, highlighted_, mask_, scratch_};
    // The pending title goes along only when deferred, because highlighted_ and mask_ then still
    // hold what an earlier record left.
    const FoundHit hit{source_, score, record, highlighted_, mask_, deferred ? &pending : nullptr, rest};
    return out.take(lineStart, hit);
}

}  // namespace tarnwick
