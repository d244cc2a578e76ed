#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick {

// The three dump formats, one per torrent index service.
enum class Source { KAT, TPB, BIT };
inline constexpr std::size_t kSourceCount = 3;

// Position of `source` in tables indexed by source.
constexpr std::size_t sourceIndex(Source source) {
    return static_cast<std::size_t>(source);
}

// "KAT", "TPB" or "BIT".
std::string_view sourceCode(Source source);

// The source whose code is exactly `code` (case counts); nothing for "N/A" or any other text.
std::optional<Source> sourceFromCode(std::string_view code);

}  // namespace tarnwick
