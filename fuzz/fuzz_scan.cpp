// Whole scans over a small dump on tiny chunks: chains of runs (user stops, the result limit) of
// the reference scan against the dump's hits taken line by line, and the fast scan against the
// reference at every run of the chain.
// Input: byte 0 = source (bits 0-1, 3 counts as KAT), case-sensitive (bit 2), repeat the dump
// (bit 3), fast scan threads - 1 (bits 4-5); bytes 1-2 = the ten category flags; byte 3 = chunk
// size; byte 4 = stop every that many chunks (0: never); byte 5 = copies of the dump when
// repeated; then the query up to the first line feed; the rest is the dump.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fast/fast_scan.h"
#include "engine/pages/page_sink.h"
#include "engine/query/query.h"
#include "engine/reader/compression.h"
#include "engine/records/category.h"
#include "engine/records/splitter.h"
#include "engine/render/render.h"
#include "engine/scan/scan.h"
#include "fuzz/fuzz_checks.h"
#include "tests/support/scan_harness.h"
#include "tests/support/temp_dir.h"

namespace {

using tarnwick::fuzz::require;

using tarnwick::testing::ScanRequest;
using tarnwick::testing::ScanResult;

// Every page of a run that goes on past the result limit, with the resume point at each.
struct AllPages final : tarnwick::PageSink {
    explicit AllPages(const tarnwick::SearchState& s) : state(s) {}
    bool page(tarnwick::PageParts parts, tarnwick::PageEnd) override {
        pages.push_back(parts.empty() ? std::optional<std::string>() : std::optional<std::string>(parts.join()));
        points.push_back(state.LastMFP.load() + state.LastMCI.load());
        return true;
    }
    const tarnwick::SearchState& state;
    std::vector<std::optional<std::string>> pages;
    std::vector<std::int64_t> points;
};

struct ModelHit {
    int score;
    std::string fragment;
};

// The hits of the whole dump, in file order, found line by line with the engine's own pieces.
std::vector<ModelHit> modelHits(std::string_view dump, std::string_view query, const tarnwick::ScanInputs& in,
                                bool caseSen) {
    const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(query);
    std::vector<ModelHit> hits;
    tarnwick::DumpRecord record;
    std::string highlighted;
    tarnwick::MarkupMask mask;
    for (std::size_t start = 0; start < dump.size();) {
        std::size_t end = dump.find('\n', start);
        if (end == std::string_view::npos) end = dump.size();
        tarnwick::splitLine(in.source, dump.substr(start, end - start), record);
        start = end + 1;
        if (!tarnwick::acceptCategory(in.source, record, in.cat_checked)) continue;
        const int score = tarnwick::scoreTitle(record.slots[1], terms, caseSen, highlighted, mask);
        if (score < 1 || (in.source == tarnwick::Source::TPB && record.slots[7].empty())) continue;
        ModelHit hit{score, {}};
        tarnwick::renderFragment(in.source, record, highlighted, mask, in.cacheBase, {}, hit.fragment);
        hits.push_back(std::move(hit));
    }
    return hits;
}

// The page of one run over `hits`: best score first, file order within a score.
std::string rankedPage(std::vector<ModelHit> hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const ModelHit& a, const ModelHit& b) { return a.score > b.score; });
    std::string page;
    for (const ModelHit& h : hits) page += h.fragment;
    return page;
}

// The dump file of this process, in a folder removed at exit.
const std::string& dumpPath() {
    static const tarnwick::support::TempDir folder("tarnwick-fuzz-scan");
    static const std::string path = folder.file("dump");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || size > 4096) return 0;
    const int code = data[0] & 3;
    tarnwick::ScanInputs in;
    in.source = code == 1 ? tarnwick::Source::TPB : code == 2 ? tarnwick::Source::BIT : tarnwick::Source::KAT;
    const bool caseSen = data[0] & 4;
    const bool repeat = data[0] & 8;
    const unsigned flags = data[1] | (data[2] << 8);
    for (int i = 0; i < 10; ++i) in.cat_checked[i] = flags & (1u << i);
    const std::int64_t chunk = repeat ? 512 + data[3] * 64 : 1 + data[3] % 48;
    const int stopEvery = data[4];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 6, size - 6);
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) return 0;
    const std::string_view query = rest.substr(0, lf);
    std::string dump(rest.substr(lf + 1));
    if (repeat && !dump.empty()) {
        // Enough copies to pass the result limit when most lines are hits.
        const std::string once = dump.back() == '\n' ? dump : dump + '\n';
        const std::size_t copies = std::min<std::size_t>(1 + data[5] * 8, 48'000 / once.size() + 1);
        dump.clear();
        for (std::size_t i = 0; i < copies; ++i) dump += once;
    }
    // Dump data opening with a compressed format's magic is read as that format (fuzz_archive's
    // ground), and an archive's (zip, 7z, rar) is refused, not read as lines.
    if (tarnwick::compressionOf(dump) != tarnwick::Compression::None || !tarnwick::archiveKindOf(dump).empty())
        return 0;
    {
        std::FILE* f = std::fopen(dumpPath().c_str(), "wb");
        require(f != nullptr, "cannot write the dump file");
        require(std::fwrite(dump.data(), 1, dump.size(), f) == dump.size(), "short write of the dump file");
        std::fclose(f);
    }
    in.dumpPath = dumpPath();
    in.cacheBase = "https://cache.example";
    ScanRequest request;
    request.source = in.source;
    request.path = in.dumpPath;
    request.query = query;
    request.categories = in.cat_checked;
    request.caseSen = caseSen;
    request.cacheBase = in.cacheBase;

    const unsigned threads = 1 + ((data[0] >> 4) & 3);
    if (!tarnwick::parseQueryTerms(query).valid()) {
        const ScanResult result = tarnwick::testing::runOnce(request);
        require(result.messages == std::vector<std::string>{"Invalid search query!"}, "invalid query message", query);
        require(!result.page && result.count == 0, "an invalid query gave a result", query);
        return 0;
    }

    // The reference scan on tiny chunks, stopped every `stopEvery` chunks and resumed, or ended by
    // the limit and continued, until the end of the file: each run's page holds the next hits of
    // the dump, ranked, so that the chain shows every hit exactly once.
    const std::vector<ModelHit> hits = modelHits(dump, query, in, caseSen);
    request.chunkSize = chunk;
    int chunksSeen = 0;
    // A stop inside a line longer than the stop interval resumes at that line's start again, so
    // after a run that made no progress the next one runs without stopping.
    bool mayStop = true;
    request.onChunk = [&](std::int64_t, tarnwick::testing::RunFlags& flags) {
        if (mayStop && stopEvery > 0 && ++chunksSeen % stopEvery == 0) flags.stop = true;
    };
    std::size_t next = 0;
    std::vector<std::optional<std::string>> chainPages;
    std::vector<std::int64_t> chainPoints;
    for (int runs = 0;; ++runs) {
        require(runs <= 2 * (static_cast<int>(std::count(dump.begin(), dump.end(), '\n')) + 4 +
                             static_cast<int>(hits.size() / tarnwick::kResultLimit)),
                "a resume chain does not advance", query);
        const std::int64_t startedAt = request.resume ? request.lastMFP + request.lastMCI : 0;

        // The fast scan first, with the same stops.
        ScanRequest fastRequest = request;
        fastRequest.examiner = tarnwick::ScanTuning::Examiner::Fast;
        fastRequest.threads = threads;
        chunksSeen = 0;
        const ScanResult fast = tarnwick::testing::runOnce(fastRequest);
        chunksSeen = 0;
        const ScanResult plain = tarnwick::testing::runOnce(request);
        const std::optional<std::string>& page = plain.page;
        require(plain.messages.empty() && fast.messages.empty(), "a scan of dump data showed a message");
        require(fast.page == page, "fast and plain pages differ", page.value_or(""));
        require(tarnwick::testing::differenceOf(plain, fast).empty(), "fast and plain scans end differently", query);

        const std::uint32_t count = plain.count;
        require(count <= tarnwick::kResultLimit, "more hits than the limit");
        require(page.has_value() == (count > 0), "a page exactly when there are hits");
        require(next + count <= hits.size(), "a chain emitted more hits than the dump holds", query);
        const std::vector<ModelHit> segment(hits.begin() + next, hits.begin() + next + count);
        require(page.value_or("") == rankedPage(segment), "a run's page is not the next hits of the dump, ranked",
                page.value_or(""));
        next += count;
        const std::int64_t at = plain.resumeAt();
        require(at >= startedAt && at <= static_cast<std::int64_t>(dump.size()), "resume point out of the run", query);
        require(plain.lastMCI < chunk || plain.lastMCI == 0, "LastMCI beyond its chunk");
        const bool stopped = plain.stopRequested;
        if (!plain.autoStopped && !stopped)
            require(at == static_cast<std::int64_t>(dump.size()), "a finished run does not resume at the end", query);
        chainPages.push_back(page);
        chainPoints.push_back(at);
        mayStop = at != startedAt || plain.autoStopped;
        if (!plain.autoStopped && !stopped) break;
        if (!plain.autoStopped && at == static_cast<std::int64_t>(dump.size())) break;
        request = tarnwick::testing::resumedAfter(request, plain);
    }
    require(next == hits.size(), "a resume chain lost hits", query);

    // One run that goes on past every page gives the chain's pages and resume points, with
    // either examiner.
    if (stopEvery == 0) {
        for (const auto examiner : {tarnwick::ScanTuning::Examiner::Plain, tarnwick::ScanTuning::Examiner::Fast}) {
            tarnwick::ScanTuning continuous;
            continuous.chunkSize = chunk;
            continuous.examiner = examiner;
            std::atomic<bool> stop{false}, csen{caseSen};
            in.stop_search = &stop;
            in.csen_search = &csen;
            in.threads = threads;
            tarnwick::SearchState once;
            AllPages sink(once);
            const tarnwick::HtmlFragmentFormat format(in.cacheBase);
            require(!tarnwick::runScan(query, in, once, sink, format, continuous), "a continuous run failed");
            require(sink.pages == chainPages && sink.points == chainPoints,
                    "a continuous run differs from the resume chain", query);
        }
    }
    return 0;
}
