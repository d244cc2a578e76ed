/*
 * Checks titleField first against written-out lines with known titles, then against the second
 * slot that splitLine stores for the same random line. Each test passes one scratch string to all
 * its calls, so text left over from an earlier line would show up as a wrong title. The random
 * test reuses its DumpRecord in the same way.
 */
#include "engine/fast/title_field.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/records/dump_record.h"
#include "engine/records/splitter.h"

namespace tarnwick {
namespace {

struct TitleCase {
    Source source;
    std::string line;
    std::string title;
};

TEST(FastTitleField, TakesTheSecondStoredField) {
    const std::string longTitle(1500, 't');
    // In the TPB lines quotes are dropped, doubled ones too, while the BIT line keeps them. The
    // cap of 1024 counts stored bytes: an `a`, a dropped quote and 1500 `t` give the `a` and 1023
    // `t`.
    const std::vector<TitleCase> cases = {
        {Source::KAT, "HASH|The Title|Movies|", "The Title"},
        {Source::KAT, "HASH|The Title", ""},  // not followed by a separator: never stored
        {Source::KAT, "no separator", ""},
        {Source::KAT, "|x|", "x"},
        {Source::KAT, "h|" + longTitle + "|c|", std::string(1024, 't')},
        {Source::BIT, "HASH|A \"quoted\" title|Video Movies|", "A \"quoted\" title"},
        {Source::TPB, "1,Plain,2,", "Plain"},
        {Source::TPB, "1,\"Hello, World\",2,", "Hello, World"},
        {Source::TPB, "1,\"He said \"\"hi\"\"\",2,", "He said hi"},
        {Source::TPB, "1,ab\"\"cd,2,", "abcd"},
        {Source::TPB, "\"1,0\",title,", "title"},
        {Source::TPB, "1,\"unclosed, title", ""},
        {Source::TPB, "1,\"\",2,", ""},
        {Source::TPB, "1,a\"" + longTitle + "\",2,", "a" + std::string(1023, 't')},
        {Source::TPB, "1,\"" + longTitle + "\"x,2,", std::string(1024, 't')},
    };
    std::string scratch;
    for (const TitleCase& c : cases) {
        EXPECT_EQ(titleField(sourceFormat(c.source), c.line, scratch), c.title) << c.line.substr(0, 60);
    }
}

TEST(FastTitleField, AgreesWithTheSplitterOnRandomLines) {
    std::mt19937 rng(11);
    // Two of the 700-byte pieces in one field make 1400 bytes, enough to pass the 1024-byte cap.
    const std::vector<std::string> pieces = {
        "a", "Title", "|", ",", "\"", "\"\"", " ", "\xc3\xa9", std::string(700, 'w')};
    DumpRecord record;
    std::string scratch;
    for (int round = 0; round < 4000; ++round) {
        std::string line;
        // Zero pieces is possible, so empty lines are compared too.
        const int count = static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) line += pieces[rng() % pieces.size()];
        for (const Source source : {Source::KAT, Source::TPB, Source::BIT}) {
            splitLine(source, line, record);
            ASSERT_EQ(titleField(sourceFormat(source), line, scratch), record.slots[1]) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace tarnwick
