/*
 * Carries one scan from request to outcome; the entry points that scan all end in runKeeping and
 * differ mainly in ledger and sink. It parses the query, checks the request, settles the start
 * offset, opens the dump, builds a ledger and gives reader and ledger to one examiner through a
 * ScanPlan. Hits go from the examiner to the ledger, and pages from there to the sink. Flags and
 * the resume point travel through the shared SearchState, which is reset at the start and read
 * again after the examination, so two runs must not share one at the same time.
 */
#include "engine/scan/scan.h"

#include <exception>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include "engine/fast/fast_scan.h"
#include "engine/pages/count_ledger.h"
#include "engine/pages/run_ledger.h"
#include "engine/pages/sorted_ledger.h"
#include "engine/reader/fifo_writer.h"
#include "engine/reader/open_dump.h"
#include "engine/scan/scan_plan.h"
#include "engine/scan/scan_runner.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Which ledger a run keeps its hits in.
enum class Keeping { Pages, Count };

// Returns the text for a request that cannot be run, or nothing. The cheap tests come first;
// runCheck, which asks the file system, is reached only for a cursor whose order already matches.
std::optional<std::string> requestProblem(std::string_view query, const ScanInputs& inputs) {
    if (!sourceHasKey(inputs.source, inputs.order.key)) {
        return std::string(sourceCode(inputs.source)) + " records cannot be ordered by " +
               std::string(sortKeyName(inputs.order.key));
    }
    if (std::optional<std::string> problem = filterProblem(inputs.source, inputs.filter)) return problem;
    // A cursor continues one particular ordered run. If the check differs, something the order of
    // hits depends on has changed, and the cursor's position would point into another list.
    // Relevance runs continue by LastMFP and LastMCI, so a cursor is refused there.
    if (inputs.after && (inputs.order.relevance() || inputs.after->order != inputs.order ||
                         inputs.after->check != runCheck(query, inputs))) {
        return std::string(kForeignCursorText);
    }
    return std::nullopt;
}

std::unique_ptr<HitLedger> makeLedger(Keeping keeping, const ScanInputs& inputs, SearchState& state, PageSink& sink,
                                      std::size_t termCount, std::int64_t gridStart, std::int64_t chunkSize,
                                      std::uint64_t check) {
    if (keeping == Keeping::Count) return std::make_unique<CountLedger>(state, sink, inputs.stop_search);
    if (inputs.order.relevance()) {
        return std::make_unique<RunLedger>(state, sink, termCount, gridStart, chunkSize, inputs.stop_search);
    }
    // Without a cursor the run starts from one that holds its order and check but no position.
    const SortCursor start = inputs.after.value_or(SortCursor{inputs.order, check, std::nullopt});
    return std::make_unique<SortedLedger>(state, sink, start, inputs.stop_search);
}

// A caller's maker replaces the built-in choice altogether; it gets the state and the sink, and
// the remaining arguments go unused.
std::unique_ptr<HitLedger> makeLedger(const LedgerMaker* maker, Keeping keeping, const ScanInputs& inputs,
                                      SearchState& state, PageSink& sink, std::size_t termCount, std::int64_t gridStart,
                                      std::int64_t chunkSize, std::uint64_t check) {
    if (maker != nullptr) return (*maker)(state, sink);
    return makeLedger(keeping, inputs, state, sink, termCount, gridStart, chunkSize, check);
}

// Returns nothing when the run ended in order, a stop included. An exception derived from
// std::exception does not leave this function but becomes a Failure.
std::optional<ScanError> runKeeping(Keeping keeping, std::string_view query, const ScanInputs& inputs,
                                    SearchState& state, PageSink& sink, const HitFormat& format,
                                    const ScanTuning& tuning, const LedgerMaker* maker = nullptr) {
    // This comes before the first return, so that flags of an earlier run cannot be taken for this
    // one's. The resume fields are read further down, so the reset has to leave them alone.
    resetForRun(state);
    try {
        const QueryTerms terms = parseQueryTerms(query);
        if (!terms.valid()) return ScanError{ScanError::Kind::InvalidQuery, kInvalidQueryText};
        // With a caller's maker the request is not checked here, which leaves order, filter and
        // cursor to that caller.
        if (std::optional<std::string> problem = maker != nullptr ? std::nullopt : requestProblem(query, inputs)) {
            return ScanError{ScanError::Kind::BadRequest, std::move(*problem)};
        }
        // An order over the whole dump, and a count, always read all of it.
        const bool whole = keeping == Keeping::Count || !inputs.order.relevance() || maker != nullptr;
        // Only the ledger of an ordered run uses the check; relevance runs and a caller's own
        // ledger get 0 and spare the stat call.
        const std::uint64_t check = whole && maker == nullptr ? runCheck(query, inputs) : 0;
        const bool resume = !whole && state.resumeSearch.load(kRelaxed);
        // With LastMFP 20000000 and LastMCI 345, the grid starts at 20000000 and the first chunk
        // is examined from its byte 345.
        const std::int64_t gridStart = resume ? state.LastMFP.load(kRelaxed) : 0;
        const std::size_t from = resume ? state.LastMCI.load(kRelaxed) : 0;
        state.MagFilePos.store(gridStart, kRelaxed);
        // The sum gridStart + from could overflow, so the room left is compared instead. The sign
        // is tested first because subtracting a negative gridStart would overflow as well.
        if (gridStart < 0 || static_cast<std::int64_t>(from) > std::numeric_limits<std::int64_t>::max() - gridStart)
            return ScanError{ScanError::Kind::Unreadable, kResumeOutOfRangeText};
        // A chunk of 0 bytes would leave the examiner's offset standing still, so the size is at
        // least 1.
        const std::int64_t chunkSize = tuning.chunkSize < 1 ? 1 : tuning.chunkSize;

        // Held open until the scan's own reader is, so that a waited-for writer always has a reader.
        FileDescriptor heldFifo;
        if (inputs.awaitWriter &&
            awaitFifoWriter(inputs.dumpPath, inputs.stop_search, heldFifo) == WriterWait::Stopped) {
            // Stopped before a byte came: the run ends where it would have begun.
            const std::unique_ptr<HitLedger> waited =
                makeLedger(maker, keeping, inputs, state, sink, terms.searchTerms.size(), gridStart, chunkSize, check);
            // fullChunkEnd returns false when it has ended the run itself. When it returns true
            // the run is still open, and endOfData closes it.
            if (waited->fullChunkEnd(gridStart + static_cast<std::int64_t>(from))) waited->endOfData(gridStart);
            return std::nullopt;
        }
        // A decompressor decodes on as many threads as the scan examines on.
        DumpOpenOptions options;
        options.threads = scanThreadCount(inputs.threads);
        options.checkpointFolder = inputs.checkpointFolder;
        options.checkpointSpacing = tuning.checkpointSpacing;
        options.checkpointCap = tuning.checkpointCap;
        options.stop = inputs.stop_search;
        options.decodeAheadMemory = inputs.decodeAheadMemory;
        OpenedDump dump = openDump(inputs.dumpPath, options);
        heldFifo.reset();
        // A refusal goes out as it stands, while an error is only the cause and gets the prefix.
        if (!dump.reader && !dump.refusal.empty()) return ScanError{ScanError::Kind::Unreadable, dump.refusal};
        if (!dump.reader) return ScanError{ScanError::Kind::Unreadable, kUnreadablePrefix + dump.error};
        // Waited for, a writer that left without writing gave an empty dump.
        if (dump.writerless && !inputs.awaitWriter) {
            state.writerless.store(true, kRelaxed);
            return ScanError{ScanError::Kind::NoWriter, kNoWriterText};
        }
        DumpReader& reader = *dump.reader;
        const auto tell = [&] {
            for (const std::string& warning : reader.takeWarnings()) sink.warning(warning);
        };
        // Warnings from opening go out before the first page; the call after the examination
        // passes on those found while reading.
        tell();
        // runEnd reads this flag to choose between endOfData and the file size as the sign that
        // the data was read out.
        state.compressed.store(reader.compressed(), kRelaxed);

        const std::unique_ptr<HitLedger> owned =
            makeLedger(maker, keeping, inputs, state, sink, terms.searchTerms.size(), gridStart, chunkSize, check);
        HitLedger& ledger = *owned;
        ledger.setChunkHook(tuning.onChunk);
        // The ledger is given a plain pointer; dump is declared before owned, so the reader is
        // destroyed after the ledger.
        if (reader.compressed()) ledger.setProgressSource(&reader);
        const ScanPlan plan{inputs, terms, format, reader, ledger, gridStart, from, chunkSize};
        try {
            // The reader is moved to the grid's origin once, for either examiner: a stream is read
            // forward to it, honouring a stop on the way.
            if (gridStart != 0 && reader.skip(gridStart, inputs.stop_search) < gridStart) {
                // Stopped on the way, the resume point stays; or the data ends before it.
                if (ledger.fullChunkEnd(gridStart + static_cast<std::int64_t>(from))) ledger.endOfData(gridStart);
            } else if (reader.stalls()) {
                // A reader that may stall goes to the pipe examiner whatever the tuning asks for,
                // because a stop there has to work inside a chunk too.
                examinePipe(plan);
            } else if (tuning.examiner == ScanTuning::Examiner::Plain) {
                examinePlain(plan);
            } else {
                examineFast(plan, inputs.threads);
            }
        } catch (...) {
            // The ledger must hear of the failure while it still exists: the rethrow destroys it
            // and the reader before the outer handler runs.
            ledger.fail();
            throw;
        }
        tell();
        // Damage is reported by the run that reaches it, however far the decompressor has read
        // ahead: a page that ends before it ends as any other, and its resume point leads there.
        // A refusal ends the data as damage does.
        const std::string damage = reader.damage();
        std::string refusal = reader.refusal();
        if ((!damage.empty() || !refusal.empty()) && state.endOfData.load(kRelaxed)) {
            state.damaged.store(true, kRelaxed);
            if (!damage.empty())
                return ScanError{ScanError::Kind::Damaged, damagedText(damage, reader.uncheckedFrom())};
            return ScanError{ScanError::Kind::Damaged, std::move(refusal)};
        }
        return std::nullopt;
    } catch (const std::exception& error) {
        // The run's buffers are already released here.
        state.ResultCnt.store(0, kRelaxed);
        return ScanError{ScanError::Kind::Failure, error.what()};
    }
}

// A count hands over no page worth keeping.
class NoPages final : public PageSink {
public:
    // False tells the ledger not to go on after a page.
    bool page(PageParts, PageEnd) override { return false; }
};

}  // namespace

std::optional<ScanError> runScan(std::string_view query, const ScanInputs& inputs, SearchState& state, PageSink& sink,
                                 const HitFormat& format, const ScanTuning& tuning) {
    return runKeeping(Keeping::Pages, query, inputs, state, sink, format, tuning);
}

// Keeping::Pages is only a filler here: with a maker, the run reads the whole dump from its start
// and ignores resumeSearch.
std::optional<ScanError> runScanInto(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                     PageSink& sink, const HitFormat& format, const ScanTuning& tuning,
                                     const LedgerMaker& maker) {
    return runKeeping(Keeping::Pages, query, inputs, state, sink, format, tuning, &maker);
}

// The request is checked as for a page, so an unusable filter or a foreign cursor fails a count
// too.
std::optional<ScanError> runCount(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                  const ScanTuning& tuning) {
    NoPages sink;
    const HtmlFragmentFormat unused(inputs.cacheBase);
    return runKeeping(Keeping::Count, query, inputs, state, sink, unused, tuning);
}

// Folds the fields into one 64-bit hash, byte by byte with xor and then multiply; unsigned
// overflow simply wraps. The order of the mix calls and the text form of each field are part of
// the result, so changing either makes cursors issued earlier fail the check.
std::uint64_t runCheck(std::string_view query, const ScanInputs& inputs) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto mix = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            // Where char is signed, a byte such as 0xE9 would otherwise be sign-extended and flip
            // the upper bits of the hash as well.
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        // A separator, so that fields cannot run into each other.
        hash ^= 0xff;
        hash *= 0x100000001b3ULL;
    };
    mix(query);
    mix(sourceCode(inputs.source));
    std::string flags;
    for (const bool checked : inputs.cat_checked) flags += checked ? '1' : '0';
    // With only the first category checked, the text is a 1, a 0 for each other category, then the
    // case letter. A null csen_search counts as c.
    flags += inputs.csen_search != nullptr && inputs.csen_search->load(kRelaxed) ? 'C' : 'c';
    mix(flags);
    mix(filterCheckText(inputs.filter));
    mix(sortOrderText(inputs.order));
    mix(inputs.dumpPath);
    struct stat status {};
    // A dump that has grown gives another hash. The "-" for a failed stat equals no number, so a
    // missing dump differs from an empty one.
    mix(::stat(inputs.dumpPath.c_str(), &status) == 0 ? std::to_string(status.st_size) : "-");
    return hash;
}

// The outcome can hold a page and an error at once, since damage still hands over the hits before
// it; callers have to look at both.
PageOutcome runScanPage(std::string_view query, const ScanInputs& inputs, SearchState& state, const ScanTuning& tuning,
                        const HitFormat* format) {
    SinglePage sink;
    const HtmlFragmentFormat html(inputs.cacheBase, inputs.magnet);
    PageOutcome outcome;
    outcome.error = runScan(query, inputs, state, sink, format != nullptr ? *format : html, tuning);
    outcome.page = std::move(sink.text);
    outcome.warnings = std::move(sink.warnings);
    outcome.resume = std::move(sink.resume);
    return outcome;
}

}  // namespace tarnwick
