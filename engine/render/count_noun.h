#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// `noun` as it goes with a count of `n`: "hit" for one, "hits" for any other number.
inline std::string nounFor(std::uint64_t n, std::string_view noun) {
    std::string word(noun);
    if (n != 1) word += 's';
    return word;
}

}  // namespace tarnwick
