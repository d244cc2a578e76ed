#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli_options.h"
#include "engine/collection/collection_scan.h"
#include "engine/records/source.h"
#include "engine/render/magnet_link.h"
#include "engine/scan/scan_inputs.h"

namespace tarnwick {

// Everything one invocation searches with, settled before the first run.
struct SearchRequest {
    Source source = Source::KAT;
    std::string dumpPath;
    // --source all: the dumps searched as one collection (then `source` and `dumpPath` are unused).
    std::vector<CollectionDump> collection;
    // Lines for stderr before the search: dumps left out.
    std::vector<std::string> notes;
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
// the configuration file (torrent cache, magnet options), making the window's start checks in its order: an empty
// query after trimming, no known source ("N/A" or any other text), a dump path that does not exist.
// --source all takes the --dump CODE=PATH dumps, else the configured ones that exist (the others
// named in `notes`); one named that does not exist is refused, and so is no dump at all.
// Then an order or filter the source's records cannot give (with --source all: none of the dumps'), and --all with an
// order other than relevance on a dump that cannot be read again (a pipe), are refused with a message for the tool.
std::variant<SearchRequest, StartRefusal> prepareSearch(const CliOptions& options);

}  // namespace tarnwick
