#include "engine/render/web_address.h"

#include "engine/query/text_utils.h"

namespace tarnwick {

std::optional<std::string> torrentCacheBase(std::string_view value) {
    while (!value.empty() && value.back() == '/') value.remove_suffix(1);
    // The trailing "/" are gone, so "http://" alone is left as "http:" and fails the test.
    if (!isWebAddress(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace tarnwick
