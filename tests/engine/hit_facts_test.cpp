/*
 * Checks the facts that travel with each search hit, from raw dump line to finished page. The
 * first test splits single lines and compares one sort key at a time with a table. The second runs
 * whole scans over a generated dump, with both examiners and several chunk sizes, and collects the
 * hits through a recording sink. Every such run must give the same hits in the same order, so a
 * difference points at how lines are cut or examined.
 */
#include "engine/records/hit_facts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "engine/records/splitter.h"
#include "scan_support.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

struct KeyCase {
    Source source;
    std::string line;
    HitKey key;
    KeyValue value;
};

TEST(EngineHitFacts, KeysAreReadAsThePageReadsTheFields) {
    // A default KeyValue stands for a field that is absent or unreadable, which the table keeps
    // apart from a real 0.
    const KeyValue none;
    const auto whole = [](std::int64_t v) { return KeyValue::whole(v); };
    const auto decimal = [](double v) { return KeyValue::decimal(v); };
    // KAT: hash|title|category|url|torrent|size|-|files|seeds|peers|date|verified|
    const std::string kat = "H|T|Movies|u|t| 1.5e3MB|x|0012|+7|-3|1345699538z|1|";
    // Numbers are read from the front and the rest is dropped: " 1.5e3MB" gives 1500 with the unit
    // ignored, "0012" gives 12 and "0x10" gives 0. A whole number past the 64-bit range gives no
    // value instead of being clamped. TPB dates count as UTC, and text that is no time at all
    // leaves midnight, so "1969-12-31 nonsense" is -86400; a time in the right form but out of
    // range, such as 24:00:00, voids the whole date.
    const std::vector<KeyCase> cases = {
        {Source::KAT, kat, HitKey::Size, decimal(1500)},
        {Source::KAT, kat, HitKey::Files, whole(12)},
        {Source::KAT, kat, HitKey::Seeds, whole(7)},
        {Source::KAT, kat, HitKey::Peers, whole(-3)},
        {Source::KAT, kat, HitKey::Date, whole(1345699538)},
        {Source::KAT, "H|T|M|u|t|.5|x|abc||99999999999999999999|zz|1|", HitKey::Size, decimal(0.5)},
        {Source::KAT, "H|T|M|u|t|.5|x|abc||99999999999999999999|zz|1|", HitKey::Files, none},
        {Source::KAT, "H|T|M|u|t|.5|x|abc||99999999999999999999|zz|1|", HitKey::Seeds, none},
        {Source::KAT, "H|T|M|u|t|.5|x|abc||99999999999999999999|zz|1|", HitKey::Peers, none},
        {Source::KAT, "H|T|M|u|t|.5|x|abc||99999999999999999999|zz|1|", HitKey::Date, none},
        {Source::KAT, "H|T|M|u|t|1|x|1|9223372036854775807|-9223372036854775808|9223372036854775808|", HitKey::Seeds,
         whole(INT64_MAX)},
        {Source::KAT, "H|T|M|u|t|1|x|1|9223372036854775807|-9223372036854775808|9223372036854775808|", HitKey::Peers,
         whole(INT64_MIN)},
        {Source::KAT, "H|T|M|u|t|1|x|1|9223372036854775807|-9223372036854775808|9223372036854775808|", HitKey::Date,
         none},
        {Source::KAT, "H|T|M|u|t|inf|x|0x10|", HitKey::Size, none},
        {Source::KAT, "H|T|M|u|t|inf|x|0x10|", HitKey::Files, whole(0)},
        // TPB: id,title,size,files,category,subcategory,uploader,hash,added,seeders (never stored)
        {Source::TPB, "1,T,1189514494,3,Video,Movies,u,H,2014-01-19 19:01:10,5", HitKey::Date, whole(1390158070)},
        {Source::TPB, "1,T,1189514494,3,Video,Movies,u,H,2014-01-19 19:01:10,5", HitKey::Size, decimal(1189514494)},
        {Source::TPB, "1,T,1189514494,3,Video,Movies,u,H,2014-01-19 19:01:10,5", HitKey::Files, whole(3)},
        {Source::TPB, "1,T,1189514494,3,Video,Movies,u,H,2014-01-19 19:01:10,5", HitKey::Seeds, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2000-02-29,", HitKey::Date, whole(951782400)},
        {Source::TPB, "1,T,1,3,V,M,u,H,1969-12-31 nonsense,", HitKey::Date, whole(-86400)},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-13-01,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2012-02-29 23:59:59,", HitKey::Date, whole(1330559999)},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-02-30 10:00:00,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,1900-02-29,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-04-31,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-01-00,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-01-19 25:61:99,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-01-19 24:00:00,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014-01-19 23:60:00,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,14-01-19,", HitKey::Date, none},
        {Source::TPB, "1,T,1,3,V,M,u,H,2014/01/19,", HitKey::Date, none},
        {Source::BIT, "H|T|Video Movies|http://x|", HitKey::Size, none},
        {Source::BIT, "H|T|Video Movies|http://x|", HitKey::Date, none},
    };
    for (const KeyCase& c : cases) {
        // A fresh record for each line, so that no slot filled by an earlier, longer line can pass
        // for a field of this one.
        DumpRecord record;
        splitLine(c.source, c.line, record);
        const HitKeys keys = readHitKeys(sourceFormat(c.source), record);
        const std::string what = c.line + " key " + std::to_string(static_cast<int>(c.key));
        EXPECT_EQ(keys[c.key], c.value) << what;
        // The kind is compared separately, so the test does not rely on equality telling a whole 3
        // from a decimal 3.
        EXPECT_EQ(keys[c.key].isWhole(), c.value.isWhole()) << what;
    }
}

// A sink that keeps what each page holds of each hit, as a sink that orders or counts them would.
class HitRecorder final : public PageSink {
public:
    // The bytes are copied into a string of their own, so they can be compared after the scan
    // whatever becomes of the page's storage.
    struct Seen {
        std::int64_t lineStart;
        int score;
        KeyValue seeds;
        std::string bytes;
    };
    bool page(PageParts parts, PageEnd) override {
        std::string pieces;
        parts.forEachPiece([&](std::string_view piece) { pieces += piece; });
        std::string joined;
        // Hits pile up in one list across pages, so this page's count is the growth since here.
        const std::size_t before = seen.size();
        parts.forEachHit([&](const PageHit& hit, std::string_view bytes) {
            seen.push_back({hit.facts.lineStart, hit.facts.score, hit.facts.keys[HitKey::Seeds], std::string(bytes)});
            joined += bytes;
        });
        EXPECT_EQ(joined, pieces) << "the hits' bytes are not the page";
        EXPECT_EQ(parts.hitCount(), seen.size() - before);
        pages.push_back(parts.join());
        return true;
    }
    std::vector<Seen> seen;
    std::vector<std::string> pages;
};

// Every hit reaches the page with its line's offset, its score, its keys and exactly its own bytes,
// whichever examiner found it and however the chunks cut the lines.
TEST(EngineHitFacts, PagesKeepEachHitsFacts) {
    std::string dump;
    std::vector<std::int64_t> starts;
    for (int i = 0; i < 40; ++i) {
        starts.push_back(static_cast<std::int64_t>(dump.size()));
        const std::string title = i % 3 == 0 ? "matrix reloaded" : "matrix";
        dump += "H" + std::to_string(i) + "|" + title + "|Movies|u|t|100|x|1|" + std::to_string(i * 7) + "|2|1|1|" +
                std::string(static_cast<std::size_t>(i % 5) * 9, 'p') + "\n";
    }
    TempDir dir;
    const std::string path = dir.write("kat.txt", dump);
    for (const auto examiner : {ScanTuning::Examiner::Plain, ScanTuning::Examiner::Fast}) {
        for (const std::int64_t chunk : {std::int64_t{7}, std::int64_t{64}, kChunkSize}) {
            ScanInputs inputs;
            inputs.source = Source::KAT;
            inputs.dumpPath = path;
            inputs.cat_checked[0] = true;
            inputs.cacheBase = "https://c.test";
            SearchState state;
            ScanTuning tuning;
            tuning.chunkSize = chunk;
            tuning.examiner = examiner;
            inputs.threads = 3;
            HitRecorder sink;
            const HtmlFragmentFormat format(inputs.cacheBase);
            // No title holds "nothing", and all 40 lines must still be hits. Titles with both
            // other words score 2, those with matrix alone score 1.
            ASSERT_FALSE(runScan("matrix ~nothing reloaded", inputs, state, sink, format, tuning));
            ASSERT_EQ(sink.seen.size(), 40u) << chunk;
            // Best score first, then file order.
            std::vector<int> order;
            for (int i = 0; i < 40; i += 3) order.push_back(i);
            for (int i = 0; i < 40; ++i) {
                if (i % 3 != 0) order.push_back(i);
            }
            for (std::size_t k = 0; k < order.size(); ++k) {
                const auto& hit = sink.seen[k];
                const int i = order[k];
                EXPECT_EQ(hit.lineStart, starts[static_cast<std::size_t>(i)]) << chunk << " hit " << k;
                EXPECT_EQ(hit.score, i % 3 == 0 ? 2 : 1) << chunk << " hit " << k;
                EXPECT_EQ(hit.seeds, KeyValue::whole(i * 7)) << chunk << " hit " << k;
                // The quote right after the number keeps H1 from passing for H10. Together with
                // the ending checked below, this shows that the bytes begin and end on the hit's
                // own entry.
                EXPECT_TRUE(hit.bytes.starts_with("<p><a href='magnet:?xt=urn:btih:H" + std::to_string(i) + "'>"))
                    << hit.bytes;
                EXPECT_TRUE(hit.bytes.ends_with("</p><hr />")) << hit.bytes;
            }
        }
    }
}

}  // namespace
