#include "engine/reader/zstd/zstd_frame_reader.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <vector>

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/pieces/piece_cursor_reader.h"
#include "engine/reader/zstd/zstd_frame_cursor.h"
#include "engine/reader/zstd/zstd_frames.h"

namespace tarnwick {

std::unique_ptr<DumpReader> openZstdFrames(FileDescriptor& fd, std::int64_t fileSize) {
    std::vector<ZstdOutputFrame> frames;
    std::uint64_t window = 0;
    std::int64_t output = 0;
    for (std::int64_t at = 0; at < fileSize;) {
        const auto frame = zstdFrameAt(fd.get(), at, fileSize, kZstdWindowLimit);
        if (!frame) return nullptr;
        at = frame->end;
        if (frame->skippable) continue;
        // An empty frame would have nothing to read its checksum by; a size its blocks cannot
        // hold is damage, which a decoder from the start meets as one thread does.
        if (frame->contentSize <= 0 || static_cast<std::uint64_t>(frame->contentSize) > frame->decodedBound)
            return nullptr;
        frames.push_back(ZstdOutputFrame{frame->begin, frame->end, output, output + frame->contentSize});
        output += frame->contentSize;
        window = std::max(window, frame->windowSize);
    }
    const std::uint64_t memory = ZSTD_estimateDStreamSize(static_cast<std::size_t>(window));
    if (frames.size() < 2 || memory > kCursorDecoderMemory) return nullptr;
    return std::make_unique<PieceCursorReader<ZstdFrameFile, ZstdFrameCursor>>(std::make_shared<ZstdFrameFile>(
        std::move(fd), std::move(frames), fileSize, static_cast<std::size_t>(kCursorDecoderMemory / memory)));
}

}  // namespace tarnwick
