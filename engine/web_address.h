#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// True when `address` starts with http:// or https://, letters in any case.
bool isWebAddress(std::string_view address);

// The torrent-cache base address as a page links to it: `value` without its trailing "/", when what
// is left is a web address with something after the "//". Nothing otherwise.
std::optional<std::string> torrentCacheBase(std::string_view value);

}  // namespace tarnwick
