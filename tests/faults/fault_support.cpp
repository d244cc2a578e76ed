/*
 * Shared groundwork for the fault tests: a time limit and a memory measurement around a piece of
 * work, a scan run in one call, and generated KAT lines. A test can write the lines to a dump,
 * describe the run in a RunSetup and call scan inside the other two. The memory figure comes from
 * Linux's /proc and covers the whole process, so other threads count too.
 */
#include "tests/faults/fault_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace tarnwick::faults {

void bounded(const char* what, const std::function<void()>& work, std::chrono::seconds limit) {
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "hang: %s did not end within %llds\n", what, static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // _Exit runs no destructors; leaving the function instead would destroy a joinable thread,
        // which calls std::terminate, and joining it would wait on the hang.
        std::_Exit(3);
    }
    runner.join();
    // Rethrows in the caller what the work threw.
    done.get();
}

namespace {

std::int64_t statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
    return -1;
}

}  // namespace

std::optional<std::int64_t> peakGrowthDuring(const std::function<void()>& work) {
    // Writing 5 to clear_refs resets the peak to the current resident size.
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        if (!reset.flush()) return std::nullopt;
    }
    const std::int64_t before = statusKb("VmHWM");
    // A peak still more than 1024 kB above the current size means that the reset did not take
    // hold.
    if (before < 0 || before > statusKb("VmRSS") + 1024) return std::nullopt;
    work();
    return (statusKb("VmHWM") - before) * 1024;
}

ScanRun scan(const std::string& path, const RunSetup& setup) {
    testing::ScanRequest request;
    request.source = setup.source;
    request.path = path;
    request.query = setup.query;
    request.chunkSize = setup.chunkSize;
    request.onChunk = setup.onChunk;
    if (setup.resumeFrom) {
        request.resume = true;
        // Splits the resume point into chunk start and offset: 10000 with chunks of 4096 gives
        // 8192 and 1808.
        request.lastMFP = *setup.resumeFrom / setup.chunkSize * setup.chunkSize;
        request.lastMCI = static_cast<std::uint32_t>(*setup.resumeFrom % setup.chunkSize);
    }
    const testing::ScanResult result = testing::runOnce(request);
    return ScanRun{result.page, result.count, result.autoStopped, result.resumeAt(), result.messages};
}

std::string katHit(int n, const std::string& tag) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%08d|The Matrix part %d|Movies||x|1048576||3|10|2|1451606400|1|\n", tag.c_str(),
                  n, n);
    return line;
}

std::string katHits(int count, const std::string& tag) {
    std::string out;
    for (int i = 0; i < count; ++i) out += katHit(i, tag);
    return out;
}

}  // namespace tarnwick::faults
