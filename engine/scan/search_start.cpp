#include "engine/scan/search_start.h"

namespace tarnwick {

const char* refusalText(RefusedStart refusal) {
    switch (refusal) {
        case RefusedStart::EmptyQuery: return "The search box is empty!";
        case RefusedStart::NoSource: return "No source file selected!";
        case RefusedStart::MissingDump: break;
    }
    return "The magnet file could not be found. Please adjust your settings.";
}

std::string missingDumpText(const std::string& path) {
    const std::string_view text = refusalText(RefusedStart::MissingDump);
    const std::size_t firstEnd = text.find(". ");
    const std::string named = path.empty() ? std::string("no path is set") : "\"" + path + "\"";
    return std::string(text.substr(0, firstEnd)) + ": " + named + std::string(text.substr(firstEnd));
}

std::string missingDumpsText(const std::vector<std::string>& paths) {
    if (paths.size() <= 1) return missingDumpText(paths.empty() ? std::string() : paths.front());
    std::string named;
    for (const std::string& path : paths) named += (named.empty() ? "\"" : ", \"") + path + "\"";
    const std::string_view text = refusalText(RefusedStart::MissingDump);
    return "The magnet files could not be found: " + named + std::string(text.substr(text.find(". ")));
}

std::optional<RefusedStart> checkQueryAndSource(std::string_view query, std::string_view sourceCode) {
    if (query.empty()) return RefusedStart::EmptyQuery;
    if (sourceCode == "N/A") return RefusedStart::NoSource;
    return std::nullopt;
}

std::optional<RefusedStart> checkDump(const std::string& path, const std::function<bool(const std::string&)>& exists) {
    if (!exists(path)) return RefusedStart::MissingDump;
    return std::nullopt;
}

}  // namespace tarnwick
