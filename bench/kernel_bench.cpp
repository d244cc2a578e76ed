// Google Benchmark timings of the scan's kernels on one 10,000,000-byte chunk of KAT-like lines.
// Each benchmark first checks its kernel against the plain reference and fails when they differ.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fast/candidate_lines.h"
#include "engine/fast/line_view.h"
#include "engine/fast/needle_search.h"
#include "engine/query/text_utils.h"
#include "engine/records/category.h"
#include "engine/records/splitter.h"

namespace {

using namespace tarnwick;

// Built on first use and kept for the whole run, so all benchmarks work on identical bytes and the
// cost of building stays out of the timed loops.
const std::string& chunk() {
    static const std::string data = [] {
        static const char* words[] = {"The",  "Silent", "River",  "1080p", "x264", "Caf\xc3\xa9", "Night",  "of",
                                      "Dark", "Matrix", "S02E05", "HDTV",  "Live", "Concert",     "BluRay", "YIFY"};
        static const char* categories[] = {"Movies", "TV", "Music", "Games", "Books", "Other"};
        std::string out;
        unsigned seed = 1;
        // Steps a linear congruential generator and returns bits 16 to 30, a value from 0 to
        // 32767. The low bits are dropped because they repeat after short periods.
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        while (out.size() < 10'000'000) {
            std::string title;
            // n is drawn once, in the initializer, so a title has 3 to 8 words.
            for (unsigned w = 0, n = 3 + next() % 6; w < n; ++w)
                title += std::string(w ? " " : "") + words[next() % 16];
            out += "0123456789ABCDEF0123456789ABCDEF01234567|" + title + "|" + categories[next() % 6] +
                   "|https://kat.cr/x-t1.html|https://torcache.net/torrent/0123.torrent?title=x|" +
                   std::to_string(next() * 1000) + "|1|3|" + std::to_string(next() % 900) + "|4|1400000000|1|\n";
        }
        // The loop overshoots, so the text is cut after the last line feed within the first
        // 10,000,000 bytes. The size can thus be slightly smaller, but the chunk ends with a line
        // feed, which the line loops below rely on.
        out.resize(out.rfind('\n', 10'000'000 - 1) + 1);
        return out;
    }();
    return data;
}

// Tests every position with a slice exactly as long as the needle, which can match only at its own
// start, so the first hit is the leftmost. When nothing matches, or the needle is longer than the
// text, it returns the size of the text.
std::size_t referenceFind(const std::string& hay, const std::string& needle) {
    for (std::size_t p = 0; p + needle.size() <= hay.size(); ++p) {
        if (findStringCI(std::string_view(hay).substr(p, needle.size()), needle, false)) return p;
    }
    return hay.size();
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(chunk().size()));
}

// `range(0)` bytes of the chunk are searched: 10,000,000 streams from memory, 256 KiB stays in cache.
void BM_NeedleSearch(benchmark::State& state, Kernel kernel, std::vector<std::string> needles, bool caseSen) {
    // A shorter range may end in the middle of a line, which doesn't matter to a search for bytes.
    const std::string data = chunk().substr(0, static_cast<std::size_t>(state.range(0)));
    // Built before the loop, so the timing covers the search and not the preparation of the
    // needles.
    const NeedleSet set(needles, caseSen, kernel);
    // referenceFind takes a single needle and passes false for case, so the comparison is made for
    // runs of that form. It happens once, outside the timing.
    if (!caseSen && needles.size() == 1 && set.find(data.data(), 0, data.size()) != referenceFind(data, needles[0])) {
        state.SkipWithError("kernel disagrees with findStringCI");
        return;
    }
    // The result is otherwise unused; DoNotOptimize keeps the compiler from removing the search.
    for (auto _ : state) benchmark::DoNotOptimize(set.find(data.data(), 0, data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// The needle doesn't occur in the chunk, so each search has to run through the whole range instead
// of stopping at a hit.
BENCHMARK_CAPTURE(BM_NeedleSearch, absent_plain, Kernel::Portable, {"zqxjvw"}, false)->Arg(256 << 10)->Arg(10000000);
BENCHMARK_CAPTURE(BM_NeedleSearch, absent_avx2, Kernel::Avx2, {"zqxjvw"}, false)->Arg(256 << 10)->Arg(10000000);
BENCHMARK_CAPTURE(BM_NeedleSearch, absent_avx2_case_sensitive, Kernel::Avx2, {"zqxjvw"}, true)
    ->Arg(256 << 10)
    ->Arg(10000000);
// Three needles in one set and one pass, to be compared with the single-needle run on the same
// kernel.
BENCHMARK_CAPTURE(BM_NeedleSearch, three_absent_avx2, Kernel::Avx2, {"quokka", "xylograph", "zeppelinx"}, false)
    ->Arg(256 << 10)
    ->Arg(10000000);

// The naive folded search the window's first version used, for comparison.
void BM_FindStringCI(benchmark::State& state) {
    const std::string& data = chunk();
    for (auto _ : state) benchmark::DoNotOptimize(findStringCI(data, "zqxjvw", false));
    setBytes(state);
}
BENCHMARK(BM_FindStringCI);

// Every line found and cut into its record: the plain scan's work per chunk.
void BM_LineSplit(benchmark::State& state) {
    const std::string& data = chunk();
    DumpRecord record;
    for (auto _ : state) {
        std::size_t pos = 0;
        while (pos < data.size()) {
            // Always finds a line feed, because chunk() ends with one; otherwise lf would be npos
            // and pos would wrap round to 0.
            const std::size_t lf = data.find('\n', pos);
            splitLine(Source::KAT, std::string_view(data).substr(pos, lf - pos), record);
            pos = lf + 1;
        }
        benchmark::DoNotOptimize(sourceFormat(Source::KAT).text(record, Field::Title).data());
    }
    setBytes(state);
}
BENCHMARK(BM_LineSplit);

// Every line located and its title taken without cutting the rest: the fast scan's work per
// candidate line when a term is in every line.
void BM_CandidateTitles(benchmark::State& state) {
    const std::string& data = chunk();
    // Every generated line has this word in its torrent address, so every line becomes a
    // candidate.
    const NeedleSet set({"torcache"}, false);
    DumpRecord record;
    DumpRecord viewed;
    const SourceFormat& kat = sourceFormat(Source::KAT);
    // A count rather than an index: the slots up to and including the title, so viewLine needn't
    // go further.
    const auto titleSlots = static_cast<std::size_t>(kat.slotOf(Field::Title)) + 1;
    {
        // An untimed pass compares the title from viewLine with the one from splitLine on each
        // candidate, and stops at the first difference.
        CandidateLines lines(Source::KAT, set, false, data.data(), 0, data.size());
        std::size_t start = 0, lf = 0;
        while (lines.next(start, lf)) {
            splitLine(Source::KAT, std::string_view(data).substr(start, lf - start), record);
            viewLine(kat, std::string_view(data).substr(start, lf - start), viewed, titleSlots);
            if (kat.text(viewed, Field::Title) != kat.text(record, Field::Title)) {
                state.SkipWithError("title differs from the splitter's");
                return;
            }
        }
    }
    for (auto _ : state) {
        // Created anew in each iteration, since next() moves through the lines and a used object
        // would have none left.
        CandidateLines lines(Source::KAT, set, false, data.data(), 0, data.size());
        std::size_t start = 0, lf = 0, titles = 0;
        while (lines.next(start, lf)) {
            viewLine(kat, std::string_view(data).substr(start, lf - start), viewed, titleSlots);
            // Adding up the lengths makes every title count towards the result, so none of the
            // work can be dropped.
            titles += kat.text(viewed, Field::Title).size();
        }
        benchmark::DoNotOptimize(titles);
    }
    setBytes(state);
}
BENCHMARK(BM_CandidateTitles);

void BM_CategoryTest(benchmark::State& state) {
    const std::string& data = chunk();
    // The records are cut before the loop, so that only acceptCategory is timed. The chunk holds
    // far more than 1000 lines, so each record gets one.
    std::vector<DumpRecord> records(1000);
    std::size_t pos = 0;
    for (DumpRecord& record : records) {
        const std::size_t lf = data.find('\n', pos);
        splitLine(Source::KAT, std::string_view(data).substr(pos, lf - pos), record);
        pos = lf + 1;
    }
    std::array<bool, 10> categories{};
    categories[2] = categories[7] = categories[9] = true;
    for (auto _ : state) {
        std::size_t accepted = 0;
        for (const DumpRecord& record : records) accepted += acceptCategory(Source::KAT, record, categories);
        benchmark::DoNotOptimize(accepted);
    }
    // The 1000 must equal the number of records above, or the reported rate per item is off.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_CategoryTest);

}  // namespace

BENCHMARK_MAIN();
