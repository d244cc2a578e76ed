#include "engine/reader/bzip2/bzip2_block_finder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarnwick {

namespace {

constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << kBzip2MagicBits) - 1;
// Header "BZh" and level, then the first magic.
constexpr std::int64_t kStreamHead = 4 + kBzip2MagicBits / 8;
// An end magic and the stream CRC.
constexpr int kEndBits = kBzip2MagicBits + 32;
// A block's magic and CRC, before which the next magic cannot start.
constexpr int kBlockHeadBits = kBzip2MagicBits + 32;

// For a magic starting at bit s (0..7) of byte i, bytes i + 1 and i + 2 hold fixed values. Bit
// kind * 8 + s of these tables says which byte value fits; both must fit before a full look.
struct MagicFilter {
    std::array<std::uint16_t, 256> second{};
    std::array<std::uint16_t, 256> third{};
};

constexpr MagicFilter makeFilter() {
    MagicFilter filter;
    const std::uint64_t magics[2] = {kBzip2BlockMagic, kBzip2EndMagic};
    for (int kind = 0; kind < 2; ++kind) {
        for (int s = 0; s < 8; ++s) {
            // The magic placed at bit s of a 7-byte window.
            const std::uint64_t window = magics[kind] << (8 - s);
            filter.second[(window >> 40) & 0xff] |= static_cast<std::uint16_t>(1u << (kind * 8 + s));
            filter.third[(window >> 32) & 0xff] |= static_cast<std::uint16_t>(1u << (kind * 8 + s));
        }
    }
    return filter;
}

constexpr MagicFilter kFilter = makeFilter();

// Bytes p + 1 to p + 5 of a magic starting in byte p are whole magic bytes at any shift, so any
// magic starting in bytes g to g + 3 holds the byte pair at g + 4. A set of the pairs a magic can
// hold there lets one look pass over four starts, which is most of the finder's time.
struct PairSet {
    std::array<std::uint64_t, 1024> bits{};
    constexpr void add(unsigned pair) { bits[pair >> 6] |= std::uint64_t{1} << (pair & 63); }
    constexpr bool has(unsigned pair) const { return (bits[pair >> 6] >> (pair & 63)) & 1; }
};

constexpr PairSet makePairs() {
    PairSet pairs;
    for (const std::uint64_t magic : {kBzip2BlockMagic, kBzip2EndMagic}) {
        for (int s = 0; s < 8; ++s) {
            const std::uint64_t window = magic << (8 - s);
            for (int k = 1; k <= 4; ++k) pairs.add(static_cast<unsigned>((window >> (40 - 8 * k)) & 0xffff));
        }
    }
    return pairs;
}

constexpr PairSet kPairs = makePairs();

bool streamHeaderAt(const std::string& buffer, std::size_t at) {
    return buffer.size() >= at + 4 && buffer.compare(at, 3, "BZh") == 0 && buffer[at + 3] >= '1' &&
           buffer[at + 3] <= '9';
}

}  // namespace

Bzip2BlockFinder::Bzip2BlockFinder(FileDescriptor fd, std::string prefix) : input_(std::move(fd), std::move(prefix)) {}

bool Bzip2BlockFinder::fill() {
    if (ended_) return false;
    if (input_.available() == 0 && !input_.fill()) {
        ended_ = true;
        return false;
    }
    buffer_.append(reinterpret_cast<const char*>(input_.data()), input_.available());
    input_.take(input_.available());
    return true;
}

bool Bzip2BlockFinder::ensure(std::int64_t end) {
    while (base_ + static_cast<std::int64_t>(buffer_.size()) < end) {
        if (!fill()) return false;
    }
    return true;
}

void Bzip2BlockFinder::dropBefore(std::int64_t offset) {
    const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(offset - base_, 0, buffer_.size()));
    buffer_.erase(0, count);
    base_ += static_cast<std::int64_t>(count);
}

bool Bzip2BlockFinder::present(std::uint64_t bit, int count) const {
    return static_cast<std::int64_t>((bit + count + 7) / 8) <= base_ + static_cast<std::int64_t>(buffer_.size());
}

std::uint64_t Bzip2BlockFinder::bitsAt(std::uint64_t bit, int count) const {
    const std::size_t at = bit / 8 - static_cast<std::uint64_t>(base_);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        word = (word << 8) | (at + i < buffer_.size() ? static_cast<unsigned char>(buffer_[at + i]) : 0u);
    }
    return (word << (bit % 8)) >> (64 - count);
}

std::optional<Bzip2BlockFinder::Candidate> Bzip2BlockFinder::findMagic(std::uint64_t from, std::uint64_t limit) {
    for (;;) {
        const auto* data = reinterpret_cast<const unsigned char*>(buffer_.data());
        const std::size_t size = buffer_.size();
        // Positions whose eight bytes are all present; at the end of the input, every one.
        const std::size_t complete = ended_ ? size : (size >= 8 ? size - 7 : 0);
        const std::uint64_t lastByte = limit / 8 - static_cast<std::uint64_t>(base_);
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(complete, lastByte + 1));
        for (std::size_t i = from / 8 - static_cast<std::uint64_t>(base_); i < end; ++i) {
            while (i + 4 <= end && i + 5 < size && !kPairs.has((unsigned{data[i + 4]} << 8) | data[i + 5])) i += 4;
            if (i >= end) break;
            const unsigned second = i + 1 < size ? data[i + 1] : 0;
            const unsigned third = i + 2 < size ? data[i + 2] : 0;
            const unsigned fits = kFilter.second[second] & kFilter.third[third];
            if (fits == 0) [[likely]]
                continue;
            const std::uint64_t byteBit = (static_cast<std::uint64_t>(base_) + i) * 8;
            for (int s = 0; s < 8; ++s) {
                const std::uint64_t bit = byteBit + static_cast<unsigned>(s);
                if (bit < from || bit > limit || (fits & (0x101u << s)) == 0) continue;
                const std::uint64_t value = bitsAt(bit, kBzip2MagicBits) & kMagicMask;
                if (value == kBzip2BlockMagic) return Candidate{bit, false};
                if (value == kBzip2EndMagic) return Candidate{bit, true};
            }
        }
        if (end < complete || ended_) return std::nullopt;
        from = std::max(from, (static_cast<std::uint64_t>(base_) + end) * 8);
        fill();
    }
}

bool Bzip2BlockFinder::endsStreamAt(std::uint64_t end) {
    const std::int64_t after = static_cast<std::int64_t>((end + kEndBits + 7) / 8);
    ensure(after + kStreamHead);
    if (!present(end, kEndBits)) return false;
    const std::int64_t have = base_ + static_cast<std::int64_t>(buffer_.size());
    if (have == after) return ended_;
    const auto at = static_cast<std::size_t>(after - base_);
    // The input ends within what starts as a header: a stream cut short, for streamHeader().
    if (have < after + kStreamHead)
        return ended_ && (have < after + 4 ? std::string_view("BZh").starts_with(std::string_view(buffer_).substr(at))
                                           : streamHeaderAt(buffer_, at));
    if (!streamHeaderAt(buffer_, at)) return false;
    const std::uint64_t magic = bitsAt(static_cast<std::uint64_t>(after + 4) * 8, kBzip2MagicBits);
    return magic == kBzip2BlockMagic || magic == kBzip2EndMagic;
}

std::unique_ptr<Piece> Bzip2BlockFinder::damage(std::string reason) {
    auto piece = std::make_unique<Piece>();
    piece->damage = std::move(reason);
    at_ = At::Done;
    return piece;
}

std::unique_ptr<Bzip2Block> Bzip2BlockFinder::cut(std::uint64_t endBit, std::int64_t inputEnd) {
    auto block = std::make_unique<Bzip2Block>();
    const std::int64_t startByte = static_cast<std::int64_t>(blockStart_ / 8);
    const std::int64_t endByte = static_cast<std::int64_t>((endBit + 7) / 8);
    block->input.assign(buffer_, static_cast<std::size_t>(startByte - base_),
                        static_cast<std::size_t>(endByte - startByte));
    block->firstBit = static_cast<int>(blockStart_ % 8);
    block->bits = endBit - blockStart_;
    block->level = level_;
    if (present(blockStart_, kBlockHeadBits))
        block->blockCrc = static_cast<std::uint32_t>(bitsAt(blockStart_ + kBzip2MagicBits, 32));
    block->inputEnd = inputEnd;
    // Text keeps a block's size; long runs make more, which the reading thread then decodes.
    block->outputReserve = static_cast<std::size_t>(level_) * 100'000 * 5 / 4;
    block->checked = true;
    dropBefore(static_cast<std::int64_t>(endBit / 8));
    return block;
}

std::unique_ptr<Piece> Bzip2BlockFinder::next() {
    if (input_.interrupted()) return nullptr;
    switch (at_) {
        case At::StreamHeader: return streamHeader();
        case At::Block: return block();
        case At::Damage: return damage(pendingDamage_);
        case At::Done: break;
    }
    return nullptr;
}

std::unique_ptr<Piece> Bzip2BlockFinder::streamHeader() {
    for (;;) {
        ensure(streamStart_ + kStreamHead);
        dropBefore(streamStart_);
        if (!input_.readError().empty()) return damage("read error: " + input_.readError());
        if (buffer_.empty()) {
            at_ = At::Done;
            return nullptr;
        }
        if (!streamHeaderAt(buffer_, 0)) {
            if (buffer_.size() < 4 && std::string_view("BZh").starts_with(buffer_))
                return damage("unexpected end of data");
            return damage(streamStart_ == 0 ? "invalid bzip2 header"
                                            : "unexpected data after the end of a bzip2 stream");
        }
        level_ = buffer_[3] - '0';
        const std::uint64_t magicBit = static_cast<std::uint64_t>(streamStart_ + 4) * 8;
        if (!present(magicBit, kBzip2MagicBits)) return damage("unexpected end of data");
        const std::uint64_t magic = bitsAt(magicBit, kBzip2MagicBits);
        if (magic == kBzip2BlockMagic) {
            blockStart_ = magicBit;
            searchFrom_ = magicBit + kBlockHeadBits;
            looseEnd_.reset();
            at_ = At::Block;
            return block();
        }
        if (magic != kBzip2EndMagic) return damage(kBzip2DataError);
        // An empty stream: its CRC is that of no block.
        ensure(streamStart_ + 4 + kEndBits / 8);
        if (!present(magicBit, kEndBits)) return damage("unexpected end of data");
        if (bitsAt(magicBit + kBzip2MagicBits, 32) != 0) return damage(kBzip2DataError);
        streamStart_ += 4 + kEndBits / 8;
        auto empty = std::make_unique<Bzip2Block>();
        empty->empty = true;
        empty->inputEnd = streamStart_;
        return empty;
    }
}

std::unique_ptr<Piece> Bzip2BlockFinder::endAtLooseEnd() {
    // The stream ended there; what follows is no stream.
    const std::uint64_t end = *looseEnd_;
    const std::uint32_t crc = static_cast<std::uint32_t>(bitsAt(end + kBzip2MagicBits, 32));
    auto last = cut(end, static_cast<std::int64_t>((end + kEndBits + 7) / 8));
    last->endsStream = true;
    last->streamCrc = crc;
    pendingDamage_ = "unexpected data after the end of a bzip2 stream";
    at_ = At::Damage;
    return last;
}

std::unique_ptr<Piece> Bzip2BlockFinder::block() {
    const std::uint64_t limit = blockStart_ + bzip2MaxBlockBits(level_);
    for (;;) {
        const std::optional<Candidate> found = findMagic(searchFrom_, limit);
        if (!found) {
            if (input_.interrupted()) return nullptr;
            if (!input_.readError().empty()) return damage("read error: " + input_.readError());
            const std::uint64_t inputBits =
                static_cast<std::uint64_t>(base_ + static_cast<std::int64_t>(buffer_.size())) * 8;
            if (inputBits > limit) return damage(kBzip2DataError);
            if (looseEnd_) return endAtLooseEnd();
            auto last = cut(inputBits, base_ + static_cast<std::int64_t>(buffer_.size()));
            last->atInputEnd = true;
            at_ = At::Done;
            return last;
        }
        if (found->end) {
            if (endsStreamAt(found->bit)) {
                const std::uint32_t crc = static_cast<std::uint32_t>(bitsAt(found->bit + kBzip2MagicBits, 32));
                streamStart_ = static_cast<std::int64_t>((found->bit + kEndBits + 7) / 8);
                auto last = cut(found->bit, streamStart_);
                last->endsStream = true;
                last->streamCrc = crc;
                at_ = At::StreamHeader;
                return last;
            }
            if (!looseEnd_ && present(found->bit, kEndBits)) looseEnd_ = found->bit;
            searchFrom_ = found->bit + 1;
            continue;
        }
        // A block magic right where a stream header would follow that end: the header between them
        // is damaged, so the stream ended there, as one thread reading it in order finds.
        if (looseEnd_ && found->bit == static_cast<std::uint64_t>((*looseEnd_ + kEndBits + 7) / 8 + 4) * 8)
            return endAtLooseEnd();
        auto piece = cut(found->bit, static_cast<std::int64_t>(found->bit / 8));
        blockStart_ = found->bit;
        searchFrom_ = found->bit + kBlockHeadBits;
        looseEnd_.reset();
        return piece;
    }
}

}  // namespace tarnwick
