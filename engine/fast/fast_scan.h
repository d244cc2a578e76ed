#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/fast/unit_size.h"

namespace tarnwick {

// The fast examiner (examineFast, behind runScan): the run's chunks are cut into units of at most
// kUnitSize bytes, examined on several threads and merged in file order by the calling thread,
// which also handles the lines that unit ends cut. A positional reader is read by every thread at
// once, each into its worker buffer (pread, in pieces examined while still in the cache), and
// only a unit's edges and hits reach the merge; any other reader is read by one thread, unit after
// unit into the pool's buffers, so a decompressor runs while other threads examine what it made.
// Only lines whose bytes hold a query term are split. Memory stays bounded whatever the dump or the
// thread count: the pool holds 2 * threads + 1 units (at most kMaxPoolUnits, or kDecodedAheadUnits
// for a reader that decodes ahead), the worker buffers and the pool's units together at most
// kUnitBufferBudget bytes (units shrink below kUnitSize when more threads would pass it), and the
// hits held ahead of the merge at most kAheadBudget bytes (past it, the merge examines the rest of
// a unit itself; for stretches the copies of units' edges and rests at most as much, past which a
// worker waits before its next unit unless that unit is among the next 2 * threads + 1 the merge
// takes). `*csen_search` is read when a thread starts examining a unit (and for each line a unit
// end cuts).

// Most units the pool holds, whatever the thread count.
inline constexpr std::size_t kMaxPoolUnits = 32;
// Units the pool holds for a positional reader of pieces (an xz file's blocks), whose workers
// each read a piece's units in a row: only their hits and edges, each within kAheadBudget.
inline constexpr std::size_t kStretchPoolUnits = 512;
// Most units the pool holds for a stream whose reader decodes ahead on threads of its own: its
// reads are copies, so a few units keep the examination going (a dozen: units crowded with hits
// take the examiners longer), and the decoder's buffers hold the rest of what is ahead.
inline constexpr std::size_t kDecodedAheadUnits = 12;
// Bytes of unit buffers one run holds, whatever the thread count: each worker buffer and each
// pool unit (a stream's buffer, or the edges a worker copies out of its worker buffer). Up to 16 threads the
// units keep kUnitSize.
inline constexpr std::int64_t kUnitBufferBudget = std::int64_t{96} << 20;
// The size of the equal units that cover a chunk of `chunkSize` bytes for a run with `workers`
// worker threads (0: the calling thread alone): at most kUnitSize, all buffers within
// kUnitBufferBudget.
std::int64_t unitSizeFor(std::int64_t chunkSize, unsigned workers);
// Bytes read at a time inside a unit: small enough to be examined while still in the cache.
inline constexpr std::size_t kReadPiece = 256 * 1024;
// Bytes of formatted hits that all threads together may hold ahead of the merge.
inline constexpr std::size_t kAheadBudget = std::size_t{16} << 20;
// The same for a pool of stretches, whose decoders already hold most of a run's memory; and as
// much again for the edges its slots copy.
inline constexpr std::size_t kStretchAheadBudget = std::size_t{4} << 20;

// Upper bound of a requested thread count.
inline constexpr unsigned kMaxRequestedThreads = 64;

// The number of examining threads a run with `threads` requested uses (0: defaultThreadCount).
unsigned scanThreadCount(unsigned threads);

}  // namespace tarnwick
