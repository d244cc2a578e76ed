#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/fast/swar.h"

namespace tarnwick {

// Index of the first separator or double quote at or after `i` in `line`, or the line's size:
// the only bytes that change the state of a quoted line's split.
inline std::size_t nextSpecial(std::string_view line, std::size_t i, char separator) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= line.size(); i += 8) {
            const std::uint64_t v = swar::load64(line.data() + i);
            const std::uint64_t found =
                swar::zeroBytes(v ^ swar::broadcast(separator)) | swar::zeroBytes(v ^ swar::broadcast('"'));
            // The lowest flagged byte is exact (only bytes above a match may be flagged spuriously).
            if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; i < line.size(); ++i) {
        if (line[i] == separator || line[i] == '"') return i;
    }
    return i;
}

}  // namespace tarnwick
