/*
 * Runs one scan from a plain request and flattens everything the run leaves behind into a result
 * that can be compared. runOnce turns the request into the engine's choice, state and tuning, lets
 * a sink take one page, and reads the counters out of the state once runScan has returned.
 * resumedAfter feeds the end point of one result into the next request, and differenceOf tells
 * where two results part. The chunk hooks and the running scan share one RunFlags, which has to
 * live until runScan returns.
 */
#include "tests/support/scan_harness.h"

#include <algorithm>

namespace tarnwick::testing {

std::function<void(std::int64_t, RunFlags&)> stopAtChunk(std::int64_t offset) {
    return [offset](std::int64_t chunk, RunFlags& flags) {
        // The hook raises the flag and leaves it raised. An offset at which no chunk starts
        // matches nothing, so the run goes on as if there were no hook.
        if (chunk == offset) flags.stop = true;
    };
}

std::function<void(std::int64_t, RunFlags&)> stopAtEveryChunk() {
    return [](std::int64_t, RunFlags& flags) { flags.stop = true; };
}

namespace {

// The first page, with the facts it keeps of each hit.
class FirstPage final : public PageSink {
public:
    bool page(PageParts parts, PageEnd) override {
        parts.forEachHit([&](const PageHit& hit, std::string_view bytes) {
            // A hit whose line starts at 120, with score 3 and 45 formatted bytes, begins its line
            // with "120 3 45"; its key values follow, each after a space.
            facts += std::to_string(hit.facts.lineStart) + ' ' + std::to_string(hit.facts.score) + ' ' +
                     std::to_string(bytes.size());
            for (const KeyValue& key : hit.facts.keys.values) {
                facts += ' ';
                appendKeyValueText(facts, key);
            }
            facts += '\n';
        });
        // An empty page leaves text unset, which keeps "no page" apart from a page whose text is
        // empty.
        if (!parts.empty()) text = parts.join();
        // False asks for no further page, which ends the run here.
        return false;
    }
    std::optional<std::string> text;
    std::string facts;
};

}  // namespace

ScanResult runOnce(const ScanRequest& request) {
    RunFlags flags;
    flags.caseSen = request.caseSen;
    SearchChoice choice;
    choice.cat_checked = request.categories;
    // The choice takes addresses, not values, so what a chunk hook writes to flags reaches the
    // scan while it runs.
    choice.stop_search = &flags.stop;
    choice.csen_search = &flags.caseSen;
    choice.cacheBase = request.cacheBase;
    choice.threads = request.threads;
    choice.order = request.order;
    const ScanInputs inputs = scanInputsFor(choice, request.source, request.path);

    SearchState state;
    state.resumeSearch = request.resume;
    state.LastMFP = request.lastMFP;
    state.LastMCI = request.lastMCI;
    // A run that left this count alone would hand 12345 back in result.count.
    state.ResultCnt = 12345;

    ScanTuning tuning;
    tuning.chunkSize = request.chunkSize;
    tuning.examiner = request.examiner;
    // An empty hook is not wrapped: the lambda would count as set, and calling the empty function
    // inside it would throw.
    if (request.onChunk) tuning.onChunk = [&](std::int64_t offset) { request.onChunk(offset, flags); };

    FirstPage sink;
    const HtmlFragmentFormat html(inputs.cacheBase);
    const std::optional<ScanError> error =
        runScan(request.query, inputs, state, sink, request.format != nullptr ? *request.format : html, tuning);
    ScanResult result;
    result.page = std::move(sink.text);
    result.facts = std::move(sink.facts);
    if (error) result.messages.push_back(error->text);
    result.count = state.ResultCnt;
    result.autoStopped = state.autoStopped;
    result.lastMFP = state.LastMFP;
    result.lastMCI = state.LastMCI;
    result.magFilePos = state.MagFilePos;
    result.stopRequested = flags.stop;
    return result;
}

ScanRequest resumedAfter(ScanRequest request, const ScanResult& result) {
    // Everything else carries over, the chunk hook included, so a stop hook of the first run acts
    // on the continued one too.
    request.resume = true;
    request.lastMFP = result.lastMFP;
    request.lastMCI = result.lastMCI;
    return request;
}

namespace {

std::string pageDifference(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value())
        return std::string("page: ") + (a ? "a page" : "none") + " vs " + (b ? "a page" : "none");
    // Both are present or both absent by now, so testing a alone makes the two dereferences valid.
    if (!a || *a == *b) return {};
    // The comparison ends with the shorter page: "abc" against "abcd" differs at byte 3, the
    // length of the first.
    const auto at =
        static_cast<std::size_t>(std::mismatch(a->begin(), a->end(), b->begin(), b->end()).first - a->begin());
    // Up to 40 bytes of context come before the difference. The test keeps the unsigned
    // subtraction from wrapping, and from stays within both pages, as substr requires.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "page: differs at byte " + std::to_string(at) + " of " + std::to_string(a->size()) + " vs " +
           std::to_string(b->size()) + ": \"" + a->substr(from, 120) + "\" vs \"" + b->substr(from, 120) + "\"";
}

template <typename T>
std::string fieldDifference(const char* name, const T& a, const T& b) {
    // Flags go through std::to_string as well, so they read as 0 and 1.
    if (a == b) return {};
    return std::string(name) + ": " + std::to_string(a) + " vs " + std::to_string(b);
}

}  // namespace

std::string differenceOf(const ScanResult& a, const ScanResult& b) {
    // All comparisons are made before the loop starts; their order decides which difference is
    // reported when there are several.
    for (std::string difference :
         {pageDifference(a.page, b.page), fieldDifference("count", a.count, b.count),
          fieldDifference("autoStopped", a.autoStopped, b.autoStopped),
          fieldDifference("LastMFP", a.lastMFP, b.lastMFP), fieldDifference("LastMCI", a.lastMCI, b.lastMCI),
          fieldDifference("MagFilePos", a.magFilePos, b.magFilePos),
          fieldDifference("stop flag", a.stopRequested, b.stopRequested)}) {
        if (!difference.empty()) return difference;
    }
    // Pages with equal bytes can still differ in score, line offset or key values, which shows
    // here.
    if (a.facts != b.facts) return "hit facts:\n" + a.facts + "vs\n" + b.facts;
    if (a.messages != b.messages) {
        const auto first = [](const ScanResult& r) { return r.messages.empty() ? std::string("none") : r.messages[0]; };
        return "messages: " + first(a) + " vs " + first(b);
    }
    return {};
}

}  // namespace tarnwick::testing
