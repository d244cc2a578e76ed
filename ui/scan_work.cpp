/*
 * Takes what a run needs from the globals and the configuration, then runs one page of a search
 * and hands back its outcome. snapshotGlobals makes the copy on the user-interface thread;
 * SourceWorker_DoWork later works from it on the worker thread, over one dump or several. Both
 * paths end by reporting warnings and any error before the page is returned.
 */
#include "ui/scan_work.h"

#include "config/checkpoint_folder.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "engine/records/source_format.h"
#include "ui/source_menu.h"

namespace tarnwick {

namespace {

// Warnings go first because failed() may block until the user has acknowledged it. An error does
// not discard the page; the page is moved out of `outcome`.
std::optional<std::string> delivered(PageOutcome& outcome, ScanMessages& messages) {
    for (const std::string& warning : outcome.warnings) messages.showWarning(warning);
    if (outcome.error) messages.failed(*outcome.error);
    return std::move(outcome.page);
}

std::optional<std::string> doWork(Source source, const std::string& query, const WorkSettings& settings,
                                  SearchState& state, ScanMessages& messages) {
    const ScanInputs inputs =
        scanInputsFor(settings.choice, source, settings.dumpPaths[static_cast<std::size_t>(source)]);
    // The session is used only when its state owner holds the very `state` passed in; otherwise
    // the page is a fresh run.
    PageOutcome outcome = settings.session && settings.stateOwner.get() == &state
                              ? settings.session->nextPage(query, inputs, settings.stateOwner)
                              : runScanPage(query, inputs, state);
    return delivered(outcome, messages);
}

// Each page is a run of its own; the next starts from the cursor this one leaves.
std::optional<std::string> doCollectionWork(const std::string& query, const WorkSettings& settings, SearchState& state,
                                            ScanMessages& messages) {
    CollectionInputs inputs;
    inputs.choice = settings.choice;
    inputs.dumps = settings.collection;
    if (settings.cursor && state.resumeSearch) inputs.after = settings.cursor->current();
    PageOutcome outcome = runCollectionPage(query, inputs, state);
    // Stored even when empty, so a later resume cannot start from an older page's cursor.
    if (settings.cursor) settings.cursor->keep(outcome.resume);
    return delivered(outcome, messages);
}

}  // namespace

WorkSettings snapshotGlobals() {
    WorkSettings settings;
    for (const SourceFormat& format : allSourceFormats())
        settings.dumpPaths[static_cast<std::size_t>(format.source)] = configuredDumpPath(format.source);
    settings.choice.cat_checked = GLOBALS::cat_checked;
    // Addresses, not values: a stop requested during the run must reach it.
    settings.choice.stop_search = &GLOBALS::stop_search;
    settings.choice.csen_search = &GLOBALS::csen_search;
    settings.choice.cacheBase = readTorrentCache();
    settings.choice.magnet = readMagnetOptions();
    settings.choice.checkpointFolder = readCheckpointFolder();
    return settings;
}

std::optional<std::string> SourceWorker_DoWork(std::size_t entry, const std::string& query,
                                               const WorkSettings& settings, SearchState& state,
                                               ScanMessages& messages) {
    // Tested first, since kAllDumpsEntry is no index into sourceEntries(); other values are not
    // range-checked.
    if (entry == kAllDumpsEntry) return doCollectionWork(query, settings, state, messages);
    return doWork(sourceEntries()[entry].source, query, settings, state, messages);
}

}  // namespace tarnwick
