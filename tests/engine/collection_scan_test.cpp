#include "engine/collection/collection_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/collection/listing_log.h"
#include "engine/collection/torrent_groups.h"
#include "engine/collection/torrent_key.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

// The collection of a KAT and a BIT dump written into `dir`, every category, case folded.
CollectionInputs katAndBit(const support::TempDir& dir, const std::string& kat, const std::string& bit,
                           unsigned threads) {
    static const std::atomic<bool> caseSen{false};
    CollectionInputs inputs;
    inputs.choice.cat_checked[0] = true;
    inputs.choice.csen_search = &caseSen;
    inputs.choice.threads = threads;
    inputs.dumps = {{Source::KAT, dir.write("kat.txt", kat)}, {Source::BIT, dir.write("bit.txt", bit)}};
    return inputs;
}

HitRank rankAt(Source source, std::int64_t offset, std::int64_t value) {
    HitRank rank;
    rank.value = KeyValue::whole(value);
    rank.score = 1;
    rank.source = static_cast<std::uint8_t>(source);
    rank.offset = offset;
    return rank;
}

TEST(EngineTorrentGroups, KeepsEachTorrentsBestHitSourcesAndCopies) {
    TorrentGroups groups(false, 1000);
    const std::string hex = "0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7f";
    const auto first = groups.add(hex, rankAt(Source::TPB, 10, 5));
    EXPECT_TRUE(first.best);
    // A worse listing joins without becoming the best; a better one becomes it.
    EXPECT_FALSE(groups.add("ABCDEHD32OZKZGSLL2HW3VXFDOGAVHT7", rankAt(Source::BIT, 0, 4)).best);
    const auto better = groups.add("0044321C7BD3B2AC9A4B5E8F6DD6E51B8C0A9E7F", rankAt(Source::TPB, 90, 7));
    EXPECT_TRUE(better.best);
    EXPECT_EQ(better.id, first.id);
    const TorrentGroups::Group group = groups.group(first.id);
    EXPECT_EQ(group.best.offset, 90);
    EXPECT_EQ(group.copies, 3U);
    EXPECT_EQ(group.sources, (1U << 1) | (1U << 2));
    // No hash: a torrent of its own each time; other texts only with themselves.
    EXPECT_NE(groups.add("", rankAt(Source::KAT, 1, 1)).id, groups.add("", rankAt(Source::KAT, 2, 1)).id);
    EXPECT_EQ(groups.add("odd", rankAt(Source::KAT, 3, 1)).id, groups.add("odd", rankAt(Source::BIT, 3, 1)).id);
    EXPECT_NE(groups.add("odd", rankAt(Source::KAT, 4, 1)).id, groups.add("ODD", rankAt(Source::KAT, 5, 1)).id);
    EXPECT_EQ(groups.size(), 5U);
    EXPECT_FALSE(groups.overflowed());
}

TEST(EngineTorrentGroups, MoreTorrentsThanTheCapOverflow) {
    TorrentGroups groups(false, 100000);
    char hash[41] = {};
    bool refused = false;
    for (int i = 0; i < 400000 && !refused; ++i) {
        std::snprintf(hash, sizeof hash, "%040x", i * 2654435761U);
        refused = groups.add(hash, rankAt(Source::KAT, i, 1)).id == TorrentGroups::kNone;
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(groups.overflowed());
    EXPECT_LT(groups.size(), 100000U + 1024U * 64U);
}

// Hashes that are no 20 bytes are kept as their texts: long ones count by their bytes, so that a
// dump of long, distinct junk hashes cannot grow memory past the cap's worth.
TEST(EngineTorrentGroups, TextHashesCountByTheirBytes) {
    TorrentGroups groups(false, 1000);
    std::size_t added = 0;
    for (int i = 0; i < 1000 && !groups.overflowed(); ++i) {
        // 4,800 bytes: at least fifty torrents' worth each.
        std::string hash = std::to_string(i) + "-";
        hash.resize(4800, 'q');
        if (groups.add(hash, rankAt(Source::BIT, i, 1)).id != TorrentGroups::kNone) ++added;
    }
    EXPECT_TRUE(groups.overflowed());
    EXPECT_LE(added, 20U);
    // Short texts are torrents of one entry's worth, as hashes of 20 bytes.
    TorrentGroups shortTexts(false, 1000);
    for (int i = 0; i < 400; ++i) shortTexts.add("odd" + std::to_string(i), rankAt(Source::KAT, i, 1));
    EXPECT_FALSE(shortTexts.overflowed());
}

// The log holds its capacity whatever the number of threads adding (each adds to a shard of its
// own), text hashes by their bytes' worth; past it, it says so.
TEST(EngineListingLog, HoldsItsCapacityOnAnyNumberOfThreads) {
    const TorrentKey key = torrentKeyOf("0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7f");
    // Shared shards, and threads with shards of their own.
    for (const bool own : {false, true})
        for (const unsigned threads : {1U, 8U, 64U}) {
            ListingLog log(64 * 100);
            const auto fill = [&](std::size_t entries) {
                std::vector<std::thread> adders;
                for (unsigned t = 0; t < threads; ++t) {
                    adders.emplace_back([&] {
                        ListingLog::Shard* shard = own ? log.ownShard() : nullptr;
                        for (std::size_t i = 0; i < entries / threads; ++i) log.add(key, "", 1, false, shard);
                        if (shard != nullptr) log.closeShard(shard);
                    });
                }
                for (std::thread& adder : adders) adder.join();
            };
            fill(64 * 100);
            EXPECT_FALSE(log.overflowed()) << threads << own;
            std::size_t seen = 0;
            for (std::size_t part = 0; part < log.parts(); ++part) log.forEach(part, [&](const auto&) { ++seen; });
            EXPECT_EQ(seen, 64U * 100U);
            log.add(key, "", 1, false);
            EXPECT_TRUE(log.overflowed()) << threads << own;
        }
    // A text of 210 bytes takes its entry and 11 entries' worth.
    ListingLog texts(120);
    const std::string odd(210, 'q');
    for (int i = 0; i < 10; ++i) texts.add(torrentKeyOf(odd), odd, 0, false);
    EXPECT_FALSE(texts.overflowed());
    texts.add(key, "", 0, false);
    EXPECT_TRUE(texts.overflowed());
}

// A stop shows the best results read so far, with the cursor the page started from.
TEST(EngineCollectionScan, StopShowsTheBestReadSoFarFromThePagesCursor) {
    const support::TempDir dir("tarnwick-collection");
    std::string kat;
    std::string bit;
    for (int i = 0; i < 3000; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%040X|zeta %d|Movies|u|t|100|m|1|%d|0|1300000000|1|\n", i + 1, i, i % 50);
        kat += line;
        std::snprintf(line, sizeof line, "%040X|zeta %d|Video Movies|http://b.org/%d|x\n", i + 2, i, i);
        bit += line;
    }
    std::atomic<bool> stop{false};
    CollectionInputs inputs = katAndBit(dir, kat, bit, 1);
    inputs.choice.stop_search = &stop;
    inputs.choice.order = SortOrder{SortKey::Seeds, false};
    ScanTuning tuning;
    tuning.chunkSize = 4096;
    tuning.examiner = ScanTuning::Examiner::Plain;
    SearchState state;
    const PageOutcome whole = runCollectionPage("zeta", inputs, state, tuning);
    ASSERT_FALSE(whole.error);
    ASSERT_TRUE(whole.resume && whole.resume->last && whole.resume->collection);
    EXPECT_EQ(state.ResultCnt.load(), 1000U);
    // Hashes i + 1 and i + 2: every torrent but the first and the last is listed in both.
    EXPECT_EQ(state.MatchCnt.load(), 6000U);

    stop = true;
    const PageOutcome stopped = runCollectionPage("zeta", inputs, state, tuning);
    ASSERT_FALSE(stopped.error);
    ASSERT_TRUE(stopped.resume);
    EXPECT_FALSE(stopped.resume->last);
    EXPECT_TRUE(stopped.resume->collection);
    EXPECT_FALSE(state.endOfData.load());
    EXPECT_FALSE(state.autoStopped.load());
    EXPECT_LT(state.ResultCnt.load(), 1000U);
    // Resumed from that cursor the page is the whole page again.
    stop = false;
    inputs.after = stopped.resume;
    const PageOutcome resumed = runCollectionPage("zeta", inputs, state, tuning);
    EXPECT_EQ(resumed.page, whole.page);
    // A cursor of another collection is refused.
    inputs.dumps.pop_back();
    const PageOutcome foreign = runCollectionPage("zeta", inputs, state, tuning);
    ASSERT_TRUE(foreign.error);
    EXPECT_EQ(foreign.error->kind, ScanError::Kind::BadRequest);
}

// A stopped page's notes count the listings read before the stop, and say so; past the log's
// bound, unless a second reading counted them so far, the page says nothing of where they are.
TEST(EngineCollectionScan, AStoppedPageNotesTheListingsReadSoFar) {
    const support::TempDir dir("tarnwick-collection-stop");
    std::string kat;
    std::string bit;
    const auto line = [](std::string& dump, bool isKat, int hash, const char* title, int seeds) {
        char text[160];
        if (isKat)
            std::snprintf(text, sizeof text, "%040X|%s|Movies|u|t|100|m|1|%d|0|1300000000|1|\n", hash, title, seeds);
        else
            std::snprintf(text, sizeof text, "%040X|%s|Video Movies|http://b.org/|x\n", hash, title);
        dump += text;
    };
    // Ten torrents in both dumps' first chunks; the first listed once more in KAT far behind them.
    for (int i = 1; i <= 10; ++i) {
        line(kat, true, i, ("zeta k" + std::to_string(i)).c_str(), 10 + i);
        line(bit, false, i, ("zeta b" + std::to_string(i)).c_str(), 0);
    }
    for (int i = 0; i < 300; ++i) {
        line(kat, true, 1000 + i, "filler", 1);
        line(bit, false, 2000 + i, "filler", 0);
    }
    line(kat, true, 1, "zeta late", 0);
    std::atomic<bool> stop{false};
    CollectionInputs inputs = katAndBit(dir, kat, bit, 1);
    inputs.choice.stop_search = &stop;
    inputs.choice.order = SortOrder{SortKey::Seeds, false};
    std::atomic<int> chunks{0};
    std::atomic<int> stopAfter{-1};
    ScanTuning tuning;
    tuning.chunkSize = 4096;
    tuning.examiner = ScanTuning::Examiner::Plain;
    tuning.onChunk = [&](std::int64_t) {
        if (++chunks > stopAfter.load() && stopAfter.load() >= 0) stop = true;
    };
    SearchState state;
    const PageOutcome whole = runCollectionPage("zeta", inputs, state, tuning);
    ASSERT_TRUE(whole.page);
    EXPECT_NE(whole.page->find("listed on KAT, BIT (3 hits)"), std::string::npos);
    EXPECT_EQ(whole.page->find("so far"), std::string::npos);
    EXPECT_EQ(state.CopyCnt.load(), 21U);
    const int wholeChunks = chunks.exchange(0);

    // The first chunks hold every listing but the late one.
    std::string soFar = *whole.page;
    for (std::size_t at = 0; (at = soFar.find("listed on ", at)) != std::string::npos; at += 17)
        soFar.replace(at, 10, "listed so far on ");
    soFar.replace(soFar.find("(3 hits)"), 8, "(2 hits)");
    std::string bare = *whole.page;
    for (std::size_t at = 0; (at = bare.find("<p class='listed'>")) != std::string::npos;)
        bare.erase(at, bare.find("</p>", at) + 4 - at);
    struct Case {
        const char* name;
        std::optional<std::size_t> logEntries;
        // Calls of onChunk before the stop: 0 stops the first reading, wholeChunks the second.
        int stopAfter;
        std::string page;
        bool counted;
    };
    const Case cases[] = {
        {"logged", std::nullopt, 0, soFar, true},
        {"past the log's bound", 0, 0, bare, false},
        {"second reading", 0, wholeChunks, soFar, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tuning.listingLogEntries = c.logEntries;
        stop = false;
        chunks = 0;
        stopAfter = c.stopAfter;
        const PageOutcome stopped = runCollectionPage("zeta", inputs, state, tuning);
        ASSERT_FALSE(stopped.error);
        EXPECT_FALSE(state.endOfData.load());
        EXPECT_EQ(stopped.page, c.page);
        EXPECT_EQ(state.ResultCnt.load(), 10U);
        EXPECT_EQ(state.copiesUncounted.load(), !c.counted);
        if (c.counted) {
            EXPECT_EQ(state.CopyCnt.load(), 20U);
        }
    }
}

// Each dump's messages name it; a single source's stay as they are.
TEST(EngineCollectionScan, MessagesNameTheirDump) {
    const support::TempDir dir("tarnwick-collection-messages");
    CollectionInputs inputs = katAndBit(dir, "", "", 1);
    inputs.dumps = {{Source::KAT, dir.path()}, {Source::BIT, dir.write("bit.txt", "")}};
    SearchState state;
    const PageOutcome unreadable = runCollectionPage("zeta", inputs, state);
    ASSERT_TRUE(unreadable.error);
    const std::string folder = dir.path().substr(dir.path().rfind('/') + 1);
    EXPECT_EQ(unreadable.error->text.rfind("KAT dump " + folder + ": The dump file could not be read: ", 0), 0U)
        << unreadable.error->text;
    EXPECT_EQ(dumpMessage({Source::TPB, "/d/tpb.txt.gz"}, "Odd."), "TPB dump tpb.txt.gz: Odd.");
    EXPECT_EQ(dumpMessage({Source::BIT, "bit.txt"}, "Odd."), "BIT dump bit.txt: Odd.");
}

// The listings of a page's torrents are counted from the reading's log, or past its bound by a
// second reading: every page of both is the same, holes of torrents shown earlier included.
TEST(EngineCollectionScan, LoggedListingsGiveTheSecondReadingsPages) {
    const support::TempDir dir("tarnwick-collection");
    std::string kat;
    std::string bit;
    const auto hashOf = [](int torrent, bool lower) {
        char hash[41];
        std::snprintf(hash, sizeof hash, lower ? "%040x" : "%040X", torrent * 2654435761U);
        return std::string(hash);
    };
    for (int i = 0; i < 2600; ++i) {
        char line[200];
        std::string hash = i % 11 == 0 ? "odd" + std::to_string(i % 300) : i % 13 == 0 ? "" : hashOf(i % 2100, false);
        std::snprintf(line, sizeof line, "%s|zeta %s%d|Movies|u|t|100|m|1|%d|0|1300000000|1|\n", hash.c_str(),
                      i % 3 == 0 ? "zeta " : "", i, i % 97);
        kat += line;
        hash = i % 17 == 0 ? "odd" + std::to_string(i % 200) : hashOf((i * 7) % 2400, i % 2 == 0);
        std::snprintf(line, sizeof line, "%s|zeta %d|Video Movies|http://b.org/%d|x\n", hash.c_str(), i, i);
        bit += line;
    }
    CollectionInputs inputs = katAndBit(dir, kat, bit, 3);
    const auto pages = [&](std::optional<std::size_t> logEntries) {
        ScanTuning tuning;
        tuning.chunkSize = 4096;
        tuning.listingLogEntries = logEntries;
        std::vector<std::string> out;
        inputs.after.reset();
        for (;;) {
            SearchState state;
            PageOutcome outcome = runCollectionPage("zeta", inputs, state, tuning);
            EXPECT_FALSE(outcome.error);
            out.push_back(outcome.page.value_or("") + " " + std::to_string(state.CopyCnt.load()) + " " +
                          std::to_string(state.MatchCnt.load()));
            if (outcome.error || !outcome.resume) return out;
            inputs.after = outcome.resume;
        }
    };
    for (const SortOrder order : {SortOrder{}, SortOrder{SortKey::Seeds, false}, SortOrder{SortKey::Seeds, true}}) {
        inputs.choice.order = order;
        const std::vector<std::string> logged = pages(std::nullopt);
        EXPECT_GE(logged.size(), 3U);
        EXPECT_NE(logged.front().find("listed on KAT, BIT ("), std::string::npos);
        EXPECT_EQ(logged, pages(0));
    }
}

// Later listings of torrents shown on earlier pages leave holes that a page looks past with more
// room each time; past its bound the page fails with a message instead of growing without end.
TEST(EngineCollectionScan, APageLooksPastShownTorrentsWithinItsRoom) {
    const support::TempDir dir("tarnwick-collection-room");
    std::string kat;
    std::string bit;
    // BIT lists again every torrent KAT lists: once KAT's hits are paged, BIT's are all holes.
    for (int i = 0; i < 2600; ++i) {
        char hash[41];
        std::snprintf(hash, sizeof hash, "%040X", static_cast<unsigned>(i) * 2654435761U);
        char line[200];
        std::snprintf(line, sizeof line, "%s|zeta %d|Movies|u|t|100|m|1|%d|0|1300000000|1|\n", hash, i, i % 97);
        kat += line;
        std::snprintf(line, sizeof line, "%s|zeta %d|Video Movies|http://b.org/%d|x\n", hash, i, i);
        bit += line;
    }
    CollectionInputs inputs = katAndBit(dir, kat, bit, 2);
    struct Walk {
        std::vector<std::string> pages;
        std::optional<ScanError> error;
    };
    const auto walk = [&](std::optional<std::size_t> room) {
        ScanTuning tuning;
        tuning.chunkSize = 4096;
        tuning.pageRoom = room;
        Walk out;
        inputs.after.reset();
        for (;;) {
            SearchState state;
            PageOutcome outcome = runCollectionPage("zeta", inputs, state, tuning);
            if (outcome.error) {
                out.error = outcome.error;
                return out;
            }
            out.pages.push_back(outcome.page.value_or("") + " " + std::to_string(state.ResultCnt.load()));
            if (!outcome.resume) return out;
            inputs.after = outcome.resume;
        }
    };
    const Walk unbounded = walk(std::nullopt);
    ASSERT_FALSE(unbounded.error);
    ASSERT_EQ(unbounded.pages.size(), 3U);
    EXPECT_NE(unbounded.pages.back().find("listed on KAT, BIT (2 hits)"), std::string::npos);
    EXPECT_EQ(unbounded.pages.back().substr(unbounded.pages.back().rfind(' ')), " 600");
    // Enough room: the same pages.
    EXPECT_EQ(walk(4 * (kResultLimit + 1)).pages, unbounded.pages);
    // Too little: the pages before stand, the third fails and says why.
    const Walk bounded = walk(2 * (kResultLimit + 1));
    ASSERT_TRUE(bounded.error);
    EXPECT_EQ(bounded.error->kind, ScanError::Kind::Failure);
    EXPECT_EQ(bounded.error->text, kPageRoomText);
    EXPECT_EQ(bounded.pages, std::vector<std::string>(unbounded.pages.begin(), unbounded.pages.begin() + 2));
}

}  // namespace
}  // namespace tarnwick
