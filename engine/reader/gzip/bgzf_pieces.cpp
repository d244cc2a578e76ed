#include "engine/reader/gzip/bgzf_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <isa-l/igzip_lib.h>

#include <atomic>
#include <cstring>

#include "engine/reader/gzip/gzip_reader.h"
#include "engine/reader/pieces/parallel_decode_reader.h"

namespace tarnwick {

namespace {

constexpr std::size_t kHeader = 18;
constexpr std::size_t kTrailer = 8;

std::uint32_t littleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// The compressed size of the BGZF member whose first bytes are `header`, or 0 when it is none.
std::size_t bgzfMemberSize(const unsigned char* header, std::size_t size) {
    if (size < kHeader || header[0] != 0x1f || header[1] != 0x8b || header[2] != 8 || header[3] != 4) return 0;
    if (littleEndian(header + 10, 2) != 6 || header[12] != 'B' || header[13] != 'C' ||
        littleEndian(header + 14, 2) != 2)
        return 0;
    const std::size_t total = littleEndian(header + 16, 2) + std::size_t{1};
    return total >= kHeader + kTrailer ? total : 0;
}

struct MemberPiece : Piece {
    // The rest of the file from here on, read as any gzip data (no BGZF member starts here).
    bool rest = false;
    std::int64_t offset = 0;
};

// Walks the members by their sizes. Each member is handed on once the next one is known to be a
// whole BGZF member too: when it is not (another gzip member, padding, garbage, a member cut
// short), the rest piece starts at the last whole one, so that what follows it is judged (and
// inflated as far as it goes) as a sequential read would.
class MemberFinder final : public PieceFinder {
public:
    MemberFinder(int fd, std::int64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

    std::unique_ptr<Piece> next() override {
        if (interrupted_.load(std::memory_order_relaxed) || done_) return nullptr;
        if (pending_ == nullptr) {
            pending_ = memberAt(offset_);
            if (pending_ == nullptr) return rest(offset_);
        }
        if (offset_ >= fileSize_) {
            done_ = true;
            return std::move(pending_);
        }
        const std::int64_t last = pending_->offset;
        std::unique_ptr<MemberPiece> following = memberAt(offset_);
        if (following == nullptr) return rest(last);
        std::unique_ptr<Piece> member = std::move(pending_);
        pending_ = std::move(following);
        return member;
    }
    void interrupt() override { interrupted_.store(true, std::memory_order_relaxed); }
    bool interrupted() const override { return interrupted_.load(std::memory_order_relaxed); }

private:
    // The BGZF member at `offset`, or null when none is there or the file ends inside it.
    std::unique_ptr<MemberPiece> memberAt(std::int64_t offset) {
        unsigned char header[kHeader];
        const std::size_t size =
            bgzfMemberSize(header, preadFully(fd_, reinterpret_cast<char*>(header), kHeader, offset));
        if (size == 0) return nullptr;
        auto piece = std::make_unique<MemberPiece>();
        piece->offset = offset;
        piece->input.resize(size);
        if (preadFully(fd_, piece->input.data(), size, offset) != size) return nullptr;
        piece->outputSize = littleEndian(reinterpret_cast<const unsigned char*>(piece->input.data()) + size - 4, 4);
        piece->outputReserve = static_cast<std::size_t>(piece->outputSize);
        offset_ = offset + static_cast<std::int64_t>(size);
        piece->inputEnd = offset_;
        return piece;
    }
    std::unique_ptr<Piece> rest(std::int64_t offset) {
        auto piece = std::make_unique<MemberPiece>();
        piece->rest = true;
        piece->offset = offset;
        piece->inputEnd = fileSize_;
        done_ = true;
        pending_.reset();
        return piece;
    }

    int fd_;
    std::int64_t fileSize_;
    std::int64_t offset_ = 0;
    std::unique_ptr<MemberPiece> pending_;
    bool done_ = false;
    std::atomic<bool> interrupted_{false};
};

// One BGZF member inflated from its bytes; ISA-L checks its CRC and length.
class MemberStream final : public PieceStream {
public:
    explicit MemberStream(const MemberPiece& piece) : state_(std::make_unique<inflate_state>()) {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
        state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.input.data()));
        state_->avail_in = static_cast<std::uint32_t>(piece.input.size());
    }

    PieceRead read(char* out, std::size_t size) override {
        inflate_state& s = *state_;
        s.next_out = reinterpret_cast<std::uint8_t*>(out);
        s.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
        const int code = isal_inflate(&s);
        PieceRead step;
        step.produced = std::min<std::size_t>(size, 1u << 30) - s.avail_out;
        if (code < 0 || code == ISAL_NEED_DICT) {
            step.ended = true;
            step.damage = gzipInflateReason(code, false);
        } else if (s.block_state == ISAL_BLOCK_FINISH) {
            step.ended = true;
            // The member's own size said where it ends.
            if (s.avail_in != 0) step.damage = "invalid gzip header";
        } else if (step.produced == 0) {
            step.ended = true;
            step.damage = "unexpected end of data";
        }
        return step;
    }

private:
    std::unique_ptr<inflate_state> state_;
};

// The rest of the file, read as any gzip data from where the BGZF members stopped.
class RestStream final : public PieceStream {
public:
    RestStream(int fd, std::int64_t offset) : reader_(positioned(fd, offset), std::string()) {}

    PieceRead read(char* out, std::size_t size) override { return readThrough(reader_, out, size); }

private:
    static FileDescriptor positioned(int fd, std::int64_t offset) {
        // A descriptor of its own, so that its offset is no one else's.
        FileDescriptor own(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
        if (own.valid() && ::lseek(own.get(), offset, SEEK_SET) != offset) own.reset();
        return own;
    }
    GzipReader reader_;
};

class MemberDecoder final : public PieceDecoder {
public:
    explicit MemberDecoder(FileDescriptor fd) : fd_(std::move(fd)) {}

    std::unique_ptr<PieceStream> open(const Piece& piece) const override {
        const auto& member = static_cast<const MemberPiece&>(piece);
        if (member.rest) return std::make_unique<RestStream>(fd_.get(), member.offset);
        return std::make_unique<MemberStream>(member);
    }
    std::size_t streamMemory() const override { return sizeof(inflate_state); }

private:
    FileDescriptor fd_;
};

}  // namespace

bool startsWithBgzf(int fd) {
    unsigned char header[kHeader];
    return bgzfMemberSize(header, preadFully(fd, reinterpret_cast<char*>(header), kHeader, 0)) > 0;
}

std::unique_ptr<DumpReader> makeBgzfReader(FileDescriptor fd, std::int64_t fileSize, unsigned threads) {
    const int raw = fd.get();
    return std::make_unique<ParallelDecodeReader>(std::make_unique<MemberFinder>(raw, fileSize),
                                                  std::make_unique<MemberDecoder>(std::move(fd)), threads);
}

}  // namespace tarnwick
