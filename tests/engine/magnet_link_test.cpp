/*
 * Checks that a magnet link carries its hash, title and trackers so that a client reads back
 * exactly what went in, whatever characters they hold. Links are built directly by
 * appendMagnetLink and also taken from a rendered fragment, and the two must agree before
 * readMagnet splits the link into its fields. The remaining tests cover the bare link, which
 * addresses count as trackers, and how a typed list is split and cut to the size a link may carry.
 */
#include "engine/render/magnet_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/render/render.h"
#include "tests/support/magnet_reader.h"

using namespace std::string_literals;
using tarnwick::MagnetOptions;
using tarnwick::support::firstHref;
using tarnwick::support::readMagnet;

namespace {

// These hold characters with a meaning inside a link (&, #, +, %) and, in the last one, a byte
// that is not UTF-8. Trackers must come back byte for byte, whereas titles are converted to UTF-8.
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

// In the title that is not UTF-8 each high byte becomes a character of its own: 0x80 turns into
// the euro sign and the lone 0xC3 into U+00C3. Titles that are valid UTF-8 keep their bytes.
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
                // With neither name nor trackers the link is the bare hash, which has its own test
                // below.
                if (!name && trackers.empty()) continue;
                const MagnetOptions options{name, trackers};
                for (const tarnwick::Source source :
                     {tarnwick::Source::KAT, tarnwick::Source::TPB, tarnwick::Source::BIT}) {
                    tarnwick::DumpRecord record;
                    // The hash itself looks like a further parameter. It must come back whole
                    // within xt and add nothing to the trackers.
                    record.slots[0] = record.slots[7] = "C0FFEE&tr=x";
                    record.slots[1] = c.title;
                    // The page's title is highlighted; the link's name is not.
                    const std::string highlighted = "<b>" + c.title + "</b>";
                    // The mask has one entry for each byte and flags the added "<b>" and "</b>".
                    // With an empty title the 3 and 4 flags fill the 7 bytes exactly.
                    tarnwick::MarkupMask mask(highlighted.size(), 0);
                    std::fill_n(mask.begin(), 3, 1);
                    std::fill_n(mask.end() - 4, 4, 1);
                    std::string fragment;
                    tarnwick::renderFragment(source, record, highlighted, mask, "https://c.test", options, fragment);
                    std::string plain;
                    tarnwick::appendMagnetLink(plain, "C0FFEE&tr=x", c.title, options, tarnwick::LinkText::Plain);
                    EXPECT_EQ(firstHref(fragment), plain) << c.name;
                    const auto parsed = readMagnet(plain);
                    ASSERT_TRUE(parsed) << c.name << ": " << plain;
                    EXPECT_EQ(parsed->xt, "urn:btih:C0FFEE&tr=x") << c.name;
                    // An empty title with the name switched on gives a dn that is present but
                    // empty, which differs from no dn at all.
                    EXPECT_EQ(parsed->dn, name ? std::optional<std::string>(c.shown) : std::nullopt) << c.name;
                    EXPECT_EQ(parsed->tr, trackers) << c.name;
                }
            }
        }
    }
}

TEST(EngineMagnetLink, BareLinkIsTheHashAsItIs) {
    std::string plain;
    // Without options the title is ignored and the hash is not percent-encoded; only the HTML form
    // below escapes it, for the attribute.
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
    // Something must follow the slashes, and blanks, control characters and 0x7F are refused
    // anywhere. A leading space is not trimmed here; splitting a list at white space is the work
    // of readTrackers.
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
    // Each address takes 6 + 994 = 1000 bytes. Sixteen make 16000 and fit into 16384, a
    // seventeenth would not, so the last one kept is made of 'p', the sixteenth letter.
    for (int i = 0; i < 20; ++i) many += "udp://" + std::string(994, char('a' + i)) + "\n";
    const auto cut = tarnwick::readTrackers(many);
    EXPECT_EQ(cut.trackers.size(), 16u);
    EXPECT_EQ(cut.trackers.back(), "udp://" + std::string(994, 'p'));
    EXPECT_EQ(cut.problem, "The trackers take 20000 bytes together, more than the 16384 a magnet link may carry.");
    EXPECT_EQ(tarnwick::trackersTooLong(cut.trackers), std::nullopt);
}

}  // namespace
