#include "cli/search_request.h"

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/text_utils.h"

namespace tarnwick {

namespace {

const std::string& storedPath(Source source) {
    switch (source) {
        case Source::TPB: return GLOBALS::tpb_source;
        case Source::BIT: return GLOBALS::bit_source;
        case Source::KAT: break;
    }
    return GLOBALS::kat_source;
}

}  // namespace

std::variant<SearchRequest, StartRefusal> prepareSearch(const CliOptions& options) {
    SearchRequest request;
    request.query = std::string(trimSpaces(options.query));
    if (request.query.empty()) return StartRefusal{"The search box is empty!"};

    const auto source = sourceFromCode(options.source.value_or(GLOBALS::search_source));
    if (!source) return StartRefusal{"No source file selected!"};
    request.source = *source;

    request.dumpPath = options.dump.value_or(storedPath(*source));
    if (!FileExists(request.dumpPath)) {
        return StartRefusal{"The magnet file could not be found. Please adjust your settings."};
    }

    request.categories = options.categories;
    request.caseSensitive = options.caseSensitive;
    request.resume = options.resume;
    request.all = options.all;
    request.format = options.format;
    request.threads = options.threads;
    request.cacheBase = options.cacheBase ? *options.cacheBase : readTorrentCache();
    return request;
}

}  // namespace tarnwick
