// The pieces the cursors of a positional decompressor hold: one decoding per piece, damage kept,
// room made from pieces no cursor reads, those whose last byte was read first, a tail kept of the
// others, no piece past the memory when every one is read, and a piece given whole let go at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/reader/pieces/held_pieces.h"

namespace tarnwick::readertest {
namespace {

// A fifth of the memory: five pieces fill it.
constexpr std::size_t kFifth = kCursorHeldMemory / 5;

std::shared_ptr<HeldPiece> claimNew(HeldPieces& pieces, std::size_t index, std::size_t size = kFifth) {
    bool decodeIt = false;
    auto piece = pieces.claim(index, size, 0, decodeIt);
    EXPECT_TRUE(piece != nullptr && decodeIt) << "piece " << index;
    return piece;
}

TEST(HeldPieces, OneDecodingPerPieceAndItsDamageKept) {
    HeldPieces pieces;
    const auto first = claimNew(pieces, 0, 1000);
    bool decodeIt = true;
    EXPECT_EQ(pieces.claim(0, 1000, 0, decodeIt), first);
    EXPECT_FALSE(decodeIt);
    pieces.publish(*first, true);
    EXPECT_TRUE(pieces.await(*first));

    const auto damaged = claimNew(pieces, 1, 1000);
    pieces.publish(*damaged, false);
    const auto again = pieces.claim(1, 1000, 0, decodeIt);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(decodeIt);
    EXPECT_FALSE(pieces.await(*again));
}

TEST(HeldPieces, RoomComesFromPiecesNoCursorReads) {
    HeldPieces pieces;
    std::vector<std::shared_ptr<HeldPiece>> read;
    for (std::size_t i = 0; i < 5; ++i) {
        read.push_back(claimNew(pieces, i));
        pieces.publish(*read.back(), true);
    }
    // Every piece read by a cursor: no room.
    bool decodeIt = true;
    EXPECT_EQ(pieces.claim(5, kFifth, 0, decodeIt), nullptr);

    // Piece 3's last byte was read: it goes before the older ones.
    read[3]->ended = true;
    read.clear();
    const auto sixth = claimNew(pieces, 5);
    pieces.publish(*sixth, true);
    const auto three = pieces.claim(3, kFifth, 0, decodeIt);
    EXPECT_TRUE(decodeIt);
    pieces.publish(*three, true);

    // Pieces not read to their end keep their tail when their room goes: a read there needs no
    // decoding, a read before it decodes the piece again.
    const auto seventh = claimNew(pieces, 6);
    const auto tail = pieces.claim(0, kFifth, kFifth - HeldPieces::kTail, decodeIt);
    ASSERT_NE(tail, nullptr);
    EXPECT_FALSE(decodeIt);
    EXPECT_EQ(tail->from, kFifth - HeldPieces::kTail);
    EXPECT_TRUE(pieces.await(*tail));
    pieces.publish(*seventh, true);
    const auto whole = pieces.claim(0, kFifth, 0, decodeIt);
    EXPECT_TRUE(decodeIt);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->from, 0u);
}

TEST(HeldPieces, APieceGivenWholeGoesWhenItsLastCursorIsDone) {
    HeldPieces pieces;
    auto read = claimNew(pieces, 0, 1000);
    pieces.publish(*read, true);
    bool decodeIt = true;
    auto other = pieces.claim(0, 1000, 0, decodeIt);
    read->given = 999;
    pieces.release(std::move(read));
    // Not every byte given, and another cursor reads it: kept.
    EXPECT_EQ(pieces.claim(0, 1000, 0, decodeIt), other);
    EXPECT_FALSE(decodeIt);
    other->given = 1000;
    const char* buffer = other->bytes.get();
    pieces.release(std::move(other));
    // Gone, its buffer taken by the next piece.
    const auto next = claimNew(pieces, 0, 800);
    EXPECT_EQ(next->bytes.get(), buffer);
}

}  // namespace
}  // namespace tarnwick::readertest
