// Runs one query through the plain scan and the fast scan on a dump and checks that the page, the
// counts and the resume point agree; optionally times the fast scan alone.
//
//   tarnwick-scan-check [--source KAT|TPB|BIT] --dump PATH [--case-sensitive] [--threads N]
//                       [--no-compare] [--rounds N] QUERY
//
// Prints one line: "same" (or the first difference) with the hit count, then, per round, the fast
// scan's wall time in seconds. Exit status 1 when the scans differ, 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/fast/cpu_features.h"
#include "tests/support/scan_harness.h"

namespace {

using namespace tarnwick;

struct Run {
    testing::ScanResult result;
    double seconds = 0;
};

Run timedRun(testing::ScanRequest request, ScanTuning::Examiner examiner) {
    request.examiner = examiner;
    const auto start = std::chrono::steady_clock::now();
    Run run{testing::runOnce(request), 0};
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& message : run.result.messages) std::fprintf(stderr, "message: %s\n", message.c_str());
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto refused = kernelSettingError(std::getenv("TARNWICK_KERNEL"))) {
        std::fprintf(stderr, "%s: %s\n", argv[0], refused->c_str());
        return 2;
    }
    testing::ScanRequest request;
    request.threads = 0;
    bool compare = true;
    int rounds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--source" && hasValue) {
            const auto source = sourceFromCode(argv[++i]);
            if (!source) return 2;
            request.source = *source;
        } else if (arg == "--dump" && hasValue) {
            request.path = argv[++i];
        } else if (arg == "--threads" && hasValue) {
            request.threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--rounds" && hasValue) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--case-sensitive") {
            request.caseSen = true;
        } else if (arg == "--no-compare") {
            compare = false;
        } else {
            request.query = arg;
        }
    }
    if (request.path.empty() || request.query.empty()) {
        std::fprintf(stderr,
                     "usage: %s [--source KAT|TPB|BIT] --dump PATH [--case-sensitive] [--threads N] "
                     "[--no-compare] [--rounds N] QUERY\n",
                     argv[0]);
        return 2;
    }
    int status = 0;
    if (compare) {
        testing::ScanRequest plainRequest = request;
        plainRequest.threads = 1;
        const Run plain = timedRun(plainRequest, ScanTuning::Examiner::Plain);
        const Run fast = timedRun(request, ScanTuning::Examiner::Fast);
        const std::string difference = testing::differenceOf(plain.result, fast.result);
        std::printf("%s: %u hits, resume %lld:%u, plain %.3f s, fast %.3f s\n",
                    difference.empty() ? "same" : ("DIFFERENT " + difference).c_str(), plain.result.count,
                    static_cast<long long>(plain.result.lastMFP), plain.result.lastMCI, plain.seconds, fast.seconds);
        if (!difference.empty()) status = 1;
    }
    if (rounds < 0) rounds = compare ? 0 : 1;
    for (int r = 0; r < rounds; ++r) std::printf("%.6f\n", timedRun(request, ScanTuning::Examiner::Fast).seconds);
    return status;
}
