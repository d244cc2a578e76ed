#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/order/hit_order.h"
#include "engine/records/dump_record.h"
#include "engine/records/key_value.h"
#include "engine/records/source_format.h"

namespace tarnwick {

// A hit's key values, read from its record once, when the hit is found. None where the source has
// no such field or the field starts with no number: size as its leading decimal number (bytes, a
// decimal), seeds, peers and files as a leading decimal integer, KAT's date as the leading integer
// of its seconds, TPB's date, when its text starts with YYYY-MM-DD, as seconds since 1970 of that
// UTC date and of the time hh:mm:ss after it where one follows. Integers are whole values; one
// beyond 64 bits is none.
struct HitKeys {
    std::array<KeyValue, kHitKeyCount> values{};

    const KeyValue& operator[](HitKey key) const { return values[static_cast<std::size_t>(key)]; }
    bool has(HitKey key) const { return (*this)[key].present(); }
};

// Reads the keys of `record`, a line of `format`'s source. Allocates nothing.
HitKeys readHitKeys(const SourceFormat& format, const DumpRecord& record);
// Reads one of them, as readHitKeys does.
KeyValue readHitKey(const SourceFormat& format, const DumpRecord& record, HitKey key);

// What the ledger and a page keep of an admitted hit besides its bytes.
struct HitFacts {
    // File offset of the hit's line (in the unpacked data).
    std::int64_t lineStart = 0;
    // 1..number of search terms.
    int score = 0;
    HitKeys keys;
};

}  // namespace tarnwick
