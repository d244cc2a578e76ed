#include "engine/reader/bzip2/bzip2_block_decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

namespace {

// Appends bits, most significant first, to a byte string.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void put(std::uint64_t value, int count) {
        acc_ = (acc_ << count) | value;
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            out_ += static_cast<char>((acc_ >> pending_) & 0xff);
        }
    }
    void flush() {
        if (pending_ > 0) out_ += static_cast<char>((acc_ << (8 - pending_)) & 0xff);
        pending_ = 0;
    }

private:
    std::string& out_;
    std::uint64_t acc_ = 0;
    int pending_ = 0;
};

// Decodes `stream` onto the end of `made` until it ends, fails, makes no more output or `made`
// holds more than `limit` bytes; true when it ended.
bool decompressOnto(bz_stream& stream, std::string& made, std::size_t limit = SIZE_MAX) {
    char chunk[65536];
    for (;;) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        const int code = BZ2_bzDecompress(&stream);
        made.append(chunk, sizeof chunk - stream.avail_out);
        if (code == BZ_STREAM_END) return true;
        if (code != BZ_OK || stream.avail_out == sizeof chunk || made.size() > limit) return false;
    }
}

// libbz2 makes no output before a block's last symbol, and only what follows the block is ours (the
// end marker). The input is therefore given in stages: the bytes of block bits alone, then the
// byte the block shares with the marker, then the rest once output began. A block that needs more
// than its own bits before any output is not the block the file holds there (cut at a false magic,
// or at the end of the input): nothing of it comes out, as nothing would from the file. A block
// whose last symbol ends in the shared byte is held back until its stream end confirms it.
class Bzip2BlockStream final : public PieceStream {
public:
    Bzip2BlockStream(const Bzip2Block& block, Bzip2Memory& memory) : block_(block) {
        if (block.empty) return;
        wrapped_ = bzip2BlockStream(block);
        memory.attach(stream_);
        started_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
        ownBytes_ = 4 + block.bits / 8;
        sharedByte_ = block.bits % 8 != 0;
        stream_.next_in = wrapped_.data();
        stream_.avail_in = static_cast<unsigned>(ownBytes_);
    }
    ~Bzip2BlockStream() override {
        if (started_) BZ2_bzDecompressEnd(&stream_);
    }
    Bzip2BlockStream(const Bzip2BlockStream&) = delete;
    Bzip2BlockStream& operator=(const Bzip2BlockStream&) = delete;

    PieceRead read(char* out, std::size_t size) override {
        PieceRead step;
        step.ended = true;
        if (block_.empty) return step;
        if (!started_) {
            step.damage = "out of memory";
            return step;
        }
        if (holding_) return fromHeld(out, size);
        for (;;) {
            stream_.next_out = out;
            stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30));
            const unsigned room = stream_.avail_out;
            const int code = BZ2_bzDecompress(&stream_);
            step.produced = room - stream_.avail_out;
            if (step.produced > 0 && !outputBegan_) {
                outputBegan_ = true;
                giveAll();
                if (fedShared_) {
                    // The last symbol may have ended in the marker's bits: hold until confirmed.
                    held_.assign(out, step.produced);
                    return holdRest(out, size);
                }
            }
            if (code == BZ_OK && step.produced == 0 && stream_.avail_in == 0 && !outputBegan_) {
                if (sharedByte_ && !fedShared_) {
                    fedShared_ = true;
                    stream_.avail_in = 1;
                    continue;
                }
                return cut(step);
            }
            // A fault found in the shared byte may lie in the marker's bits.
            if (code != BZ_OK && code != BZ_STREAM_END && code != BZ_MEM_ERROR && fedShared_ && !outputBegan_)
                return cut(step);
            return finish(code, step);
        }
    }

private:
    void giveAll() {
        const auto given = static_cast<std::size_t>(stream_.next_in - wrapped_.data());
        stream_.avail_in = static_cast<unsigned>(wrapped_.size() - given);
    }

    PieceRead cut(PieceRead& step) const {
        step.produced = 0;
        step.ended = true;
        step.damage = block_.atInputEnd ? "unexpected end of data" : kBzip2DataError;
        step.mayBeCut = true;
        return step;
    }

    PieceRead finish(int code, PieceRead& step) const {
        if (code == BZ_STREAM_END) {
            // A whole block, but the input ended without its stream's end.
            if (block_.atInputEnd) step.damage = "unexpected end of data";
            return step;
        }
        if (code == BZ_OK && step.produced > 0) {
            step.ended = false;
            return step;
        }
        if (code == BZ_MEM_ERROR) {
            step.damage = "out of memory";
        } else {
            // After the block's output what failed is what follows it, which the input cut off.
            step.damage = block_.atInputEnd && outputBegan_ ? "unexpected end of data" : kBzip2DataError;
        }
        return step;
    }

    PieceRead holdRest(char* out, std::size_t size) {
        if (!decompressOnto(stream_, held_)) {
            PieceRead step;
            // A fault after the block: its own (a wrong CRC, as one thread finds it too) only
            // when the marker's bits in the shared byte did not make the output.
            if (!sameWithOtherMarkerBits()) return cut(step);
            heldDamage_ = block_.atInputEnd ? "unexpected end of data" : kBzip2DataError;
        }
        holding_ = true;
        return fromHeld(out, size);
    }

    // Decodes the block again with the marker's bits of the shared byte flipped: the same output
    // means the block's last symbol ended in its own bits.
    bool sameWithOtherMarkerBits() const {
        std::string other = wrapped_;
        other[ownBytes_] = static_cast<char>(other[ownBytes_] ^ (0xff >> (block_.bits % 8)));
        bz_stream again{};
        if (BZ2_bzDecompressInit(&again, 0, 0) != BZ_OK) return false;
        again.next_in = other.data();
        again.avail_in = static_cast<unsigned>(other.size());
        std::string made;
        decompressOnto(again, made, held_.size());
        BZ2_bzDecompressEnd(&again);
        return made == held_;
    }

    PieceRead fromHeld(char* out, std::size_t size) {
        PieceRead step;
        step.produced = std::min(size, held_.size() - heldAt_);
        std::copy_n(held_.data() + heldAt_, step.produced, out);
        heldAt_ += step.produced;
        step.ended = heldAt_ == held_.size();
        if (step.ended)
            step.damage = !heldDamage_.empty() ? heldDamage_ : block_.atInputEnd ? "unexpected end of data" : "";
        return step;
    }

    const Bzip2Block& block_;
    std::string wrapped_;
    bz_stream stream_{};
    bool started_ = false;
    std::size_t ownBytes_ = 0;
    bool sharedByte_ = false;
    bool fedShared_ = false;
    bool outputBegan_ = false;
    bool holding_ = false;
    std::string held_;
    std::size_t heldAt_ = 0;
    std::string heldDamage_;
};

}  // namespace

std::string bzip2BlockStream(const Bzip2Block& block) {
    const auto* in = reinterpret_cast<const unsigned char*>(block.input.data());
    const std::size_t size = block.input.size();
    const int shift = block.firstBit;
    auto shifted = [&](std::size_t k) {
        const unsigned next = shift > 0 && k + 1 < size ? in[k + 1] >> (8 - shift) : 0u;
        return static_cast<unsigned>(((in[k] << shift) | next) & 0xff);
    };
    const std::size_t whole = block.bits / 8;
    std::string out;
    out.reserve(4 + whole + 12);
    out += "BZh";
    out += static_cast<char>('0' + block.level);
    out.resize(4 + whole);
    auto* to = reinterpret_cast<unsigned char*>(out.data() + 4);
    if (shift == 0) {
        std::copy_n(in, whole, to);
    } else {
        // A shifted block's bits reach into the byte after its whole bytes, so the input holds
        // every k + 1 but the last; without a test per byte the loop vectorises.
        const std::size_t inner = std::min(whole, size > 0 ? size - 1 : 0);
        for (std::size_t k = 0; k < inner; ++k)
            to[k] = static_cast<unsigned char>((in[k] << shift) | (in[k + 1] >> (8 - shift)));
        for (std::size_t k = inner; k < whole; ++k) to[k] = static_cast<unsigned char>(shifted(k));
    }
    BitWriter writer(out);
    const int rest = static_cast<int>(block.bits % 8);
    if (rest > 0) writer.put(shifted(whole) >> (8 - rest), rest);
    writer.put(kBzip2EndMagic, kBzip2MagicBits);
    writer.put(block.blockCrc, 32);
    writer.flush();
    return out;
}

std::unique_ptr<PieceStream> Bzip2BlockDecoder::open(const Piece& piece) const {
    return std::make_unique<Bzip2BlockStream>(static_cast<const Bzip2Block&>(piece), memory_);
}

std::unique_ptr<Piece> Bzip2BlockDecoder::join(const Piece& first, const Piece& second) const {
    const auto& a = static_cast<const Bzip2Block&>(first);
    const auto& b = static_cast<const Bzip2Block&>(second);
    if (a.empty || b.empty || a.endsStream || a.atInputEnd || a.bits + b.bits > bzip2MaxBlockBits(a.level))
        return nullptr;
    auto joined = std::make_unique<Bzip2Block>();
    // b starts in the byte where a ends.
    joined->input.reserve(a.input.size() + b.input.size());
    joined->input.append(a.input, 0, (static_cast<std::uint64_t>(a.firstBit) + a.bits) / 8);
    joined->input += b.input;
    joined->firstBit = a.firstBit;
    joined->bits = a.bits + b.bits;
    joined->level = a.level;
    joined->blockCrc = a.blockCrc;
    joined->endsStream = b.endsStream;
    joined->streamCrc = b.streamCrc;
    joined->atInputEnd = b.atInputEnd;
    joined->inputEnd = b.inputEnd;
    joined->outputReserve = a.outputReserve;
    joined->checked = a.checked;
    return joined;
}

std::string Bzip2BlockDecoder::inOrder(const Piece& piece) {
    const auto& block = static_cast<const Bzip2Block&>(piece);
    if (block.empty) return {};
    streamCrc_ = ((streamCrc_ << 1) | (streamCrc_ >> 31)) ^ block.blockCrc;
    if (!block.endsStream) return {};
    const bool matches = streamCrc_ == block.streamCrc;
    streamCrc_ = 0;
    return matches ? std::string() : std::string(kBzip2DataError);
}

}  // namespace tarnwick
