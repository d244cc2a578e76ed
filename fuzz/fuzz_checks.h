#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/source.h"

namespace tarnwick::fuzz {

// Aborts with `what` and the offending bytes (escaped) on stderr when `ok` is false, so that
// libFuzzer keeps the input that broke the property.
void require(bool ok, const char* what, std::string_view detail = {});

// True when `text` holds no raw markup byte: no '<', '>', '"', '\'' and every '&' opens one of
// "&quot;", "&amp;", "&apos;", "&lt;", "&gt;".
bool isEscapedText(std::string_view text);

// How dump bytes must appear on the page: the five entities, NUL bytes left out.
std::string escapedDumpText(std::string_view raw);

// The variable parts of one result fragment of `source`, in page order, found by matching the
// fixed texts of that fragment left to right: KAT hash, title, seeds, peers, size, type, files,
// verified, date, hash; TPB hash, title, size, type, subcategory, files, uploader, date, hash;
// BIT hash, title, type, more-info address, hash. Nothing when a fixed text is missing or the
// fragment does not end with the last one. Parts bounded by fixed texts without markup bytes may
// be cut at the wrong place when dump text repeats them; parts between two fixed texts holding
// markup bytes (hashes, title, BIT type and address) are exact when the dump text is escaped.
std::optional<std::vector<std::string_view>> fragmentParts(Source source, std::string_view fragment,
                                                           std::string_view cacheBase);

}  // namespace tarnwick::fuzz
