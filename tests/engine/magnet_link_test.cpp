#include "engine/magnet_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/render.h"

using namespace std::string_literals;
using tarnwick::MagnetOptions;

namespace {

// What a torrent client reads back from a link, parsed as a lenient client parses it: the query
// after "magnet:?" up to any "#", split at "&", each name up to its first "=", "+" read as a space
// and %XX decoded. A parameter without "=", with a second "=", or a broken %XX makes it no link.
struct ParsedMagnet {
    std::string xt;
    std::optional<std::string> dn;
    std::vector<std::string> tr;
};

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            if (i + 2 >= text.size()) return std::nullopt;
            const auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                return -1;
            };
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

std::optional<ParsedMagnet> parseMagnet(std::string_view link) {
    if (!link.starts_with("magnet:?")) return std::nullopt;
    std::string_view query = link.substr(8);
    query = query.substr(0, query.find('#'));
    ParsedMagnet parsed;
    bool hasXt = false;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view param = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = param.find('=');
        if (eq == std::string_view::npos || param.find('=', eq + 1) != std::string_view::npos) return std::nullopt;
        auto value = percentDecoded(param.substr(eq + 1));
        if (!value) return std::nullopt;
        const std::string_view name = param.substr(0, eq);
        if (name == "xt" && !hasXt) {
            parsed.xt = *value;
            hasXt = true;
        } else if (name == "dn" && !parsed.dn) {
            parsed.dn = *value;
        } else if (name == "tr") {
            parsed.tr.push_back(*value);
        } else {
            return std::nullopt;
        }
    }
    if (!hasXt) return std::nullopt;
    return parsed;
}

// The five entities the page writes, read back as a browser reads an attribute.
std::string htmlUnescaped(std::string_view text) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (text.substr(i).starts_with(entity)) {
                out += c;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The magnet address of a rendered fragment: its first href, which the page quotes with '.
std::string firstHref(const std::string& fragment) {
    const std::size_t start = fragment.find("href='") + 6;
    return htmlUnescaped(std::string_view(fragment).substr(start, fragment.find('\'', start) - start));
}

const std::vector<std::string> kHostileTrackers = {
    "udp://tracker.example:1337/announce",
    "http://t.example/announce?passkey=a&b=c#frag",
    "HTTPS://t.example/a+b=%41%zz",
    "wss://t.example/\xC3\xA9t\xE9",
};

struct TitleCase {
    std::string name;
    std::string title;  // the dump's bytes
    std::string shown;  // the UTF-8 a client must read back
};

const std::vector<TitleCase> kTitles = {
    {"ampersand", "Tom & Jerry", "Tom & Jerry"},
    {"hash sign", "C# in Depth #2", "C# in Depth #2"},
    {"percent", "100% Pure %41%2", "100% Pure %41%2"},
    {"plus", "C++ a+b", "C++ a+b"},
    {"equals", "a=b==c", "a=b==c"},
    {"quotes", "It's \"quoted\"", "It's \"quoted\""},
    {"markup", "<b>bold</b> <script>alert(1)</script> &amp;", "<b>bold</b> <script>alert(1)</script> &amp;"},
    {"spaces and tab", "  two  spaces\tand tab ", "  two  spaces\tand tab "},
    {"not UTF-8", "Caf\xE9 \x80 \x81 \xC3", "Caf\xC3\xA9 \xE2\x82\xAC \xC2\x81 \xC3\x83"},
    {"UTF-8 kept", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC"},
    {"holds &dn=", "x&dn=evil", "x&dn=evil"},
    {"holds &tr=", "y&tr=udp://evil:1&xt=urn:btih:0", "y&tr=udp://evil:1&xt=urn:btih:0"},
    {"NUL bytes left out as on the page", "Nul\0Title\0"s, "NulTitle"},
    {"empty", "", ""},
};

TEST(EngineMagnetLink, HostileTitlesAndTrackersReadBackExactly) {
    for (const TitleCase& c : kTitles) {
        for (const bool name : {true, false}) {
            for (const auto& trackers : {kHostileTrackers, std::vector<std::string>{}}) {
                if (!name && trackers.empty()) continue;
                const MagnetOptions options{name, trackers};
                for (const tarnwick::Source source :
                     {tarnwick::Source::KAT, tarnwick::Source::TPB, tarnwick::Source::BIT}) {
                    tarnwick::DumpRecord record;
                    record.slots[0] = record.slots[7] = "C0FFEE&tr=x";
                    record.slots[1] = c.title;
                    // The page's title is highlighted; the link's name is not.
                    const std::string highlighted = "<b>" + c.title + "</b>";
                    tarnwick::MarkupMask mask(highlighted.size(), 0);
                    std::fill_n(mask.begin(), 3, 1);
                    std::fill_n(mask.end() - 4, 4, 1);
                    std::string fragment;
                    tarnwick::renderFragment(source, record, highlighted, mask, "https://c.test", options, fragment);
                    std::string plain;
                    tarnwick::appendMagnetLink(plain, "C0FFEE&tr=x", c.title, options, tarnwick::LinkText::Plain);
                    EXPECT_EQ(firstHref(fragment), plain) << c.name;
                    const auto parsed = parseMagnet(plain);
                    ASSERT_TRUE(parsed) << c.name << ": " << plain;
                    EXPECT_EQ(parsed->xt, "urn:btih:C0FFEE&tr=x") << c.name;
                    EXPECT_EQ(parsed->dn, name ? std::optional<std::string>(c.shown) : std::nullopt) << c.name;
                    EXPECT_EQ(parsed->tr, trackers) << c.name;
                }
            }
        }
    }
}

TEST(EngineMagnetLink, BareLinkIsTheHashAsItIs) {
    std::string plain;
    tarnwick::appendMagnetLink(plain, "AB&'", "Title & more", {}, tarnwick::LinkText::Plain);
    EXPECT_EQ(plain, "magnet:?xt=urn:btih:AB&'");
    std::string html;
    tarnwick::appendMagnetLink(html, "AB&'", "Title & more", {}, tarnwick::LinkText::HtmlAttribute);
    EXPECT_EQ(html, "magnet:?xt=urn:btih:AB&amp;&apos;");
}

TEST(EngineMagnetLink, TrackerAddresses) {
    for (const std::string address :
         {"udp://t:80/a", "UDP://t", "http://t/a?b=c&d", "Https://t", "wss://t.example/x", "udp://\xC3\xA9"}) {
        EXPECT_TRUE(tarnwick::isTrackerAddress(address)) << address;
    }
    for (const std::string address : {"", "udp://", "udp:/t", "ftp://t", "ws://t", "javascript:alert(1)//", "t.example",
                                      "udp://a b", "udp://a\x01", "udp://a\x7F", " udp://t"}) {
        EXPECT_FALSE(tarnwick::isTrackerAddress(address)) << address;
    }
}

TEST(EngineMagnetLink, TrackerListsTakeTheAddressesAndNameTheFirstRefused) {
    const auto list = tarnwick::readTrackers(" udp://a:1\r\n\r\nhttp://b/x ftp://c\twss://d\nudp://e gopher://f\n");
    EXPECT_EQ(list.trackers, (std::vector<std::string>{"udp://a:1", "http://b/x", "wss://d", "udp://e"}));
    EXPECT_EQ(
        list.problem,
        "\"ftp://c\" is no tracker address: a tracker's address starts with udp://, http://, https:// or wss://.");
    EXPECT_EQ(tarnwick::readTrackers("  \n ").trackers, std::vector<std::string>{});
    EXPECT_EQ(tarnwick::readTrackers("udp://a").problem, "");

    // Every link carries all of them: the first that fit are kept.
    std::string many;
    for (int i = 0; i < 20; ++i) many += "udp://" + std::string(994, char('a' + i)) + "\n";
    const auto cut = tarnwick::readTrackers(many);
    EXPECT_EQ(cut.trackers.size(), 16u);
    EXPECT_EQ(cut.trackers.back(), "udp://" + std::string(994, 'p'));
    EXPECT_EQ(cut.problem, "The trackers take 20000 bytes together, more than the 16384 a magnet link may carry.");
    EXPECT_EQ(tarnwick::trackersTooLong(cut.trackers), std::nullopt);
}

}  // namespace
