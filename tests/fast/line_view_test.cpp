#include "engine/fast/line_view.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/records/splitter.h"

namespace tarnwick {
namespace {

// Every slot of `line` as splitLine stores it and as viewLine reads it, the slots from `slots` on
// empty; `viewed` is reused, so a field left over from an earlier line shows too. With `first`, the
// split goes in two steps, `first` slots and then on to `slots` (viewLineFrom).
void expectSameFields(Source source, const std::string& line, DumpRecord& viewed, const std::string& context,
                      std::size_t slots = kMaxSlots, std::size_t first = kMaxSlots + 1) {
    DumpRecord split;
    splitLine(source, line, split);
    if (first <= slots) {
        const LineSplit begun = viewLineFrom(sourceFormat(source), line, viewed, LineSplit{}, first);
        viewLineFrom(sourceFormat(source), line, viewed, begun, slots);
    } else {
        viewLine(sourceFormat(source), line, viewed, slots);
    }
    for (std::size_t slot = 0; slot < kMaxSlots; ++slot) {
        ASSERT_EQ(viewed.field(slot), slot < slots ? split.field(slot) : std::string_view())
            << sourceCode(source) << " slot " << slot << ": " << context << " " << line.substr(0, 80);
    }
}

TEST(FastLineView, ReadsEveryFieldAsTheSplitterStoresIt) {
    const std::string longField(1500, 'w');
    std::string manyQuotes;
    for (int i = 0; i < 40; ++i) manyQuotes += "a\"\",";
    const std::vector<std::pair<Source, std::string>> cases = {
        {Source::KAT, "HASH|Title|Movies|u|t|700|x|3|4|5|6|1|"},
        {Source::KAT, "HASH|Title|Movies|trailing bytes"},
        {Source::KAT, "a|b|c|d|e|f|g|h|i|j|k|l|m|n|beyond the slots|"},
        {Source::KAT, "h|" + longField + "|" + longField + "x|"},
        {Source::KAT, "||||"},
        {Source::KAT, "no separator"},
        {Source::BIT, "HASH|A \"quoted\" title|Video Movies|https://x|"},
        {Source::TPB, "1,\"Hello, World\",2,3,Video,HD - Movies,up,hash,2014-01-19 19:01:10,1"},
        {Source::TPB, "1,\"He said \"\"hi\"\"\",2,"},
        {Source::TPB, "1,ab\"\"cd,\"\",x\"y\"z,"},
        {Source::TPB, "1,a\"" + longField + "\",\"" + longField + "\"x,b\"" + longField + "\"c,"},
        {Source::TPB, "1,\"unclosed, title"},
        {Source::TPB, "\"1,0\",title,"},
        {Source::TPB, "1,\"\",2,"},
        {Source::TPB, "a,b,c,d,e,f,g,h,i,j,k,beyond,"},
        // A quoted run ended by the line, by text, by a quote; one past the cap, one empty.
        {Source::TPB, "1,\"t\",\"a\"b,\"c\"\"d\",\"end\""},
        {Source::TPB, "\"\",\"" + longField + "\",x,\"\""},
        // More quotes and separators in one field than a batch of them, however few slots are split.
        {Source::TPB, "1,\"" + manyQuotes + "\",2,3,\"V\",\"HD, Movies\",\"" + manyQuotes + "\",hash,date,url"},
        {Source::TPB, "1," + manyQuotes + ",\"\"\"\",\",,,,\"," + manyQuotes + "\"" + longField + ","},
    };
    DumpRecord viewed;
    for (const auto& [source, line] : cases) {
        for (const std::size_t slots : {kMaxSlots, std::size_t{2}, std::size_t{0}}) {
            expectSameFields(source, line, viewed, "case, slots " + std::to_string(slots), slots);
            for (std::size_t first = 0; first <= slots; ++first) {
                expectSameFields(source, line, viewed,
                                 "case, slots " + std::to_string(first) + " then " + std::to_string(slots), slots,
                                 first);
            }
        }
    }
}

TEST(FastLineView, AgreesWithTheSplitterOnRandomLines) {
    std::mt19937 rng(23);
    const std::vector<std::string> pieces = {
        "a", "Title", "|", ",", "\"", "\"\"", " ", "\xc3\xa9", std::string(700, 'w')};
    DumpRecord viewed;
    for (int round = 0; round < 4000; ++round) {
        std::string line;
        const int count = static_cast<int>(rng() % 16);
        for (int i = 0; i < count; ++i) line += pieces[rng() % pieces.size()];
        for (const Source source : {Source::KAT, Source::TPB, Source::BIT}) {
            const std::size_t slots = rng() % (kMaxSlots + 1);
            expectSameFields(source, line, viewed, "round " + std::to_string(round), slots);
            expectSameFields(source, line, viewed, "round " + std::to_string(round) + " in two steps", slots,
                             rng() % (slots + 1));
        }
    }
}

}  // namespace
}  // namespace tarnwick
