#pragma once

#include <string>

#include "engine/dump_record.h"
#include "engine/source.h"

namespace tarnwick {

// Appends the HTML fragment of one hit to `bucket`. Slot 1 holds the highlighted title: its bytes
// flagged in `record.titleMask` are written as markup, every other byte of dump text is escaped
// (" & ' < > as entities) with NUL bytes left out. A size or date that cannot be converted is shown
// as its escaped field text. BIT: slot 2 is first rewritten in place (each space becomes " - "), and a
// more-info address not starting with http:// or https:// (any case) is written empty.
// `cacheBase` (scheme and host, no trailing "/") is escaped like dump text. Never throws on dump data.
void renderFragment(Source source, DumpRecord& record, const std::string& cacheBase, std::string& bucket);

}  // namespace tarnwick
