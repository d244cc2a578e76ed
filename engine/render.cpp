/*
 * Writes one hit as an HTML fragment, with a separate layout for each source. renderFragment picks
 * the layout, which appends the magnet link around the title, then the details, and ends with the
 * cache link. Slots are addressed by number here, so a change to a source's slot order must be
 * repeated in its layout.
 */
#include "engine/render.h"

#include <string_view>

#include "engine/text_utils.h"
#include "engine/value_format.h"
#include "engine/web_address.h"

namespace tarnwick {

namespace {

// Splits the title into runs of equal flag and escapes only the unflagged ones. With the three
// bytes of <b> flagged and a&b after them unflagged, the output is <b>a&amp;b.
void appendTitle(std::string& out, const DumpRecord& record) {
    const std::string& title = record.slots[1];
    const MarkupMask& mask = record.titleMask;
    std::size_t i = 0;
    while (i < title.size()) {
        // Bytes past the end of the mask count as text, so a short or empty mask leads to
        // escaping, not to raw output.
        const bool markup = i < mask.size() && mask[i] != 0;
        std::size_t j = i + 1;
        while (j < title.size() && (j < mask.size() && mask[j] != 0) == markup) ++j;
        const std::string_view run(title.data() + i, j - i);
        if (markup) {
            out.append(run);
        } else {
            appendHtmlText(out, run);
        }
        i = j;
    }
}

// Also closes the paragraph that each layout opens, so it must come last.
void appendCacheLink(std::string& out, const std::string& cacheBase, std::string_view hash) {
    out += "<a href='";
    appendHtmlText(out, cacheBase);
    out += "/torrent/";
    appendHtmlText(out, hash);
    out += ".torrent'>get .torrent</a></p><hr />";
}

void renderKat(const DumpRecord& r, const std::string& cacheBase, std::string& out) {
    const auto& s = r.slots;
    out += "<p><a href='magnet:?xt=urn:btih:";
    appendHtmlText(out, s[0]);
    out += "'>";
    appendTitle(out, r);
    out += "</a><br />seeds: ";
    appendHtmlText(out, s[8]);
    out += " | peers: ";
    appendHtmlText(out, s[9]);
    out += " | size: ";
    // Appended without escaping, because sizeHtml already returns HTML; the same holds for
    // dateHtml below.
    out += sizeHtml(s[5]);
    out += " | type: ";
    appendHtmlText(out, s[2]);
    out += " | files: ";
    appendHtmlText(out, s[7]);
    out += " | verified: ";
    out += verifiedText(s[11]);
    out += " | date: ";
    out += dateHtml(s[10]);
    out += " | ";
    appendCacheLink(out, cacheBase, s[0]);
}

// The hash is in slot 7 here, not slot 0, and the date is calendar text, so it is escaped as it
// stands instead of being converted.
void renderTpb(const DumpRecord& r, const std::string& cacheBase, std::string& out) {
    const auto& s = r.slots;
    out += "<p><a href='magnet:?xt=urn:btih:";
    appendHtmlText(out, s[7]);
    out += "'>";
    appendTitle(out, r);
    out += "</a><br />size: ";
    out += sizeHtml(s[2]);
    out += " | type: ";
    appendHtmlText(out, s[4]);
    out += " (";
    appendHtmlText(out, s[5]);
    out += ") | files: ";
    appendHtmlText(out, s[3]);
    out += " | uploader: ";
    appendHtmlText(out, s[6]);
    out += " | date: ";
    appendHtmlText(out, s[8]);
    out += " | ";
    appendCacheLink(out, cacheBase, s[7]);
}

void renderBit(DumpRecord& r, const std::string& cacheBase, std::string& out) {
    auto& s = r.slots;
    // "Video Movies" becomes "Video - Movies". The change stays in the record, so rendering the
    // same record again would expand the new spaces too.
    replaceSubstr(s[2], " ", " - ");
    out += "<p><a href='magnet:?xt=urn:btih:";
    appendHtmlText(out, s[0]);
    out += "'>";
    appendTitle(out, r);
    out += "</a><br />type: ";
    appendHtmlText(out, s[2]);
    out += " | <a href='";
    // The address comes from the dump, and escaping alone would still let through other schemes
    // such as javascript:, so those leave the href empty.
    if (isWebAddress(s[3])) appendHtmlText(out, s[3]);
    out += "' target='_blank'>more info</a> | ";
    appendCacheLink(out, cacheBase, s[0]);
}

}  // namespace

void renderFragment(Source source, DumpRecord& record, const std::string& cacheBase, std::string& bucket) {
    // There is no default case: a value outside the three sources appends nothing.
    switch (source) {
        case Source::KAT: renderKat(record, cacheBase, bucket); break;
        case Source::TPB: renderTpb(record, cacheBase, bucket); break;
        case Source::BIT: renderBit(record, cacheBase, bucket); break;
    }
}

}  // namespace tarnwick
