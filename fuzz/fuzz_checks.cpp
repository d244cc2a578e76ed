/*
 * Shared checks for the fuzz targets: they report a broken property and abort, judge and produce
 * escaped text, and cut a rendered result fragment back into its variable parts. The cutter first
 * builds the ordered constant texts of the source, then walks the fragment, each search starting
 * where the last match ended. The returned parts are views into the caller's fragment, which must
 * outlive them. No state is kept between calls.
 */
#include "fuzz/fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

namespace tarnwick::fuzz {

namespace {

constexpr std::string_view kEntities[] = {"&quot;", "&amp;", "&apos;", "&lt;", "&gt;"};

// Part k of a fragment lies between text k and text k + 1, so the order must follow the page and N
// texts bound N - 1 parts: 11 give 10 for KAT, 10 give 9 for TPB, 6 give 5 for BIT.
std::vector<std::string> fixedTexts(Source source, std::string_view cacheBase) {
    const std::string head = "<p><a href='magnet:?xt=urn:btih:";
    const std::string cache = std::string(" | <a href='") + std::string(cacheBase) + "/torrent/";
    const std::string tail = ".torrent'>get .torrent</a></p><hr />";
    switch (source) {
        case Source::KAT:
            return {head,        "'>",         "</a><br />seeds: ", " | peers: ", " | size: ",
                    " | type: ", " | files: ", " | verified: ",     " | date: ",  cache,
                    tail};
        case Source::TPB:
            return {head,  "'>", "</a><br />size: ", " | type: ", " (", ") | files: ", " | uploader: ", " | date: ",
                    cache, tail};
        case Source::BIT:
            return {head,
                    "'>",
                    "</a><br />type: ",
                    " | <a href='",
                    std::string("' target='_blank'>more info</a> | <a href='") + std::string(cacheBase) + "/torrent/",
                    tail};
    }
    return {};
}

}  // namespace

void require(bool ok, const char* what, std::string_view detail) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    if (!detail.empty()) {
        std::fputs("  bytes: ", stderr);
        // The byte is read as unsigned so that 0x80 and above print as two hex digits. A backslash
        // is escaped as well, as \x5c, so a printed \x0a can only mean a line feed.
        for (unsigned char c : detail.substr(0, 2000)) {
            if (c >= 0x20 && c < 0x7f && c != '\\')
                std::fputc(c, stderr);
            else
                std::fprintf(stderr, "\\x%02x", c);
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

bool isEscapedText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '>' || c == '"' || c == '\'') return false;
        if (c != '&') continue;
        bool entity = false;
        // Only the '&' needs a match here; the letters after it pass as plain text on later
        // rounds. "&amp;lt;" is accepted, "&copy;" is not.
        for (std::string_view e : kEntities) entity = entity || text.substr(i).starts_with(e);
        if (!entity) return false;
    }
    return true;
}

std::string escapedDumpText(std::string_view raw) {
    std::string out;
    for (char c : raw) {
        // Each raw byte is escaped once and the output is not scanned again, so "&lt;" in a dump
        // becomes "&amp;lt;".
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\0': break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::vector<std::string_view>> fragmentParts(Source source, std::string_view fragment,
                                                           std::string_view cacheBase) {
    const std::vector<std::string> fixed = fixedTexts(source, cacheBase);
    if (!fragment.starts_with(fixed.front())) return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t pos = fixed.front().size();
    for (std::size_t k = 1; k < fixed.size(); ++k) {
        // The last fixed text must close the fragment, so it is looked for from the end.
        const std::size_t at = k + 1 == fixed.size() ? (fragment.ends_with(fixed[k]) ? fragment.size() - fixed[k].size()
                                                                                     : std::string_view::npos)
                                                     : fragment.find(fixed[k], pos);
        // The closing text is located from the end, so it can overlap the previous match; at < pos
        // rejects that. Equal positions are fine and give an empty part.
        if (at == std::string_view::npos || at < pos) return std::nullopt;
        parts.push_back(fragment.substr(pos, at - pos));
        pos = at + fixed[k].size();
    }
    return parts;
}

}  // namespace tarnwick::fuzz
