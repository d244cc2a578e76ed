/*
 * Writes one hit as an HTML paragraph followed by a rule. renderFragment bundles the record, its
 * layout, the highlighted title and the link settings, then picks a renderer by page style. Each
 * renderer starts with appendMagnetStart, which leaves the anchor open for the renderer to close,
 * adds its own fields and ends with appendCacheLink, which closes the paragraph. The output goes
 * straight onto the end of the caller's string.
 */
#include "engine/render/render.h"

#include <string_view>

#include "engine/query/text_utils.h"
#include "engine/records/source_format.h"
#include "engine/render/magnet_link.h"
#include "engine/render/value_format.h"
#include "engine/render/web_address.h"

namespace tarnwick {

namespace {

// Works in runs of bytes with the same flag. With the markers around "cat" in "cats" flagged there
// are four runs: marker, "cat", marker, "s"; the second and fourth are escaped.
void appendTitle(std::string& out, std::string_view title, const MarkupMask& mask) {
    std::size_t i = 0;
    while (i < title.size()) {
        // Bytes past the end of a shorter mask count as unflagged, so they are escaped and not
        // written as markup.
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

// Where a fragment's links lead besides the record's own addresses.
struct Links {
    // Both members are references: what they name must outlive this object, which renderFragment
    // keeps for a single call.
    const std::string& cacheBase;
    const MagnetOptions& magnet;
};

void appendCacheLink(std::string& out, const std::string& cacheBase, std::string_view hash) {
    // The attribute is in single quotes, which works because appendHtmlText escapes that quote
    // too.
    out += "<a href='";
    appendHtmlText(out, cacheBase);
    out += "/torrent/";
    appendHtmlText(out, hash);
    out += ".torrent'>get .torrent</a></p><hr />";
}

// Reads the fields of one record through its source's layout; the title is the highlighted one.
struct Fields {
    const SourceFormat& format;
    const DumpRecord& record;
    std::string_view title;
    const MarkupMask& mask;
    std::string_view operator()(Field field) const { return format.text(record, field); }
};

// BIT's "Main Sub" category as shown: "Main - Sub".
void appendWordsDashed(std::string& out, std::string_view words) {
    // Each pass cuts off the text up to the next space, so two spaces in a row give two dashes
    // with nothing between them.
    for (std::size_t space = words.find(' '); space != std::string_view::npos; space = words.find(' ')) {
        appendHtmlText(out, words.substr(0, space));
        out += " - ";
        words.remove_prefix(space + 1);
    }
    appendHtmlText(out, words);
}

void appendMagnetStart(std::string& out, const Fields& f, const Links& links) {
    out += "<p><a href='";
    // Field::Title is the record's plain title, while f.title carries the highlighting markers,
    // which must not end up in the link's name.
    appendMagnetLink(out, f(Field::InfoHash), f(Field::Title), links.magnet, LinkText::HtmlAttribute);
    out += "'>";
    appendTitle(out, f.title, f.mask);
}

void renderKat(const Fields& f, const Links& links, std::string& out) {
    appendMagnetStart(out, f, links);
    out += "</a><br />seeds: ";
    appendHtmlText(out, f(Field::Seeds));
    out += " | peers: ";
    appendHtmlText(out, f(Field::Peers));
    out += " | size: ";
    // sizeHtml and dateHtml return finished HTML; escaping it again would spoil the entities of a
    // field that could not be converted.
    out += sizeHtml(f(Field::Size));
    out += " | type: ";
    appendHtmlText(out, f(Field::Category));
    out += " | files: ";
    appendHtmlText(out, f(Field::Files));
    out += " | verified: ";
    out += verifiedText(f(Field::Verified));
    out += " | date: ";
    out += dateHtml(f(Field::Date));
    out += " | ";
    appendCacheLink(out, links.cacheBase, f(Field::InfoHash));
}

void renderTpb(const Fields& f, const Links& links, std::string& out) {
    appendMagnetStart(out, f, links);
    out += "</a><br />size: ";
    out += sizeHtml(f(Field::Size));
    out += " | type: ";
    appendHtmlText(out, f(Field::Category));
    out += " (";
    appendHtmlText(out, f(Field::Subcategory));
    out += ") | files: ";
    appendHtmlText(out, f(Field::Files));
    out += " | uploader: ";
    appendHtmlText(out, f(Field::Uploader));
    out += " | date: ";
    // This source's date is shown as its own field text, without the conversion renderKat uses.
    appendHtmlText(out, f(Field::Date));
    out += " | ";
    appendCacheLink(out, links.cacheBase, f(Field::InfoHash));
}

void renderBit(const Fields& f, const Links& links, std::string& out) {
    appendMagnetStart(out, f, links);
    out += "</a><br />type: ";
    appendWordsDashed(out, f(Field::Category));
    out += " | <a href='";
    // The anchor is written either way; a field with another scheme leaves its target empty.
    if (isWebAddress(f(Field::MoreInfo))) appendHtmlText(out, f(Field::MoreInfo));
    out += "' target='_blank'>more info</a> | ";
    appendCacheLink(out, links.cacheBase, f(Field::InfoHash));
}

}  // namespace

void renderFragment(Source source, const DumpRecord& record, std::string_view title, const MarkupMask& mask,
                    const std::string& cacheBase, const MagnetOptions& magnet, std::string& bucket) {
    const Fields fields{sourceFormat(source), record, title, mask};
    const Links links{cacheBase, magnet};
    // There is no default case: a page style without a case here would append nothing.
    switch (fields.format.page) {
        case PageStyle::Kat: renderKat(fields, links, bucket); break;
        case PageStyle::Tpb: renderTpb(fields, links, bucket); break;
        case PageStyle::Bit: renderBit(fields, links, bucket); break;
    }
}

}  // namespace tarnwick
