// tarnwick-search: the window's search for scripts, servers and tests.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli_options.h"
#include "cli/config_location.h"
#include "cli/search_request.h"
#include "cli/search_run.h"
#include "cli/stop_signal.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "engine/fast/cpu_features.h"
#include "engine/pages/heap_arenas.h"
#include "engine/scan/search_state.h"
#include "tarnwick/version.h"

// Settles the request step by step, then hands over to runSearch, whose result becomes the exit
// status. Bad arguments, a refused kernel setting and a refused start all end with 2 and a message
// on stderr, so stdout carries nothing but results, help or the version.
int main(int argc, char** argv) {
    using namespace tarnwick;
    boundHeapArenas();
    // First of all: a stop that comes while the tool starts is a stop, not the end of the process.
    stopSearchOnInterrupt();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = parseArguments(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "tarnwick-search: %s\n%.*s", error->message.c_str(), static_cast<int>(usageText().size()),
                     usageText().data());
        return 2;
    }
    const CliOptions& options = std::get<CliOptions>(parsed);
    if (options.version) {
        std::printf("tarnwick-search %s\n", kVersion);
        return 0;
    }
    // Set before the help, which names this path. Help in turn returns before the settings are
    // loaded, so it prints no warning about them.
    GLOBALS::ini_file = configFileToRead();
    if (options.help) {
        const std::string help = helpText(GLOBALS::ini_file);
        std::fwrite(help.data(), 1, help.size(), stdout);
        return 0;
    }

    if (const auto refused = kernelSettingError(std::getenv("TARNWICK_KERNEL"))) {
        std::fprintf(stderr, "tarnwick-search: %s\n", refused->c_str());
        return 2;
    }

    for (const std::string& note : options.notes) std::fprintf(stderr, "tarnwick-search: %s\n", note.c_str());
    // Must come before prepareSearch, which falls back on the loaded settings for what the options
    // leave out. A warning here does not end the run.
    if (const std::string warning = loadSettings(); !warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    const auto prepared = prepareSearch(options);
    if (const auto* refusal = std::get_if<StartRefusal>(&prepared)) {
        std::fprintf(stderr, "%s\n", refusal->message.c_str());
        return 2;
    }

    const SearchRequest& request = std::get<SearchRequest>(prepared);
    for (const std::string& note : request.notes) std::fprintf(stderr, "%s\n", note.c_str());
    SearchState state;
    // Only stderr is tested, so the bar still shows when the results on stdout go to a pipe or
    // file. The -1 turns it off.
    return runSearch(request, state, stdout, stderr, isatty(STDERR_FILENO) ? STDERR_FILENO : -1);
}
