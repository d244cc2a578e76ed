// The ordered parallel decode over a toy format whose pieces decode to their own bytes: order under
// random delays and any thread count, damage, joins of wrongly cut pieces, skips, interrupts, and the
// bound on pieces held at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/reader/pieces/parallel_decode_reader.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

using namespace std::chrono_literals;

struct Counters {
    std::atomic<int> alive{0};
    std::atomic<int> mostAlive{0};
    std::atomic<int> opened{0};
    // Holds that ended by running out of time, not by their release.
    std::atomic<int> heldOut{0};
};

struct ToyPiece : Piece {
    explicit ToyPiece(Counters& c) : counters(c) {
        const int now = ++counters.alive;
        int most = counters.mostAlive.load();
        while (now > most && !counters.mostAlive.compare_exchange_weak(most, now)) {}
    }
    ~ToyPiece() override { --counters.alive; }
    Counters& counters;
    // Decoding stops with damage after this many bytes.
    std::size_t goodBytes = SIZE_MAX;
    // Decoding fails as if cut wrongly; joined with the next piece it decodes.
    bool cut = false;
    int delayMicros = 0;
    // Decoding waits at this many bytes until `*release` is set.
    std::size_t holdAt = SIZE_MAX;
    const std::atomic<bool>* release = nullptr;
};

struct PiecePlan {
    std::string bytes;
    bool bad = false;
    bool cut = false;
    bool finderDamage = false;
    bool sizeKnown = false;
    std::size_t reserve = 1 << 20;
    std::size_t decoderMemory = 0;
    int delayMicros = 0;
    std::size_t holdAt = SIZE_MAX;
    const std::atomic<bool>* release = nullptr;
};

class ToyStream final : public PieceStream {
public:
    explicit ToyStream(const ToyPiece& piece) : piece_(piece) {}
    PieceRead read(char* out, std::size_t size) override {
        if (first_ && piece_.delayMicros > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(piece_.delayMicros));
        first_ = false;
        if (position_ == piece_.holdAt) {
            // Not forever: a reader that waits for the whole piece fails the test instead of hanging it.
            for (int wait = 0; wait < 30'000 && !piece_.release->load(); ++wait) std::this_thread::sleep_for(1ms);
            if (!piece_.release->load()) ++piece_.counters.heldOut;
        }
        PieceRead step;
        std::size_t end = piece_.cut ? 0 : std::min(piece_.goodBytes, piece_.input.size());
        if (position_ < piece_.holdAt) end = std::min(end, piece_.holdAt);
        // Small steps, so that a small reserve leaves the rest to the reading thread.
        step.produced = std::min({size, end - position_, std::size_t{997}});
        std::copy_n(piece_.input.data() + position_, step.produced, out);
        position_ += step.produced;
        if (position_ == end && end != piece_.holdAt) {
            step.ended = true;
            if (piece_.goodBytes != SIZE_MAX) step.damage = "bad piece";
            if (piece_.cut) {
                step.damage = "cut piece";
                step.mayBeCut = true;
            }
        }
        return step;
    }

private:
    const ToyPiece& piece_;
    std::size_t position_ = 0;
    bool first_ = true;
};

class ToyDecoder final : public PieceDecoder {
public:
    // `joins`: as bzip2's, whose pieces are handed out only once decoded whole.
    explicit ToyDecoder(Counters& counters, std::vector<std::string>* order = nullptr, bool joins = false)
        : counters_(counters), order_(order), joins_(joins) {}
    std::unique_ptr<PieceStream> open(const Piece& piece) const override {
        ++counters_.opened;
        return std::make_unique<ToyStream>(static_cast<const ToyPiece&>(piece));
    }
    std::unique_ptr<Piece> join(const Piece& first, const Piece& second) const override {
        const auto& a = static_cast<const ToyPiece&>(first);
        const auto& b = static_cast<const ToyPiece&>(second);
        if (a.input.size() + b.input.size() > 100'000) return nullptr;
        auto joined = std::make_unique<ToyPiece>(counters_);
        joined->input = a.input + b.input;
        joined->inputEnd = b.inputEnd;
        joined->outputReserve = a.outputReserve + b.outputReserve;
        if (b.goodBytes != SIZE_MAX) joined->goodBytes = a.input.size() + b.goodBytes;
        joined->cut = b.cut;
        return joined;
    }
    bool joins() const override { return joins_; }
    std::string inOrder(const Piece& piece) override {
        if (order_ != nullptr) order_->push_back(piece.input);
        return {};
    }

private:
    Counters& counters_;
    std::vector<std::string>* order_;
    const bool joins_;
};

// Gives the pieces of `plans`; with `blockAfter`, waits after that many pieces until interrupted.
class ToyFinder final : public PieceFinder {
public:
    ToyFinder(std::vector<PiecePlan> plans, Counters& counters, std::size_t blockAfter = SIZE_MAX)
        : plans_(std::move(plans)), counters_(counters), blockAfter_(blockAfter) {}
    std::unique_ptr<Piece> next() override {
        if (next_ == blockAfter_) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return interrupted_.load(); });
        }
        if (interrupted_ || next_ == plans_.size()) return nullptr;
        const PiecePlan& plan = plans_[next_++];
        auto piece = std::make_unique<ToyPiece>(counters_);
        piece->input = plan.bytes;
        offset_ += static_cast<std::int64_t>(plan.bytes.size());
        piece->inputEnd = offset_;
        piece->outputSize = plan.sizeKnown ? static_cast<std::int64_t>(plan.bytes.size()) : -1;
        piece->outputReserve = plan.reserve;
        piece->decoderMemory = plan.decoderMemory;
        if (plan.bad) piece->goodBytes = plan.bytes.size() / 2;
        piece->cut = plan.cut;
        piece->delayMicros = plan.delayMicros;
        piece->holdAt = plan.holdAt;
        piece->release = plan.release;
        if (plan.finderDamage) piece->damage = "finder damage";
        return piece;
    }
    void interrupt() override {
        {
            const std::lock_guard lock(mutex_);
            interrupted_ = true;
        }
        wake_.notify_all();
    }
    bool interrupted() const override { return interrupted_; }

private:
    std::vector<PiecePlan> plans_;
    Counters& counters_;
    std::size_t blockAfter_;
    std::size_t next_ = 0;
    std::int64_t offset_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> interrupted_{false};
};

// `count` pieces of random sizes (some past their reserve) and delays, the same for the same seed.
std::vector<PiecePlan> randomPlans(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<PiecePlan> plans(count);
    for (std::size_t i = 0; i < count; ++i) {
        plans[i].bytes = dumpText(1 + random() % 20'000, seed * 1000 + static_cast<unsigned>(i));
        plans[i].reserve = random() % 4 == 0 ? random() % 5'000 : 1 << 20;
        plans[i].delayMicros = static_cast<int>(random() % 1'500);
    }
    return plans;
}

std::string joined(const std::vector<PiecePlan>& plans, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::string all;
    for (std::size_t i = from; i < std::min(to, plans.size()); ++i) all += plans[i].bytes;
    return all;
}

// Reads with buffer sizes that vary from call to call; stops at the first short read.
std::string readVaried(DumpReader& reader, unsigned seed) {
    std::mt19937 random(seed);
    std::string all;
    std::vector<char> buffer(70'000);
    for (;;) {
        const std::size_t want = 1 + random() % buffer.size();
        const std::size_t got = reader.read(buffer.data(), want);
        all.append(buffer.data(), got);
        if (got < want) break;
    }
    EXPECT_EQ(reader.read(buffer.data(), 10), 0u);
    return all;
}

TEST(ParallelDecode, HandsOutPiecesInFileOrderOnAnyThreadCount) {
    const std::vector<PiecePlan> plans = randomPlans(200, 7);
    for (const bool joins : {false, true})
        for (unsigned threads : {1u, 3u, 8u, 40u}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + (joins ? ", joining" : ""));
            Counters counters;
            std::vector<std::string> order;
            ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters),
                                        std::make_unique<ToyDecoder>(counters, &order, joins), threads);
            EXPECT_EQ(reader.workers(), threads);
            EXPECT_TRUE(readVaried(reader, threads) == joined(plans));
            EXPECT_EQ(reader.damage(), "");
            EXPECT_EQ(reader.consumed(), static_cast<std::int64_t>(joined(plans).size()));
            ASSERT_EQ(order.size(), plans.size());
            for (std::size_t i = 0; i < plans.size(); ++i) EXPECT_TRUE(order[i] == plans[i].bytes) << i;
            // Pieces in flight stay within 2 * threads + 2, plus the one the finder holds and the head.
            EXPECT_LE(counters.mostAlive.load(), static_cast<int>(2 * threads + 4));
        }
}

TEST(ParallelDecode, HandsOutThePieceInFrontWhileItDecodes) {
    std::vector<PiecePlan> plans = randomPlans(6, 5);
    for (PiecePlan& plan : plans) plan.bytes = dumpText(30'000, 5);
    std::atomic<bool> release{false};
    plans[0].holdAt = 12'000;
    plans[0].release = &release;
    Counters counters;
    ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters), std::make_unique<ToyDecoder>(counters),
                                3);
    std::string got(12'000, '\0');
    ASSERT_EQ(reader.read(got.data(), got.size()), got.size());
    EXPECT_EQ(counters.heldOut.load(), 0) << "the read waited for the whole piece";
    EXPECT_TRUE(got == plans[0].bytes.substr(0, 12'000));
    release = true;
    EXPECT_TRUE(got + readVaried(reader, 5) == joined(plans));
    EXPECT_EQ(reader.damage(), "");
}

TEST(ParallelDecode, EndsAtTheFirstDamageAfterEverythingBeforeIt) {
    struct Case {
        const char* name;
        std::size_t damaged;
        void (*mark)(PiecePlan&);
        std::string reason;
        bool halfShown;
        bool hugeNext;
    };
    const Case cases[] = {
        {"decoder damage", 57, [](PiecePlan& s) { s.bad = true; }, "bad piece", true, false},
        {"decoder damage in the first piece", 0, [](PiecePlan& s) { s.bad = true; }, "bad piece", true, false},
        {"finder damage", 80, [](PiecePlan& s) { s.finderDamage = true; }, "finder damage", false, false},
        // Every join of the cut piece fails: the piece after it is too large to join.
        {"a cut that no join mends", 120, [](PiecePlan& s) { s.cut = true; }, "cut piece", false, true},
    };
    for (const Case& c : cases) {
        for (unsigned threads : {1u, 6u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            std::vector<PiecePlan> plans = randomPlans(150, 11);
            c.mark(plans[c.damaged]);
            // A later damage never shows.
            plans[c.damaged + 5].bad = true;
            if (c.hugeNext) plans[c.damaged + 1].bytes.assign(100'001, 'x');
            Counters counters;
            ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters),
                                        std::make_unique<ToyDecoder>(counters), threads);
            std::string expected = joined(plans, 0, c.damaged);
            if (c.halfShown) expected += plans[c.damaged].bytes.substr(0, plans[c.damaged].bytes.size() / 2);
            EXPECT_TRUE(readVaried(reader, 3) == expected);
            EXPECT_EQ(reader.damage(), c.reason);
        }
    }
}

TEST(ParallelDecode, JoinsPiecesCutAtAFalseStart) {
    std::vector<PiecePlan> plans = randomPlans(120, 5);
    // Single cuts, a run of cuts, a cut right before a damaged piece, a small reserve.
    for (std::size_t i : {3u, 40u, 41u, 42u, 90u}) plans[i].cut = true;
    plans[91].bad = true;
    plans[40].reserve = 100;
    for (unsigned threads : {1u, 5u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Counters counters;
        std::vector<std::string> order;
        ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters),
                                    std::make_unique<ToyDecoder>(counters, &order, true), threads);
        const std::string expected = joined(plans, 0, 91) + plans[91].bytes.substr(0, plans[91].bytes.size() / 2);
        EXPECT_TRUE(readVaried(reader, 9) == expected);
        EXPECT_EQ(reader.damage(), "bad piece");
        ASSERT_GE(order.size(), 42u);
        EXPECT_TRUE(order[3] == plans[3].bytes + plans[4].bytes);
        EXPECT_TRUE(order[39] == plans[40].bytes + plans[41].bytes + plans[42].bytes + plans[43].bytes);
    }
}

TEST(ParallelDecode, JoinsOnlySoManyTimes) {
    // 64 joins mend 65 pieces; one more false start is damage, however small the pieces.
    for (std::size_t cuts : {64u, 65u}) {
        SCOPED_TRACE(cuts);
        std::vector<PiecePlan> plans = randomPlans(3, 1);
        for (std::size_t i = 0; i < cuts; ++i) plans.insert(plans.begin() + 1, PiecePlan{"tiny", false, true});
        Counters counters;
        ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters),
                                    std::make_unique<ToyDecoder>(counters, nullptr, true), 3);
        const std::string got = readVaried(reader, 2);
        if (cuts == 64) {
            EXPECT_TRUE(got == joined(plans));
            EXPECT_EQ(reader.damage(), "");
        } else {
            EXPECT_TRUE(got == plans[0].bytes);
            EXPECT_EQ(reader.damage(), "cut piece");
        }
    }
}

TEST(ParallelDecode, SkipDropsPiecesOfKnownSizeWithoutDecodingThem) {
    std::vector<PiecePlan> plans = randomPlans(60, 3);
    for (PiecePlan& plan : plans) plan.sizeKnown = true;
    plans[30].sizeKnown = false;
    const std::string all = joined(plans);
    const std::int64_t into20 = static_cast<std::int64_t>(joined(plans, 0, 20).size()) + 17;
    const std::int64_t past30 = static_cast<std::int64_t>(joined(plans, 0, 31).size()) + 5;
    struct Case {
        std::int64_t count;
        // Pieces decoded before the rest is read: those in flight after the skip target (2 * 4 + 2),
        // the one the finder holds, and those the skip read through.
        int mostOpened;
    };
    for (const Case& c : {Case{into20, 11}, Case{past30, 13}, Case{0, 0}}) {
        SCOPED_TRACE(c.count);
        Counters counters;
        ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters),
                                    std::make_unique<ToyDecoder>(counters), 4);
        EXPECT_EQ(reader.skip(c.count, nullptr), c.count);
        std::this_thread::sleep_for(20ms);
        EXPECT_LE(counters.opened.load(), c.mostOpened);
        EXPECT_TRUE(readVaried(reader, 1) == all.substr(static_cast<std::size_t>(c.count)));
        EXPECT_EQ(reader.damage(), "");
    }
    // Past the end: stops there. After reads: still exact.
    Counters counters;
    ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters), std::make_unique<ToyDecoder>(counters),
                                2);
    char byte;
    ASSERT_EQ(reader.read(&byte, 1), 1u);
    EXPECT_EQ(reader.skip(1000, nullptr), 1000);
    ASSERT_EQ(reader.read(&byte, 1), 1u);
    EXPECT_EQ(byte, all[1001]);
    EXPECT_EQ(reader.skip(static_cast<std::int64_t>(all.size()), nullptr),
              static_cast<std::int64_t>(all.size()) - 1002);
}

TEST(ParallelDecode, InterruptAndDestructionStopEveryThreadPromptly) {
    std::vector<PiecePlan> plans = randomPlans(40, 2);
    for (PiecePlan& plan : plans) plan.delayMicros = 0;
    plans[10].delayMicros = 300'000;  // a slow piece, still decoding when the reader goes away
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        Counters counters;
        // The finder waits forever (a pipe with no writer) after 30 pieces.
        auto reader = std::make_unique<ParallelDecodeReader>(std::make_unique<ToyFinder>(plans, counters, 30),
                                                             std::make_unique<ToyDecoder>(counters), 8);
        if (variant == 0) {
            // Interrupted while the reading thread waits behind the slow piece (or, on a slow
            // machine, behind the waiting finder).
            std::thread reading([&] { EXPECT_TRUE(readVaried(*reader, 4).size() <= joined(plans).size()); });
            const auto ten = static_cast<std::int64_t>(joined(plans, 0, 10).size());
            for (int wait = 0; wait < 60'000 && reader->consumed() < ten; ++wait) std::this_thread::sleep_for(1ms);
            reader->interrupt();
            reading.join();
            EXPECT_EQ(reader->damage(), "");
        } else if (variant == 1) {
            // Read up to the waiting finder on a second thread, then interrupted.
            plans[10].delayMicros = 0;
            auto fast = std::make_unique<ParallelDecodeReader>(std::make_unique<ToyFinder>(plans, counters, 30),
                                                               std::make_unique<ToyDecoder>(counters), 8);
            std::string got;
            std::thread reading([&] { got = readVaried(*fast, 4); });
            const auto thirty = static_cast<std::int64_t>(joined(plans, 0, 30).size());
            for (int wait = 0; wait < 60'000 && fast->consumed() < thirty; ++wait) std::this_thread::sleep_for(1ms);
            fast->interrupt();
            reading.join();
            EXPECT_TRUE(got == joined(plans, 0, 30));
            EXPECT_EQ(fast->damage(), "");
            plans[10].delayMicros = 300'000;
        } else {
            // Destroyed after a first read, with the slow piece decoding and the finder waiting.
            char byte;
            EXPECT_EQ(reader->read(&byte, 1), 1u);
        }
        // No thread waits on: the finder waits until it is interrupted, so a thread left waiting
        // would hang the test here.
        reader.reset();
        EXPECT_EQ(counters.alive.load(), 0);
    }
}

TEST(ParallelDecode, MemoryBudgetBoundsThePiecesHeld) {
    // A piece is charged its input, its reserve and its decoder's own memory.
    struct Case {
        std::size_t reserve;
        std::size_t decoderMemory;
        int mostAlive;
    };
    // 300 kB hold three pieces of 100 kB charge (two of 150 kB), plus the finder's next one and the head.
    for (const Case& c : {Case{50'000, 0, 5}, Case{50'000, 50'000, 4}}) {
        std::vector<PiecePlan> plans(40);
        for (std::size_t i = 0; i < plans.size(); ++i) {
            plans[i].bytes = dumpText(50'000, static_cast<unsigned>(i));
            plans[i].reserve = c.reserve;
            plans[i].decoderMemory = c.decoderMemory;
            // Slow decodings fill the pipeline up to its bound.
            plans[i].delayMicros = 2'000;
        }
        // One piece larger than the whole budget still passes, alone.
        plans[20].bytes = dumpText(400'000, 99);
        plans[20].reserve = 400'000;
        Counters counters;
        ParallelDecodeReader reader(std::make_unique<ToyFinder>(plans, counters),
                                    std::make_unique<ToyDecoder>(counters), 16, 300'000);
        EXPECT_TRUE(readVaried(reader, 2) == joined(plans));
        EXPECT_LE(counters.mostAlive.load(), c.mostAlive) << c.decoderMemory;
    }
}

}  // namespace
}  // namespace tarnwick::readertest
