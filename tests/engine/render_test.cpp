/*
 * Checks the HTML fragment written for one hit, byte for byte, for KAT, TPB and BIT records. The
 * table test takes the path of a hit: slots fill a record, scoreTitle matches the query and yields
 * the highlighted title with its mask, and renderFragment turns these into markup at the end of a
 * bucket. The other two tests skip the scoring and pass a title of their own with an empty mask,
 * to look closely at the escaping of the cache address and at the BIT category.
 */
#include "engine/render/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query/query.h"

using namespace std::string_literals;
using tarnwick::DumpRecord;
using tarnwick::Source;

namespace {

// One row of the table. The slots are copied by index, so a value's position decides its meaning,
// and that differs by source: the hash stands in slot 0 for KAT and BIT but in slot 7 for TPB, and
// the size in slot 5 for KAT but in slot 2 for TPB.
struct RenderCase {
    std::string name;
    Source source;
    std::vector<std::string> slots;
    std::string query;
    // The exact bytes expected, so a changed space or quote in the renderer fails the row.
    std::string fragment;
};

// 1451649600 is 2016-01-01 12:00 UTC: the same calendar date in both zones the suite runs under.
const std::vector<RenderCase>& renderCases() {
    // Static, so the reference handed out stays valid after the call. Sizes count in steps of
    // 1024: 1572864 is 1.5 * 1024 * 1024 and gives 1.5MB, while 1073741825, one byte over 1024
    // cubed, still gives 1GB. The NUL rows need the s suffix, because a plain literal turned into
    // a string would end at its first NUL.
    static const std::vector<RenderCase> cases = {
        {"kat",
         Source::KAT,
         {"HASH", "Tom & Jerry <HD>", "Movies", "", "", "1572864", "", "3", "10", "20", "1451649600", "1"},
         "jerry",
         "<p><a href='magnet:?xt=urn:btih:HASH'>Tom &amp; <b>Jerry</b> &lt;HD&gt;</a><br />seeds: 10 | peers: 20 | "
         "size: 1.5MB | type: Movies | files: 3 | verified: yes | date: 2016-01-01 | "
         "<a href='https://cache.test/torrent/HASH.torrent'>get .torrent</a></p><hr />"},
        {"kat unconvertible size and date, empty verified",
         Source::KAT,
         {"H'", "Some <b> title", "TV", "", "", "n/a", "", "", "", "", "soon&", ""},
         "title",
         "<p><a href='magnet:?xt=urn:btih:H&apos;'>Some &lt;b&gt; <b>title</b></a><br />seeds:  | peers:  | "
         "size: n/a | type: TV | files:  | verified: no | date: soon&amp; | "
         "<a href='https://cache.test/torrent/H&apos;.torrent'>get .torrent</a></p><hr />"},
        {"kat nul bytes left out",
         Source::KAT,
         {"H\0"s, "Nul\0Title"s, "Mo\0vies"s, "", "", "2048\0"s, "", "1", "2", "3", "1451649600\0"s, "1"},
         "title",
         "<p><a href='magnet:?xt=urn:btih:H'>Nul<b>Title</b></a><br />seeds: 2 | peers: 3 | size: 2KB | "
         "type: Movies | files: 1 | verified: yes | date: 2016-01-01 | "
         "<a href='https://cache.test/torrent/H.torrent'>get .torrent</a></p><hr />"},
        {"tpb",
         Source::TPB,
         {"7", "Hello, World", "1073741825", "12", "Video", "HD - Movies", "o'neil \"x\"", "ABCDEF", "2010-01-01 10:00",
          "z"},
         "world hello",
         "<p><a href='magnet:?xt=urn:btih:ABCDEF'><b>Hello</b>, <b>World</b></a><br />size: 1GB | "
         "type: Video (HD - Movies) | files: 12 | uploader: o&apos;neil &quot;x&quot; | date: 2010-01-01 10:00 | "
         "<a href='https://cache.test/torrent/ABCDEF.torrent'>get .torrent</a></p><hr />"},
        {"tpb unconvertible size",
         Source::TPB,
         {"", "Book", "abc", "", "Other", "E-books", "", "H", "<d>", ""},
         "book",
         "<p><a href='magnet:?xt=urn:btih:H'><b>Book</b></a><br />size: abc | type: Other (E-books) | files:  | "
         "uploader:  | date: &lt;d&gt; | <a href='https://cache.test/torrent/H.torrent'>get .torrent</a></p><hr />"},
        {"bit",
         Source::BIT,
         {"B1", "Some Movie 2010", "Video Movies", "http://bitsnoop.test/x?a=1&b=2", ""},
         "movie",
         "<p><a href='magnet:?xt=urn:btih:B1'>Some <b>Movie</b> 2010</a><br />type: Video - Movies | "
         "<a href='http://bitsnoop.test/x?a=1&amp;b=2' target='_blank'>more info</a> | "
         "<a href='https://cache.test/torrent/B1.torrent'>get .torrent</a></p><hr />"},
        {"bit scheme in capitals, category without space",
         Source::BIT,
         {"B2", "Track", "Audio", "HTTPS://x.test/", ""},
         "track",
         "<p><a href='magnet:?xt=urn:btih:B2'><b>Track</b></a><br />type: Audio | "
         "<a href='HTTPS://x.test/' target='_blank'>more info</a> | "
         "<a href='https://cache.test/torrent/B2.torrent'>get .torrent</a></p><hr />"},
        {"bit foreign scheme",
         Source::BIT,
         {"B3", "Show", "Video TV", "javascript:x()", ""},
         "show",
         "<p><a href='magnet:?xt=urn:btih:B3'><b>Show</b></a><br />type: Video - TV | "
         "<a href='' target='_blank'>more info</a> | "
         "<a href='https://cache.test/torrent/B3.torrent'>get .torrent</a></p><hr />"},
        {"bit address too short for its scheme",
         Source::BIT,
         {"B4", "Show", "Other", "http:/", ""},
         "show",
         "<p><a href='magnet:?xt=urn:btih:B4'><b>Show</b></a><br />type: Other | "
         "<a href='' target='_blank'>more info</a> | "
         "<a href='https://cache.test/torrent/B4.torrent'>get .torrent</a></p><hr />"},
    };
    return cases;
}

TEST(EngineRender, Fragments) {
    for (const auto& c : renderCases()) {
        DumpRecord record;
        // A row must not list more values than the record has slots; nothing here checks the
        // index.
        for (std::size_t i = 0; i < c.slots.size(); ++i) record.slots[i] = c.slots[i];
        std::string highlighted;
        tarnwick::MarkupMask mask;
        // Must run before the rendering, since it fills the highlighted title and the mask. A
        // score below 1 would mean that the query misses the row's title, and the assertion then
        // ends the whole test, later rows included.
        ASSERT_GE(tarnwick::scoreTitle(record.slots[1], tarnwick::parseQueryTerms(c.query), false, highlighted, mask),
                  1)
            << c.name;
        // Text already in the bucket must survive, which shows that a fragment is appended and
        // does not replace what stands there.
        std::string bucket = "earlier|";
        // The mask tells the inserted tags from the title's own text: for "Tom & Jerry <HD>" the
        // <b> around Jerry stays markup while <HD> becomes &lt;HD&gt;.
        tarnwick::renderFragment(c.source, record, highlighted, mask, "https://cache.test", {}, bucket);
        EXPECT_EQ(bucket, "earlier|" + c.fragment) << c.name;
    }
}

// The cache address lands in an attribute quoted with apostrophes, so an unescaped apostrophe in
// it would end the attribute and let the rest through as markup.
TEST(EngineRender, CacheAddressIsEscaped) {
    for (const Source source : {Source::KAT, Source::TPB, Source::BIT}) {
        DumpRecord record;
        // TPB reads the hash from slot 7 and the others from slot 0; filling both lets one record
        // serve each source.
        record.slots[0] = record.slots[7] = "H";
        record.slots[1] = "Title";
        std::string bucket;
        tarnwick::renderFragment(source, record, record.slots[1], {}, "https://x'><script>alert(1)</script>&", {},
                                 bucket);
        EXPECT_NE(
            bucket.find("<a href='https://x&apos;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;/torrent/H.torrent'>"),
            std::string::npos)
            << bucket;
        // Searches the whole fragment, not just the link, for a tag that got through.
        EXPECT_EQ(bucket.find("<script>"), std::string::npos) << bucket;
    }
}

// Each space of the category becomes " - " on its own, without collapsing or trimming: the two
// spaces after Video give " -  - ", and the trailing one gives a last " - " before the separator.
TEST(EngineRender, BitCategoryIsWrittenWithDashes) {
    DumpRecord record;
    record.slots[0] = "H";
    record.slots[1] = "Title";
    record.slots[2] = "Video  Movies <HD> ";
    std::string bucket;
    // The title argument differs from slot 1 on purpose: the link text is taken from the argument.
    tarnwick::renderFragment(Source::BIT, record, "<b>Title</b>", {}, "https://c.test", {}, bucket);
    EXPECT_NE(bucket.find("type: Video -  - Movies - &lt;HD&gt; -  | "), std::string::npos) << bucket;
    // Without a mask every title byte is the title's own text.
    EXPECT_NE(bucket.find("'>&lt;b&gt;Title&lt;/b&gt;</a>"), std::string::npos) << bucket;
}

}  // namespace
