#pragma once

#include <lzma.h>

namespace tarnwick {

// liblzma's error code as the short readable reason of damage().
const char* lzmaReason(lzma_ret code);

}  // namespace tarnwick
