/*
 * Checks how one dump line is cut into the slots of a DumpRecord: KAT and BIT lines at pipes, TPB
 * lines at commas outside quotes. One table of lines serves two tests: the first compares
 * splitLine with the slots written out by hand, the second takes splitLine's record as the
 * reference for a LineSplitter fed the same line in three pieces. Further tests send two lines
 * through one record and stream a line of many megabytes. A LineSplitter is driven by begin, then
 * feed for each piece in order, then finish.
 */
#include "engine/records/splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using tarnwick::DumpRecord;
using tarnwick::Source;

namespace {

// The record's slots up to the last non-empty one.
std::vector<std::string> filled(const DumpRecord& record) {
    // Works on a copy, so the record under test stays as it was. Dropping the empty tail keeps the
    // tables short, but a last field that is empty then looks the same as one that is absent.
    std::vector<std::string> slots(record.slots.begin(), record.slots.end());
    while (!slots.empty() && slots.back().empty()) slots.pop_back();
    return slots;
}

struct SplitCase {
    Source source;
    std::string line;
    std::vector<std::string> slots;
};

// Longer than the 1024 bytes a slot keeps. The cases using it expect the first 1024 bytes and the
// following field still in its own slot.
const std::string kLong(1500, 'x');

// A field counts only once its separator has been seen, so "a\r|b\r|c\r" fills two slots and drops
// the third text. Fields beyond the source's last slot are dropped too: the long lines here fill
// 12 slots for KAT, 5 for BIT and 10 for TPB. Quotes are special in TPB lines alone, where they
// are removed, doubled ones included.
const std::vector<SplitCase>& splitCases() {
    static const std::vector<SplitCase> cases = {
        {Source::KAT,
         "h|Title|Movies|a|b|1024|c|3|10|20|1451606400|1|tail",
         {"h", "Title", "Movies", "a", "b", "1024", "c", "3", "10", "20", "1451606400", "1"}},
        // 11 separators: slot 11 stays empty, the text after the last one is no field.
        {Source::KAT, "h|T|Movies|||5||1|2|3|99|1", {"h", "T", "Movies", "", "", "5", "", "1", "2", "3", "99"}},
        {Source::KAT,
         "0|1|2|3|4|5|6|7|8|9|10|11|12|13|",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {Source::KAT, "no separator at all", {}},
        {Source::KAT, "", {}},
        {Source::KAT, "a\r|b\r|c\r", {"a\r", "b\r"}},
        {Source::KAT, "h|" + kLong + "|next|", {"h", std::string(1024, 'x'), "next"}},
        {Source::KAT, "\"q\"|a,b|", {"\"q\"", "a,b"}},
        {Source::BIT,
         "H|Title|Video Movies|http://x/1|extra|more|",
         {"H", "Title", "Video Movies", "http://x/1", "extra"}},
        {Source::BIT, "H|T\0N|Audio|"s, {"H", "T\0N"s, "Audio"}},
        {Source::TPB,
         "1,\"Hello, World\",1024,2,Video,Movies,up,HASH,2010-01-01,x,y,z,",
         {"1", "Hello, World", "1024", "2", "Video", "Movies", "up", "HASH", "2010-01-01", "x"}},
        {Source::TPB, "1,\"say \"\"hi\"\"\",5,", {"1", "say hi", "5"}},
        {Source::TPB, "1,a\"b,c\"d,e,", {"1", "ab,cd", "e"}},
        // An unpaired quote keeps commas inside the field up to the line end only.
        {Source::TPB, "1,\"open,2,3", {"1"}},
        {Source::TPB, "1,\"" + kLong + "\",x,", {"1", std::string(1024, 'x'), "x"}},
        {Source::TPB, "a|b,c|d,", {"a|b", "c|d"}},
    };
    return cases;
}

TEST(EngineSplitter, SplitLine) {
    for (const auto& c : splitCases()) {
        DumpRecord record;
        tarnwick::splitLine(c.source, c.line, record);
        EXPECT_EQ(filled(record), c.slots) << "line '" << c.line.substr(0, 80) << "'";
    }
}

TEST(EngineSplitter, LineFedInPiecesEqualsWholeLine) {
    for (const auto& c : splitCases()) {
        DumpRecord whole;
        tarnwick::splitLine(c.source, c.line, whole);
        // Every pair of cut points (every single cut included) over the first 40 bytes, the rest in
        // steps, so cuts fall inside fields, on separators and inside quotes.
        for (std::size_t a = 0; a <= c.line.size(); a += (a < 40 ? 1 : 97)) {
            // Starting b at a makes the middle piece empty at first, which leaves a single cut; a
            // = 0 or b at the line's end gives empty outer pieces as well.
            for (std::size_t b = a; b <= c.line.size(); b += (b < 40 ? 3 : 211)) {
                tarnwick::LineSplitter splitter(c.source);
                DumpRecord pieces;
                // Stale text in a slot that short lines never reach: begin has to clear it, or the
                // comparison below fails.
                pieces.slots[3] = "left over";
                splitter.begin(pieces);
                splitter.feed(std::string_view(c.line).substr(0, a), pieces);
                splitter.feed(std::string_view(c.line).substr(a, b - a), pieces);
                splitter.feed(std::string_view(c.line).substr(b), pieces);
                splitter.finish(pieces);
                // Compares the whole slot array rather than filled(), so leftovers in any slot
                // count.
                ASSERT_EQ(pieces.slots, whole.slots) << "line '" << c.line.substr(0, 80) << "' cut " << a << "," << b;
            }
        }
    }
}

TEST(EngineSplitter, EachLineHoldsOnlyItsOwnFields) {
    struct Case {
        Source source;
        std::string first, second;
        std::vector<std::string> secondSlots;
    };
    // Each second line has fewer fields than the first or follows an open quote, so whatever
    // survives from the first line shows up in its slots.
    const std::vector<Case> cases = {
        {Source::KAT, "h|T|Movies|a|b|5|c|1|2|3|99|1|", "h2|T2|", {"h2", "T2"}},
        {Source::KAT, "h|T|Movies|a|b|5|c|1|2|3|99|1|", "", {}},
        {Source::BIT, "H|T|Video Movies|http://x|", "H2|", {"H2"}},
        // A stray quote does not carry its quote mode into the next line.
        {Source::TPB,
         "1,\"stray,2,3,",
         "1,T,5,2,Video,Movies,u,HASH,d,",
         {"1", "T", "5", "2", "Video", "Movies", "u", "HASH", "d"}},
    };
    for (const auto& c : cases) {
        DumpRecord record;
        tarnwick::splitLine(c.source, c.first, record);
        tarnwick::splitLine(c.source, c.second, record);
        EXPECT_EQ(filled(record), c.secondSlots) << c.second;

        // The record still holds the second line's fields here, and one splitter takes both lines:
        // begin must reset its position and quote mode along with the slots.
        tarnwick::LineSplitter splitter(c.source);
        splitter.begin(record);
        splitter.feed(c.first, record);
        splitter.finish(record);
        splitter.begin(record);
        splitter.feed(c.second, record);
        splitter.finish(record);
        EXPECT_EQ(filled(record), c.secondSlots) << c.second;
    }
}

TEST(EngineSplitter, UnboundedLineKeepsFieldsCapped) {
    tarnwick::LineSplitter splitter(Source::KAT);
    DumpRecord record;
    splitter.begin(record);
    splitter.feed("hash|", record);
    const std::string piece(1 << 20, 'y');
    for (int i = 0; i < 8; ++i) splitter.feed(piece, record);
    splitter.feed("|Movies|", record);
    // These 8 MiB follow the last separator, so they are no field and must leave no fourth slot
    // behind.
    for (int i = 0; i < 8; ++i) splitter.feed(piece, record);
    splitter.finish(record);
    EXPECT_EQ(filled(record), (std::vector<std::string>{"hash", std::string(1024, 'y'), "Movies"}));
    // Capacity tells more than size: a slot that collected all 8 MiB and was cut to 1024 bytes
    // afterwards would pass the check above but keep its large buffer.
    for (const std::string& slot : record.slots) EXPECT_LE(slot.capacity(), 4096u);
}

}  // namespace
