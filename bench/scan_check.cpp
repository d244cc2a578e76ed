// Runs one query through the plain scan and the fast scan on a dump and checks that the page, the
// counts and the resume point agree; optionally times the fast scan alone.
//
//   tarnwick-scan-check [--source KAT|TPB|BIT] --dump PATH [--case-sensitive] [--threads N]
//                       [--no-compare] [--rounds N] QUERY
//
// Prints one line: "same" (or the first difference) with the hit count, then, per round, the fast
// scan's wall time in seconds. Exit status 1 when the scans differ, 2 for a usage error.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/fast/fast_scan.h"
#include "engine/scan_tuning.h"

namespace {

using namespace tarnwick;

struct Run {
    std::optional<std::string> page;
    std::uint32_t count = 0;
    bool autoStopped = false;
    std::int64_t lastMFP = 0;
    std::uint32_t lastMCI = 0;
    double seconds = 0;
};

Run runOnce(std::string_view query, const ScanInputs& inputs, bool fast, unsigned threads) {
    SearchState state;
    const auto start = std::chrono::steady_clock::now();
    Run run;
    ScanTuning tuning;
    tuning.examiner = fast ? ScanTuning::Examiner::Fast : ScanTuning::Examiner::Plain;
    tuning.threads = threads;
    PageOutcome outcome = runPageTuned(query, inputs, state, tuning);
    if (outcome.error) std::fprintf(stderr, "message: %s\n", outcome.error->text.c_str());
    run.page = std::move(outcome.page);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.count = state.ResultCnt;
    run.autoStopped = state.autoStopped;
    run.lastMFP = state.LastMFP;
    run.lastMCI = state.LastMCI;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    ScanInputs inputs;
    inputs.cat_checked[0] = true;
    inputs.cacheBase = "https://cache.example";
    std::atomic<bool> stop{false};
    std::atomic<bool> csen{false};
    inputs.stop_search = &stop;
    inputs.csen_search = &csen;
    unsigned threads = 0;
    bool compare = true;
    int rounds = -1;
    std::string query;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--source" && hasValue) {
            const auto source = sourceFromCode(argv[++i]);
            if (!source) return 2;
            inputs.source = *source;
        } else if (arg == "--dump" && hasValue) {
            inputs.dumpPath = argv[++i];
        } else if (arg == "--threads" && hasValue) {
            threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--rounds" && hasValue) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--case-sensitive") {
            csen = true;
        } else if (arg == "--no-compare") {
            compare = false;
        } else {
            query = arg;
        }
    }
    if (inputs.dumpPath.empty() || query.empty()) {
        std::fprintf(stderr,
                     "usage: %s [--source KAT|TPB|BIT] --dump PATH [--case-sensitive] [--threads N] "
                     "[--no-compare] [--rounds N] QUERY\n",
                     argv[0]);
        return 2;
    }
    int status = 0;
    if (compare) {
        const Run plain = runOnce(query, inputs, false, 1);
        const Run fast = runOnce(query, inputs, true, threads);
        const char* verdict = "same";
        if (plain.page != fast.page)
            verdict = "DIFFERENT page";
        else if (plain.count != fast.count)
            verdict = "DIFFERENT count";
        else if (plain.autoStopped != fast.autoStopped)
            verdict = "DIFFERENT autoStopped";
        else if (plain.lastMFP != fast.lastMFP || plain.lastMCI != fast.lastMCI)
            verdict = "DIFFERENT resume point";
        std::printf("%s: %u hits, resume %lld:%u, plain %.3f s, fast %.3f s\n", verdict, plain.count,
                    static_cast<long long>(plain.lastMFP), plain.lastMCI, plain.seconds, fast.seconds);
        if (std::string_view(verdict) != "same") status = 1;
    }
    if (rounds < 0) rounds = compare ? 0 : 1;
    for (int r = 0; r < rounds; ++r) std::printf("%.6f\n", runOnce(query, inputs, true, threads).seconds);
    return status;
}
