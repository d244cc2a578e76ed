#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "scan_support.h"

using tarnwick::Source;
using namespace tarnwick::testing;

namespace {

TEST(EngineScanFailure, EndsWithoutResult) {
    TempDir dir;
    const std::string dump = dir.write("dump", katLine("h1", "matrix"));
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::string path;
        std::string query;
        std::int64_t chunkSize;
        std::vector<std::string> messages;
        bool resumeKept;  // the earlier resume point survives
    };
    std::vector<Case> cases = {
        {"invalid query", dump, "in on", tarnwick::kChunkSize, {"Invalid search query!"}, true},
        {"only exclusions", dump, "ab ~matrix", tarnwick::kChunkSize, {"Invalid search query!"}, true},
        {"empty query", dump, "", tarnwick::kChunkSize, {"Invalid search query!"}, true},
        // Gone since the run control saw it, or never readable: said so, not reported as no hits.
        {"missing dump",
         dir.path() + "/missing",
         "matrix",
         tarnwick::kChunkSize,
         {"The dump file could not be read: No such file or directory"},
         true},
        {"directory",
         dir.path(),
         "matrix",
         tarnwick::kChunkSize,
         {"The dump file could not be read: Is a directory"},
         true},
        // Not waited for: said so, nothing searched.
        {"fifo without writer", fifo, "matrix", tarnwick::kChunkSize, {tarnwick::kNoWriterText}, true},
    };
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer ends the process on a failed allocation instead of throwing.
    cases.push_back({"memory exhausted", dump, "matrix", std::int64_t{1} << 62, {"std::bad_alloc"}, true});
#endif
    for (const auto& c : cases) {
        ScanRequest request;
        request.source = Source::KAT;
        request.path = c.path;
        request.query = c.query;
        request.chunkSize = c.chunkSize;
        request.resume = false;
        request.lastMFP = 70;
        request.lastMCI = 3;
        const ScanResult r = runOnce(request);
        EXPECT_FALSE(r.page.has_value()) << c.name;
        EXPECT_EQ(r.count, 0u) << c.name;
        EXPECT_EQ(r.messages, c.messages) << c.name;
        if (c.resumeKept) {
            EXPECT_EQ(r.lastMFP, 70) << c.name;
            EXPECT_EQ(r.lastMCI, 3u) << c.name;
        } else {
            EXPECT_EQ(r.lastMFP + r.lastMCI, 0) << c.name;
        }
    }
}

}  // namespace

// A FIFO cannot seek: a resumed run reads past the bytes before the resume point instead of
// treating the failed seek as the end of the dump.
TEST(EngineScanFailure, ResumeOnAFifoReadsForwardToTheResumePoint) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 40; ++i) content += katLine("h" + std::to_string(i), "matrix part " + std::to_string(i));
    const std::string dump = dir.write("dump", content);
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    ScanRequest request;
    request.source = Source::KAT;
    request.query = "matrix";
    request.chunkSize = 256;
    request.resume = true;
    request.lastMFP = 512;
    request.lastMCI = 17;
    request.path = dump;
    const ScanResult fromFile = runOnce(request);
    ASSERT_GT(fromFile.count, 0u);

    // The whole dump waits in the FIFO, written through an end that is open before the reader's;
    // that end closes once the run is under way, which ends the data.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_LT(content.size(), 65536u);  // what a pipe holds
    ASSERT_EQ(::write(writer, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    request.path = fifo;
    request.onChunk = [&](std::int64_t, RunFlags&) {
        if (writer >= 0) ::close(writer);
        writer = -1;
    };
    const ScanResult fromFifo = runOnce(request);
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(fromFifo.page, fromFile.page);
    EXPECT_EQ(fromFifo.count, fromFile.count);
}
