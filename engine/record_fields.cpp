/*
 * Maps a source and a fact to a fixed slot index, which differs by source: Size is 5 for KAT but 2
 * for TPB. Pairs without a slot give nothing, so callers must test the result.
 */
#include "engine/record_fields.h"

namespace tarnwick {

std::optional<std::size_t> factSlot(Source source, RecordFact fact) {
    switch (source) {
        case Source::KAT:
            switch (fact) {
                case RecordFact::Size: return 5;
                case RecordFact::Files: return 7;
                case RecordFact::Seeds: return 8;
                case RecordFact::Peers: return 9;
                case RecordFact::Date: return 10;
                case RecordFact::Verified: return 11;
            }
            break;
        case Source::TPB:
            switch (fact) {
                case RecordFact::Size: return 2;
                case RecordFact::Files: return 3;
                case RecordFact::Date: return 8;
                default: break;
            }
            break;
        case Source::BIT: break;
    }
    // Reached for BIT with any fact, and for TPB with Seeds, for example.
    return std::nullopt;
}

}  // namespace tarnwick
