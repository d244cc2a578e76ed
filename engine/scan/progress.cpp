/*
 * Turns a read position into a whole percentage, doing the rounding by hand with floor and fmod.
 */
#include "engine/scan/progress.h"

#include <cmath>

namespace tarnwick {

double roundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5) return lower + 1.0;
    if (fraction < 0.5) return lower;
    // Exactly halfway: 2.5 has the even lower 2 and stays 2, while 3.5 has 3 and becomes 4.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

int progressPercent(std::int64_t pos, std::int64_t size) {
    if (size <= 0) return 0;
    const double percent = roundHalfEven(static_cast<double>(pos) / static_cast<double>(size) * 100.0);
    if (!(percent > 0.0)) return 0;  // also NaN
    if (percent > 100.0) return 100;
    return static_cast<int>(percent);
}

}  // namespace tarnwick
