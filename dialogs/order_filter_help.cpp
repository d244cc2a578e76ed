#include "dialogs/order_filter_help.h"

#include <utility>

#include "engine/hit_filter.h"
#include "engine/hit_order.h"
#include "engine/source_format.h"

namespace tarnwick {

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The limits `source` can apply: each one alone, as the engine's check takes it.
std::vector<std::string> limitsOf(Source source) {
    std::vector<std::pair<std::string, HitFilter>> limits(4);
    limits[0] = {"size", {}};
    limits[0].second.minSize = 1;
    limits[1] = {"seeds", {}};
    limits[1].second.minSeeds = 1;
    limits[2] = {"date", {}};
    limits[2].second.since = "2000-01-01";
    limits[3] = {"verified", {}};
    limits[3].second.verifiedOnly = true;
    std::vector<std::string> names;
    for (const auto& [name, filter] : limits)
        if (!filterProblem(source, filter)) names.push_back(name);
    return names;
}

}  // namespace

std::vector<std::string> orderFilterHelpLines() {
    std::vector<std::string> lines = {
        "The Order button at the bottom sorts the hits of the whole dump, the",
        "Filter button keeps only hits within limits. What each source has:",
    };
    for (const SourceFormat& format : allSourceFormats()) {
        std::vector<std::string> keys;
        for (const SortKey key : sortKeysOf(format.source)) keys.emplace_back(sortKeyName(key));
        const std::vector<std::string> limits = limitsOf(format.source);
        lines.push_back("  " + std::string(format.serviceName) + ": " + joined(keys) + ";");
        lines.push_back("    " + (limits.empty() ? std::string("no limits") : "limits on " + joined(limits)));
    }
    lines.insert(lines.end(), {
                                  "Sizes take K, M, G or T (1024-based, as the page shows them): 700M, 1.5G.",
                                  "A hit without the value fails a limit on it and comes last in its order.",
                                  "A date limit compares the date the page shows, from and to that day.",
                              });
    return lines;
}

}  // namespace tarnwick
