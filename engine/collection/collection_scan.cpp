#include "engine/collection/collection_scan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "engine/collection/listing_log.h"
#include "engine/collection/torrent_groups.h"
#include "engine/collection/torrent_key.h"
#include "engine/fast/brief_lock.h"
#include "engine/fast/core_share.h"
#include "engine/fast/fast_scan.h"
#include "engine/order/hit_gate.h"
#include "engine/query/query.h"
#include "engine/query/text_utils.h"
#include "engine/records/source_format.h"
#include "engine/scan/file_status.h"
#include "engine/scan/scan_runner.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr unsigned kCollectionThreads = 16;
// A page's log of listings holds at most this many hits (21 bytes each): "1080p" over three 2 GB
// dumps has 4.7 million.
constexpr std::size_t kListingLogEntries = 5'000'000;
// The pieces that the collection's decompressors which decode ahead on threads of their own
// (bzip2) hold in flight together, in equal shares: with each one's own bound, three dumps'
// decoders and scan buffers took 217 MB. Their tables keep the threads a single search has.
constexpr std::size_t kDecodeAheadMemory = std::size_t{36} << 20;

// The threads a reading shares among the dumps: at most kCollectionThreads, since past that each
// dump scan's buffers would add up to more memory than the collation may take.
unsigned readingThreads(const CollectionInputs& inputs) {
    return std::min(scanThreadCount(inputs.choice.threads), kCollectionThreads);
}

// A hit's line named across the collection (offsets stay below 2^56).
std::uint64_t lineKey(const HitRank& rank) {
    return static_cast<std::uint64_t>(rank.source) << 56 | static_cast<std::uint64_t>(rank.offset);
}

// The worst result kept so far, read by every examiner while the keeper raises it: a sequence
// lock, so that a reader never sees half of one rank and half of another. Its own cache line: the
// keeper's other state changes far more often than the bar.
class alignas(64) SharedBar {
public:
    // Whether `rank` lies before the bar; every rank does while there is none.
    bool passes(const HitRank& rank, bool ascending) const {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            if ((before & 1U) != 0) continue;
            const bool set = set_.load(kRelaxed);
            std::array<std::uint64_t, kWords> words{};
            for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(kRelaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(kRelaxed) != before) continue;
            if (!set) return true;
            HitRank bar;
            std::memcpy(static_cast<void*>(&bar), words.data(), sizeof bar);
            return ranksBefore(rank, bar, ascending);
        }
    }
    // One writer at a time.
    void raise(const HitRank& rank) {
        std::array<std::uint64_t, kWords> words{};
        std::memcpy(words.data(), &rank, sizeof rank);
        const std::uint32_t now = sequence_.load(kRelaxed);
        sequence_.store(now + 1, kRelaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], kRelaxed);
        set_.store(true, kRelaxed);
        sequence_.store(now + 2, std::memory_order_release);
    }

private:
    static_assert(std::is_trivially_copyable_v<HitRank>);
    static constexpr std::size_t kWords = (sizeof(HitRank) + 7) / 8;
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<bool> set_{false};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

// Where the hits a dump's run made into bytes go, from that dump's merge thread.
class CollectedOut {
public:
    virtual ~CollectedOut() = default;
    virtual void offer(const HitRank& rank, const HitFacts& facts, std::string_view bytes) = 0;
};

struct KeptHit {
    HitRank rank;
    HitFacts facts;
    std::string bytes;
};

// What names a hit's torrent on a page: its 20 bytes, its hash's text, or (no hash) its line.
struct TorrentName {
    TorrentKey::Kind kind = TorrentKey::Kind::None;
    std::array<std::uint8_t, 20> bytes{};
    std::string text;
    std::uint64_t line = 0;

    bool operator==(const TorrentName&) const = default;
};

struct TorrentNameHash {
    std::size_t operator()(const TorrentName& name) const {
        std::uint64_t value = 0;
        switch (name.kind) {
            case TorrentKey::Kind::Bytes: value = spreadOfTorrentBytes(name.bytes.data()); break;
            case TorrentKey::Kind::Text: value = std::hash<std::string>()(name.text); break;
            case TorrentKey::Kind::None: value = name.line * 0x9E3779B97F4A7C15ULL; break;
        }
        return static_cast<std::size_t>(value ^ (value >> 29));
    }
};

using TorrentNames = std::unordered_set<TorrentName, TorrentNameHash>;

TorrentName torrentNameOf(std::string_view hash, const TorrentKey& key, const HitRank& rank) {
    TorrentName name;
    name.kind = key.kind;
    if (key.kind == TorrentKey::Kind::Bytes) name.bytes = key.bytes;
    if (key.kind == TorrentKey::Kind::Text) name.text = std::string(hash);
    if (key.kind == TorrentKey::Kind::None) name.line = lineKey(rank);
    return name;
}

std::string_view hashOf(const FoundHit& hit) {
    return sourceFormat(hit.source).text(hit.record, Field::InfoHash);
}

TorrentName torrentNameOf(const FoundHit& hit, const HitRank& rank) {
    const std::string_view hash = hashOf(hit);
    return torrentNameOf(hash, torrentKeyOf(hash), rank);
}

struct Candidate {
    KeptHit hit;
    TorrentName name;
    // The hit's facts and bytes came.
    bool made = false;
};

// The first reading of a page: of each torrent only its best hit after the cursor, and of those the
// best `keep`, rendered. The examiners choose them as they find the hits (a hit's rank and torrent
// are enough), so the bar of the keep-th torrent is never behind them: a hit that ranks after it can
// be neither, and is refused before its torrent is even named. Bytes are made only of a hit that
// was a kept torrent's best when found, and kept while it still is when they come. Torrents in
// `shown` (found on an earlier page by a reading before) are left out. With a `log`, every hit's
// listing goes there first.
class PageSelector final : public HitTally, public CollectedOut {
public:
    PageSelector(const SortOrder& order, std::optional<HitRank> after, std::size_t keep, const TorrentNames& shown,
                 ListingLog* log)
        : ascending_(order.ascending), after_(after), keep_(keep), shown_(shown), log_(log) {}

    // A thread's own shard of the log, and the hits it let on that wait to be chosen: taking the
    // kept torrents' lock for each of them kept the examiners waiting on one another, most at the
    // start of a reading, when many hits still beat the bar.
    struct SelectorLane final : HitTally::Lane {
        SelectorLane(PageSelector& selector, ListingLog::Shard* shard, bool holdsBack)
            : selector(selector), shard(shard), holdsBack(holdsBack) {
            if (holdsBack) held.reserve(kHeldHits);
        }
        ~SelectorLane() override {
            if (shard != nullptr) selector.log_->closeShard(shard);
        }
        void handOver() override { selector.chooseHeld(held); }
        PageSelector& selector;
        ListingLog::Shard* const shard;
        const bool holdsBack;
        std::vector<std::pair<HitRank, TorrentName>> held;
    };
    std::unique_ptr<HitTally::Lane> lane(bool holdBack) override {
        if (log_ == nullptr && !holdBack) return nullptr;
        return std::make_unique<SelectorLane>(*this, log_ != nullptr ? log_->ownShard() : nullptr, holdBack);
    }

    bool note(const HitRank& rank, const FoundHit& hit, HitTally::Lane* lane) override {
        const bool behind = after_ && !ranksBefore(*after_, rank, ascending_);
        auto* own = static_cast<SelectorLane*>(lane);
        if (log_ == nullptr) {
            if (behind || !bar_.passes(rank, ascending_)) return false;
            return choose(rank, torrentNameOf(hit, rank), own);
        }
        const std::string_view hash = hashOf(hit);
        const TorrentKey key = torrentKeyOf(hash);
        if (key.kind != TorrentKey::Kind::None) {
            log_->add(key, hash, rank.source, behind, own != nullptr ? own->shard : nullptr);
        }
        if (behind || !bar_.passes(rank, ascending_)) return false;
        return choose(rank, torrentNameOf(hash, key, rank), own);
    }

    void offer(const HitRank& rank, const HitFacts& facts, std::string_view bytes) override {
        const std::lock_guard<BriefLock> lock(keptMutex_);
        const auto found = slotOfLine_.find(lineKey(rank));
        if (found == slotOfLine_.end()) return;
        Candidate& kept = kept_[found->second];
        kept.hit.facts = facts;
        kept.hit.bytes.assign(bytes);
        kept.made = true;
    }

    // Every torrent after the cursor was kept: none was refused for lack of room.
    bool complete() const { return kept_.size() < keep_; }
    // The kept torrents whose best hit's bytes came (after a whole reading, every one).
    std::vector<Candidate>& kept() {
        kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](const Candidate& c) { return !c.made; }),
                    kept_.end());
        return kept_;
    }

private:
    static constexpr std::size_t kHeldHits = 64;

    // Whether the hit of `rank`, of torrent `name`, may be among the kept: its bytes are wanted. A
    // lane that holds back hits chooses them later (all before their bytes come), each against the
    // kept ones of then; one it refuses then only made bytes in vain.
    bool choose(const HitRank& rank, TorrentName name, SelectorLane* lane) {
        if (shown_.count(name) != 0) return false;
        if (lane == nullptr || !lane->holdsBack) {
            const std::lock_guard<BriefLock> lock(keptMutex_);
            return chooseLocked(rank, std::move(name));
        }
        lane->held.emplace_back(rank, std::move(name));
        if (lane->held.size() >= kHeldHits) chooseHeld(lane->held);
        return true;
    }

    void chooseHeld(std::vector<std::pair<HitRank, TorrentName>>& held) {
        if (held.empty()) return;
        try {
            const std::lock_guard<BriefLock> lock(keptMutex_);
            for (auto& [rank, name] : held) chooseLocked(rank, std::move(name));
        } catch (...) {
            held.clear();
            throw;
        }
        held.clear();
    }

    bool chooseLocked(const HitRank& rank, TorrentName name) {
        // Behind the worst of a full page (the bar may have risen since the hit passed it): refused
        // before its torrent is looked up; no listing of a kept torrent lies behind it either.
        if (heap_.size() == keep_ && !ranksBefore(rank, kept_[heap_.front()].hit.rank, ascending_)) return false;
        const auto worstOnTop = [this](std::uint32_t a, std::uint32_t b) {
            return ranksBefore(kept_[a].hit.rank, kept_[b].hit.rank, ascending_);
        };
        if (const auto slot = slotOf_.find(name); slot != slotOf_.end()) {
            // The torrent's better listing replaces its worse one.
            Candidate& kept = kept_[slot->second];
            if (!ranksBefore(rank, kept.hit.rank, ascending_)) return false;
            slotOfLine_.erase(lineKey(kept.hit.rank));
            slotOfLine_.emplace(lineKey(rank), slot->second);
            kept.hit = KeptHit{rank, {}, {}};
            kept.made = false;
            std::make_heap(heap_.begin(), heap_.end(), worstOnTop);
        } else if (heap_.size() < keep_) {
            const auto slot = static_cast<std::uint32_t>(kept_.size());
            slotOf_.emplace(name, slot);
            slotOfLine_.emplace(lineKey(rank), slot);
            heap_.push_back(slot);
            kept_.push_back(Candidate{KeptHit{rank, {}, {}}, std::move(name)});
            std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
        } else {
            std::pop_heap(heap_.begin(), heap_.end(), worstOnTop);
            const std::uint32_t slot = heap_.back();
            slotOf_.erase(kept_[slot].name);
            slotOfLine_.erase(lineKey(kept_[slot].hit.rank));
            slotOf_.emplace(name, slot);
            slotOfLine_.emplace(lineKey(rank), slot);
            kept_[slot] = Candidate{KeptHit{rank, {}, {}}, std::move(name)};
            std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
        }
        if (heap_.size() == keep_) bar_.raise(kept_[heap_.front()].hit.rank);
        return true;
    }

    const bool ascending_;
    const std::optional<HitRank> after_;
    const std::size_t keep_;
    const TorrentNames& shown_;
    ListingLog* const log_;
    SharedBar bar_;
    alignas(64) BriefLock keptMutex_;
    std::vector<Candidate> kept_;
    std::vector<std::uint32_t> heap_;
    std::unordered_map<TorrentName, std::uint32_t, TorrentNameHash> slotOf_;
    // The slot of each kept torrent by its best hit's line, for that hit's bytes.
    std::unordered_map<std::uint64_t, std::uint32_t> slotOfLine_;
};

// Where a kept torrent is listed: its sources, its number of hits, and whether one of them comes at
// or before the cursor (then an earlier page showed it).
struct Listed {
    std::uint32_t copies = 0;
    std::uint8_t sources = 0;
    bool shown = false;
};

// The second reading of a page: for each torrent kept by the first, every hit that lists it.
// Counts every hit; keeps none.
class PageTally final : public HitTally {
public:
    PageTally(const SortOrder& order, std::optional<HitRank> after, const std::vector<Candidate>& kept)
        : ascending_(order.ascending), after_(after), seen_(kept.size()) {
        index_.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) index_.emplace(kept[i].name, static_cast<std::uint32_t>(i));
    }

    bool note(const HitRank& rank, const FoundHit& hit, HitTally::Lane*) override {
        const auto found = index_.find(torrentNameOf(hit, rank));
        if (found == index_.end()) return false;
        Seen& seen = seen_[found->second];
        seen.copies.fetch_add(1, kRelaxed);
        seen.sources.fetch_or(static_cast<std::uint8_t>(1U << rank.source), kRelaxed);
        if (after_ && !ranksBefore(*after_, rank, ascending_)) seen.shown.store(true, kRelaxed);
        return false;
    }

    // Only once no one notes any more.
    std::vector<Listed> listed() const {
        std::vector<Listed> out(seen_.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] =
                Listed{seen_[i].copies.load(kRelaxed), seen_[i].sources.load(kRelaxed), seen_[i].shown.load(kRelaxed)};
        }
        return out;
    }

private:
    struct Seen {
        std::atomic<std::uint32_t> copies{0};
        std::atomic<std::uint8_t> sources{0};
        std::atomic<bool> shown{false};
    };
    const bool ascending_;
    const std::optional<HitRank> after_;
    std::unordered_map<TorrentName, std::uint32_t, TorrentNameHash> index_;
    std::vector<Seen> seen_;
};

// The same from a reading's log, without reading the dumps again: the log's parts counted on up to
// `threads` threads, each into its own table, summed at the end.
std::vector<Listed> listedFromLog(const ListingLog& log, const std::vector<Candidate>& kept, unsigned threads) {
    // The kept torrents with 20 bytes by those bytes (open addressing, at most a quarter full),
    // those with a text by it; one without a hash is listed by its kept hit alone.
    std::size_t slots = 64;
    while (slots < 4 * kept.size()) slots *= 2;
    constexpr std::uint32_t kFree = 0xffffffffU;
    std::vector<std::uint32_t> byBytes(slots, kFree);
    const auto slotOf = [slots](const std::uint8_t* bytes) {
        return static_cast<std::size_t>(spreadOfTorrentBytes(bytes)) & (slots - 1);
    };
    std::unordered_map<std::string_view, std::uint32_t> byText;
    std::vector<Listed> listed(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TorrentName& name = kept[i].name;
        if (name.kind == TorrentKey::Kind::Bytes) {
            std::size_t slot = slotOf(name.bytes.data());
            while (byBytes[slot] != kFree) slot = (slot + 1) & (slots - 1);
            byBytes[slot] = static_cast<std::uint32_t>(i);
        } else if (name.kind == TorrentKey::Kind::Text) {
            byText.emplace(name.text, static_cast<std::uint32_t>(i));
        } else {
            listed[i] = Listed{1, static_cast<std::uint8_t>(1U << kept[i].hit.rank.source), false};
        }
    }
    const auto find = [&](const ListingLog::Listing& listing) -> std::uint32_t {
        if (listing.kind == TorrentKey::Kind::Text) {
            const auto found = byText.find(listing.text);
            return found == byText.end() ? kFree : found->second;
        }
        for (std::size_t slot = slotOf(listing.bytes);; slot = (slot + 1) & (slots - 1)) {
            const std::uint32_t at = byBytes[slot];
            if (at == kFree || std::memcmp(kept[at].name.bytes.data(), listing.bytes, 20) == 0) return at;
        }
    };
    std::mutex mutex;
    std::atomic<std::size_t> nextPart{0};
    const auto count = [&] {
        std::vector<Listed> own(kept.size());
        for (std::size_t part = nextPart.fetch_add(1, kRelaxed); part < log.parts();
             part = nextPart.fetch_add(1, kRelaxed)) {
            log.forEach(part, [&](const ListingLog::Listing& listing) {
                const std::uint32_t at = find(listing);
                if (at == kFree) return;
                Listed& seen = own[at];
                ++seen.copies;
                seen.sources = static_cast<std::uint8_t>(seen.sources | 1U << listing.source);
                seen.shown = seen.shown || listing.behind;
            });
        }
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < own.size(); ++i) {
            listed[i].copies += own[i].copies;
            listed[i].sources = static_cast<std::uint8_t>(listed[i].sources | own[i].sources);
            listed[i].shown = listed[i].shown || own[i].shown;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(count);
        } catch (const std::system_error&) {
            // Fewer helpers: the parts left are counted by those there are.
            break;
        }
    }
    count();
    for (std::thread& helper : helpers) helper.join();
    return listed;
}

// A count: every torrent of the collection, kept without bytes.
class CountTally final : public HitTally {
public:
    CountTally() : groups_(false, kMaxCollectedTorrents) {}
    bool note(const HitRank& rank, const FoundHit& hit, HitTally::Lane*) override {
        groups_.add(sourceFormat(hit.source).text(hit.record, Field::InfoHash), rank);
        return false;
    }
    const TorrentGroups& groups() const { return groups_; }

private:
    TorrentGroups groups_;
};

// Hands nothing on: the readings whose every hit the tally refuses.
class NoHits final : public CollectedOut {
public:
    void offer(const HitRank&, const HitFacts&, std::string_view) override {}
};

// The ledger of one dump's run: its hits ranked with their source, handed to the collection.
class CollatedLedger final : public HitLedger {
public:
    CollatedLedger(SearchState& state, PageSink& sink, const std::atomic<bool>* stop, Source source,
                   const SortOrder& order, std::optional<HitRank> after, std::size_t keep, HitTally& tally,
                   CollectedOut& out, const TorrentGroups* groups, CoreShare* cores, bool& stopped, std::uint64_t& hits)
        : HitLedger(state, sink, stop),
          gate_(order, after, keep, tally),
          source_(static_cast<std::uint8_t>(source)),
          key_(order.key),
          out_(out),
          groups_(groups),
          cores_(cores),
          stopped_(stopped),
          hits_(hits) {}

    const HitGate& gate() const override { return gate_; }
    CoreShare* coreShare() const override { return cores_; }
    bool admit(const HitFacts& facts, std::string_view bytes) override {
        if (ended_) return false;
        ++hits_;
        HitRank rank = rankOf(facts, key_);
        rank.source = source_;
        out_.offer(rank, facts, bytes);
        return true;
    }
    void admitRefused(std::uint64_t hits, std::uint64_t) override { hits_ += hits; }
    bool fullChunkEnd(std::int64_t) override {
        if (ended_) return false;
        if (groups_ != nullptr && groups_->overflowed()) {
            ended_ = true;
            return false;
        }
        if (!stopRequested()) return true;
        stopped_ = true;
        ended_ = true;
        return false;
    }
    // The run's end of data tells the scan that damage found there is the run's to report.
    void endOfData(std::int64_t) override {
        ended_ = true;
        state_.endOfData.store(true, std::memory_order_relaxed);
    }
    void fail() override { ended_ = true; }
    bool ended() const override { return ended_; }

private:
    HitGate gate_;
    const std::uint8_t source_;
    const SortKey key_;
    CollectedOut& out_;
    const TorrentGroups* const groups_;
    CoreShare* const cores_;
    // Outlives the ledger: the run's own.
    bool& stopped_;
    std::uint64_t& hits_;
    bool ended_ = false;
};

// Keeps a dump run's warnings, naming the dump, until the collection hands them on; from one thread.
class WarningsOnly final : public PageSink {
public:
    explicit WarningsOnly(const CollectionDump& dump) : dump_(dump) {}
    bool page(PageParts, PageEnd) override { return false; }
    void warning(const std::string& text) override { warnings.push_back(dumpMessage(dump_, text)); }
    std::vector<std::string> warnings;

private:
    const CollectionDump& dump_;
};

struct DumpRun {
    explicit DumpRun(const CollectionDump& dump) : dump(&dump), warnings(dump) {}
    const CollectionDump* dump;
    SearchState state;
    WarningsOnly warnings;
    std::optional<ScanError> error;
    bool stopped = false;
    // Counted hits, each once (its own thread's).
    std::uint64_t hits = 0;
};

struct Reading {
    std::vector<std::unique_ptr<DumpRun>> runs;
    bool stopped = false;
    std::optional<ScanError> error;
    std::uint64_t hits = 0;
};

// Reads the dumps `chosen` side by side, the threads shared among them, each hit seen by `tally`
// and each one it lets on handed to `out`. Publishes the summed progress into `state`.
Reading readSideBySide(std::string_view query, const CollectionInputs& inputs,
                       const std::vector<const CollectionDump*>& chosen, SearchState& state, const HitFormat& format,
                       const ScanTuning& tuning, std::optional<HitRank> after, std::size_t keep, HitTally& tally,
                       CollectedOut& out, const TorrentGroups* groups) {
    Reading reading;
    if (chosen.empty()) return reading;
    const unsigned total = readingThreads(inputs);
    const auto each = std::max(1U, total / static_cast<unsigned>(chosen.size()));
    // The examiners of plain dumps share every core: a dump read sooner leaves its cores to the others.
    CoreShare cores(total);
    std::mutex mutex;
    std::condition_variable done;
    std::size_t finished = 0;
    std::vector<std::thread> threads;
    for (const CollectionDump* dump : chosen) {
        reading.runs.push_back(std::make_unique<DumpRun>(*dump));
    }
    for (const std::unique_ptr<DumpRun>& owned : reading.runs) {
        DumpRun* run = owned.get();
        const auto read = [&, run] {
            ScanInputs scan = dumpInputs(inputs, *run->dump);
            scan.threads = inputs.choice.threads == 1 ? 1 : each;
            scan.decodeAheadMemory = kDecodeAheadMemory / chosen.size();
            scan.awaitWriter = false;
            const LedgerMaker maker = [&](SearchState& s, PageSink& sink) {
                return std::make_unique<CollatedLedger>(
                    s, sink, inputs.choice.stop_search, run->dump->source, inputs.choice.order, after, keep, tally, out,
                    groups, inputs.choice.threads == 1 ? nullptr : &cores, run->stopped, run->hits);
            };
            run->error = runScanInto(query, scan, run->state, run->warnings, format, tuning, maker);
            if (run->error) run->error->text = dumpMessage(*run->dump, run->error->text);
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            done.notify_all();
        };
        try {
            threads.emplace_back(read);
        } catch (const std::system_error&) {
            // No thread to be had: this one reads the dump (a thread left unjoined would end the program).
            read();
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished == reading.runs.size(); })) {
            std::int64_t position = 0;
            for (const std::unique_ptr<DumpRun>& run : reading.runs) position += progressPosition(run->state);
            state.MagFilePos.store(position, kRelaxed);
        }
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::unique_ptr<DumpRun>& run : reading.runs) {
        reading.stopped = reading.stopped || run->stopped;
        reading.hits += run->hits;
        if (run->error && !reading.error) reading.error = run->error;
    }
    return reading;
}

std::optional<std::string> cursorProblem(std::string_view query, const CollectionInputs& inputs) {
    if (!inputs.after) return std::nullopt;
    const SortCursor& after = *inputs.after;
    if (!after.collection || after.order != inputs.choice.order || after.check != collectionCheck(query, inputs))
        return std::string(kForeignCursorText);
    return std::nullopt;
}

// The dumps whose source can apply the filter; the others hold no hit.
std::vector<const CollectionDump*> searchedDumps(const CollectionInputs& inputs) {
    std::vector<const CollectionDump*> chosen;
    for (const CollectionDump& dump : inputs.dumps) {
        if (!filterProblem(dump.source, inputs.choice.filter)) chosen.push_back(&dump);
    }
    return chosen;
}

void startRun(const CollectionInputs& inputs, SearchState& state) {
    resetForRun(state);
    state.MatchCnt.store(0, kRelaxed);
    state.CopyCnt.store(0, kRelaxed);
    state.copiesUncounted.store(false, kRelaxed);
    std::int64_t size = 0;
    for (const CollectionDump& dump : inputs.dumps) size += std::max<std::int64_t>(FileSize(dump.path), 0);
    state.MagFileSize.store(size, kRelaxed);
}

std::optional<ScanError> readingError(const Reading& reading, const TorrentGroups* groups, SearchState& state) {
    if (groups != nullptr && groups->overflowed()) return ScanError{ScanError::Kind::Failure, kTooManyTorrentsText};
    if (!reading.error) return std::nullopt;
    if (reading.error->kind == ScanError::Kind::Damaged) state.damaged.store(true, kRelaxed);
    return reading.error;
}

void handWarnings(const Reading& reading, PageSink& sink) {
    for (const std::unique_ptr<DumpRun>& run : reading.runs) {
        for (const std::string& warning : run->warnings.warnings) sink.warning(warning);
    }
}

}  // namespace

std::string dumpMessage(const CollectionDump& dump, std::string_view text) {
    const std::size_t slash = dump.path.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(dump.path) : std::string_view(dump.path).substr(slash + 1);
    std::string message(sourceCode(dump.source));
    message += " dump ";
    message += name;
    message += ": ";
    message += text;
    return message;
}

void HtmlListingNote::append(std::string& hitBytes, std::uint8_t sources, std::uint32_t copies, bool soFar) const {
    constexpr std::string_view kRule = "<hr />";
    const bool ruled =
        hitBytes.size() >= kRule.size() && hitBytes.compare(hitBytes.size() - kRule.size(), kRule.size(), kRule) == 0;
    if (ruled) hitBytes.resize(hitBytes.size() - kRule.size());
    std::string listed;
    for (std::size_t s = 0; s < kSourceCount; ++s) {
        if ((sources & (1U << s)) == 0) continue;
        if (!listed.empty()) listed += ", ";
        listed += sourceCode(static_cast<Source>(s));
    }
    hitBytes += soFar ? "<p class='listed'>listed so far on " : "<p class='listed'>listed on ";
    appendHtmlText(hitBytes, listed);
    if (copies > 1) hitBytes += " (" + std::to_string(copies) + " hits)";
    hitBytes += "</p>";
    if (ruled) hitBytes += kRule;
}

std::uint64_t collectionCheck(std::string_view query, const CollectionInputs& inputs) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xff;
            hash *= 0x100000001b3ULL;
        }
    };
    std::vector<CollectionDump> dumps = inputs.dumps;
    std::sort(dumps.begin(), dumps.end(),
              [](const CollectionDump& a, const CollectionDump& b) { return a.source < b.source; });
    mix(dumps.size());
    for (const CollectionDump& dump : dumps) mix(runCheck(query, dumpInputs(inputs, dump)));
    return hash;
}

std::optional<ScanError> runCollectionScan(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                                           PageSink& sink, const HitFormat& format, const ListingNote& note,
                                           const ScanTuning& tuning) {
    startRun(inputs, state);
    if (!parseQueryTerms(query).valid()) return ScanError{ScanError::Kind::InvalidQuery, kInvalidQueryText};
    if (std::optional<std::string> problem = cursorProblem(query, inputs))
        return ScanError{ScanError::Kind::BadRequest, std::move(*problem)};
    const SortOrder order = inputs.choice.order;
    const bool ascending = order.ascending;
    const std::optional<HitRank> after = inputs.after ? inputs.after->last : std::nullopt;
    const std::vector<const CollectionDump*> chosen = searchedDumps(inputs);
    SortCursor resume = inputs.after.value_or(SortCursor{order, collectionCheck(query, inputs), {}, true});
    std::vector<PageBucket> buckets(1);
    try {
        // One more than a page: whether more results follow is known too.
        std::size_t keep = kResultLimit + 1;
        TorrentNames shown;
        NoHits none;
        for (;;) {
            ListingLog log(tuning.listingLogEntries.value_or(kListingLogEntries));
            PageSelector selector(order, after, keep, shown, &log);
            const Reading first =
                readSideBySide(query, inputs, chosen, state, format, tuning, after, keep, selector, selector, nullptr);
            handWarnings(first, sink);
            if (std::optional<ScanError> error = readingError(first, nullptr, state)) return error;
            std::vector<Candidate>& kept = selector.kept();
            std::sort(kept.begin(), kept.end(), [&](const Candidate& a, const Candidate& b) {
                return ranksBefore(a.hit.rank, b.hit.rank, ascending);
            });
            // Hands over the page of the kept torrents `shownOnes` (best first), noted as `listed`
            // counts them, over the part read before a stop when it ends in one. Without counts
            // (a stop past the log's bound) no note: one hit's own source would misstate where
            // its torrent is listed.
            const auto handOver = [&](PageEnd end, const std::vector<std::size_t>& shownOnes,
                                      const std::vector<Listed>* listed) {
                std::uint64_t copies = 0;
                for (const std::size_t i : shownOnes) {
                    std::string bytes = std::move(kept[i].hit.bytes);
                    if (listed != nullptr) {
                        note.append(bytes, (*listed)[i].sources, (*listed)[i].copies, end == PageEnd::Stop);
                        copies += (*listed)[i].copies;
                    }
                    buckets.front().append(kept[i].hit.facts, bytes);
                }
                state.copiesUncounted.store(listed == nullptr && !shownOnes.empty(), kRelaxed);
                if (end == PageEnd::Limit) resume.last = kept[shownOnes.back()].hit.rank;
                state.ResultCnt.store(static_cast<std::uint32_t>(shownOnes.size()), kRelaxed);
                state.CopyCnt.store(copies, kRelaxed);
                state.autoStopped.store(end == PageEnd::Limit, kRelaxed);
                state.endOfData.store(end != PageEnd::Stop, kRelaxed);
                if (end != PageEnd::Stop) state.MagFilePos.store(state.MagFileSize.load(kRelaxed), kRelaxed);
                sink.page(PageParts(buckets, end == PageEnd::EndOfData ? nullptr : &resume), end);
                return std::nullopt;
            };
            const auto firstOnes = [&](const std::vector<std::size_t>& from) {
                return std::vector<std::size_t>(
                    from.begin(),
                    from.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(from.size(), kResultLimit)));
            };
            std::vector<std::size_t> all(kept.size());
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
            // A stop shows the best torrents read so far, listed as far as the log tells; on a later
            // page it cannot tell whether an earlier page showed one of them already (the page
            // resumed from its cursor is exact).
            if (first.stopped) {
                state.MatchCnt.store(first.hits, kRelaxed);
                if (log.overflowed()) return handOver(PageEnd::Stop, firstOnes(all), nullptr);
                const std::vector<Listed> soFar = listedFromLog(log, kept, readingThreads(inputs));
                return handOver(PageEnd::Stop, firstOnes(all), &soFar);
            }
            // No hit after the cursor: nothing to count.
            if (kept.empty()) {
                state.MatchCnt.store(first.hits, kRelaxed);
                return handOver(PageEnd::EndOfData, all, nullptr);
            }
            // The log counts the kept torrents' listings in memory; past its bound a second
            // reading does.
            std::vector<Listed> listed;
            if (!log.overflowed()) {
                listed = listedFromLog(log, kept, readingThreads(inputs));
                state.MatchCnt.store(first.hits, kRelaxed);
            } else {
                log.release();
                PageTally tally(order, after, kept);
                SearchState counting;
                const Reading second = readSideBySide(query, inputs, chosen, counting, format, tuning, std::nullopt, 0,
                                                      tally, none, nullptr);
                if (std::optional<ScanError> error = readingError(second, nullptr, state)) return error;
                state.MatchCnt.store(second.hits, kRelaxed);
                listed = tally.listed();
                if (second.stopped) return handOver(PageEnd::Stop, firstOnes(all), &listed);
            }
            // Torrents an earlier page showed leave holes: read again without them, with more room.
            std::vector<std::size_t> fresh;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (listed[i].shown) {
                    shown.insert(kept[i].name);
                } else {
                    fresh.push_back(i);
                }
            }
            if (fresh.size() <= kResultLimit && !selector.complete()) {
                const std::size_t room = tuning.pageRoom.value_or(kMaxPageRoom);
                if (keep >= room) {
                    state.ResultCnt.store(0, kRelaxed);
                    return ScanError{ScanError::Kind::Failure, kPageRoomText};
                }
                keep = std::min(keep * 2, room);
                continue;
            }
            return handOver(fresh.size() > kResultLimit ? PageEnd::Limit : PageEnd::EndOfData, firstOnes(fresh),
                            &listed);
        }
    } catch (const std::exception& error) {
        state.ResultCnt.store(0, kRelaxed);
        return ScanError{ScanError::Kind::Failure, error.what()};
    }
}

std::optional<ScanError> runCollectionCount(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                                            const ScanTuning& tuning) {
    startRun(inputs, state);
    if (!parseQueryTerms(query).valid()) return ScanError{ScanError::Kind::InvalidQuery, kInvalidQueryText};
    try {
        CountTally tally;
        NoHits none;
        const HtmlFragmentFormat unused(inputs.choice.cacheBase, inputs.choice.magnet);
        const Reading reading = readSideBySide(query, inputs, searchedDumps(inputs), state, unused, tuning,
                                               std::nullopt, 0, tally, none, &tally.groups());
        if (std::optional<ScanError> error = readingError(reading, &tally.groups(), state)) return error;
        state.MatchCnt.store(tally.groups().size(), kRelaxed);
        state.CopyCnt.store(reading.hits, kRelaxed);
        state.endOfData.store(!reading.stopped, kRelaxed);
        return std::nullopt;
    } catch (const std::exception& error) {
        return ScanError{ScanError::Kind::Failure, error.what()};
    }
}

PageOutcome runCollectionPage(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                              const ScanTuning& tuning) {
    SinglePage sink;
    const HtmlFragmentFormat html(inputs.choice.cacheBase, inputs.choice.magnet);
    const HtmlListingNote note;
    PageOutcome outcome;
    outcome.error = runCollectionScan(query, inputs, state, sink, html, note, tuning);
    outcome.page = std::move(sink.text);
    outcome.warnings = std::move(sink.warnings);
    outcome.resume = std::move(sink.resume);
    return outcome;
}

}  // namespace tarnwick
