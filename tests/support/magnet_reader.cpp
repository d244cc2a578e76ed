/*
 * Takes a magnet link apart and pulls a link out of HTML, walking views of the caller's text and
 * copying out the decoded values. A link is split into parameters before any percent-decoding, so
 * an encoded "&", "=" or "#" stays inside its value. One bad parameter rejects the whole link.
 */
#include "tests/support/magnet_reader.h"

#include <utility>

namespace tarnwick::support {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            // Both digits must lie inside the text: "%4" fails at i = 0, as 2 >= 2, while "%41"
            // gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

}  // namespace

std::optional<ReadMagnet> readMagnet(std::string_view link) {
    if (!link.starts_with("magnet:?")) return std::nullopt;
    std::string_view query = link.substr(8);
    query = query.substr(0, query.find('#'));
    ReadMagnet read;
    bool hasXt = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view param = query.substr(0, amp);
        // A trailing "&" leaves an empty query and ends the loop, while "&&" yields an empty
        // parameter, refused below for want of "=".
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos || param.find('=', eq + 1) != std::string_view::npos) return std::nullopt;
        auto value = percentDecoded(param.substr(eq + 1));
        if (!value) return std::nullopt;
        const std::string_view name = param.substr(0, eq);
        // The flag, not the text, records that xt was seen, so an empty "xt=" counts and a second
        // one is still refused.
        if (name == "xt" && !hasXt) {
            read.xt = std::move(*value);
            hasXt = true;
        } else if (name == "dn" && !read.dn) {
            read.dn = std::move(*value);
        } else if (name == "tr") {
            read.tr.push_back(std::move(*value));
        } else {
            return std::nullopt;
        }
    }
    if (!hasXt) return std::nullopt;
    return read;
}

std::string firstHref(std::string_view html) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    const std::size_t start = html.find("href='");
    if (start == std::string_view::npos) return {};
    std::string_view value = html.substr(start + 6);
    // The closing quote is sought before entities are replaced, so an &apos; inside the value does
    // not end it.
    value = value.substr(0, value.find('\''));
    std::string out;
    // One pass that never rereads its output: "&amp;lt;" becomes "&lt;", not "<".
    for (std::size_t i = 0; i < value.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (value.substr(i).starts_with(entity)) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += value[i++];
    }
    return out;
}

}  // namespace tarnwick::support
