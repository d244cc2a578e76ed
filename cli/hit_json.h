#pragma once

#include <string>

#include "engine/collection/collection_scan.h"
#include "engine/records/dump_record.h"
#include "engine/records/source.h"
#include "engine/render/hit_format.h"
#include "engine/render/magnet_link.h"

namespace tarnwick {

// Appends one hit as a JSON object and a line feed: score, source, plain title, info hash, magnet
// link (the page's, with `magnet`) and the facts of its source (raw and formatted size and date where the source has
// them; a value that cannot be formatted is given as its raw text). BIT's more_info is empty unless the address starts
// with http:// or https:// (any case), as on the page. `record` holds the line's slots as split, slot 1 the plain
// title.
void appendHitJson(std::string& out, int score, Source source, const DumpRecord& record,
                   const MagnetOptions& magnet = {});

// The tool's JSON lines as a page format: one line per hit.
class JsonHitFormat final : public HitFormat {
public:
    explicit JsonHitFormat(MagnetOptions magnet = {}) : magnet_(std::move(magnet)) {}
    void append(const FoundHit& hit, std::string& out) const override {
        appendHitJson(out, hit.score, hit.source, hit.record, magnet_);
    }

private:
    MagnetOptions magnet_;
};

// A collection's result: the hit's object with "sources" (codes, in the order KAT, TPB, BIT) and
// "copies" (its number of hits) added at its end.
class JsonListingNote final : public ListingNote {
public:
    void append(std::string& hitBytes, std::uint8_t sources, std::uint32_t copies, bool soFar) const override;
};

}  // namespace tarnwick
