/*
 * Helpers for the scan tests: one reads the hashes back out of a result page, the other builds
 * dump lines.
 */
#include "scan_support.h"

namespace tarnwick::testing {

std::vector<std::string> hashesOf(const std::optional<std::string>& page) {
    std::vector<std::string> hashes;
    if (!page) return hashes;
    const std::string marker = "<p><a href='magnet:?xt=urn:btih:";
    for (std::size_t p = page->find(marker); p != std::string::npos; p = page->find(marker, p)) {
        // Step past the marker first, or the next find would return this same hit forever.
        p += marker.size();
        hashes.push_back(page->substr(p, page->find('\'', p) - p));
    }
    return hashes;
}

std::string katLine(const std::string& hash, const std::string& title, const std::string& category) {
    return hash + "|" + title + "|" + category + "|||1048576||1|2|3|1451649600|1|\n";
}

}  // namespace tarnwick::testing
