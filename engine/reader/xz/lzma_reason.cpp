/*
 * Maps liblzma result codes to string literals, which callers must not free.
 */
#include "engine/reader/xz/lzma_reason.h"

namespace tarnwick {

const char* lzmaReason(lzma_ret code) {
    switch (code) {
        case LZMA_MEM_ERROR: return "out of memory";
        case LZMA_FORMAT_ERROR: return "file format not recognized";
        case LZMA_OPTIONS_ERROR: return "unsupported compression options";
        case LZMA_DATA_ERROR: return "compressed data is corrupt";
        case LZMA_BUF_ERROR: return "unexpected end of data";
        // LZMA_OK would land here too, so pass only failures.
        default: return "invalid compressed data";
    }
}

}  // namespace tarnwick
