/*
 * Scores a split record and hands it on as a hit if the score is positive. A rejected record
 * returns true, so it does not stop the caller.
 */
#include "engine/record_take.h"

#include "engine/record_score.h"

namespace tarnwick {

bool RecordTaker::take(const DumpRecord& record, std::int64_t lineStart, bool caseSen, HitOut& out) {
    const int score = scoreRecord(source_, record, cat_checked_, terms_, caseSen, highlighted_, mask_);
    if (score <= 0) return true;
    const FoundHit hit{source_, score, record, highlighted_, mask_};
    return out.take(lineStart, hit);
}

}  // namespace tarnwick
