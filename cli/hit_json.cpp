#include "cli/hit_json.h"

#include <string_view>

#include "cli/json_writer.h"
#include "engine/value_format.h"
#include "engine/web_address.h"

namespace tarnwick {

namespace {

std::string_view webAddress(std::string_view address) {
    return isWebAddress(address) ? address : std::string_view();
}

}  // namespace

void appendHitJson(std::string& out, int score, Source source, const DumpRecord& record) {
    const auto& slot = record.slots;
    const std::string& hash = source == Source::TPB ? slot[7] : slot[0];
    JsonObjectWriter json(out);
    json.number("score", score)
        .text("source", sourceCode(source))
        .text("title", slot[1])
        .text("info_hash", hash)
        .text("magnet", "magnet:?xt=urn:btih:" + hash);
    switch (source) {
        case Source::KAT:
            json.text("seeds", slot[8])
                .text("peers", slot[9])
                .text("size_raw", slot[5])
                .text("size", convertSize(slot[5]).value_or(slot[5]))
                .text("type", slot[2])
                .text("files", slot[7])
                .boolean("verified", slot[11] == "1")
                .text("date_raw", slot[10])
                .text("date", convertDate(slot[10]).value_or(slot[10]))
                .number("seeds_n", leadingInteger(slot[8]))
                .number("peers_n", leadingInteger(slot[9]))
                .decimal("size_n", leadingDecimal(slot[5]))
                .number("files_n", leadingInteger(slot[7]))
                .number("date_n", leadingInteger(slot[10]));
            break;
        case Source::TPB:
            json.text("size_raw", slot[2])
                .text("size", convertSize(slot[2]).value_or(slot[2]))
                .text("type", slot[4])
                .text("subcategory", slot[5])
                .text("files", slot[3])
                .text("uploader", slot[6])
                .text("date", slot[8])
                .decimal("size_n", leadingDecimal(slot[2]))
                .number("files_n", leadingInteger(slot[3]));
            break;
        case Source::BIT: json.text("type", slot[2]).text("more_info", webAddress(slot[3])); break;
    }
    json.close();
    out += '\n';
}

}  // namespace tarnwick
