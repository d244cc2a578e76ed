#pragma once

#include <string>

#include "engine/scan.h"

namespace tarnwick {

// Appends one hit as a JSON object and a line feed: score, source, plain title, info hash, magnet
// link and the facts of its source (raw and formatted size and date where the source has them; a
// value that cannot be formatted is given as its raw text). BIT's more_info is empty unless the
// address starts with http:// or https:// (any case), as on the page.
void appendHitJson(std::string& out, const RankedHit& hit);

}  // namespace tarnwick
