#pragma once

#include <string>
#include <string_view>

#include "engine/query/text_utils.h"
#include "engine/records/dump_record.h"
#include "engine/records/source.h"
#include "engine/render/magnet_link.h"

namespace tarnwick {

// Appends the HTML fragment of one hit to `bucket`, the record's title replaced by `title`: its bytes
// flagged in `mask` are written as markup, every other byte of dump text is escaped (" & ' < > as
// entities) with NUL bytes left out. A size or date that cannot be converted is shown as its escaped
// field text. BIT: the category is written with each space as " - ", and a more-info address not
// starting with http:// or https:// (any case) is written empty. `cacheBase` (scheme and host, no
// trailing "/") is escaped like dump text. The magnet link is appendMagnetLink's of the record's
// info hash and plain title with `magnet`. The record is not changed. Never throws on dump data.
void renderFragment(Source source, const DumpRecord& record, std::string_view title, const MarkupMask& mask,
                    const std::string& cacheBase, const MagnetOptions& magnet, std::string& bucket);

}  // namespace tarnwick
