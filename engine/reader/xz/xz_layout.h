#pragma once

#include <lzma.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwick {

// One block of an xz file as its stream's index and its own header give it.
struct XzBlock {
    // The block header's offset in the file, and the offset just past the block (padding and
    // check included).
    std::int64_t compressedBegin = 0;
    std::int64_t compressedEnd = 0;
    // Where the block's output lies in the file's whole output.
    std::int64_t outputBegin = 0;
    std::int64_t outputEnd = 0;
    // The index's unpadded size, against which the decoder checks the block's own.
    std::int64_t unpaddedSize = 0;
    // The stream's integrity check (lzma_check).
    int check = 0;
};

// Where the output of every block of an xz file lies, in file order.
struct XzLayout {
    std::vector<XzBlock> blocks;
    std::int64_t fileSize = 0;
    std::int64_t outputSize = 0;
    // The most memory the decoder of one block needs, its dictionary cut to the block's output.
    std::uint64_t decoderMemory = 0;
};

// The layout of the regular xz file `fd` of `fileSize` bytes from the indexes at the ends of its
// streams (several streams and stream padding allowed), every block's header checked against its
// index entry. Nothing when the file has no sound index to read (it is cut, or bytes follow its
// last stream), a header does not match, or a block is empty: such a file is read from its start.
std::optional<XzLayout> readXzLayout(int fd, std::int64_t fileSize);

// The block filters' dictionary cut to what `outputSize` bytes of output can refer to: a block
// starts with an empty dictionary.
void fitDictionary(lzma_filter* filters, std::int64_t outputSize);

}  // namespace tarnwick
