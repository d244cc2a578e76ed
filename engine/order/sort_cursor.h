#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/order/hit_key.h"
#include "engine/order/hit_order.h"

namespace tarnwick {

// Where a page of an order other than relevance starts: after the hit `last` (keyset paging), or at
// the order's start. `check` ties it to one query, its filters and categories, the order and the
// dump (see runCheck); a run refuses a cursor whose check is not its own.
struct SortCursor {
    SortOrder order;
    std::uint64_t check = 0;
    std::optional<HitRank> last;
    // A page of a search over several dumps (see collection_scan.h): its hits' ranks name their
    // source, and relevance pages by cursor too.
    bool collection = false;

    bool operator==(const SortCursor&) const;
};

// The printed form: "seeds:desc:<16 hex digits>:VALUE:SCORE:OFFSET", VALUE being "-" for no value
// or "d" and the value in its shortest exact form; "seeds:desc:<check>:start" for the order's start.
// A collection's cursor: "all:KEY:DIR:<check>:VALUE:SCORE:SOURCE:OFFSET" (SOURCE its code) or
// "all:KEY:DIR:<check>:start", relevance written "relevance:desc".
std::string cursorText(const SortCursor& cursor);

// The cursor cursorText wrote; nothing for any other text. Relevance has no cursors.
std::optional<SortCursor> parseCursor(std::string_view text);

}  // namespace tarnwick
