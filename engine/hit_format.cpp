/*
 * Appends a found hit to the output by passing its parts to renderFragment.
 */
#include "engine/hit_format.h"

#include "engine/render.h"

namespace tarnwick {

void HtmlFragmentFormat::append(const FoundHit& hit, std::string& out) const {
    renderFragment(hit.source, hit.record, hit.highlighted, hit.mask, cacheBase_, out);
}

}  // namespace tarnwick
