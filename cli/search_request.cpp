#include "cli/search_request.h"

#include "cli/run_status.h"
#include "config/checkpoint_folder.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "engine/file_status.h"
#include "engine/search_start.h"
#include "engine/text_utils.h"

namespace tarnwick {

std::variant<SearchRequest, StartRefusal> prepareSearch(const CliOptions& options) {
    SearchRequest request;
    request.query = std::string(trimSpaces(options.query));
    const std::string sourceCode = options.source.value_or(GLOBALS::search_source);
    if (const auto refused = checkQueryAndSource(request.query, sourceCode)) return StartRefusal{refusalText(*refused)};
    // A code the store holds but no source has (a hand-edited file) names no source either.
    const auto source = sourceFromCode(sourceCode);
    if (!source) return StartRefusal{refusalText(RefusedStart::NoSource)};
    request.source = *source;

    request.dumpPath = options.dump.value_or(configuredDumpPath(*source));
    if (const auto refused = checkDump(request.dumpPath, FileExists)) return StartRefusal{refusalText(*refused)};

    request.order = effectiveOrder(options);
    if (!sourceHasKey(*source, request.order.key)) {
        std::string keys;
        for (const SortKey key : sortKeysOf(*source))
            keys += (keys.empty() ? "" : ", ") + std::string(sortKeyName(key));
        return StartRefusal{"tarnwick-search: " + sourceCode + " records cannot be ordered by " +
                            std::string(sortKeyName(request.order.key)) + " (" + sourceCode + ": " + keys + ")"};
    }
    if (const auto problem = filterProblem(*source, options.filter)) {
        return StartRefusal{"tarnwick-search: " + *problem};
    }
    if (options.all && !request.order.relevance() && !options.count && FileSize(request.dumpPath) < 0) {
        return StartRefusal{"tarnwick-search: --all with --sort reads the dump once per page; " + request.dumpPath +
                            " is not a file that can be read again"};
    }
    request.filter = options.filter;
    request.cursor = options.cursor;
    request.count = options.count;
    request.categories = options.categories;
    request.caseSensitive = options.caseSensitive;
    request.resume = options.resume;
    request.all = options.all;
    request.format = options.format;
    request.threads = options.threads;
    request.cacheBase = options.cacheBase ? *options.cacheBase : readTorrentCache();
    request.magnet = readMagnetOptions();
    if (options.magnetName) request.magnet.name = true;
    if (options.trackers) request.magnet.trackers = *options.trackers;
    if (!options.noCache) request.checkpointFolder = readCheckpointFolder();
    return request;
}

}  // namespace tarnwick
