#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The torrent-cache base address as a page links to it: `value` without its trailing "/", when what
// is left is a web address with something after the "//". Nothing otherwise.
std::optional<std::string> torrentCacheBase(std::string_view value);

}  // namespace tarnwick
