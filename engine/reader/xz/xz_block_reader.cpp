#include "engine/reader/xz/xz_block_reader.h"

#include <sys/stat.h>

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/pieces/piece_cursor_reader.h"
#include "engine/reader/xz/xz_block_cursor.h"
#include "engine/reader/xz/xz_reader.h"

namespace tarnwick {

std::unique_ptr<DumpReader> makeXzReader(FileDescriptor fd, std::string prefix, unsigned threads) {
    struct stat st {};
    // On one thread too, so that a damaged block ends the data where it does on many.
    if (prefix.empty() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (auto layout = readXzLayout(fd.get(), st.st_size);
            layout && layout->blocks.size() > 1 && layout->decoderMemory <= kXzMemoryLimit) {
            // As many decoders as the budget holds, whatever the number of threads: the cursors
            // take turns on them.
            const auto decoders = static_cast<std::size_t>(kCursorDecoderMemory / layout->decoderMemory);
            return std::make_unique<PieceCursorReader<XzBlockFile, XzBlockCursor>>(
                std::make_shared<XzBlockFile>(std::move(fd), std::move(*layout), decoders));
        }
    }
    return std::make_unique<XzReader>(std::move(fd), std::move(prefix), XzReader::Container::Xz, threads);
}

}  // namespace tarnwick
