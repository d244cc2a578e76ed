#include "engine/plain_scan.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "engine/category.h"
#include "engine/dump_file.h"
#include "engine/query.h"
#include "engine/render.h"
#include "engine/splitter.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// One run of the reference scan. Lines are found with memchr on the chunk buffer and split one at a
// time; a line that reaches the chunk end is carried into the next chunk by the streaming splitter.
class PlainRun {
public:
    PlainRun(const ScanInputs& inputs, SearchState& state, const ScanTuning& tuning, QueryTerms terms, bool collect)
        : inputs_(inputs),
          state_(state),
          chunkSize_(tuning.chunkSize < 1 ? 1 : tuning.chunkSize),
          onChunk_(tuning.onChunk),
          terms_(std::move(terms)),
          buckets_(terms_.searchTerms.size()),
          splitter_(inputs.source) {
        if (collect) hits_.resize(buckets_.size());
    }

    ScanOutcome run();

private:
    // Examines the chunk's bytes [from, got). False when the result limit stopped the run.
    bool scanChunk(std::int64_t chunkOffset, std::size_t from, std::size_t got);
    // Tests and possibly emits the line in record_. False when it is a hit beyond the limit.
    bool examine(std::int64_t lineStart);
    // Names the first byte of the first line not yet examined on the run's grid of chunks.
    void saveResume(std::int64_t lineStart, bool autoStopped);

    const ScanInputs& inputs_;
    SearchState& state_;
    const std::int64_t chunkSize_;
    const std::function<void(std::int64_t)>& onChunk_;
    const QueryTerms terms_;
    std::int64_t runStart_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::vector<std::string> buckets_;
    std::vector<std::vector<RankedHit>> hits_;
    DumpRecord record_;
    LineSplitter splitter_;
    std::string highlighted_;
    MarkupMask mask_;
    // A line begun in an earlier chunk, not yet ended, and its file offset.
    bool carrying_ = false;
    std::int64_t carryStart_ = 0;
    std::int64_t limitLine_ = 0;
};

ScanOutcome PlainRun::run() {
    const bool resume = state_.resumeSearch.load(kRelaxed);
    runStart_ = resume ? state_.LastMFP.load(kRelaxed) : 0;
    std::size_t from = resume ? state_.LastMCI.load(kRelaxed) : 0;
    state_.MagFilePos.store(runStart_, kRelaxed);

    ScanOutcome outcome;
    DumpFile file;
    if (!file.open(inputs_.dumpPath)) return outcome;
    if (runStart_ != 0) file.seek(runStart_);
    buffer_ = std::make_unique<char[]>(static_cast<std::size_t>(chunkSize_));

    for (std::int64_t chunkOffset = runStart_;; chunkOffset += chunkSize_, from = 0) {
        state_.MagFilePos.store(chunkOffset, kRelaxed);
        if (onChunk_) onChunk_(chunkOffset);
        const std::size_t got = file.read(buffer_.get(), static_cast<std::size_t>(chunkSize_));
        if (!scanChunk(chunkOffset, from, got)) {
            saveResume(limitLine_, true);
            break;
        }
        if (got < static_cast<std::size_t>(chunkSize_)) {
            if (carrying_) {
                carrying_ = false;
                splitter_.finish(record_);
                if (!examine(carryStart_)) {
                    saveResume(limitLine_, true);
                    break;
                }
            }
            saveResume(chunkOffset + static_cast<std::int64_t>(got), false);
            break;
        }
        if (inputs_.stop_search != nullptr && inputs_.stop_search->load(kRelaxed)) {
            saveResume(carrying_ ? carryStart_ : chunkOffset + chunkSize_, false);
            break;
        }
    }
    buffer_.reset();

    if (state_.ResultCnt.load(kRelaxed) == 0) return outcome;
    std::string page;
    std::size_t length = 0;
    for (const std::string& bucket : buckets_) length += bucket.size();
    page.reserve(length);
    for (std::string& bucket : buckets_) {
        page += bucket;
        std::string().swap(bucket);
    }
    outcome.page = std::move(page);
    for (auto& bucket : hits_) {
        for (RankedHit& hit : bucket) outcome.hits.push_back(std::move(hit));
    }
    return outcome;
}

bool PlainRun::scanChunk(std::int64_t chunkOffset, std::size_t from, std::size_t got) {
    const char* const data = buffer_.get();
    std::size_t pos = from;
    while (pos < got) {
        const void* found = std::memchr(data + pos, '\n', got - pos);
        if (found == nullptr) {
            if (!carrying_) {
                carrying_ = true;
                carryStart_ = chunkOffset + static_cast<std::int64_t>(pos);
                splitter_.begin(record_);
            }
            splitter_.feed(std::string_view(data + pos, got - pos), record_);
            return true;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        std::int64_t lineStart = chunkOffset + static_cast<std::int64_t>(pos);
        if (carrying_) {
            carrying_ = false;
            lineStart = carryStart_;
            splitter_.feed(std::string_view(data + pos, end - pos), record_);
            splitter_.finish(record_);
        } else {
            splitLine(inputs_.source, std::string_view(data + pos, end - pos), record_);
        }
        if (!examine(lineStart)) return false;
        pos = end + 1;
    }
    return true;
}

bool PlainRun::examine(std::int64_t lineStart) {
    if (!acceptCategory(inputs_.source, record_, inputs_.cat_checked)) return true;
    const bool caseSen = inputs_.csen_search != nullptr && inputs_.csen_search->load(kRelaxed);
    const int score = scoreTitle(record_.slots[1], terms_, caseSen, highlighted_, mask_);
    if (score <= 0) return true;
    // A TPB record without an info hash is never a result, so it does not reach the limit either.
    if (inputs_.source == Source::TPB && record_.slots[7].empty()) return true;
    if (state_.ResultCnt.load(kRelaxed) >= kResultLimit) {
        limitLine_ = lineStart;
        return false;
    }
    state_.ResultCnt.fetch_add(1, kRelaxed);

    const std::size_t index = terms_.searchTerms.size() - static_cast<std::size_t>(score);
    RankedHit* hit = nullptr;
    if (!hits_.empty()) {
        hit = &hits_[index].emplace_back();
        hit->score = score;
        hit->source = inputs_.source;
        hit->record = record_;
        hit->plainTitle = record_.slots[1];
    }
    record_.slots[1].swap(highlighted_);
    record_.titleMask.swap(mask_);
    std::string& bucket = buckets_[index];
    const std::size_t before = bucket.size();
    renderFragment(inputs_.source, record_, inputs_.cacheBase, bucket);
    if (hit != nullptr) hit->fragment.assign(bucket, before);
    return true;
}

void PlainRun::saveResume(std::int64_t lineStart, bool autoStopped) {
    const std::int64_t chunkOffset = runStart_ + (lineStart - runStart_) / chunkSize_ * chunkSize_;
    state_.LastMFP.store(chunkOffset, kRelaxed);
    state_.LastMCI.store(static_cast<std::uint32_t>(lineStart - chunkOffset), kRelaxed);
    state_.autoStopped.store(autoStopped, kRelaxed);
}

ScanOutcome scanWithBoundary(std::string_view query, const ScanInputs& inputs, SearchState& state,
                             ScanMessages& messages, const ScanTuning& tuning, bool collect) {
    state.ResultCnt.store(0, kRelaxed);
    std::string failure;
    try {
        QueryTerms terms = parseQueryTerms(query);
        if (!terms.valid()) {
            failure = "Invalid search query!";
        } else {
            PlainRun run(inputs, state, tuning, std::move(terms), collect);
            return run.run();
        }
    } catch (const std::exception& error) {
        // The run's buffers are already released here.
        state.ResultCnt.store(0, kRelaxed);
        failure = error.what();
    }
    messages.showError(failure);
    return {};
}

}  // namespace

std::optional<std::string> runPlainScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                        ScanMessages& messages, const ScanTuning& tuning) {
    return scanWithBoundary(query, inputs, state, messages, tuning, false).page;
}

std::optional<std::string> runPlainScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                        ScanMessages& messages) {
    return runPlainScan(query, inputs, state, messages, ScanTuning{});
}

ScanOutcome runPlainScanCollect(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                ScanMessages& messages, const ScanTuning& tuning) {
    return scanWithBoundary(query, inputs, state, messages, tuning, true);
}

}  // namespace tarnwick
