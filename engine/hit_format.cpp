#include "engine/hit_format.h"

#include "engine/render.h"

namespace tarnwick {

void HtmlFragmentFormat::append(FoundHit& hit, std::string& out) const {
    hit.record.slots[1].swap(hit.highlighted);
    hit.record.titleMask.swap(hit.mask);
    renderFragment(hit.source, hit.record, cacheBase_, out);
}

}  // namespace tarnwick
