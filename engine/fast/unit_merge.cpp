/*
 * Takes the units one by one in file order and feeds their lines to the ledger, while `carry_`
 * holds the line cut by a unit's edge until a later unit or the end of the data completes it. Each
 * slot is acquired, merged and released before the next. Every break leads to the pool's shutdown.
 */
#include "engine/fast/unit_merge.h"

#include <exception>

namespace tarnwick {

void UnitMerge::run(UnitPool& pool) {
    HitLedger& ledger = plan_.ledger;
    const std::int64_t unitsPerChunk = pool.unitsPerChunk();
    pool.start();
    for (std::int64_t u = 0;; ++u) {
        const std::int64_t inChunk = u % unitsPerChunk;
        if (inChunk == 0) ledger.chunkStarts(plan_.gridStart + u / unitsPerChunk * plan_.chunkSize);
        UnitSlot& slot = pool.acquire(u);
        // A unit's error surfaces only at its turn, after the units before it were merged.
        if (slot.error) std::rethrow_exception(slot.error);
        const bool goOn = merge(slot, u, pool);
        // Copied before the release, after which a worker may refill the slot for a later unit.
        const std::size_t got = slot.got;
        pool.release(slot);

        if (!goOn) break;
        const std::size_t length = pool.unitLength(u);
        const std::int64_t offset = pool.unitOffset(u);
        if (got < length) {
            // The last line of the data counts without its line feed, unless damage may have cut it.
            if (carry_.carrying() && plan_.lastLineCounts()) {
                std::int64_t lineStart = 0;
                const DumpRecord& last = carry_.complete(lineStart, {});
                if (!taker_.take(last, lineStart, plan_.caseSensitive(), ledgerOut_)) break;
            }
            ledger.endOfData(offset + static_cast<std::int64_t>(got));
            break;
        }
        if (inChunk == unitsPerChunk - 1 &&
            !ledger.fullChunkEnd(carry_.nextLine(offset + static_cast<std::int64_t>(length)))) {
            break;
        }
    }
    pool.shutDown();
}

bool UnitMerge::merge(const UnitSlot& slot, std::int64_t u, const UnitPool& pool) {
    const std::int64_t offset = pool.unitOffset(u);
    const std::int64_t start = offset + static_cast<std::int64_t>(pool.unitFrom(u));
    const bool caseSen = plan_.caseSensitive();
    // The whole unit lies inside one line, so its bytes only lengthen the carried line.
    if (slot.firstLineFeed == kNoLineFeed) {
        if (!slot.head.empty()) carry_.feed(start, slot.head);
        return true;
    }
    // The unit's first line, possibly begun in earlier units.
    std::int64_t lineStart = start;
    // Needed even for an empty head: a line feed as the unit's first byte ends the line carried so
    // far. First line, hits, rest and tail follow in file order.
    const DumpRecord& first = carry_.complete(lineStart, slot.head);
    if (!taker_.take(first, lineStart, caseSen, ledgerOut_)) return false;
    const ChunkHits& hits = slot.hits;
    for (const ChunkHit& hit : hits.hits) {
        const std::string_view bytes(hits.bytes.data() + hit.begin, hit.end - hit.begin);
        if (!plan_.ledger.admit(hit.facts, bytes)) return false;
    }
    if (hits.refused != 0) plan_.ledger.admitRefused(hits.refused, hits.refusedCandidates);
    if (!slot.rest.empty()) {
        // Index 0 of `rest` is the unit's byte `examinedTo`, hence the shifted base offset.
        examiner_.examineLines(slot.rest.data(), 0, slot.rest.size(),
                               offset + static_cast<std::int64_t>(slot.examinedTo), caseSen, ledgerOut_, neverCancel_);
        if (plan_.ledger.ended()) return false;
    }
    // The line that the unit's end cuts.
    if (!slot.tail.empty()) carry_.feed(offset + static_cast<std::int64_t>(slot.lastLineFeed + 1), slot.tail);
    return true;
}

}  // namespace tarnwick
