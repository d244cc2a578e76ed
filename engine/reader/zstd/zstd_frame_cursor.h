#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/pieces/decode_notes.h"
#include "engine/reader/pieces/decoder_pool.h"
#include "engine/reader/pieces/piece_cursor.h"
#include "engine/reader/pread_input.h"
#include "engine/reader/zstd/zstd_decoder.h"

namespace tarnwick {

// One zstd frame that declares its content size, and where its output lies in the file's.
struct ZstdOutputFrame {
    std::int64_t compressedBegin = 0;
    std::int64_t compressedEnd = 0;
    std::int64_t outputBegin = 0;
    std::int64_t outputEnd = 0;
};

// A zstd file read frame by frame, shared by its reader and every cursor on it. Its cursors share
// `decoders` frame decoders (at least one).
class ZstdFrameFile {
public:
    ZstdFrameFile(FileDescriptor fd, std::vector<ZstdOutputFrame> frames, std::int64_t fileSize, std::size_t decoders)
        : fd_(std::move(fd)), frames_(std::move(frames)), fileSize_(fileSize), decoders_(decoders) {}

    int fd() const { return fd_.get(); }
    const std::vector<ZstdOutputFrame>& frames() const { return frames_; }
    std::int64_t fileSize() const { return fileSize_; }
    std::int64_t outputSize() const { return frames_.back().outputEnd; }
    // The frame whose output holds `offset` (< outputSize()), and where its output ends.
    std::size_t frameAt(std::int64_t offset) const;
    std::int64_t pieceEnd(std::int64_t offset) const;
    DecodeNotes& notes() { return notes_; }
    const DecodeNotes& notes() const { return notes_; }
    DecoderPool<ZstdDecoder>& decoders() { return decoders_; }

private:
    FileDescriptor fd_;
    const std::vector<ZstdOutputFrame> frames_;
    const std::int64_t fileSize_;
    DecodeNotes notes_;
    DecoderPool<ZstdDecoder> decoders_;
};

// One thread's decoding of a ZstdFrameFile, frame by frame (PieceCursor): every frame's size and
// checksum are verified (a read ends at the frame's end when its checksum fails). Claims one of the
// file's decoders for each call that decodes.
class ZstdFrameCursor final : public PieceCursor {
public:
    explicit ZstdFrameCursor(std::shared_ptr<ZstdFrameFile> file)
        : PieceCursor(std::shared_ptr<DecodeNotes>(file, &file->notes())),
          file_(std::move(file)),
          input_(file_->fd(), kInputStep) {}
    ~ZstdFrameCursor() override { file_->decoders().leave(seat_); }
    ZstdFrameCursor(const ZstdFrameCursor&) = delete;
    ZstdFrameCursor& operator=(const ZstdFrameCursor&) = delete;

private:
    std::int64_t outputSize() const override { return file_->outputSize(); }
    std::size_t pieceAt(std::int64_t offset) const override { return file_->frameAt(offset); }
    std::int64_t outputBeginOf(std::size_t index) const override { return file_->frames()[index].outputBegin; }
    std::int64_t outputEndOf(std::size_t index) const override { return file_->frames()[index].outputEnd; }
    void noteDamage(std::int64_t at, std::int64_t uncheckedFrom) override {
        file_->notes().noteDamage(at, failure_, uncheckedFrom);
    }
    void open(std::size_t index) override;
    // Once the frame's output is whole, decodes on to its end (its checksum).
    std::size_t decode(char* out, std::size_t size) override;
    // Starts the current frame on `decoder_`.
    void start();
    // Decodes the next `size` bytes of the frame into `out` on `decoder_`.
    std::size_t run(char* out, std::size_t size);
    // One call of the decoder into `out`, with input read first when it took all it had.
    DecodeStep step(char* out, std::size_t size);
    void fail(std::string reason);

    // Compressed bytes read from the file at a time.
    static constexpr std::size_t kInputStep = std::size_t{128} << 10;

    std::shared_ptr<ZstdFrameFile> file_;
    DecoderPool<ZstdDecoder>::Seat seat_;
    // The decoder claimed for the current call.
    ZstdDecoder* decoder_ = nullptr;
    PreadInput input_;
    // Why the current frame is damaged; whether its decoder reached its end.
    std::string failure_;
    bool ended_ = false;
};

}  // namespace tarnwick
