/*
 * Turns a found record into one line of JSON and, for a collection's result, extends that line
 * afterwards. appendHitJson writes the fields shared by the sources first, then those of the
 * source's page style, then the numeric sort values, and ends with a line feed. JsonListingNote
 * works on the finished bytes, not the record: it takes off the closing brace and line feed, adds
 * its two fields and puts both back, so the two functions must agree on how a line ends.
 */
#include "cli/hit_json.h"

#include <string_view>

#include "cli/json_writer.h"
#include "engine/records/hit_facts.h"
#include "engine/records/source_format.h"
#include "engine/render/value_format.h"
#include "engine/render/web_address.h"

namespace tarnwick {

namespace {

// An address that fails the test becomes an empty view, so its key stays in the object with "" as
// the value.
std::string_view webAddress(std::string_view address) {
    return isWebAddress(address) ? address : std::string_view();
}

}  // namespace

void appendHitJson(std::string& out, int score, Source source, const DumpRecord& record, const MagnetOptions& magnet) {
    const SourceFormat& format = sourceFormat(source);
    const auto field = [&](Field f) { return format.text(record, f); };
    // The values the orders and filters read; none where the field holds no number.
    const HitKeys keys = readHitKeys(format, record);
    const std::string_view hash = field(Field::InfoHash);
    std::string link;
    appendMagnetLink(link, hash, field(Field::Title), magnet, LinkText::Plain);
    JsonObjectWriter json(out);
    json.number("score", score)
        .text("source", format.code)
        .text("title", field(Field::Title))
        .text("info_hash", hash)
        .text("magnet", link);
    // The facts follow the page's order of each source.
    switch (format.page) {
        case PageStyle::Kat:
            json.text("seeds", field(Field::Seeds))
                .text("peers", field(Field::Peers))
                .text("size_raw", field(Field::Size))
                .text("size", convertSize(field(Field::Size)).value_or(std::string(field(Field::Size))))
                .text("type", field(Field::Category))
                .text("files", field(Field::Files))
                .boolean("verified", field(Field::Verified) == "1")
                .text("date_raw", field(Field::Date))
                .text("date", convertDate(field(Field::Date)).value_or(std::string(field(Field::Date))));
            break;
        case PageStyle::Tpb:
            json.text("size_raw", field(Field::Size))
                .text("size", convertSize(field(Field::Size)).value_or(std::string(field(Field::Size))))
                .text("type", field(Field::Category))
                .text("subcategory", field(Field::Subcategory))
                .text("files", field(Field::Files))
                .text("uploader", field(Field::Uploader))
                .text("date", field(Field::Date));
            break;
        case PageStyle::Bit:
            json.text("type", field(Field::Category)).text("more_info", webAddress(field(Field::MoreInfo)));
            break;
    }
    // Then the value of each key whose field the source has, as the orders read it.
    for (std::size_t k = 0; k < kHitKeyCount; ++k) {
        // A key whose field the source has is written even when this record holds no number there:
        // keyValue then gives null, so hits of one source share the same keys. The "_n" suffix
        // sets these numbers apart from the text fields above.
        const SortKeyRow& row = sortKeyRow(static_cast<HitKey>(k));
        if (format.has(row.field)) json.keyValue(std::string(row.name) + "_n", keys.values[k]);
    }
    json.close();
    out += '\n';
}

void JsonListingNote::append(std::string& hitBytes, std::uint8_t sources, std::uint32_t copies, bool) const {
    // The object and its line feed: "...}\n".
    if (hitBytes.size() >= 2 && hitBytes.compare(hitBytes.size() - 2, 2, "}\n") == 0)
        hitBytes.resize(hitBytes.size() - 2);
    // The leading comma needs a field before it; appendHitJson provides one, as it writes the
    // score unconditionally.
    hitBytes += ",\"sources\":[";
    bool first = true;
    for (std::size_t s = 0; s < kSourceCount; ++s) {
        // Bit s stands for the source numbered s: 5 (binary 101) lists sources 0 and 2 and passes
        // over 1.
        if ((sources & (1U << s)) == 0) continue;
        if (!first) hitBytes += ',';
        first = false;
        hitBytes += '"';
        hitBytes += sourceCode(static_cast<Source>(s));
        hitBytes += '"';
    }
    hitBytes += "],\"copies\":" + std::to_string(copies) + "}\n";
}

}  // namespace tarnwick
