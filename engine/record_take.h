#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/dump_record.h"
#include "engine/hit_format.h"
#include "engine/query.h"
#include "engine/source.h"
#include "engine/text_utils.h"

namespace tarnwick {

// The one step every examiner takes with a split record: score it (scoreRecord) and hand a counted
// hit to an out. Holds the highlighting scratch, so a taker is used by one thread at a time.
class RecordTaker {
public:
    RecordTaker(Source source, const std::array<bool, 10>& cat_checked, const QueryTerms& terms)
        : source_(source), cat_checked_(cat_checked), terms_(terms) {}

    // True unless the record was a hit and `out` stopped after it.
    bool take(const DumpRecord& record, std::int64_t lineStart, bool caseSen, HitOut& out);

private:
    const Source source_;
    const std::array<bool, 10>& cat_checked_;
    const QueryTerms& terms_;
    std::string highlighted_;
    MarkupMask mask_;
};

}  // namespace tarnwick
