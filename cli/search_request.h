#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "cli/cli_options.h"
#include "engine/magnet_link.h"
#include "engine/source.h"

namespace tarnwick {

// Everything one invocation searches with, settled before the first run.
struct SearchRequest {
    Source source = Source::KAT;
    std::string dumpPath;
    std::array<bool, 10> categories{};
    bool caseSensitive = false;
    std::optional<ResumePoint> resume;
    std::optional<SortCursor> cursor;
    SortOrder order;
    HitFilter filter;
    bool count = false;
    bool all = false;
    OutputFormat format = OutputFormat::Html;
    std::string cacheBase;
    MagnetOptions magnet;
    unsigned threads = 0;
    std::string checkpointFolder;  // empty: none kept
    std::string query;             // trimmed
};

// The window's own text for a search it refuses to start.
struct StartRefusal {
    std::string message;
};

// Completes the options from the settings read at start-up (GLOBALS, filled by loadSettings) and
// the configuration file (torrent cache, magnet options), making the window's start checks in its order: an empty
// query after trimming, no known source ("N/A" or any other text), a dump path that does not exist.
// Then an order or filter the source's records cannot give, and --all with an order other than
// relevance on a dump that cannot be read again (a pipe), are refused with a message for the tool.
std::variant<SearchRequest, StartRefusal> prepareSearch(const CliOptions& options);

}  // namespace tarnwick
