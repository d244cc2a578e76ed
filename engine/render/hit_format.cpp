/*
 * Reads a hit's facts through its source's layout and forwards page formatting to renderFragment;
 * a hit left incomplete needs completeHit before either.
 */
#include "engine/render/hit_format.h"

#include "engine/render/render.h"

namespace tarnwick {

HitFacts factsOf(std::int64_t lineStart, const FoundHit& hit) {
    return HitFacts{lineStart, hit.score, readHitKeys(sourceFormat(hit.source), hit.record)};
}

void HtmlFragmentFormat::append(const FoundHit& hit, std::string& out) const {
    renderFragment(hit.source, hit.record, hit.highlighted, hit.mask, cacheBase_, magnet_, out);
}

}  // namespace tarnwick
