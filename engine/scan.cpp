#include "engine/scan.h"

#include <exception>
#include <limits>
#include <memory>

#include "engine/fast/fast_scan.h"
#include "engine/reader/fifo_writer.h"
#include "engine/reader/open_dump.h"
#include "engine/scan_plan.h"

namespace tarnwick {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

std::optional<ScanError> runScan(std::string_view query, const ScanInputs& inputs, SearchState& state, PageSink& sink,
                                 const HitFormat& format, const ScanTuning& tuning) {
    resetForRun(state);
    try {
        const QueryTerms terms = parseQueryTerms(query);
        if (!terms.valid()) return ScanError{ScanError::Kind::InvalidQuery, kInvalidQueryText};
        const bool resume = state.resumeSearch.load(kRelaxed);
        const std::int64_t gridStart = resume ? state.LastMFP.load(kRelaxed) : 0;
        const std::size_t from = resume ? state.LastMCI.load(kRelaxed) : 0;
        state.MagFilePos.store(gridStart, kRelaxed);
        if (gridStart < 0 || static_cast<std::int64_t>(from) > std::numeric_limits<std::int64_t>::max() - gridStart)
            return ScanError{ScanError::Kind::Unreadable, kResumeOutOfRangeText};
        const std::int64_t chunkSize = tuning.chunkSize < 1 ? 1 : tuning.chunkSize;

        // Held open until the scan's own reader is, so that a waited-for writer always has a reader.
        FileDescriptor heldFifo;
        if (inputs.awaitWriter &&
            awaitFifoWriter(inputs.dumpPath, inputs.stop_search, heldFifo) == WriterWait::Stopped) {
            // Stopped before a byte came: the run ends where it would have begun.
            RunLedger ledger(state, sink, terms.searchTerms.size(), gridStart, chunkSize, inputs.stop_search);
            if (ledger.fullChunkEnd(gridStart + static_cast<std::int64_t>(from))) ledger.endOfData(gridStart);
            return std::nullopt;
        }
        // A decompressor decodes on as many threads as the scan examines on.
        DumpOpenOptions options;
        options.threads = scanThreadCount(inputs.threads);
        options.checkpointFolder = inputs.checkpointFolder;
        options.checkpointSpacing = tuning.checkpointSpacing;
        options.checkpointCap = tuning.checkpointCap;
        OpenedDump dump = openDump(inputs.dumpPath, options);
        heldFifo.reset();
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
        tell();
        state.compressed.store(reader.compressed(), kRelaxed);

        RunLedger ledger(state, sink, terms.searchTerms.size(), gridStart, chunkSize, inputs.stop_search);
        ledger.setChunkHook(tuning.onChunk);
        if (reader.compressed()) ledger.setProgressSource(&reader);
        const ScanPlan plan{inputs, terms, format, reader, ledger, gridStart, from, chunkSize};
        try {
            // The reader is moved to the grid's origin once, for either examiner: a stream is read
            // forward to it, honouring a stop on the way.
            if (gridStart != 0 && reader.skip(gridStart, inputs.stop_search) < gridStart) {
                // Stopped on the way, the resume point stays; or the data ends before it.
                if (ledger.fullChunkEnd(gridStart + static_cast<std::int64_t>(from))) ledger.endOfData(gridStart);
            } else if (tuning.examiner == ScanTuning::Examiner::Plain) {
                examinePlain(plan);
            } else {
                examineFast(plan, inputs.threads);
            }
        } catch (...) {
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
            if (!damage.empty()) return ScanError{ScanError::Kind::Damaged, kDamagedPrefix + damage};
            return ScanError{ScanError::Kind::Damaged, std::move(refusal)};
        }
        return std::nullopt;
    } catch (const std::exception& error) {
        // The run's buffers are already released here.
        state.ResultCnt.store(0, kRelaxed);
        return ScanError{ScanError::Kind::Failure, error.what()};
    }
}

PageOutcome runScanPage(std::string_view query, const ScanInputs& inputs, SearchState& state, const ScanTuning& tuning,
                        const HitFormat* format) {
    SinglePage sink;
    const HtmlFragmentFormat html(inputs.cacheBase);
    PageOutcome outcome;
    outcome.error = runScan(query, inputs, state, sink, format != nullptr ? *format : html, tuning);
    outcome.page = std::move(sink.text);
    outcome.warnings = std::move(sink.warnings);
    return outcome;
}

}  // namespace tarnwick
