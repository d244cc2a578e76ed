#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "cli/cli_options.h"
#include "engine/scan_inputs.h"
#include "engine/source.h"

namespace tarnwick {

// Everything one invocation searches with, settled before the first run.
struct SearchRequest {
    Source source = Source::KAT;
    std::string dumpPath;
    // What every run reads: the categories, the process's stop and case flags, the order, the
    // filter, the cache address, the threads and the checkpoint folder (empty: none kept).
    SearchChoice choice;
    bool caseSensitive = false;
    std::optional<ResumePoint> resume;
    std::optional<SortCursor> cursor;
    bool count = false;
    bool all = false;
    OutputFormat format = OutputFormat::Html;
    std::string query;  // trimmed
};

// The window's own text for a search it refuses to start.
struct StartRefusal {
    std::string message;
};

// Completes the options from the settings read at start-up (GLOBALS, filled by loadSettings) and
// the configuration file (torrent cache), making the window's start checks in its order: an empty
// query after trimming, no known source ("N/A" or any other text), a dump path that does not exist.
// Then an order or filter the source's records cannot give, and --all with an order other than
// relevance on a dump that cannot be read again (a pipe), are refused with a message for the tool.
std::variant<SearchRequest, StartRefusal> prepareSearch(const CliOptions& options);

}  // namespace tarnwick
