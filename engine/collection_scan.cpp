/*
 * Searches several dumps at once and shows each torrent once, with its best hit, the sources
 * listing it and its number of hits. A run reads the chosen dumps in parallel; each hit goes to a
 * shared tally, which collates it and decides whether it is rendered, and rendered bytes come back
 * through each dump's ledger to the same object. After the threads are joined, the exact page is
 * picked from the collated groups, and a second reading fetches any line the first did not keep. A
 * count takes the same path but renders nothing.
 */
#include "engine/collection_scan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/fast/fast_scan.h"
#include "engine/file_status.h"
#include "engine/hit_gate.h"
#include "engine/query.h"
#include "engine/scan_runner.h"
#include "engine/source_format.h"
#include "engine/text_utils.h"
#include "engine/torrent_groups.h"

namespace tarnwick {

namespace {

// Enough for counters and progress, which publish no other data; the sequence lock below adds the
// acquire and release steps it needs, and final totals are read after the threads are joined.
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr unsigned kCollectionThreads = 16;

// A hit's line named across the collection (offsets stay below 2^56).
std::uint64_t lineKey(const HitRank& rank) {
    // The source fills the top byte and the offset the rest: source 2 at offset 100 gives
    // 0x0200000000000064. An offset of 2^56 or more would run into the source and mix up lines of
    // different dumps.
    return static_cast<std::uint64_t>(rank.source) << 56 | static_cast<std::uint64_t>(rank.offset);
}

// Tells hits apart by their line alone; value and score follow from the line and need no
// comparing.
bool sameHit(const HitRank& a, const HitRank& b) {
    return a.source == b.source && a.offset == b.offset;
}

// The worst result kept so far, read by every examiner while the keeper raises it: a sequence
// lock, so that a reader never sees half of one rank and half of another.
class SharedBar {
public:
    // Whether `rank` lies before the bar; every rank does while there is none.
    bool passes(const HitRank& rank, bool ascending) const {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            // An odd sequence means a write is under way: read again rather than take a mix of old
            // and new fields.
            if ((before & 1U) != 0) continue;
            const bool set = set_.load(kRelaxed);
            HitRank bar;
            bar.value = value_.load(kRelaxed);
            bar.score = score_.load(kRelaxed);
            bar.source = source_.load(kRelaxed);
            bar.offset = offset_.load(kRelaxed);
            // Keeps the field reads above from moving past the second look at the sequence, which
            // would make that check worthless.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(kRelaxed) != before) continue;
            // A bar that is already out of date only lets a few hits too many through, since the
            // bar moves only towards better ranks; offer compares again under its lock.
            return !set || ranksBefore(rank, bar, ascending);
        }
    }
    // One writer at a time.
    void raise(const HitRank& rank) {
        // The sequence goes from even to odd before the fields change and to the next even number
        // after, say 4, 5, 6. A reader that began at 4 and sees 5 or 6 at its end starts over.
        // PageKeeper calls this with keptMutex_ held, which gives the single writer this needs.
        const std::uint32_t now = sequence_.load(kRelaxed);
        sequence_.store(now + 1, kRelaxed);
        // Pairs with the reader's acquire fence: whoever reads one of the new fields also sees the
        // odd sequence and retries.
        std::atomic_thread_fence(std::memory_order_release);
        value_.store(rank.value, kRelaxed);
        score_.store(rank.score, kRelaxed);
        source_.store(rank.source, kRelaxed);
        offset_.store(rank.offset, kRelaxed);
        set_.store(true, kRelaxed);
        sequence_.store(now + 2, std::memory_order_release);
    }

private:
    // The fields are atomics, though the sequence guards them, because readers load them while a
    // write may be going on; plain fields would be a data race.
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<bool> set_{false};
    std::atomic<double> value_{0};
    std::atomic<int> score_{0};
    std::atomic<std::uint8_t> source_{0};
    std::atomic<std::int64_t> offset_{0};
};

// Where the hits a dump's run made into bytes go, from that dump's merge thread.
class CollectedOut {
public:
    // Called from several dumps' threads at once, so an implementation must lock its own state;
    // `bytes` is a view that both implementations here copy.
    virtual ~CollectedOut() = default;
    virtual void offer(const HitRank& rank, const HitFacts& facts, std::string_view bytes) = 0;
};

// A rendered hit with its own copy of the bytes, so that it can outlive the run that made it.
struct KeptHit {
    HitRank rank;
    HitFacts facts;
    std::string bytes;
};

// The collation of one page's reading and the hits it renders: for each torrent only its best hit
// so far, and of those only the best `keep` after the cursor.
class PageKeeper final : public HitTally, public CollectedOut {
public:
    PageKeeper(const SortOrder& order, std::optional<HitRank> after, std::size_t keep)
        : ascending_(order.ascending), after_(after), keep_(keep), groups_(order.ascending, kMaxCollectedTorrents) {
        kept_.reserve(keep);
        heap_.reserve(keep);
    }

    // Returns whether the hit is to be rendered. Each hit is counted and collated first, whatever
    // the answer, because the groups need the sources and copies of hits that are not shown as
    // well.
    bool note(const HitRank& rank, const FoundHit& hit) override {
        hits_.fetch_add(1, kRelaxed);
        const TorrentGroups::Added added =
            groups_.add(sourceFormat(hit.source).text(hit.record, Field::InfoHash), rank);
        // With `keep` 0, as for a count, nothing is ever rendered: `pending_` stays empty, so
        // offer returns before it touches the empty heap.
        if (!added.best || keep_ == 0) return false;
        // Its torrent's best hit so far comes before the page: it was shown already.
        if (after_ && !ranksBefore(*after_, rank, ascending_)) return false;
        // The hit stays in its group even if it fails here. Should its torrent still belong on the
        // page, the second reading fetches the line.
        if (!bar_.passes(rank, ascending_)) return false;
        const std::lock_guard<std::mutex> lock(pendingMutex_);
        // Remembers the torrent's id until the bytes arrive, so that offer need not parse the hash
        // again. It must be stored before true is returned, as offer drops lines it does not find
        // here.
        pending_[lineKey(rank)] = added.id;
        return true;
    }

    // Takes the rendered bytes of a hit that note let on and places them among the best `keep`
    // torrents. The two locks are taken one after the other and never held together, so they
    // cannot deadlock.
    void offer(const HitRank& rank, const HitFacts& facts, std::string_view bytes) override {
        std::uint32_t id = TorrentGroups::kNone;
        {
            const std::lock_guard<std::mutex> lock(pendingMutex_);
            const auto found = pending_.find(lineKey(rank));
            if (found == pending_.end()) return;
            id = found->second;
            pending_.erase(found);
        }
        // Held from the check against the group's best to the change of the heap: two listings of
        // one torrent could otherwise overwrite each other in the wrong order.
        const std::lock_guard<std::mutex> lock(keptMutex_);
        // A better listing of the torrent came meanwhile.
        if (!sameHit(groups_.group(id).best, rank)) return;
        // The standard heap puts the element that sorts last at its front, so "ranks before" as
        // the comparison leaves the worst kept hit there, the one to give up first.
        const auto worstOnTop = [this](std::uint32_t a, std::uint32_t b) {
            return ranksBefore(kept_[a].rank, kept_[b].rank, ascending_);
        };
        if (const auto slot = slotOf_.find(id); slot != slotOf_.end()) {
            // The torrent already has a slot and this hit is better than the one in it, so it
            // takes the slot over and no second slot is used for the same torrent.
            kept_[slot->second] = KeptHit{rank, facts, std::string(bytes)};
            // The changed entry may lie anywhere in the heap, and push_heap and pop_heap mend only
            // its ends, so the whole heap is built anew.
            std::make_heap(heap_.begin(), heap_.end(), worstOnTop);
        } else if (heap_.size() < keep_) {
            // The new slot's number is the size of `kept_` before the push. It has to be taken
            // here, so that `slotOf_`, `ids_` and `heap_` all name the same slot.
            slotOf_[id] = static_cast<std::uint32_t>(kept_.size());
            ids_.push_back(id);
            heap_.push_back(static_cast<std::uint32_t>(kept_.size()));
            kept_.push_back(KeptHit{rank, facts, std::string(bytes)});
            std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
        } else {
            // The bar may have risen since note let this hit on, so it is compared with the worst
            // kept hit once more.
            if (!ranksBefore(rank, kept_[heap_.front()].rank, ascending_)) return;
            // The worst torrent gives its slot to the new one. With `keep` 2 and kept values 10
            // and 30, ascending, a hit of 20 replaces the 30, and the bar then moves from 30 to
            // 20.
            std::pop_heap(heap_.begin(), heap_.end(), worstOnTop);
            const std::uint32_t slot = heap_.back();
            // The old torrent's entry must go while `ids_[slot]` still names it; left behind, it
            // would lead keptOf to another torrent's hit.
            slotOf_.erase(ids_[slot]);
            slotOf_[id] = slot;
            ids_[slot] = id;
            kept_[slot] = KeptHit{rank, facts, std::string(bytes)};
            std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
        }
        // While there are free slots there is no bar, since any torrent could still make the page.
        if (heap_.size() == keep_) bar_.raise(kept_[heap_.front()].rank);
    }

    const TorrentGroups& groups() const { return groups_; }
    std::uint64_t hits() const { return hits_.load(kRelaxed); }
    // The kept hit of torrent `id`, if any; only after the runs.
    const KeptHit* keptOf(std::uint32_t id) const {
        // Takes no lock, hence only after the runs. The hit may be worse than the group's best, so
        // callers compare the two with sameHit before they show it.
        const auto slot = slotOf_.find(id);
        return slot == slotOf_.end() ? nullptr : &kept_[slot->second];
    }

private:
    const bool ascending_;
    const std::optional<HitRank> after_;
    const std::size_t keep_;
    TorrentGroups groups_;
    std::atomic<std::uint64_t> hits_{0};
    SharedBar bar_;
    std::mutex pendingMutex_;
    std::unordered_map<std::uint64_t, std::uint32_t> pending_;
    std::mutex keptMutex_;
    // `kept_` and `ids_` run in parallel: a slot's hit and its torrent. `heap_` holds slot numbers
    // with the worst hit in front, and `slotOf_` leads from a torrent to its slot. A change to one
    // has to be carried through to the others.
    std::vector<KeptHit> kept_;
    std::vector<std::uint32_t> ids_;
    std::vector<std::uint32_t> heap_;
    std::unordered_map<std::uint32_t, std::uint32_t> slotOf_;
};

// A second reading that renders the given lines only: the results of a page whose hits the first
// reading did not keep.
class LineFill final : public HitTally, public CollectedOut {
public:
    explicit LineFill(std::vector<std::uint64_t> wanted) : wanted_(std::move(wanted)) {
        // binary_search in note needs the order. The list does not change afterwards, so the
        // scanning threads read it without a lock.
        std::sort(wanted_.begin(), wanted_.end());
    }
    bool note(const HitRank& rank, const FoundHit&) override {
        return std::binary_search(wanted_.begin(), wanted_.end(), lineKey(rank));
    }
    void offer(const HitRank& rank, const HitFacts& facts, std::string_view bytes) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Several dumps may offer at the same time, hence the lock; their keys cannot clash,
        // because the source is part of the key.
        got_[lineKey(rank)] = KeptHit{rank, facts, std::string(bytes)};
    }
    const KeptHit* find(const HitRank& rank) const {
        // Without a lock: to be called only after the reading has joined its threads.
        const auto found = got_.find(lineKey(rank));
        return found == got_.end() ? nullptr : &found->second;
    }

private:
    std::vector<std::uint64_t> wanted_;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, KeptHit> got_;
};

// The ledger of one dump's run: its hits ranked with their source, handed to the collection.
class CollatedLedger final : public HitLedger {
public:
    CollatedLedger(SearchState& state, PageSink& sink, const std::atomic<bool>* stop, Source source,
                   const SortOrder& order, std::optional<HitRank> after, std::size_t keep, HitTally& tally,
                   CollectedOut& out, const TorrentGroups* groups)
        : HitLedger(state, sink, stop),
          gate_(order, after, keep, tally),
          source_(static_cast<std::uint8_t>(source)),
          key_(order.key),
          out_(out),
          groups_(groups) {}

    // The gate carries the tally, so hits reach note through it and, if let on, come back through
    // admit.
    const HitGate& gate() const override { return gate_; }
    bool admit(const HitFacts& facts, std::string_view bytes) override {
        if (ended_) return false;
        HitRank rank = rankOf(facts, key_);
        // The rank needs its source before it is handed on: lineKey and sameHit both use it, and
        // without it hits at equal offsets in two dumps would look like one.
        rank.source = source_;
        out_.offer(rank, facts, bytes);
        // True even if the collection drops the hit: what one dump delivers does not decide when
        // its run ends.
        return true;
    }
    // Nothing to add here, as the tally counts hits in note.
    void admitRefused(std::uint64_t, std::uint64_t) override {}
    bool fullChunkEnd(std::int64_t) override {
        if (ended_) return false;
        // Past the cap the groups are incomplete and the search will fail, so every dump gives up
        // at its next chunk end. This is not marked as a stop, and `groups_` is null in the second
        // reading, which collates nothing.
        if (groups_ != nullptr && groups_->overflowed()) {
            ended_ = true;
            return false;
        }
        if (!stopRequested()) return true;
        // Set only on a request to stop, while `ended_` is set for every kind of end; the
        // collection needs the difference to choose how the page ends.
        stopped_ = true;
        ended_ = true;
        return false;
    }
    void endOfData(std::int64_t) override { ended_ = true; }
    void fail() override { ended_ = true; }
    bool ended() const override { return ended_; }
    bool stopped() const { return stopped_; }

private:
    HitGate gate_;
    const std::uint8_t source_;
    const SortKey key_;
    CollectedOut& out_;
    const TorrentGroups* const groups_;
    bool ended_ = false;
    bool stopped_ = false;
};

// Keeps a dump run's warnings until the collection hands them on, from one thread.
class WarningsOnly final : public PageSink {
public:
    bool page(PageParts, PageEnd) override { return false; }
    // Stored per run, so that the caller's sink is used from the collecting thread only and gets
    // the warnings in the order of the dumps, not as the threads happen to meet them.
    void warning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> warnings;
};

// What one dump's thread works on. Each is held by pointer, so its address stays the same while
// the thread uses it and when the Reading is returned.
struct DumpRun {
    const CollectionDump* dump = nullptr;
    SearchState state;
    WarningsOnly warnings;
    std::optional<ScanError> error;
    bool stopped = false;
};

// The outcome of all dumps together: `stopped` if any of them was stopped, `error` from the first
// failed one in the order of the dumps.
struct Reading {
    std::vector<std::unique_ptr<DumpRun>> runs;
    bool stopped = false;
    std::optional<ScanError> error;
};

// Reads the dumps `chosen` side by side, the threads shared among them, each hit seen by `tally`
// and each one it lets on handed to `out`. Publishes the summed progress into `state`.
Reading readSideBySide(std::string_view query, const CollectionInputs& inputs,
                       const std::vector<const CollectionDump*>& chosen, SearchState& state, const HitFormat& format,
                       const ScanTuning& tuning, std::optional<HitRank> after, std::size_t keep, HitTally& tally,
                       CollectedOut& out, const TorrentGroups* groups) {
    Reading reading;
    // Also keeps the division by the number of dumps below from dividing by zero.
    if (chosen.empty()) return reading;
    // The dumps share the threads of one scan, at most kCollectionThreads of them: past that each
    // scan's buffers would add up to more memory than the collation may take.
    const unsigned total = std::min(scanThreadCount(inputs.choice.threads), kCollectionThreads);
    // 16 threads over 3 dumps give 5 each, with one left unused; with more dumps than threads the
    // division gives 0, so each still gets one.
    const auto each = std::max(1U, total / static_cast<unsigned>(chosen.size()));
    std::mutex mutex;
    std::condition_variable done;
    std::size_t finished = 0;
    std::vector<std::thread> threads;
    // All runs exist before the first thread starts, so the list does not grow while threads and
    // the progress loop use it.
    for (const CollectionDump* dump : chosen) {
        reading.runs.push_back(std::make_unique<DumpRun>());
        reading.runs.back()->dump = dump;
    }
    for (const std::unique_ptr<DumpRun>& owned : reading.runs) {
        DumpRun* run = owned.get();
        threads.emplace_back([&, run] {
            ScanInputs scan = scanInputsFor(inputs.choice, run->dump->source, run->dump->path);
            // A choice of one thread holds for each dump's scan; the dumps themselves still run
            // side by side.
            scan.threads = inputs.choice.threads == 1 ? 1 : each;
            scan.awaitWriter = false;
            CollatedLedger* made = nullptr;
            const LedgerMaker maker = [&](SearchState& s, PageSink& sink) {
                auto ledger = std::make_unique<CollatedLedger>(s, sink, inputs.choice.stop_search, run->dump->source,
                                                               inputs.choice.order, after, keep, tally, out, groups);
                made = ledger.get();
                return ledger;
            };
            run->error = runScanInto(query, scan, run->state, run->warnings, format, tuning, maker);
            run->stopped = made != nullptr && made->stopped();
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            done.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes when the last dump finishes, and otherwise every 100 ms to publish the sum of the
        // positions. `finished` changes under the same mutex, so the last notification cannot be
        // missed.
        while (!done.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished == threads.size(); })) {
            std::int64_t position = 0;
            for (const std::unique_ptr<DumpRun>& run : reading.runs) position += progressPosition(run->state);
            state.MagFilePos.store(position, kRelaxed);
        }
    }
    // The threads refer to locals of this function, so all must be joined before it returns; the
    // join also makes their results visible here.
    for (std::thread& thread : threads) thread.join();
    for (const std::unique_ptr<DumpRun>& run : reading.runs) {
        reading.stopped = reading.stopped || run->stopped;
        // Goes by the order of the dumps, not by which failed first, so the same failures give the
        // same message each time.
        if (run->error && !reading.error) reading.error = run->error;
    }
    return reading;
}

// A cursor fits only if a collection search made it, with the same order and the same check; with
// any other it would mark a place in a different list of results. No cursor means the first page,
// which is no problem.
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
        // The pointers lead into `inputs.dumps`, which has to outlive the result.
        if (!filterProblem(dump.source, inputs.choice.filter)) chosen.push_back(&dump);
    }
    return chosen;
}

void startRun(const CollectionInputs& inputs, SearchState& state) {
    resetForRun(state);
    state.MatchCnt.store(0, kRelaxed);
    state.CopyCnt.store(0, kRelaxed);
    std::int64_t size = 0;
    // All dumps count here, even those the filter rules out. A negative size counts as 0, so that
    // it does not lessen the sum of the others.
    for (const CollectionDump& dump : inputs.dumps) size += std::max<std::int64_t>(FileSize(dump.path), 0);
    state.MagFileSize.store(size, kRelaxed);
}

std::optional<ScanError> readingError(const Reading& reading, const TorrentGroups& groups, SearchState& state) {
    // Comes first: past the cap the runs end early and the groups are incomplete, so neither a
    // page nor a count could be right.
    if (groups.overflowed()) return ScanError{ScanError::Kind::Failure, kTooManyTorrentsText};
    if (!reading.error) return std::nullopt;
    if (reading.error->kind == ScanError::Kind::Damaged) state.damaged.store(true, kRelaxed);
    return reading.error;
}

void handWarnings(const Reading& reading, PageSink& sink) {
    for (const std::unique_ptr<DumpRun>& run : reading.runs) {
        for (const std::string& warning : run->warnings.warnings) sink.warning(warning);
    }
}

// A candidate for the page with a copy of its group, so that ranking it needs no further look-up.
struct Chosen {
    std::uint32_t id;
    TorrentGroups::Group group;
};

}  // namespace

// Puts the note inside the hit, before its closing rule: "...<hr />" becomes "...<p
// class='listed'>listed on A, B (3 hits)</p><hr />". Bytes that do not end in the rule just get
// the note appended.
void HtmlListingNote::append(std::string& hitBytes, std::uint8_t sources, std::uint32_t copies) const {
    constexpr std::string_view kRule = "<hr />";
    // The size is tested first, as the subtraction would wrap around for bytes shorter than the
    // rule.
    const bool ruled =
        hitBytes.size() >= kRule.size() && hitBytes.compare(hitBytes.size() - kRule.size(), kRule.size(), kRule) == 0;
    if (ruled) hitBytes.resize(hitBytes.size() - kRule.size());
    std::string listed;
    for (std::size_t s = 0; s < kSourceCount; ++s) {
        // Bit s stands for Source s: a mask of 5 has bits 0 and 2 set and lists those two codes,
        // in the order of the enum.
        if ((sources & (1U << s)) == 0) continue;
        if (!listed.empty()) listed += ", ";
        listed += sourceCode(static_cast<Source>(s));
    }
    hitBytes += "<p class='listed'>listed on ";
    appendHtmlText(hitBytes, listed);
    if (copies > 1) hitBytes += " (" + std::to_string(copies) + " hits)";
    hitBytes += "</p>";
    if (ruled) hitBytes += kRule;
}

// Ties a cursor to its search: the query, the choice and each dump go in through runCheck. The
// bytes are mixed as in 64-bit FNV-1a, low byte first whatever the machine's byte order. Any
// change to the mixing makes cursors already handed out foreign.
std::uint64_t collectionCheck(std::string_view query, const CollectionInputs& inputs) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xff;
            hash *= 0x100000001b3ULL;
        }
    };
    std::vector<CollectionDump> dumps = inputs.dumps;
    // Sorted by source, so that the same dumps given in another order yield the same check.
    std::sort(dumps.begin(), dumps.end(),
              [](const CollectionDump& a, const CollectionDump& b) { return a.source < b.source; });
    mix(dumps.size());
    for (const CollectionDump& dump : dumps) mix(runCheck(query, scanInputsFor(inputs.choice, dump.source, dump.path)));
    return hash;
}

std::optional<ScanError> runCollectionScan(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                                           PageSink& sink, const HitFormat& format, const ListingNote& note,
                                           const ScanTuning& tuning) {
    // Before the checks, so that a refused search does not leave the numbers of an earlier one in
    // `state`.
    startRun(inputs, state);
    if (!parseQueryTerms(query).valid()) return ScanError{ScanError::Kind::InvalidQuery, kInvalidQueryText};
    if (std::optional<std::string> problem = cursorProblem(query, inputs))
        return ScanError{ScanError::Kind::BadRequest, std::move(*problem)};
    const SortOrder order = inputs.choice.order;
    const std::optional<HitRank> after = inputs.after ? inputs.after->last : std::nullopt;
    const std::vector<const CollectionDump*> chosen = searchedDumps(inputs);
    std::vector<PageBucket> buckets;
    try {
        PageKeeper keeper(order, after, kResultLimit);
        const Reading reading = readSideBySide(query, inputs, chosen, state, format, tuning, after, kResultLimit,
                                               keeper, keeper, &keeper.groups());
        handWarnings(reading, sink);
        // Here MatchCnt is the number of hits over all the dumps read, and CopyCnt below covers
        // only the torrents on the page; runCollectionCount fills the two differently.
        state.MatchCnt.store(keeper.hits(), kRelaxed);
        if (std::optional<ScanError> error = readingError(reading, keeper.groups(), state)) {
            state.ResultCnt.store(0, kRelaxed);
            return error;
        }
        // The page's exact results: the best torrents whose best hit lies after the cursor.
        const bool ascending = order.ascending;
        const auto better = [&](const Chosen& a, const Chosen& b) {
            return ranksBefore(a.group.best, b.group.best, ascending);
        };
        std::vector<Chosen> top;
        std::uint64_t following = 0;
        keeper.groups().forEach([&](std::uint32_t id, const TorrentGroups::Group& group) {
            // A torrent whose best hit is not after the cursor belongs to an earlier page, even if
            // other listings of it come later. Going by the best hit alone keeps it from being
            // shown twice.
            if (after && !ranksBefore(*after, group.best, ascending)) return;
            // After a stop only what was rendered can be shown: the best read so far.
            if (reading.stopped) {
                const KeptHit* kept = keeper.keptOf(id);
                if (kept == nullptr || !sameHit(kept->rank, group.best)) return;
            }
            // Counts every torrent from the cursor on, also those that do not fit the page; this
            // tells later whether another page follows.
            ++following;
            // `top` is a heap with the worst candidate in front. Once it is full, a torrent that
            // does not beat that one is passed over, so it never holds more than kResultLimit + 1
            // entries.
            if (top.size() == kResultLimit && !ranksBefore(group.best, top.front().group.best, ascending)) return;
            top.push_back(Chosen{id, group});
            std::push_heap(top.begin(), top.end(), better);
            if (top.size() > kResultLimit) {
                std::pop_heap(top.begin(), top.end(), better);
                top.pop_back();
            }
        });
        // The heap is only partly ordered; the page needs best first, and the cursor needs the
        // worst at the back.
        std::sort(top.begin(), top.end(), better);
        std::vector<std::uint64_t> missing;
        std::vector<const CollectionDump*> refill;
        for (const Chosen& chosenOne : top) {
            const KeptHit* kept = keeper.keptOf(chosenOne.id);
            // A page torrent may not have been kept: another torrent's hit took its slot, and then
            // that torrent's best turned up before the cursor. The slot stayed taken although that
            // torrent is not on this page, so the displaced line has to be read again.
            if (kept != nullptr && sameHit(kept->rank, chosenOne.group.best)) continue;
            missing.push_back(lineKey(chosenOne.group.best));
            // Only dumps holding a missing line are read again, each once however many lines it
            // lacks.
            for (const CollectionDump* dump : chosen) {
                if (static_cast<std::uint8_t>(dump->source) == chosenOne.group.best.source &&
                    std::find(refill.begin(), refill.end(), dump) == refill.end())
                    refill.push_back(dump);
            }
        }
        LineFill fill(missing);
        if (!missing.empty()) {
            // A state of its own, so that the second reading does not disturb the progress and
            // counts of the first.
            SearchState fillState;
            const Reading again = readSideBySide(query, inputs, refill, fillState, format, tuning, after, kResultLimit,
                                                 fill, fill, nullptr);
            if (again.error) return again.error;
            if (again.stopped) {
                state.ResultCnt.store(0, kRelaxed);
                buckets.assign(1, PageBucket());
                // Stopped before the page was complete: an empty page goes out with the cursor
                // this search began with, or one for the first page, so that going on repeats this
                // page and skips nothing.
                SortCursor resume = inputs.after.value_or(SortCursor{order, collectionCheck(query, inputs), {}, true});
                sink.page(PageParts(buckets, &resume), PageEnd::Stop);
                return std::nullopt;
            }
        }
        buckets.assign(1, PageBucket());
        std::uint64_t copies = 0;
        std::string bytes;
        for (const Chosen& chosenOne : top) {
            const KeptHit* kept = keeper.keptOf(chosenOne.id);
            if (kept == nullptr || !sameHit(kept->rank, chosenOne.group.best)) kept = fill.find(chosenOne.group.best);
            if (kept == nullptr) {
                // The line was there in the first reading but not in the second, so the page
                // cannot be completed.
                return ScanError{ScanError::Kind::Failure, "A dump changed while it was searched: search again"};
            }
            // A copy, as the note is added to the bytes while the kept hit is const; one string is
            // reused for all hits.
            bytes = kept->bytes;
            note.append(bytes, chosenOne.group.sources, chosenOne.group.copies);
            buckets.front().append(kept->facts, bytes);
            copies += chosenOne.group.copies;
        }
        // A stop goes before the limit, since after it `following` covers only rendered torrents.
        // Otherwise 120 following torrents with 50 on the page mean there is more, and 50 with 50
        // mean the end.
        const PageEnd end =
            reading.stopped ? PageEnd::Stop : (following > top.size() ? PageEnd::Limit : PageEnd::EndOfData);
        SortCursor resume = inputs.after.value_or(SortCursor{order, collectionCheck(query, inputs), {}, true});
        // The cursor moves on only for a full page, to the best hit of its last torrent. `top` is
        // not empty then, because torrents are left out only once it is full. After a stop the old
        // place stays, so the page is searched afresh.
        if (end == PageEnd::Limit) resume.last = top.back().group.best;
        state.ResultCnt.store(static_cast<std::uint32_t>(top.size()), kRelaxed);
        state.CopyCnt.store(copies, kRelaxed);
        state.autoStopped.store(end == PageEnd::Limit, kRelaxed);
        state.endOfData.store(!reading.stopped, kRelaxed);
        state.MagFilePos.store(state.MagFileSize.load(kRelaxed), kRelaxed);
        // At the end of the data there is nothing to resume, so no cursor is passed.
        sink.page(PageParts(buckets, end == PageEnd::EndOfData ? nullptr : &resume), end);
        return std::nullopt;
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
        // No cursor and nothing to keep: hits are collated but none is rendered, so the format
        // below is only there to fill the parameter.
        PageKeeper keeper(inputs.choice.order, std::nullopt, 0);
        const HtmlFragmentFormat unused(inputs.choice.cacheBase);
        const Reading reading = readSideBySide(query, inputs, searchedDumps(inputs), state, unused, tuning,
                                               std::nullopt, 0, keeper, keeper, &keeper.groups());
        if (std::optional<ScanError> error = readingError(reading, keeper.groups(), state)) return error;
        // A count reports torrents in MatchCnt and all of their hits in CopyCnt: 3 torrents listed
        // 7 times give 3 and 7. The size may be read because the threads are joined.
        state.MatchCnt.store(keeper.groups().size(), kRelaxed);
        state.CopyCnt.store(keeper.hits(), kRelaxed);
        state.endOfData.store(!reading.stopped, kRelaxed);
        return std::nullopt;
    } catch (const std::exception& error) {
        return ScanError{ScanError::Kind::Failure, error.what()};
    }
}

// Runs the search into a sink in memory and moves what it gathered into the outcome. Warnings are
// passed on even if the search failed, next to its error.
PageOutcome runCollectionPage(std::string_view query, const CollectionInputs& inputs, SearchState& state,
                              const ScanTuning& tuning) {
    SinglePage sink;
    const HtmlFragmentFormat html(inputs.choice.cacheBase);
    const HtmlListingNote note;
    PageOutcome outcome;
    outcome.error = runCollectionScan(query, inputs, state, sink, html, note, tuning);
    outcome.page = std::move(sink.text);
    outcome.warnings = std::move(sink.warnings);
    outcome.resume = std::move(sink.resume);
    return outcome;
}

}  // namespace tarnwick
