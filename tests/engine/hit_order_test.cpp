// Orders and filters: the values they read, the cursor's text, and sorted pages over a whole dump.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/order/hit_filter.h"
#include "engine/order/hit_key.h"
#include "engine/order/hit_order.h"
#include "engine/order/sort_cursor.h"
#include "engine/scan/scan.h"
#include "engine/scan/scan_tuning.h"
#include "scan_support.h"

namespace tarnwick {
namespace {

// Sizes count in binary units, so "10KB" is 10 * 1024 = 10240, and the unit's case does not
// matter. A limit must be a plain number with at most one unit: a sign, an exponent, a leading
// space, a doubled unit or a unit without a number refuses the whole text instead of reading part
// of it.
TEST(EngineOrderValues, ReadsLimitsAndOrders) {
    const struct {
        const char* text;
        std::optional<double> bytes;
    } sizes[] = {{"700M", 700.0 * 1048576},    {"1.5g", 1.5 * 1073741824}, {"4096", 4096.0},
                 {"2TB", 2 * 1099511627776.0}, {"10KB", 10240.0},          {"1Q", std::nullopt},
                 {"", std::nullopt},           {"M", std::nullopt},        {"-1M", std::nullopt},
                 {"1e3", std::nullopt},        {"1MM", std::nullopt},      {" 1M", std::nullopt}};
    for (const auto& c : sizes) EXPECT_EQ(parseSizeLimit(c.text), c.bytes) << c.text;
    // What sizeLimitText writes must parse back to the identical double, also where no unit
    // divides the value evenly (123456789) and below one byte (0.5).
    for (const double bytes : {1.0, 1024.0, 700.0 * 1048576, 1.5 * 1073741824, 123456789.0, 0.5})
        EXPECT_EQ(parseSizeLimit(sizeLimitText(bytes)), bytes) << sizeLimitText(bytes);

    // Days are checked against the calendar: 2000 is a leap year because 400 divides it, 1900 is
    // not because only 100 does. The form is fixed too, so a one-digit month or trailing text is
    // refused.
    for (const char* day : {"2014-01-31", "2016-02-29", "2000-02-29", "0001-12-31"}) EXPECT_EQ(parseDayLimit(day), day);
    for (const char* day : {"2014-13-45", "2015-02-29", "1900-02-29", "2014-04-31", "2014-00-10", "2014-1-01",
                            "2014-01-01x", "20140101", ""})
        EXPECT_EQ(parseDayLimit(day), std::nullopt) << day;

    // The second member of SortOrder is the ascending flag. A key without a direction sorts
    // descending, and "relevance" reads as the default order and takes no direction at all. Keys
    // are matched in lower case only.
    EXPECT_EQ(parseSortOrder("seeds"), (SortOrder{SortKey::Seeds, false}));
    EXPECT_EQ(parseSortOrder("size:asc"), (SortOrder{SortKey::Size, true}));
    EXPECT_EQ(parseSortOrder("date:desc"), (SortOrder{SortKey::Date, false}));
    EXPECT_EQ(parseSortOrder("relevance"), SortOrder{});
    for (const char* bad : {"Seeds", "seeds:", "seeds:up", "relevance:asc", "speed", "", ":asc"})
        EXPECT_EQ(parseSortOrder(bad), std::nullopt) << bad;

    EXPECT_EQ(sortKeysOf(Source::KAT).size(), 6u);
    // The vectors are compared element by element, so the sequence of the keys is fixed here as
    // well as the set.
    EXPECT_EQ(sortKeysOf(Source::TPB),
              (std::vector<SortKey>{SortKey::Relevance, SortKey::Size, SortKey::Date, SortKey::Files}));
    EXPECT_EQ(sortKeysOf(Source::BIT), std::vector<SortKey>{SortKey::Relevance});
}

// In a KAT record slot 5 holds the size, slot 8 the seeds and slot 10 the date as Unix seconds.
// The other slots stay empty, so a test that needs one sets it afterwards.
DumpRecord katRecord(const std::string& size, const std::string& seeds, const std::string& date) {
    DumpRecord record;
    record.slots[5] = size;
    record.slots[8] = seeds;
    record.slots[10] = date;
    return record;
}

// A filter of limits as the tool and the window type them.
HitFilter filterOf(std::initializer_list<std::pair<Limit, std::string>> texts) {
    // Each text goes to the place given by its Limit's number; limits not named keep an empty text
    // and must come out as not set.
    LimitTexts typed;
    for (const auto& [limit, text] : texts) typed[static_cast<std::size_t>(limit)] = text;
    HitFilter filter;
    const std::optional<LimitProblem> problem = readLimits(typed, filter);
    // The message is streamed only when the expectation fails, which is when a problem exists, so
    // the dereference does not touch an empty optional.
    EXPECT_EQ(problem, std::nullopt) << problem->message;
    return filter;
}

// Fields are assigned by name, so the helper does not depend on the order in which HitRank
// declares them.
HitRank rank(KeyValue value, int score, std::int64_t offset) {
    HitRank r;
    r.value = value;
    r.score = score;
    r.offset = offset;
    return r;
}

TEST(EngineOrderValues, RanksMissingLastThenScoreThenFileOrder) {
    const auto five = KeyValue::whole(5);
    const auto seven = KeyValue::whole(7);
    const KeyValue none;
    for (const bool ascending : {false, true}) {
        // The rank without a value has the better score and the earlier offset here, and still
        // comes last in both directions: ascending turns the values round, not the place of the
        // missing ones.
        EXPECT_TRUE(ranksBefore(rank(five, 1, 9), rank(none, 3, 0), ascending));
        EXPECT_FALSE(ranksBefore(rank(none, 3, 0), rank(five, 1, 9), ascending));
        // With equal values the higher score wins although its record stands later in the file
        // (offset 9 against 0). Only when the scores are equal too does the lower offset decide,
        // on the next line.
        EXPECT_TRUE(ranksBefore(rank(five, 2, 9), rank(five, 1, 0), ascending));
        EXPECT_TRUE(ranksBefore(rank(five, 1, 0), rank(five, 1, 9), ascending));
        // Two ranks without a value tie on the key, so score orders them just as it does for equal
        // numbers.
        EXPECT_TRUE(ranksBefore(rank(none, 2, 9), rank(none, 1, 0), ascending));
        // The measure the gate prunes by never goes against the order.
        EXPECT_GE(keyMeasure(rank(five, 1, 0), ascending), keyMeasure(rank(none, 1, 0), ascending));
    }
    // The sort key outweighs the score: seven seeds with score 1 come before five with score 3
    // when descending, and the next line turns the same values round for ascending.
    EXPECT_TRUE(ranksBefore(rank(seven, 1, 5), rank(five, 3, 0), false));
    EXPECT_TRUE(ranksBefore(rank(five, 1, 5), rank(seven, 3, 0), true));
}

TEST(EngineOrderValues, CursorTextRoundTripsAndRefusesDamage) {
    // A cursor without a last rank stands for the beginning of the order and is written as
    // "start". The check is written as exactly 16 hex digits.
    SortCursor cursor{SortOrder{SortKey::Size, true}, 0x0123456789abcdefULL, std::nullopt};
    EXPECT_EQ(cursorText(cursor), "size:asc:0123456789abcdef:start");
    EXPECT_EQ(parseCursor(cursorText(cursor)), cursor);
    // Once a last rank is set, its value, score and offset replace "start", and a negative value
    // has to survive the trip.
    HitRank last = rank(KeyValue::decimal(-42), 3, 123456789);
    cursor.last = last;
    EXPECT_EQ(parseCursor(cursorText(cursor)), cursor);
    // 0.1 + 0.2 is not the double nearest to 0.3, so a text with too few digits would read back as
    // another value and the next page would begin at the wrong place.
    last.value = KeyValue::decimal(0.1 + 0.2);
    cursor.last = last;
    EXPECT_EQ(parseCursor(cursorText(cursor))->last->value.approximate(), 0.1 + 0.2);
    // A missing value is written as "-", which keeps it apart from a zero, written as "d0".
    last.value = KeyValue();
    cursor.last = last;
    EXPECT_EQ(cursorText(cursor), "size:asc:0123456789abcdef:-:3:123456789");
    EXPECT_EQ(parseCursor(cursorText(cursor)), cursor);
    // The damaged texts cover an order that has no cursor (relevance), a check of the wrong length
    // or with a non-hex digit, a missing or surplus field, a score of 0, a negative offset, an
    // unknown value tag and a value that is infinite or empty. The last three are refused because
    // seeds are whole numbers within 64 bits: 0.5 is no whole number, and 9223372036854775808 is
    // one above INT64_MAX.
    for (const char* bad : {"", "0:0", "relevance:desc:0123456789abcdef:start", "seeds:desc:0123:start",
                            "seeds:desc:0123456789abcdef:d5:1", "seeds:desc:0123456789abcdef:d5:0:7",
                            "seeds:desc:0123456789abcdef:d5:1:-7", "seeds:desc:0123456789abcdef:x5:1:7",
                            "seeds:desc:0123456789abcdef:dinf:1:7", "seeds:desc:0123456789abcdef:d:1:7",
                            "seeds:desc:0123456789abcdef:d5:1:7:8", "seeds:desc:0123456789abcdeg:start",
                            "seeds:desc:0123456789abcdef:d0.5:1:7", "seeds:desc:0123456789abcdef:d1e+19:1:7",
                            "seeds:desc:0123456789abcdef:d9223372036854775808:1:7"})
        EXPECT_EQ(parseCursor(bad), std::nullopt) << bad;
}

// Seeds, peers, files and dates are whole numbers over 64 bits: two that a double cannot tell apart
// still rank, filter and page apart. Cursors keep the text they had for values a double holds.
TEST(EngineOrderValues, WholeKeysAreExactOverSixtyFourBits) {
    // The two numbers are neighbours, so losing a single unit anywhere makes a pair equal.
    struct Pair {
        std::int64_t less;
        std::int64_t more;
        const char* moreText;  // the cursor's value of `more`
    };
    // 9007199254740992 is 2^53; the next whole number has no double of its own and would round
    // back to it. Such values are written in full digits, while 100000, which a double holds,
    // keeps the shorter "1e+05".
    for (const Pair& p : std::vector<Pair>{{9007199254740992, 9007199254740993, "d9007199254740993"},
                                           {INT64_MAX - 1, INT64_MAX, "d9223372036854775807"},
                                           {INT64_MIN, INT64_MIN + 1, "d-9223372036854775807"},
                                           {99999, 100000, "d1e+05"},
                                           {-1, 0, "d0"}}) {
        const std::string what = std::to_string(p.less) + " < " + std::to_string(p.more);
        // The smaller number gets the earlier offset on purpose: if the two compared as equal,
        // file order would put it first and the descending check below would fail.
        const HitRank less = rank(KeyValue::whole(p.less), 1, 0);
        const HitRank more = rank(KeyValue::whole(p.more), 1, 9);
        EXPECT_TRUE(ranksBefore(more, less, false)) << what;
        EXPECT_TRUE(ranksBefore(less, more, true)) << what;
        // Strictly greater is required, so the measure may not round neighbours together. For
        // ascending order it runs the other way, and the smaller number has the larger measure.
        EXPECT_GT(keyMeasure(more, false), keyMeasure(less, false)) << what;
        EXPECT_GT(keyMeasure(less, true), keyMeasure(more, true)) << what;

        HitFilter filter;
        // The minimum is inclusive: a record with exactly the limit passes and one with a single
        // seed less fails. The limit is set directly, not typed, because the pairs include
        // negative numbers.
        filter.set(Limit::MinSeeds, LimitValue{KeyValue::whole(p.more), {}});
        EXPECT_TRUE(passesFilter(Source::KAT, filter, katRecord("1", std::to_string(p.more), "1"))) << what;
        EXPECT_FALSE(passesFilter(Source::KAT, filter, katRecord("1", std::to_string(p.less), "1"))) << what;
        if (p.more >= 0) {
            EXPECT_EQ(parseCountLimit(std::to_string(p.more)), p.more) << what;
        }

        SortCursor cursor{SortOrder{SortKey::Seeds, true}, 1, more};
        // The check of 1 is padded to 16 digits, and the closing ":1:9" is the score and the
        // offset of the larger rank.
        EXPECT_EQ(cursorText(cursor), std::string("seeds:asc:0000000000000001:") + p.moreText + ":1:9");
        const std::optional<SortCursor> back = parseCursor(cursorText(cursor));
        // A cursor that failed to parse ends the test here, before the lines below dereference it.
        ASSERT_TRUE(back) << what;
        EXPECT_EQ(back->last->value, KeyValue::whole(p.more)) << what;
        // Even a value written as "1e+05" must come back as a whole number, because the key, not
        // the look of the text, decides how it is read.
        EXPECT_TRUE(back->last->value.isWhole()) << what;
    }
    // One above INT64_MAX is refused, not clamped to the largest count.
    EXPECT_EQ(parseCountLimit("9223372036854775808"), std::nullopt);
    // A value beyond 64 bits holds no number: it fails a limit and ranks after every number.
    const HitFilter any = filterOf({{Limit::MinSeeds, "0"}});
    EXPECT_FALSE(passesFilter(Source::KAT, any, katRecord("1", "9223372036854775808", "1")));
}

TEST(EngineOrderValues, FiltersByTheShownValues) {
    HitFilter filter = filterOf({{Limit::MinSize, "1024"},
                                 {Limit::MaxSize, "2K"},
                                 {Limit::MinSeeds, "5"},
                                 {Limit::Since, "2010-01-01"},
                                 {Limit::Until, "2010-01-31"}});
    // 1262347200 is 2010-01-01 12:00 UTC.
    EXPECT_TRUE(passesFilter(Source::KAT, filter, katRecord("1024", "5", "1262347200")));
    // Dump fields are read more leniently than typed limits: a leading space, a plus sign and
    // trailing text are accepted here. The record also sits on the upper edges, since 2048 equals
    // "2K" and 1264939200 is 2010-01-31 12:00 UTC, so Until includes its whole day.
    EXPECT_TRUE(passesFilter(Source::KAT, filter, katRecord(" 2048.0x", "+9", "1264939200")));
    // Each record breaks one limit and meets the others. A field that gives no number ("abc", an
    // empty text, "soon") fails its limit, and the two outer dates are noon on 2009-12-31 and on
    // 2010-02-01.
    for (const DumpRecord& r : {katRecord("1023", "5", "1262347200"), katRecord("2049", "5", "1262347200"),
                                katRecord("abc", "5", "1262347200"), katRecord("1024", "4", "1262347200"),
                                katRecord("1024", "", "1262347200"), katRecord("1024", "5", "1262260800"),
                                katRecord("1024", "5", "soon"), katRecord("1024", "5", "1265025600")})
        EXPECT_FALSE(passesFilter(Source::KAT, filter, r)) << r.slots[5] << "|" << r.slots[8] << "|" << r.slots[10];
    // The verified mark must be exactly "1"; unlike in the numeric fields, a trailing space makes
    // it fail.
    const HitFilter verified = filterOf({{Limit::Verified, "1"}});
    DumpRecord record = katRecord("1", "1", "1");
    record.slots[11] = "1 ";
    EXPECT_FALSE(passesFilter(Source::KAT, verified, record));
    record.slots[11] = "1";
    EXPECT_TRUE(passesFilter(Source::KAT, verified, record));

    // TPB keeps its date in slot 8, as text, where KAT keeps the seeds. Since begins at midnight
    // of its day, so one second earlier is already out.
    const HitFilter days = filterOf({{Limit::Since, "2014-01-19"}});
    DumpRecord tpb;
    tpb.slots[8] = "2014-01-19 00:00:00";
    EXPECT_TRUE(passesFilter(Source::TPB, days, tpb));
    tpb.slots[8] = "2014-01-18 23:59:59";
    EXPECT_FALSE(passesFilter(Source::TPB, days, tpb));

    // A limit on a value the source does not have is a problem: TPB has no seeds, and once that
    // limit is cleared the size and date limits are accepted. BIT cannot be limited by date.
    EXPECT_NE(filterProblem(Source::TPB, filter), std::nullopt);
    filter.clear(Limit::MinSeeds);
    EXPECT_EQ(filterProblem(Source::TPB, filter), std::nullopt);
    EXPECT_NE(filterProblem(Source::BIT, days), std::nullopt);
    // KAT has both values, but a minimum of 4096 now stands above the maximum of 2048 still set
    // from "2K", so no record could pass.
    filter.set(Limit::MinSize, LimitValue{KeyValue::decimal(4096), {}});
    EXPECT_NE(filterProblem(Source::KAT, filter), std::nullopt);
}

// Every page a sink is given, with the cursor it carries.
struct SortedPages final : PageSink {
    std::vector<std::string> texts;
    std::vector<PageEnd> ends;
    std::optional<SortCursor> resume;
    // The cursor is copied out of the parts, which end with this call. A page without one resets
    // `resume`, so it belongs to the latest page and not to an earlier one.
    bool page(PageParts parts, PageEnd end) override {
        texts.push_back(parts.join());
        ends.push_back(end);
        resume = parts.sortResume() != nullptr ? std::optional<SortCursor>(*parts.sortResume()) : std::nullopt;
        return true;
    }
};

std::string orderDump(int lines) {
    std::string dump;
    for (int i = 0; i < lines; ++i) {
        const std::string seeds = i % 7 == 0 ? "x" : std::to_string((i * 37) % 50);
        dump += "H" + std::to_string(i) + "|" + (i % 3 == 0 ? "alpha beta " : "alpha ") + std::to_string(i) +
                "|Movies|u|t|" + std::to_string(i * 1000) + "|m|1|" + seeds + "|0|1262347200|1|\n";
    }
    return dump;
}

// The pages of an order from its start to its end, each one run from the cursor of the page before.
std::vector<std::string> chain(const std::string& path, ScanTuning tuning, std::uint64_t& matches,
                               const char* query = "alpha beta", unsigned threads = 1) {
    ScanInputs inputs;
    inputs.threads = threads;
    inputs.source = Source::KAT;
    inputs.dumpPath = path;
    inputs.cat_checked[0] = true;
    inputs.order = SortOrder{SortKey::Seeds, false};
    std::vector<std::string> pages;
    for (;;) {
        // State and sink are new for each run, so nothing but the cursor in `inputs` carries over
        // from page to page.
        SearchState state;
        SortedPages sink;
        EXPECT_EQ(runScan(query, inputs, state, sink, HtmlFragmentFormat("c"), tuning), std::nullopt);
        EXPECT_EQ(sink.texts.size(), 1u);
        pages.push_back(sink.texts.front());
        // Overwritten by each run, so the caller sees the count of the last one. The test expects
        // the whole 2600 there: a resumed run still counts the matches of earlier pages.
        matches = state.MatchCnt.load();
        if (sink.ends.front() == PageEnd::EndOfData) return pages;
        // A page that is not the last must be full; a short one would mean that hits were lost.
        EXPECT_EQ(state.ResultCnt.load(), kResultLimit);
        inputs.after = sink.resume;
        // A cursor that does not advance would repeat the same page for ever, so the loop gives up
        // after eleven.
        if (pages.size() > 10) return pages;
    }
}

TEST(EngineSortedScan, PagesCoverEveryHitOnceWhateverTheExaminer) {
    // The plain examiner sets the reference, and the fast one must give the same page texts with
    // one thread and with four. Small chunks spread the dump over many reads, so hits of equal
    // rank meet from different chunks.
    testing::TempDir dir;
    const std::string path = dir.write("kat.txt", orderDump(2600));
    ScanTuning plain;
    plain.examiner = ScanTuning::Examiner::Plain;
    plain.chunkSize = 4096;
    std::uint64_t matches = 0;
    const std::vector<std::string> reference = chain(path, plain, matches);
    EXPECT_EQ(matches, 2600u);
    ASSERT_EQ(reference.size(), 3u);
    std::set<std::string> seen;
    std::vector<std::string> all;
    for (const std::string& page : reference) {
        for (const std::string& hash : testing::hashesOf(page)) {
            // The insertion fails for a hash already seen, so no hit may appear on two pages.
            // Together with the count of 2600 below, that leaves none missing either.
            EXPECT_TRUE(seen.insert(hash).second) << hash;
            all.push_back(hash);
        }
    }
    EXPECT_EQ(seen.size(), 2600u);
    // Best first: the most seeds (49) of score 2 opens the order; the records without seeds close it.
    EXPECT_EQ(all.front(), "H27");
    // 2597 is 7 * 371, the last multiple of 7 below 2600, so it has no seeds. As 3 does not divide
    // it, its score is 1, and it has the highest offset among such records.
    EXPECT_EQ(all.back(), "H2597");
    // One term repeated is scored without highlighting by the fast examiner: the same pages.
    std::uint64_t repeatedMatches = 0;
    const std::vector<std::string> repeated = chain(path, plain, repeatedMatches, "alpha alpha");
    for (const unsigned threads : {1u, 4u}) {
        ScanTuning fast;
        fast.chunkSize = 4096;
        std::uint64_t fastMatches = 0;
        EXPECT_EQ(chain(path, fast, fastMatches, "alpha beta", threads), reference) << threads;
        EXPECT_EQ(fastMatches, matches);
        EXPECT_EQ(chain(path, fast, fastMatches, "alpha alpha", threads), repeated) << threads;
        EXPECT_EQ(fastMatches, repeatedMatches);
    }
}

TEST(EngineSortedScan, StopShowsTheBestReadAndResumesAtThePageStart) {
    testing::TempDir dir;
    const std::string path = dir.write("kat.txt", orderDump(2600));
    std::atomic<bool> stop{false};
    ScanInputs inputs;
    inputs.source = Source::KAT;
    inputs.dumpPath = path;
    inputs.cat_checked[0] = true;
    inputs.stop_search = &stop;
    inputs.order = SortOrder{SortKey::Size, true};
    ScanTuning tuning;
    tuning.examiner = ScanTuning::Examiner::Plain;
    tuning.chunkSize = 8192;
    // The stop is raised from within the scan once a chunk at offset 24576 or later is reported,
    // so some of the dump has been read by then but not all of it.
    tuning.onChunk = [&](std::int64_t offset) {
        if (offset >= 3 * 8192) stop = true;
    };
    SearchState state;
    SortedPages sink;
    EXPECT_EQ(runScan("alpha", inputs, state, sink, HtmlFragmentFormat("c"), tuning), std::nullopt);
    ASSERT_EQ(sink.ends, std::vector<PageEnd>{PageEnd::Stop});
    ASSERT_TRUE(sink.resume.has_value());
    // Records not yet read could still rank among those shown, so the cursor must not point past
    // this page: it has no last rank, and resuming starts the order again.
    EXPECT_FALSE(sink.resume->last.has_value());
    EXPECT_EQ(sink.resume->check, runCheck("alpha", inputs));
    const std::vector<std::string> hashes = testing::hashesOf(sink.texts.front());
    ASSERT_FALSE(hashes.empty());
    EXPECT_LT(hashes.size(), 2600u);
    EXPECT_EQ(hashes.front(), "H0");
    EXPECT_FALSE(state.autoStopped.load());

    // A cursor of another query is refused before anything is read.
    inputs.after = sink.resume;
    SortedPages other;
    // The cursor's check was made for "alpha", so another query does not match it. The refusal
    // comes back as the return value, and the sink is given no page.
    const auto error = runScan("beta alpha", inputs, state, other, HtmlFragmentFormat("c"), tuning);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ScanError::Kind::BadRequest);
    EXPECT_TRUE(other.texts.empty());
}

}  // namespace
}  // namespace tarnwick
