#pragma once

#include <atomic>
#include <cstdint>

namespace tarnwick {

// The search state shared by the scan and the run control. Each value has one writer at a time;
// relaxed loads and stores are enough, the worker's start and completion order the rest.
struct SearchState {
    // The next run continues from LastMFP:LastMCI. Written before a run starts.
    std::atomic<bool> resumeSearch{false};
    // File offset of the chunk being scanned; published once per chunk.
    std::atomic<std::int64_t> MagFilePos{0};
    // Resume point: offset of the chunk (on the run's grid) and index inside it of the first byte
    // of the first line not yet examined.
    std::atomic<std::int64_t> LastMFP{0};
    std::atomic<std::uint32_t> LastMCI{0};
    // Hits on the run's current page, at most kResultLimit; a run that goes on past a page counts
    // from 0 again.
    std::atomic<std::uint32_t> ResultCnt{0};
    // The hits the query and filters gave over the part of the dump read, for an order other than
    // relevance and for a count (the page itself holds at most 1000 of them).
    std::atomic<std::uint64_t> MatchCnt{0};
    // A search over several dumps: the hits its page's results collate (after a count, of all its
    // results).
    std::atomic<std::uint64_t> CopyCnt{0};
    // A stopped page over several dumps could not count its results' hits: CopyCnt says nothing.
    std::atomic<bool> copiesUncounted{false};
    // The run stopped itself at the result limit.
    std::atomic<bool> autoStopped{false};
    // The run's last page ended at the end of the data (not at a stop or the result limit).
    std::atomic<bool> endOfData{false};
    // The data ended at damaged compressed data, which the run reached.
    std::atomic<bool> damaged{false};
    // The dump is a FIFO that no program had opened for writing: nothing was searched.
    std::atomic<bool> writerless{false};
    // The run reads a decompressor's output: its progress is CompressedPos, the bytes of the file on
    // disk read so far, against MagFileSize.
    std::atomic<bool> compressed{false};
    std::atomic<std::int64_t> CompressedPos{0};
    // Size of the dump when the search started, -1 when it is no regular file or unreadable. Not
    // used by the scan.
    std::atomic<std::int64_t> MagFileSize{0};
};

// What every run starts from: no hits, no position, no end yet. The resume point, resumeSearch and
// MagFileSize are the caller's to set.
inline void resetForRun(SearchState& state) {
    constexpr auto relaxed = std::memory_order_relaxed;
    state.ResultCnt.store(0, relaxed);
    state.MagFilePos.store(0, relaxed);
    state.autoStopped.store(false, relaxed);
    state.endOfData.store(false, relaxed);
    state.damaged.store(false, relaxed);
    state.writerless.store(false, relaxed);
    state.compressed.store(false, relaxed);
    state.CompressedPos.store(0, relaxed);
}

// The offset that progress is measured by: MagFilePos, or for compressed data CompressedPos.
inline std::int64_t progressPosition(const SearchState& state) {
    return state.compressed.load(std::memory_order_relaxed) ? state.CompressedPos.load(std::memory_order_relaxed)
                                                            : state.MagFilePos.load(std::memory_order_relaxed);
}

// Where a run that ended short of the data's end stopped, against MagFileSize: for compressed data
// the bytes of the file read, else its resume point.
inline std::int64_t stopPosition(const SearchState& state) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (state.compressed.load(relaxed)) return state.CompressedPos.load(relaxed);
    return state.LastMFP.load(relaxed) + static_cast<std::int64_t>(state.LastMCI.load(relaxed));
}

}  // namespace tarnwick
