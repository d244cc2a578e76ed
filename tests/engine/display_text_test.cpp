#include "engine/render/display_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarnwick {
namespace {

using namespace std::string_literals;

struct DisplayCase {
    std::string bytes;
    std::string text;
};

class EngineDisplayText : public testing::TestWithParam<DisplayCase> {};

TEST_P(EngineDisplayText, ReadsLikeTheDumpWasMeant) {
    EXPECT_EQ(displayText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, EngineDisplayText,
    testing::Values(DisplayCase{"", ""}, DisplayCase{"a\x00\x1f\x7f<b>&amp;"s, "a\x00\x1f\x7f<b>&amp;"s},
                    // well-formed UTF-8 of every length stays
                    DisplayCase{"Am\xc3\xa9lie \xe2\x82\xac \xf0\x9f\x98\x80 \xed\x9f\xbf\xf4\x8f\xbf\xbf",
                                "Am\xc3\xa9lie \xe2\x82\xac \xf0\x9f\x98\x80 \xed\x9f\xbf\xf4\x8f\xbf\xbf"},
                    // Latin-1 letters and the code page's own stretch
                    DisplayCase{"Caf\xe9 \xc6sop \xff", "Caf\u00e9 \u00c6sop \u00ff"},
                    DisplayCase{"\x80\x85\x8a\x91\x92\x93\x94\x96\x97\x99\x9f",
                                "\u20ac\u2026\u0160\u2018\u2019\u201c\u201d"
                                "\u2013\u2014\u2122\u0178"},
                    DisplayCase{"\xa0", "\u00a0"},
                    // the five bytes the code page leaves undefined
                    DisplayCase{"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
                    // cut-off and stray sequences: each byte on its own, what follows is kept
                    DisplayCase{"\xc3", "\u00c3"},
                    DisplayCase{"\xe2\x82"
                                "A",
                                "\u00e2\u201a"
                                "A"},
                    DisplayCase{"\xe2\x82\xe2\x82\xac", "\u00e2\u201a\u20ac"},
                    // overlong forms, surrogates, beyond U+10FFFF, bytes never used in UTF-8
                    DisplayCase{"\xc0\xaf\xc1\xbf", "\u00c0\u00af\u00c1\u00bf"},
                    DisplayCase{"\xe0\x80\xaf", "\u00e0\u20ac\u00af"},
                    DisplayCase{"\xed\xa0\x80", "\u00ed\u00a0\u20ac"},
                    DisplayCase{"\xf0\x8f\xbf\xbf", "\u00f0\xc2\x8f\u00bf\u00bf"},
                    DisplayCase{"\xf4\x90\x80\x80", "\u00f4\xc2\x90\u20ac\u20ac"},
                    DisplayCase{"\xf5\x80\xfe", "\u00f5\u20ac\u00fe"}));

TEST(EngineDisplayText, EveryByteIsOneDistinctWellFormedCharacter) {
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        const std::string text = displayText(std::string(1, static_cast<char>(b)));
        ASSERT_FALSE(text.empty()) << b;
        EXPECT_EQ(utf8SequenceLength(text, 0), text.size()) << b;
        // Converting the text again changes nothing: it is well-formed throughout.
        EXPECT_EQ(displayText(text), text) << b;
        EXPECT_TRUE(seen.insert(text).second) << b;
    }
}

}  // namespace
}  // namespace tarnwick
