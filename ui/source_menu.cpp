/*
 * Derives the source menu from the table of source formats and translates between codes, sources
 * and entry indexes. It also tells which sources have a dump path configured, and from that
 * whether they can be searched as one.
 */
#include "ui/source_menu.h"

#include "config/config_store.h"
#include "engine/collection/collection_scan.h"
#include "engine/records/source_format.h"

namespace tarnwick {

const std::vector<SourceEntry>& sourceEntries() {
    static const std::vector<SourceEntry> entries = [] {
        std::vector<SourceEntry> made;
        const auto& formats = allSourceFormats();
        // Reversed: of three formats, the table's last becomes entry 0 and its first entry 2.
        for (auto format = formats.rbegin(); format != formats.rend(); ++format)
            made.push_back({std::string(format->code), std::string(format->serviceName),
                            std::string(format->menuEntryName), std::string(format->code) + "Worker", format->source});
        return made;
    }();
    return entries;
}

std::optional<std::size_t> entryOfCode(std::string_view code) {
    if (code == kAllDumpsCode) return kAllDumpsEntry;
    const auto& entries = sourceEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code) return i;
    return std::nullopt;
}

std::size_t entryOf(Source source) {
    const auto& entries = sourceEntries();
    // Stops at the last index, so an unlisted source yields the last entry, not a failure.
    std::size_t i = 0;
    while (i + 1 < entries.size() && entries[i].source != source) ++i;
    return i;
}

// Tests only that a path is configured, not that the file exists; the order is the table's, not
// the menu's.
std::vector<Source> setDumpSources() {
    std::vector<Source> set;
    for (const SourceFormat& format : allSourceFormats())
        if (!configuredDumpPath(format.source).empty()) set.push_back(format.source);
    return set;
}

// Empty means the search is allowed.
std::optional<std::string> allDumpsRefusal() {
    const std::size_t set = setDumpSources().size();
    if (set >= 2) return std::nullopt;
    return std::string(set == 0 ? "No dump is set" : "Only one dump is set") +
           ": set two or more in Edit > Settings to search them as one";
}

}  // namespace tarnwick
