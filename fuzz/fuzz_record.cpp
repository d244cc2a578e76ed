// One dump line through the splitter, the category filter, the scorer and the renderer.
// Input: byte 0 = source (bits 0-1, 3 counts as KAT), case-sensitive (bit 2); bytes 1-2 = the ten
// category flags; byte 3 = where the line is cut for the piecewise splitter; then the query up to
// the first line feed; the rest, up to the next line feed, is the dump line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/fast/line_view.h"
#include "engine/query/query.h"
#include "engine/records/category.h"
#include "engine/records/dump_record.h"
#include "engine/records/source_format.h"
#include "engine/records/splitter.h"
#include "engine/render/display_text.h"
#include "engine/render/magnet_link.h"
#include "engine/render/render.h"
#include "fuzz/fuzz_checks.h"
#include "tests/support/magnet_reader.h"

namespace {

using tarnwick::DumpRecord;
using tarnwick::Source;
using tarnwick::fuzz::escapedDumpText;
using tarnwick::fuzz::require;

// The renderer writes its links from this base and fragmentParts matches against it, so both must
// get the same value or the shape check in checkFragment fails.
constexpr std::string_view kCacheBase = "https://cache.example";

// A plain byte-by-byte split that the engine's three splitters are held to. A field is stored only
// when its separator arrives, so text after the last separator is dropped: "a|b|c" fills slots 0
// and 1 and c is lost.
DumpRecord modelSplit(Source source, std::string_view line) {
    DumpRecord r;
    const std::size_t slots = tarnwick::sourceFormat(source).slotCount;
    const char sep = source == Source::TPB ? ',' : '|';
    std::string field;
    std::size_t slot = 0;
    bool quoted = false;
    for (char c : line) {
        // Quotes count only for TPB and never enter the field; between them a comma is ordinary
        // text. The line x,"a,b",c, gives x, then a,b, then c.
        if (source == Source::TPB && c == '"') {
            quoted = !quoted;
        } else if (c == sep && !quoted) {
            // Fields beyond the source's slot count are read and thrown away, but the field is
            // still cleared so that its text cannot run into the next one.
            if (slot < slots) r.slots[slot++] = field;
            field.clear();
        } else if (field.size() < tarnwick::kFieldCap) {
            // Bytes past the cap are dropped while separators and quotes are still obeyed, so an
            // overlong field is cut short without shifting the fields after it.
            field += c;
        }
    }
    return r;
}

// Flag 0 accepts every line. Otherwise the ticked flags form a union: one match is enough, and
// with no flag ticked nothing is accepted.
bool modelAccept(Source source, const DumpRecord& r, const std::array<bool, 10>& cat) {
    if (cat[0]) return true;
    const std::string& s2 = r.slots[2];
    // The search for a space starts at the second byte, so a leading space belongs to the word:
    // "Video Movies" gives "Video", " x y" gives " x", and text without a later space is taken
    // whole.
    const std::string_view word = std::string_view(s2).substr(0, s2.empty() ? 0 : s2.find(' ', 1));
    const std::string& s4 = r.slots[4];
    const std::string& s5 = r.slots[5];
    for (int i = 1; i <= 9; ++i) {
        if (!cat[i]) continue;
        bool ok = false;
        switch (source) {
            case Source::KAT: {
                // The index is the flag number. Entry 0 is only a placeholder, since the loop
                // starts at 1, and the comparison is exact, including case.
                static constexpr std::string_view kKat[] = {"",      "Movies", "TV",    "Anime", "Applications",
                                                            "Games", "Music",  "Books", "Other", "XXX"};
                ok = s2 == kKat[i];
                break;
            }
            case Source::TPB:
                // Flag 1 takes every "Video" line, while 2 and 3 also need a matching slot 5; a
                // "Video" line with some other slot 5 is therefore reached by flag 1 alone.
                switch (i) {
                    case 1: ok = s4 == "Video"; break;
                    case 2: ok = s4 == "Video" && (s5 == "Movies" || s5 == "HD - Movies"); break;
                    case 3: ok = s4 == "Video" && (s5 == "TV Shows" || s5 == "HD - TV Shows"); break;
                    case 4: ok = s4 == "Applications"; break;
                    case 5: ok = s4 == "Games"; break;
                    case 6: ok = s4 == "Audio"; break;
                    case 7: ok = s5 == "E-books"; break;
                    case 8: ok = s4 == "Other"; break;
                    case 9: ok = s4 == "Porn"; break;
                }
                break;
            case Source::BIT:
                // Flags overlap here: "Other Ebooks" passes under 7 and under 8, and "Other XXX"
                // under 8 and under 9. Flag 3 covers both TV and Anime.
                switch (i) {
                    case 1: ok = word == "Video"; break;
                    case 2: ok = s2 == "Video Movies"; break;
                    case 3: ok = s2 == "Video TV" || s2 == "Video Anime"; break;
                    case 4: ok = word == "Software"; break;
                    case 5: ok = word == "Games"; break;
                    case 6: ok = word == "Audio"; break;
                    case 7: ok = s2 == "Other Ebooks"; break;
                    case 8: ok = word == "Other"; break;
                    case 9: ok = s2 == "Video XXX" || s2 == "Other XXX"; break;
                }
                break;
        }
        if (ok) return true;
    }
    return false;
}

// Only ASCII capitals are folded, by adding 32, so the result does not depend on the locale; the
// prefixes passed to ci must be lower case.
bool startsWithWebScheme(std::string_view s) {
    auto ci = [&](std::string_view p) {
        if (s.size() < p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if ((s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 32 : s[i]) != p[i]) return false;
        return true;
    };
    return ci("http://") || ci("https://");
}

// Escapes one byte at a time so that each index still lines up with the mask. Bytes past the end
// of a short mask count as unflagged and are escaped.
std::string escapedUnderMask(const std::string& text, const tarnwick::MarkupMask& mask) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        out += (i < mask.size() && mask[i]) ? std::string(1, text[i]) : escapedDumpText(text.substr(i, 1));
    return out;
}

// Takes one fragment apart and compares each part with the record it came from. The fixed shape is
// required first, because the later checks index the parts by position.
void checkFragment(Source source, const DumpRecord& before, const std::string& highlighted,
                   const tarnwick::MarkupMask& mask, std::string_view fragment) {
    require(fragment.find('\0') == std::string_view::npos, "a NUL byte reached the page", fragment);
    const auto parts = tarnwick::fuzz::fragmentParts(source, fragment, kCacheBase);
    require(parts.has_value(), "fragment does not have the fixed shape", fragment);
    const std::string_view title = (*parts)[1];
    // The info hash sits in slot 7 for TPB and in slot 0 for the other two sources. It is expected
    // twice, as the first and the last part.
    const std::size_t hashSlot = source == Source::TPB ? 7 : 0;
    require((*parts)[0] == escapedDumpText(before.slots[hashSlot]), "info hash not written escaped", fragment);
    require(parts->back() == (*parts)[0], "the two info hashes differ", fragment);
    require(title == escapedUnderMask(highlighted, mask), "title not written under its mask", fragment);
    // The title's markers are the bytes its mask flags (later terms may match inside earlier markers
    // and split them, so their text cannot tell them): the title part must be exactly the title
    // with those bytes raw and every other byte escaped; the other parts are dump text only.
    std::size_t markerBytes = 0;
    for (std::size_t i = 0; i < mask.size() && i < highlighted.size(); ++i) {
        if (!mask[i]) continue;
        const char c = highlighted[i];
        require(c == '<' || c == '/' || c == 'b' || c == '>', "a flagged byte is not marker text", fragment);
        ++markerBytes;
    }
    // An opening marker has 3 bytes and a closing one 4, so two highlighted words flag 14 bytes. A
    // remainder means that part of a marker was lost or flagged twice.
    require(markerBytes % 7 == 0, "markers do not come in <b></b> pairs", fragment);
    for (std::size_t k = 0; k < parts->size(); ++k)
        require(k == 1 || tarnwick::fuzz::isEscapedText((*parts)[k]), "raw markup byte from dump text", fragment);
    if (source == Source::BIT) {
        std::string type;
        // Spaces are widened before escaping, so "Video Movies" is expected as "Video - Movies".
        for (char c : before.slots[2]) type += c == ' ' ? std::string(" - ") : std::string(1, c);
        require((*parts)[2] == escapedDumpText(type), "BIT type not written escaped", fragment);
        const std::string& address = before.slots[3];
        require((*parts)[3] == (startsWithWebScheme(address) ? escapedDumpText(address) : std::string()),
                "more-info address written against its scheme rule", fragment);
    }
    if (source == Source::KAT) {
        const std::string_view verified = (*parts)[7];
        require(verified == (before.slots[11] == "1" ? "yes" : "no"), "verified flag", fragment);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int code = data[0] & 3;
    const Source source = code == 1 ? Source::TPB : code == 2 ? Source::BIT : Source::KAT;
    const bool caseSen = data[0] & 4;
    std::array<bool, 10> cat{};
    // Byte 1 holds flags 0 to 7 and the low two bits of byte 2 hold flags 8 and 9; the upper six
    // bits are ignored.
    const unsigned flags = data[1] | (data[2] << 8);
    for (int i = 0; i < 10; ++i) cat[i] = flags & (1u << i);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::size_t lf = rest.find('\n');
    const std::string_view query = rest.substr(0, lf);
    std::string_view line = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    line = line.substr(0, line.find('\n'));

    DumpRecord record;
    // Old text is planted so that the comparison of all slots also proves that splitLine clears
    // what a short line does not fill.
    record.slots[0] = "left over from an earlier line";
    tarnwick::splitLine(source, line, record);
    const DumpRecord model = modelSplit(source, line);
    require(record.slots == model.slots, "splitLine differs from the model", line);

    // The same line in two pieces, into a record that held another line before.
    DumpRecord pieces;
    pieces.slots[1] = "earlier title";
    tarnwick::LineSplitter splitter(source);
    // The cut ranges from 0 to the full length, so either piece may be empty: for a 3-byte line,
    // byte value 7 gives 7 % 4 = 3 and an empty second piece.
    const std::size_t cut = line.empty() ? 0 : data[3] % (line.size() + 1);
    // One begin, the pieces in order, then one finish: a half-read field or an open quote at the
    // cut has to carry over from one feed to the next.
    splitter.begin(pieces);
    splitter.feed(line.substr(0, cut), pieces);
    splitter.feed(line.substr(cut), pieces);
    splitter.finish(pieces);
    require(pieces.slots == model.slots, "piecewise split differs from splitLine", line);

    // The fast scan's split into views, into a record that viewed a longer line before.
    DumpRecord views;
    const std::string longer = "a|b|c|d|e|f|g|h|i|j|k|l|m|,x\"y\"z,p\"q\"r,s,t,u,v,w,x,y,z,";
    tarnwick::viewLine(tarnwick::sourceFormat(source), longer, views);
    tarnwick::viewLine(tarnwick::sourceFormat(source), line, views);
    // Every slot is compared, even those the source does not use, so a view left from the longer
    // line shows up as a difference.
    for (std::size_t slot = 0; slot < tarnwick::kMaxSlots; ++slot) {
        require(views.field(slot) == model.slots[slot], "viewLine differs from splitLine", line);
    }

    const bool accepted = tarnwick::acceptCategory(source, record, cat);
    require(accepted == modelAccept(source, record, cat), "acceptCategory differs from the model", line);

    const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(query);
    if (!accepted || !terms.valid()) return 0;
    std::string highlighted;
    tarnwick::MarkupMask mask;
    if (tarnwick::scoreTitle(record.slots[1], terms, caseSen, highlighted, mask) < 1) return 0;
    // The bucket starts non-empty so that overwriting it would be noticed; only the text after
    // this prefix goes to checkFragment.
    const std::string earlier = "<p>earlier</p><hr />";
    std::string bucket = earlier;
    tarnwick::renderFragment(source, record, highlighted, mask, std::string(kCacheBase), {}, bucket);
    require(bucket.starts_with(earlier), "renderFragment did not append", bucket);
    checkFragment(source, record, highlighted, mask, std::string_view(bucket).substr(earlier.size()));

    // A link with the name and trackers reads back, as a client reads it, to the hash, the title
    // as the page shows it (UTF-8, no NUL) and the trackers, whatever the dump text holds.
    const tarnwick::MagnetOptions named{true, {"udp://t.example:1/a?b=c&d=e#f", "wss://u.example/%41+"}};
    std::string page;
    tarnwick::renderFragment(source, record, highlighted, mask, std::string(kCacheBase), named, page);
    const tarnwick::SourceFormat& format = tarnwick::sourceFormat(source);
    std::string shown = tarnwick::displayText(format.text(record, tarnwick::Field::Title));
    std::erase(shown, '\0');
    const auto read = tarnwick::support::readMagnet(tarnwick::support::firstHref(page));
    require(read.has_value(), "a named magnet link does not read back", page);
    require(read->xt == "urn:btih:" + std::string(format.text(record, tarnwick::Field::InfoHash)) &&
                read->dn == shown && read->tr == named.trackers,
            "a named magnet link reads back to other values", page);
    return 0;
}
