// The decoders the cursors of a positional decompressor share: a cursor keeps its decoder between
// calls until another claim takes it over, no more decoders exist than the pool holds, and claims
// on many threads at once all get one in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/reader/pieces/decoder_pool.h"

namespace tarnwick::readertest {
namespace {

struct Decoder {
    int state = 0;
};

TEST(DecoderPool, ASeatKeepsItsDecoderUntilAnotherClaimTakesItOver) {
    DecoderPool<Decoder> pool(1);
    DecoderPool<Decoder>::Seat a, b;
    bool kept = true;
    Decoder& first = pool.claim(a, 0, kept);
    EXPECT_FALSE(kept);
    first.state = 7;
    pool.unclaim(a, false);
    EXPECT_EQ(&pool.claim(a, 10, kept), &first);
    EXPECT_TRUE(kept);
    pool.unclaim(a, false);
    // No decoder is in a call: the one there is taken over, in the state its last call left.
    Decoder& taken = pool.claim(b, 5, kept);
    EXPECT_EQ(&taken, &first);
    EXPECT_FALSE(kept);
    EXPECT_EQ(taken.state, 7);
    pool.unclaim(b, true);
    pool.claim(a, 10, kept);
    EXPECT_FALSE(kept);
    pool.unclaim(a, true);
    pool.leave(a);
    pool.leave(b);
}

TEST(DecoderPool, ManyClaimsAtOnceTakeTurnsOnItsDecoders) {
    for (std::size_t most : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(most) + " decoders");
        DecoderPool<Decoder> pool(most);
        std::atomic<std::size_t> inCalls{0}, mostInCalls{0};
        std::mutex seenMutex;
        std::set<const Decoder*> seen;
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 12; ++t) {
            threads.emplace_back([&, t] {
                DecoderPool<Decoder>::Seat seat;
                std::uint64_t state = t + 1;
                for (int i = 0; i < 2000; ++i) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    bool kept = false;
                    Decoder& decoder = pool.claim(seat, static_cast<std::int64_t>(state >> 40), kept);
                    const std::size_t now = inCalls.fetch_add(1) + 1;
                    std::size_t seenMost = mostInCalls.load();
                    while (now > seenMost && !mostInCalls.compare_exchange_weak(seenMost, now)) {}
                    {
                        const std::lock_guard lock(seenMutex);
                        seen.insert(&decoder);
                    }
                    // A decoder is in one call at a time.
                    EXPECT_EQ(++decoder.state, 1);
                    --decoder.state;
                    inCalls.fetch_sub(1);
                    pool.unclaim(seat, (state >> 20) % 4 == 0);
                }
                pool.leave(seat);
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_LE(mostInCalls.load(), most);
        EXPECT_LE(seen.size(), most);
    }
}

}  // namespace
}  // namespace tarnwick::readertest
