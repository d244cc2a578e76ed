/*
 * Checks the string helpers behind queries and page text: trimming, splitting, searching, case
 * folding, tagging matches, replacing and HTML escaping. The tests are mostly tables of input and
 * exact output, independent of each other. Several inputs hold NUL bytes and use the s suffix,
 * since a plain literal would end at the first NUL. The tagging tests also follow a MarkupMask,
 * which runs parallel to the text with one flag per byte and has to grow with every tag put in.
 */
#include "engine/query/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;
using tarnwick::MarkupMask;

namespace {

struct TokenizeCase {
    std::string text;
    char sep;
    std::vector<std::string> pieces;
};

// Only the space character is trimmed: a tab stays, and it also shields the spaces inside it, as
// in the last case.
TEST(EngineTextUtils, TrimSpacesRemovesOnlyOuterSpaces) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  alice  ", "alice"}, {"\talice ", "\talice"}, {"   ", ""}, {"", ""}, {" a  b ", "a  b"},
        {"\t", "\t"},           {"\t x \t", "\t x \t"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tarnwick::trimSpaces(in), out) << '"' << in << '"';
}

TEST(EngineTextUtils, Tokenize) {
    // Leading separators give no piece and a run of them counts as one, but a separator at the end
    // leaves one empty last piece: "a,,b," gives a, b and an empty string. The result is never an
    // empty list here; even empty text gives one empty piece.
    const std::vector<TokenizeCase> cases = {
        {"a  b", ' ', {"a", "b"}},
        {" a", ' ', {"a"}},
        {"a b ", ' ', {"a", "b", ""}},
        {"", ' ', {""}},
        {"   ", ' ', {""}},
        {"abc", ' ', {"abc"}},
        {"a,,b,", ',', {"a", "b", ""}},
        {"x\0y z"s, ' ', {"x\0y"s, "z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarnwick::tokenize(c.text, c.sep), c.pieces) << "text '" << c.text << "'";
    }
}

struct FindCase {
    std::string haystack;
    std::string needle;
    bool caseSen;
    bool found;
};

TEST(EngineTextUtils, FindStringCI) {
    // An empty needle is found everywhere except in an empty haystack when case is ignored. The
    // bracket, @ and accented pairs differ by 0x20, just as a letter differs from its other case,
    // so folding by that bit alone would match them wrongly. In "xXaXab" the search for XAB fails
    // at the first two bytes and succeeds at the fourth, ending with the text.
    const std::vector<FindCase> cases = {
        {"Matrix", "MATR", false, true},
        {"Matrix", "MATR", true, false},
        {"Matrix", "trix", true, true},
        {"The Matrix", "matrix", false, true},
        {"Matrix", "Matrixx", false, false},
        {"abc", "", true, true},
        {"", "", true, true},
        {"abc", "", false, true},
        {"", "", false, false},
        {"", "a", false, false},
        // Only a-z fold: bytes of an accented letter, and pairs like [ and {, never match across case.
        {"Caf\xC3\xA9", "CAF\xC3\x89", false, false},
        {"Caf\xC3\xA9", "CAF\xC3\x89", true, false},
        {"Caf\xC3\xA9", "CAF\xC3\xA9", false, true},
        {"[x]", "{X}", false, false},
        {"@home", "`HOME", false, false},
        {"a\0b c"s, "\0B"s, false, true},
        {"aab", "ab", false, true},
        {"xyz", "yzz", false, false},
        // Starts of either case, false starts before the match, a match that ends the haystack.
        {"xXaXab", "XAB", false, true},
        {"1x 10 1080p", "1080P", false, true},
        {"1x 10 1080", "1080P", false, false},
        {"ab", "AB", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarnwick::findStringCI(c.haystack, c.needle, c.caseSen), c.found)
            << "'" << c.haystack << "' / '" << c.needle << "' caseSen " << c.caseSen;
    }
}

TEST(EngineTextUtils, UppercaseStrFoldsOnlyAsciiLetters) {
    // The q behind the NUL shows that folding covers the string's full length, and the bytes from
    // 0x80 up must come through unchanged.
    std::string s = "azAZ09{}[]`@~\xC3\xA9\xE4\xFF\0q"s;
    tarnwick::uppercaseStr(s);
    EXPECT_EQ(s, "AZAZ09{}[]`@~\xC3\xA9\xE4\xFF\0Q"s);
}

// The mask written as '0' (own byte) and '1' (markup) per byte.
std::string maskText(const MarkupMask& mask) {
    std::string text;
    for (unsigned char flag : mask) text += flag ? '1' : '0';
    return text;
}

// The mask has one character per byte of the tagged text, so each match adds 3 ones before it and
// 4 after: a tagged Star reads 111, 0000, 1111.
struct TagCase {
    std::string text;
    std::string search;
    bool caseSen;
    std::string tagged;
    std::string mask;
};

TEST(EngineTextUtils, TagSubstr) {
    // Matches do not overlap, since the search goes on behind the closing tag: "aaaa" holds "aa"
    // twice, not three times. The tagged text keeps its own spelling even when the term is written
    // in another case.
    const std::vector<TagCase> cases = {
        {"abcabcabc", "abc", true, "<b>abc</b><b>abc</b><b>abc</b>", "111000111111100011111110001111"},
        {"aaaa", "aa", true, "<b>aa</b><b>aa</b>", "111001111111001111"},
        {"Star STAR star", "star", false, "<b>Star</b> <b>STAR</b> <b>star</b>", "11100001111011100001111011100001111"},
        {"Star STAR star", "star", true, "Star STAR <b>star</b>", "000000000011100001111"},
        {"abc", "", false, "abc", "000"},
        {"abc", "x", false, "abc", "000"},
        {"ab\0c"s, "B\0C"s, false, "a<b>b\0c</b>"s, "0111000"s + "1111"},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        // Handed over empty; tagSubstr has to size it to the text, also when nothing matches, as
        // the "000" masks show.
        MarkupMask mask;
        tarnwick::tagSubstr(s, c.search, "<b>", "</b>", c.caseSen, &mask);
        EXPECT_EQ(s, c.tagged) << c.text << " / " << c.search;
        EXPECT_EQ(maskText(mask), c.mask) << c.text << " / " << c.search;
    }
}

TEST(EngineTextUtils, TagSubstrLeavesCallersTermAndWithoutMaskStillTags) {
    std::string s = "Star";
    const std::string term = "star";
    // The mask argument is left out here, which must not change the tagging.
    tarnwick::tagSubstr(s, term, "[", "]", false);
    EXPECT_EQ(s, "[Star]");
    EXPECT_EQ(term, "star");
}

TEST(EngineTextUtils, TagSubstrSecondCallMatchesAcrossMarkupAndMasksBoth) {
    std::string s = "abc";
    // One zero per byte marks the whole text as its own before the first tagging.
    MarkupMask mask(s.size(), 0);
    tarnwick::tagSubstr(s, "b", "<b>", "</b>", true, &mask);
    ASSERT_EQ(s, "a<b>b</b>c");
    // The match "b>b" takes two bytes from the first open tag and one from the text. Those bytes
    // keep their flags 1, 1, 0 inside the new tags, so the mask still tells markup from text after
    // both calls.
    tarnwick::tagSubstr(s, "b>b", "<b>", "</b>", true, &mask);
    EXPECT_EQ(s, "a<<b>b>b</b></b>c");
    EXPECT_EQ(maskText(mask), "01111110111111110");
}

struct ReplaceCase {
    std::string text, search, replace, result;
};

TEST(EngineTextUtils, ReplaceSubstr) {
    // Text that was put in is not searched again, so replacing a by aa in "aaa" ends with six
    // letters instead of looping. An empty search text changes nothing, and case always counts.
    const std::vector<ReplaceCase> cases = {
        {"Video Movies", " ", " - ", "Video - Movies"},
        {"a b c", " ", " - ", "a - b - c"},
        {"Audio", " ", " - ", "Audio"},
        {"  ", " ", " - ", " -  - "},
        {"abc", "", "x", "abc"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"AbA", "a", "x", "AbA"},
        {"AbA", "A", "x", "xbx"},
        {"xyx", "x", "", "y"},
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        tarnwick::replaceSubstr(s, c.search, c.replace);
        EXPECT_EQ(s, c.result) << c.text;
    }
}

struct CopyStartCase {
    std::string source;
    char stop;
    std::string head;
};

TEST(EngineTextUtils, CopyStrStart) {
    // A stop character at the very start does not end the head: " x y" gives " x", and two spaces
    // give one. Without any stop character the whole text is the head. Both functions have to
    // agree on every case.
    const std::vector<CopyStartCase> cases = {
        {"Video Movies", ' ', "Video"}, {"Games", ' ', "Games"}, {" x y", ' ', " x"}, {"", ' ', ""},
        {"Other", ' ', "Other"},        {"  ", ' ', " "},        {"a|b|c", '|', "a"}, {"Other XXX", ' ', "Other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarnwick::copyStrStart(c.source, c.stop), c.head) << "'" << c.source << "'";
        EXPECT_EQ(tarnwick::firstWord(c.source, c.stop), c.head) << "'" << c.source << "'";
    }
}

struct EscapeCase {
    std::string text;
    std::string encoded;  // html_encode: NUL kept
    std::string written;  // appendHtmlText: NUL left out
};

TEST(EngineTextUtils, HtmlEscaping) {
    // An ampersand is escaped even when it already begins an entity, so text must be encoded once
    // only. Bytes outside ASCII pass through as they are, including a lone 0xFF that is not valid
    // UTF-8.
    const std::vector<EscapeCase> cases = {
        {"<a href='x'>Tom & Jerry</a>", "&lt;a href=&apos;x&apos;&gt;Tom &amp; Jerry&lt;/a&gt;",
         "&lt;a href=&apos;x&apos;&gt;Tom &amp; Jerry&lt;/a&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;", "say &quot;hi&quot;"},
        {"", "", ""},
        {"plain \xC3\xA9\xFF", "plain \xC3\xA9\xFF", "plain \xC3\xA9\xFF"},
        {"a\0<\0"s, "a\0&lt;\0"s, "a&lt;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
    };
    for (const auto& c : cases) {
        std::string data = c.text;
        tarnwick::html_encode(data);
        EXPECT_EQ(data, c.encoded);
        // Starts with text of its own to show that appendHtmlText adds to the string, where
        // html_encode rewrites its argument in place.
        std::string out = "pre:";
        tarnwick::appendHtmlText(out, c.text);
        EXPECT_EQ(out, "pre:" + c.written);
    }
}

}  // namespace
