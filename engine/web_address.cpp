#include "engine/web_address.h"

#include "engine/text_utils.h"

namespace tarnwick {

namespace {

bool startsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (foldByte(text[i]) != foldByte(prefix[i])) return false;
    }
    return true;
}

}  // namespace

bool isWebAddress(std::string_view address) {
    return startsWithFolded(address, "http://") || startsWithFolded(address, "https://");
}

std::optional<std::string> torrentCacheBase(std::string_view value) {
    while (!value.empty() && value.back() == '/') value.remove_suffix(1);
    // The trailing "/" are gone, so "http://" alone is left as "http:" and fails the test.
    if (!isWebAddress(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace tarnwick
