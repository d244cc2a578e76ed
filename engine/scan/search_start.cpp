/*
 * Decides whether a search may start and words the refusal; the checks keep no state, and an empty
 * optional lets the search go on.
 */
#include "engine/scan/search_start.h"

namespace tarnwick {

namespace {

// The missing-dump refusal for one dump and for several; the paths are named before the first ". ".
constexpr const char* kMissingDump = "The magnet file could not be found. Please adjust your settings.";
constexpr const char* kMissingDumps = "The magnet files could not be found. Please adjust your settings.";

// Inserts `named` before the first ". " of `text`: "A b. C." with "x" gives "A b: x. C.". `text`
// must contain ". ", otherwise the second substr throws; dots in `named` don't matter, as only
// `text` is searched.
std::string naming(std::string_view text, const std::string& named) {
    const std::size_t firstEnd = text.find(". ");
    return std::string(text.substr(0, firstEnd)) + ": " + named + std::string(text.substr(firstEnd));
}

}  // namespace

const char* refusalText(RefusedStart refusal) {
    switch (refusal) {
        case RefusedStart::EmptyQuery: return "The search box is empty!";
        case RefusedStart::NoSource: return "No source file selected!";
        // Leaves the switch for the final return, which also covers a value outside the
        // enumerators.
        case RefusedStart::MissingDump: break;
    }
    return kMissingDump;
}

std::string missingDumpText(const std::string& path) {
    return naming(kMissingDump, path.empty() ? std::string("no path is set") : "\"" + path + "\"");
}

std::string missingDumpsText(const std::vector<std::string>& paths) {
    if (paths.size() <= 1) return missingDumpText(paths.empty() ? std::string() : paths.front());
    std::string named;
    // `named` is empty only for the first path, since even an empty path adds its quotes.
    for (const std::string& path : paths) named += (named.empty() ? "\"" : ", \"") + path + "\"";
    return naming(kMissingDumps, named);
}

std::optional<RefusedStart> checkQueryAndSource(std::string_view query, std::string_view sourceCode) {
    // Tested first, so an empty query is reported even when the source is "N/A" too.
    if (query.empty()) return RefusedStart::EmptyQuery;
    if (sourceCode == "N/A") return RefusedStart::NoSource;
    return std::nullopt;
}

std::optional<RefusedStart> checkDump(const std::string& path, const std::function<bool(const std::string&)>& exists) {
    if (!exists(path)) return RefusedStart::MissingDump;
    return std::nullopt;
}

}  // namespace tarnwick
