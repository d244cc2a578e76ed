// Compressed dumps that end early: the line their end cuts is no hit, in either examiner, while
// the true last line of sound data is one with or without its line feed; a resume point past the
// 64-bit range is refused before anything is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "scan_support.h"

using namespace tarnwick;
using namespace tarnwick::testing;
using namespace std::string_literals;

namespace {

std::string gzipOf(const TempDir& dir, const std::string& plain) {
    const std::string path = dir.write("plain", plain);
    EXPECT_EQ(std::system(("gzip -c '" + path + "' > '" + path + ".gz'").c_str()), 0);
    std::ifstream in(path + ".gz", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ScanResult scanFor(const std::string& path, const std::string& query, ScanTuning::Examiner examiner,
                   std::int64_t lastMFP = -1, std::uint32_t lastMCI = 0) {
    ScanRequest request;
    request.source = Source::BIT;
    request.path = path;
    request.query = query;
    request.examiner = examiner;
    request.threads = 2;
    if (lastMFP >= 0) {
        request.resume = true;
        request.lastMFP = lastMFP;
        request.lastMCI = lastMCI;
    }
    return runOnce(request);
}

TEST(EngineScanDamage, TheLineCutByDamageIsNoHit) {
    TempDir dir;
    const std::string head =
        "B1|first zebra|Video Movies|http://x/1|\n"
        "B2|second|Video TV|http://x/2|\n";
    // The last line of the first member runs on into the second one.
    const std::string first = gzipOf(dir, head + "B3|cut zebra");
    const std::string rest = gzipOf(dir, "|Video TV|http://x/3|\n");
    std::string reserved = rest;
    reserved[3] = static_cast<char>(reserved[3] | 0x80);
    const std::string whole = gzipOf(dir, head + "B3|last zebra|Video TV|http://x/3|");

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> hashes;
        bool damaged;
    };
    const Case cases[] = {
        {"sound, the last line ended", first + rest, {"B1", "B3"}, false},
        {"sound, the last line without its line feed", whole, {"B1", "B3"}, false},
        {"the second member damaged", first + reserved, {"B1"}, true},
        {"the second member cut short", first + rest.substr(0, rest.size() / 2), {"B1"}, true},
        {"cut in the first member", first.substr(0, first.size() - 9), {"B1"}, true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write("dump.gz", c.bytes);
        for (const auto examiner : {ScanTuning::Examiner::Plain, ScanTuning::Examiner::Fast}) {
            SCOPED_TRACE(std::string(c.what) + (examiner == ScanTuning::Examiner::Plain ? ", plain" : ", fast"));
            const ScanResult run = scanFor(path, "zebra", examiner);
            std::vector<std::string> hashes = hashesOf(run.page);
            std::sort(hashes.begin(), hashes.end());
            EXPECT_EQ(hashes, c.hashes);
            EXPECT_EQ(run.messages.size(), c.damaged ? 1u : 0u);
        }
    }
}

TEST(EngineScanDamage, AResumePointPastTheRangeIsRefused) {
    TempDir dir;
    const std::string path = dir.write("dump.gz", gzipOf(dir, "B1|zebra|Video Movies|http://x/1|\n"));
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (const auto examiner : {ScanTuning::Examiner::Plain, ScanTuning::Examiner::Fast}) {
        const ScanResult beyond = scanFor(path, "zebra", examiner, kMax, 9'999'999);
        EXPECT_FALSE(beyond.page);
        EXPECT_EQ(beyond.messages, std::vector<std::string>{kResumeOutOfRangeText});
        // At the very end of the range: read to the end of the data, nothing found, nothing wraps.
        const ScanResult last = scanFor(path, "zebra", examiner, kMax - 5, 5);
        EXPECT_FALSE(last.page);
        EXPECT_TRUE(last.messages.empty());
    }
}

}  // namespace
