/*
 * Turns parsed options and loaded settings into a complete search request, or into the message
 * that refuses it. prepareSearch checks the query and source first and then takes one of two
 * paths: a single dump, checked in place, or a collection, gathered and checked by
 * prepareCollection. Both paths set the order before testing it against the records and finish in
 * completeRequest, which fills in what needs no check. The request keeps pointers to the
 * process-wide stop and case flags.
 */
#include "cli/search_request.h"

#include "cli/run_status.h"
#include "config/checkpoint_folder.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "engine/query/text_utils.h"
#include "engine/records/source_format.h"
#include "engine/scan/file_status.h"
#include "engine/scan/search_start.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Gives the source's code and its keys for an error message, in the form "CODE: key, key".
std::string keysText(Source source) {
    std::string keys;
    for (const SortKey key : sortKeysOf(source)) keys += (keys.empty() ? "" : ", ") + std::string(sortKeyName(key));
    return std::string(sourceCode(source)) + ": " + keys;
}

// The dumps of --source all and the checks of its order and filter: a key or a limit any of them
// has is offered.
std::optional<StartRefusal> prepareCollection(const CliOptions& options, SearchRequest& request) {
    // Dumps named on the command line replace the configured ones entirely. A missing one is an
    // error there, while a missing configured dump only leaves a note.
    if (!options.namedDumps.empty()) {
        for (const auto& [source, path] : options.namedDumps) {
            if (!FileExists(path)) {
                return StartRefusal{"tarnwick-search: the " + std::string(sourceCode(source)) + " dump " + path +
                                    " does not exist"};
            }
            request.collection.push_back(CollectionDump{source, path});
        }
    } else {
        for (const SourceFormat& format : allSourceFormats()) {
            const std::string& path = configuredDumpPath(format.source);
            // A source with no configured path is passed over without a note.
            if (path.empty()) continue;
            if (FileExists(path)) {
                request.collection.push_back(CollectionDump{format.source, path});
            } else {
                request.notes.push_back("tarnwick-search: the " + std::string(format.code) + " dump " + path +
                                        " does not exist; searching without it");
            }
        }
    }
    // Only the configured dumps can lead here: a named list that is not empty has either added a
    // dump or returned already.
    if (request.collection.empty()) return StartRefusal{refusalText(RefusedStart::NoSource)};
    const SortOrder order = request.choice.order;
    const auto anyDump = [&](const auto& test) {
        return std::any_of(request.collection.begin(), request.collection.end(), test);
    };
    // One dump with the key is enough. The refusal lists the keys of each dump, separated by "; ".
    if (!anyDump([&](const CollectionDump& d) { return sourceHasKey(d.source, order.key); })) {
        std::string keys;
        for (const CollectionDump& d : request.collection) keys += (keys.empty() ? "" : "; ") + keysText(d.source);
        return StartRefusal{"tarnwick-search: none of the dumps' records can be ordered by " +
                            std::string(sortKeyName(order.key)) + " (" + keys + ")"};
    }
    std::optional<std::string> problem;
    if (!anyDump([&](const CollectionDump& d) {
            // Each test overwrites the problem, and any_of stops at the first dump without one.
            // When all fail, it holds the last dump's problem; the collection is not empty by now,
            // so it is set.
            problem = filterProblem(d.source, options.filter);
            return !problem;
        })) {
        return StartRefusal{"tarnwick-search: " + *problem};
    }
    for (const CollectionDump& d : request.collection) {
        // A negative size marks a dump that cannot be read a second time. Counting makes a single
        // run, so it is exempt.
        if (FileSize(d.path) < 0 && !options.count) {
            return StartRefusal{"tarnwick-search: --source all reads each dump once per page; " + d.path +
                                " is not a file that can be read again"};
        }
    }
    return std::nullopt;
}

// What every search takes from the options and the configuration alike.
void completeRequest(const CliOptions& options, SearchRequest& request) {
    // The order is not set here: both callers have already stored and checked it.
    SearchChoice& choice = request.choice;
    choice.filter = options.filter;
    choice.cat_checked = options.categories;
    // Pointers, not copies, so a stop requested later reaches a search already under way.
    choice.stop_search = &GLOBALS::stop_search;
    choice.csen_search = &GLOBALS::csen_search;
    choice.threads = options.threads;
    choice.cacheBase = options.cacheBase ? *options.cacheBase : readTorrentCache();
    choice.magnet = readMagnetOptions();
    // The option can only switch the name on; without it the configured value stands. Trackers
    // given as an option replace the configured ones.
    if (options.magnetName) choice.magnet.name = true;
    if (options.trackers) choice.magnet.trackers = *options.trackers;
    // With noCache the folder stays empty, which means no checkpoints are kept.
    if (!options.noCache) choice.checkpointFolder = readCheckpointFolder();
    choice.awaitWriter = true;
    request.cursor = options.cursor;
    request.count = options.count;
    request.caseSensitive = options.caseSensitive;
    request.resume = options.resume;
    request.all = options.all;
    request.format = options.format;
}

}  // namespace

std::variant<SearchRequest, StartRefusal> prepareSearch(const CliOptions& options) {
    SearchRequest request;
    request.query = std::string(trimSpaces(options.query));
    // From here on the name means this string and hides the sourceCode() function used above.
    const std::string sourceCode = options.source.value_or(GLOBALS::search_source);
    if (const auto refused = checkQueryAndSource(request.query, sourceCode)) return StartRefusal{refusalText(*refused)};
    if (namesAllDumps(sourceCode)) {
        // prepareCollection reads the order from the request, so it has to be stored first.
        request.choice.order = effectiveOrder(options);
        if (auto refused = prepareCollection(options, request)) return std::move(*refused);
        completeRequest(options, request);
        return request;
    }
    // A code the store holds but no source has (a hand-edited file) names no source either.
    const auto source = sourceFromCode(sourceCode);
    if (!source) return StartRefusal{refusalText(RefusedStart::NoSource)};
    request.source = *source;

    request.dumpPath = options.dump.value_or(configuredDumpPath(*source));
    if (const auto refused = checkDump(request.dumpPath, FileExists)) return StartRefusal{refusalText(*refused)};

    request.choice.order = effectiveOrder(options);
    if (!sourceHasKey(*source, request.choice.order.key)) {
        return StartRefusal{"tarnwick-search: " + sourceCode + " records cannot be ordered by " +
                            std::string(sortKeyName(request.choice.order.key)) + " (" + keysText(*source) + ")"};
    }
    if (const auto problem = filterProblem(*source, options.filter)) {
        return StartRefusal{"tarnwick-search: " + *problem};
    }
    // Only a sorted --all needs to read the dump again, since each of its pages is a new run from
    // the last cursor. By relevance, one run carries on past each page, and a count is one run
    // too.
    if (options.all && !request.choice.order.relevance() && !options.count && FileSize(request.dumpPath) < 0) {
        return StartRefusal{"tarnwick-search: --all with --sort reads the dump once per page; " + request.dumpPath +
                            " is not a file that can be read again"};
    }
    completeRequest(options, request);
    return request;
}

}  // namespace tarnwick
