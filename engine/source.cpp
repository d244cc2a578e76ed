/*
 * Maps Source values to three-letter codes and back; matching is exact, capitals included, and the
 * "N/A" for an unlisted value does not read back as a source.
 */
#include "engine/source.h"

namespace tarnwick {

std::string_view sourceCode(Source source) {
    switch (source) {
        case Source::KAT: return "KAT";
        case Source::TPB: return "TPB";
        case Source::BIT: return "BIT";
    }
    return "N/A";
}

std::optional<Source> sourceFromCode(std::string_view code) {
    if (code == "KAT") return Source::KAT;
    if (code == "TPB") return Source::TPB;
    if (code == "BIT") return Source::BIT;
    return std::nullopt;
}

}  // namespace tarnwick
