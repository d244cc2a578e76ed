#pragma once

#include <cstddef>

namespace tarnwick {

// Most output of one block, frame or stream a reader holds back until the check that covers it
// holds, so that no byte of a damaged one is searched: a bzip2 block at its largest (45.9 MB of
// runs), xz -T0's blocks of 24 MiB, pzstd's frames of 8 MiB. A larger one is given out as it
// decodes, and damage in it names where its bytes began (DumpReader::uncheckedFrom).
inline constexpr std::size_t kHeldPieceLimit = std::size_t{48} << 20;

}  // namespace tarnwick
