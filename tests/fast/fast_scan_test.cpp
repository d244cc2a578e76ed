#include "engine/fast/fast_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/render/render.h"
#include "kernel_run.h"
#include "tests/support/scan_harness.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

// Every fact a hit carries, so that records and not only pages are compared: the score, the
// slots as split, the plain title and the HTML fragment.
class FactsFormat final : public HitFormat {
public:
    void append(const FoundHit& hit, std::string& out) const override {
        out += std::to_string(hit.score);
        for (std::size_t slot = 0; slot < kMaxSlots; ++slot) out += '|' + std::string(hit.record.field(slot));
        out += '|';
        HtmlFragmentFormat("https://cache.example").append(hit, out);
        out += '\n';
    }
};

// One scan configuration, run through both scans from the same starting state.
struct Scenario : testing::ScanRequest {
    Scenario() { threads = 3; }
    // Stop at the end of this chunk of the run (counted from 0), or never when negative.
    int stopAtChunk = -1;
    bool collect = false;
};

struct StartState {
    bool resume = false;
    std::int64_t lastMFP = 0;
    std::uint32_t lastMCI = 0;
};

testing::ScanResult runOne(const Scenario& s, const StartState& start, bool fast) {
    static const FactsFormat facts;
    testing::ScanRequest request = s;
    request.resume = start.resume;
    request.lastMFP = start.lastMFP;
    request.lastMCI = start.lastMCI;
    if (s.stopAtChunk >= 0) {
        request.onChunk = testing::stopAtChunk((start.resume ? start.lastMFP : 0) + s.stopAtChunk * s.chunkSize);
    }
    request.examiner = fast ? ScanTuning::Examiner::Fast : ScanTuning::Examiner::Plain;
    request.format = s.collect ? &facts : nullptr;
    return testing::runOnce(request);
}

// Runs the scenario with both scans, then follows the resume point (as RESUME and MORE do) while
// the run stopped early and moved on, comparing every run. Returns the number of runs; adds the
// hits of all runs to `hits` where given.
int compareChain(const Scenario& s, const std::string& what, StartState start = {}, std::uint64_t* hits = nullptr) {
    std::error_code error;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(s.path, error));
    for (int runs = 1;; ++runs) {
        const testing::ScanResult plain = runOne(s, start, false);
        const testing::ScanResult fast = runOne(s, start, true);
        EXPECT_EQ(testing::differenceOf(plain, fast), "") << what << " run " << runs;
        if (hits != nullptr) *hits += plain.count;
        if (::testing::Test::HasFailure()) return runs;
        const std::int64_t resumeAt = plain.resumeAt();
        const bool stopped = plain.autoStopped || s.stopAtChunk >= 0;
        // A stop inside a line longer than the stop distance resumes where the run began.
        const bool moved = !start.resume || resumeAt != start.lastMFP + start.lastMCI;
        if (!stopped || error || resumeAt >= size || !moved) return runs;
        start = StartState{true, plain.lastMFP, plain.lastMCI};
    }
}

// Lines built from pieces chosen to hit the awkward cases: terms split by quotes, separators in
// titles, case variants, bytes from 0x80 up, NUL and CR, empty and short lines, long fields.
class DumpMaker {
public:
    explicit DumpMaker(std::uint32_t seed) : rng_(seed) {}

    std::string dump(Source source, int lines) {
        std::string out;
        for (int i = 0; i < lines; ++i) {
            line(source, out);
            if (rng_() % 40 != 0) out += '\n';
        }
        if (rng_() % 3 == 0 && !out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

private:
    std::string pick(const std::vector<std::string>& list) { return list[rng_() % list.size()]; }

    std::string title(Source source) {
        static const std::vector<std::string> words = {"alpha", "ALPHA", "Alpha", "beta", "gamma", "al", "pha", "the",
                                                       "of", "a,b", "Tom & Jerry <HD>", "caf\xc3\xa9", "CAF\xc3\x89",
                                                       "x", "  ", "1080p", std::string("nul\0byte", 8), "cr\r", "'q'",
                                                       // Terms that only dropped quote bytes join (TPB).
                                                       "al\"\"pha", "Al\"pha\"", "a\",b\"", "\"a,\"b", "ga\"\"MMA"};
        std::string t;
        const int count = static_cast<int>(rng_() % 5);
        for (int i = 0; i < count; ++i) {
            if (i > 0) t += rng_() % 4 == 0 ? "" : " ";
            t += pick(words);
            if (source == Source::TPB && rng_() % 6 == 0) t += pick({"\"", "\"\"", ","});
            if (source != Source::TPB && rng_() % 25 == 0) t += "|";
        }
        if (rng_() % 60 == 0) t += std::string(1100, 'z') + "alpha";
        if (source == Source::TPB && rng_() % 3 == 0) t = "\"" + t + "\"";
        return t;
    }

    void line(Source source, std::string& out) {
        const int shape = static_cast<int>(rng_() % 20);
        if (shape == 0) return;  // empty line
        if (shape == 1) {
            out += title(source);  // no separator at all
            return;
        }
        static const std::vector<std::string> kat = {"Movies", "TV",    "Anime", "Applications", "Games",
                                                     "Music",  "Books", "Other", "XXX",          "movies"};
        static const std::vector<std::string> tpbMain = {"Video", "Audio", "Applications", "Games", "Other", "Porn"};
        static const std::vector<std::string> tpbSub = {"Movies",  "HD - Movies", "TV Shows", "HD - TV Shows",
                                                        "E-books", "Music",       "Windows"};
        static const std::vector<std::string> bit = {"Video Movies", "Video TV",    "Video Anime", "Video XXX",
                                                     "Software",     "Software PC", "Games PC",    "Audio",
                                                     "Other Ebooks", "Other XXX",   "Other"};
        std::string hash = std::to_string(rng_());
        if (shape == 2) hash = "al";
        switch (source) {
            case Source::KAT:
                out += hash + "|" + title(source) + "|" + pick(kat) + "|" + pick({"alphaurl", "url"}) + "|dl|" +
                       pick({"1048576", "abc", "12e3"}) + "|x|3|5|7|" + pick({"1451606400", "zz", "-99999999999999"}) +
                       "|" + pick({"1", "0"});
                if (shape != 3) out += "|";
                break;
            case Source::TPB:
                out += std::to_string(rng_() % 1000) + "," + title(source) + "," + pick({"734003200", "x1"}) + ",3," +
                       pick(tpbMain) + "," + pick(tpbSub) + "," + pick({"up\"per", "\"an, on\"", "me"}) + "," +
                       (shape == 4 ? "" : hash) + ",2012-01-01," + pick({"alpha.url", "url", "u\"rl"});
                break;
            case Source::BIT:
                out += hash + "|" + title(source) + "|" + pick(bit) + "|" +
                       pick({"http://x.example/alpha", "javascript:alpha()", "HTTPS://y"}) + "|";
                if (shape != 5) out += "1|";
                break;
        }
        if (rng_() % 8 == 0) out += "|,\"";  // stray separators and quotes after the fields
    }

    std::mt19937 rng_;
};

const std::vector<std::string> kQueries = {
    "alpha",   "alpha beta gamma", "ALPHA ~beta", "\"a,b\"", "caf\xc3\xa9",  "pha al", "\"alpha beta\"",
    "alpha ~", "the of",           "1080p ~nul",  "in",      "zzzzzzzzzzzz", "byte",
};

std::array<bool, 10> categorySet(int which) {
    std::array<bool, 10> set{};
    switch (which) {
        case 0: set[0] = true; break;
        case 1: set[1] = true; break;
        case 2: set[2] = set[7] = set[9] = true; break;
        case 3: set[3] = set[4] = set[5] = set[6] = set[8] = true; break;
        default: break;  // no flag: nothing passes
    }
    return set;
}

TEST(FastScan, MatchesThePlainScanOnRandomDumps) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const support::TempDir dir("tarnwick-fast");
    DumpMaker maker(2024);
    const std::int64_t chunkSizes[] = {2, 7, 64, 333, 100000};
    int dumpNo = 0;
    for (const Source source : {Source::KAT, Source::TPB, Source::BIT}) {
        // Scans that find nothing agree trivially: every source must give hits to compare.
        int scenarios = 0;
        int scenariosWithHits = 0;
        for (int d = 0; d < 6; ++d, ++dumpNo) {
            const std::string path =
                dir.write("fast_random_" + std::to_string(dumpNo), maker.dump(source, 60 + d * 25));
            for (std::size_t q = 0; q < kQueries.size(); ++q) {
                Scenario s;
                s.source = source;
                s.path = path;
                s.query = kQueries[q];
                s.caseSen = (q + d) % 2 == 0;
                s.categories = categorySet(static_cast<int>((q + d) % 5));
                s.chunkSize = chunkSizes[(q + static_cast<std::size_t>(d)) % 5];
                // Tiny chunks hand over thousands of buffers: few threads keep the test quick.
                s.threads = 1 + static_cast<unsigned>(q % (s.chunkSize < 10 ? 2 : 4));
                s.collect = q % 3 == 0;
                std::uint64_t hits = 0;
                compareChain(s,
                             std::string(sourceCode(source)) + " dump " + std::to_string(d) + " query " + kQueries[q],
                             {}, &hits);
                if (HasFailure()) return;
                ++scenarios;
                if (hits > 0) ++scenariosWithHits;
            }
        }
        EXPECT_GE(scenariosWithHits * 3, scenarios) << sourceCode(source) << ": too few scenarios found hits";
    }
}

TEST(FastScan, StopAndResumeChainsMatchThePlainScan) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const support::TempDir dir("tarnwick-fast");
    DumpMaker maker(77);
    for (const Source source : {Source::KAT, Source::TPB, Source::BIT}) {
        const std::string path = dir.write("fast_stop_" + std::string(sourceCode(source)), maker.dump(source, 150));
        for (const std::int64_t chunk : {5, 40, 256}) {
            for (const int stopAt : {0, 1, 3}) {
                Scenario s;
                s.source = source;
                s.path = path;
                s.query = "alpha gamma";
                s.chunkSize = chunk;
                s.stopAtChunk = stopAt;
                s.threads = stopAt == 1 ? 1 : 4;
                const std::string what = std::string(sourceCode(source)) + " chunk " + std::to_string(chunk) +
                                         " stop " + std::to_string(stopAt);
                EXPECT_GT(compareChain(s, what), 1) << what;
                if (HasFailure()) return;
            }
        }
    }
}

// More than a thousand hits spread over many chunks: the limit stops each run at once, and the MORE
// chain continues exactly there.
TEST(FastScan, LimitAndMoreChainsMatchThePlainScan) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const support::TempDir dir("tarnwick-fast");
    std::string kat;
    std::string tpb;
    for (int i = 0; i < 2600; ++i) {
        const std::string title = (i % 3 == 0 ? "Alpha and gamma " : "alpha only ") + std::to_string(i);
        kat += 'H';
        kat += std::to_string(i) + "|" + title + "|Movies|a|b|1024|c|1|2|3|1451606400|1|\n";
        // Every fifth TPB hit lacks its info hash and is never counted.
        tpb += std::to_string(i) + ",\"" + title + "\",1024,1,Video,Movies,me," + (i % 5 == 0 ? "" : "h") + ",2012,\n";
        if (i % 100 == 0) kat += "|no title line\n";
    }
    const std::vector<std::pair<Source, std::string>> dumps = {{Source::KAT, dir.write("fast_limit_kat", kat)},
                                                               {Source::TPB, dir.write("fast_limit_tpb", tpb)}};
    for (const auto& [source, path] : dumps) {
        for (const std::int64_t chunk : {777, 4096, 10'000'000}) {
            Scenario s;
            s.source = source;
            s.path = path;
            s.query = "alpha gamma";
            s.chunkSize = chunk;
            s.collect = chunk == 4096;
            const std::string what = std::string(sourceCode(source)) + " chunk " + std::to_string(chunk);
            EXPECT_GE(compareChain(s, what), 3) << what;
            if (HasFailure()) return;
        }
    }
}

// A page of an order over many thousand hits whose keys mostly rise along the file, with ties and
// fields without a number: each examining thread refuses hits below its own best, which must leave
// every page, a stopped one too (the best of the chunks read), as the plain scan's.
TEST(FastScan, SortedPagesMatchThePlainScan) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const support::TempDir dir("tarnwick-fast");
    std::string kat;
    for (int i = 0; i < 12000; ++i) {
        const std::string title = (i % 3 == 0 ? "Alpha and gamma " : "alpha only ") + std::to_string(i);
        const std::string seeds = i % 50 == 7 ? "none" : std::to_string(i / 4 + (i % 11) * 40);
        kat += 'H' + std::to_string(i) + "|" + title + "|Movies|a|b|" + std::to_string((i * 7919) % 3000) + "|c|1|" +
               seeds + "|3|1451606400|1|\n";
    }
    const std::string path = dir.write("fast_sorted", kat);
    const std::vector<SortOrder> orders = {{SortKey::Seeds, false}, {SortKey::Seeds, true}, {SortKey::Size, false}};
    for (const SortOrder& order : orders) {
        for (const int stopAt : {-1, 0, 3}) {
            for (const unsigned threads : {1u, 4u}) {
                Scenario s;
                s.path = path;
                s.query = "alpha gamma";
                s.order = order;
                s.chunkSize = 64 * 1024;
                s.stopAtChunk = stopAt;
                s.threads = threads;
                s.collect = true;
                const std::string what = std::string(sortKeyName(order.key)) + (order.ascending ? ":asc" : "") +
                                         " stop " + std::to_string(stopAt) + " threads " + std::to_string(threads);
                EXPECT_EQ(testing::differenceOf(runOne(s, {}, false), runOne(s, {}, true)), "") << what;
                if (HasFailure()) return;
            }
        }
    }
}

// The real chunk size: lines cut by chunk ends, the limit in a later chunk, a stop after chunk 1.
TEST(FastScan, RealChunksMatchThePlainScan) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const support::TempDir dir("tarnwick-fast");
    std::string kat;
    for (int i = 0; kat.size() < 2 * kChunkSize + 4'000'000; ++i) {
        kat += 'H';
        kat += std::to_string(i) + (i % 21 == 0 ? "|Gamma Ray " : "|Delta Wave ") + std::to_string(i) +
               "|Movies|https://x.example/alpha|b|1048576|c|1|2|3|1451606400|1|\n";
    }
    Scenario s;
    s.path = dir.write("fast_real_chunks", kat);
    s.query = "gamma ray";
    s.threads = 4;
    EXPECT_GE(compareChain(s, "limit"), 3);
    // As many threads as a scan takes: units shrink to keep the buffers in their budget.
    s.threads = kMaxRequestedThreads;
    EXPECT_GE(compareChain(s, "limit, most threads"), 3);
    s.threads = 4;
    s.stopAtChunk = 1;
    s.query = "\"ray 7\"";
    EXPECT_GE(compareChain(s, "stop"), 2);
}

TEST(FastScan, EdgeInputsMatchThePlainScan) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const support::TempDir dir("tarnwick-fast");
    const std::string exact(64, 'x');
    struct Edge {
        std::string name;
        std::string bytes;
        StartState start;
    };
    const std::vector<Edge> edges = {
        {"empty", "", {}},
        {"no line feed", "h|alpha title|Movies|", {}},
        {"one long line", "h|" + std::string(500, 'a') + "alpha|Movies|a|b|1|c|1|2|3|4|1|", {}},
        {"exact multiple", "h|alpha|Movies|" + std::string(64 - 16, 'y') + "\n", {}},
        {"resume inside", "h|alpha|Movies|\nh|alpha two|Movies|\n", {true, 0, 16}},
        {"resume past end", "h|alpha|Movies|\n", {true, 64, 9}},
        {"line feeds only", "\n\n\n\n", {}},
    };
    for (const Edge& e : edges) {
        Scenario s;
        s.path = dir.write("fast_edge", e.bytes);
        s.query = "alpha";
        s.chunkSize = 64;
        s.threads = 2;
        compareChain(s, e.name, e.start);
        if (HasFailure()) return;
    }
    Scenario invalid;
    invalid.path = dir.write("fast_edge", "h|alpha|Movies|\n");
    invalid.query = "in the ~alpha";
    compareChain(invalid, "no search term");
    Scenario missing = invalid;
    missing.path = dir.file("missing_dump");
    missing.query = "alpha";
    compareChain(missing, "missing file");
    Scenario directory = missing;
    directory.path = dir.path();
    compareChain(directory, "directory");
}

}  // namespace
}  // namespace tarnwick
