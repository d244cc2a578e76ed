/*
 * Maps a source to its code and back through the one format table, so both directions follow a
 * change to a row.
 */
#include "engine/records/source.h"

#include "engine/records/source_format.h"

namespace tarnwick {

std::string_view sourceCode(Source source) {
    return sourceFormat(source).code;
}

std::optional<Source> sourceFromCode(std::string_view code) {
    for (const SourceFormat& format : allSourceFormats()) {
        if (format.code == code) return format.source;
    }
    return std::nullopt;
}

}  // namespace tarnwick
