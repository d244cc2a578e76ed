/*
 * Checks the path from a typed query to a scored and highlighted title. parseQueryTerms splits the
 * text into search and exclude terms, and scoreTitle counts the search terms it finds and wraps
 * them in markers, with a mask that tells those markers from the title's own text. The scoring is
 * tested against fixed cases and against wrapBuiltString, a slow and direct form of the same rule,
 * on thousands of generated titles. The last test holds the cost of many repeated terms to linear
 * growth.
 */
#include "engine/query/query.h"
#include "engine/query/text_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/growth.h"

using namespace std::string_literals;

namespace {

// Lengths are in UTF-16 units, so the character beyond U+FFFF followed by a space and "x" gives 2
// + 1 + 1 = 4. Bytes that do not form valid UTF-8 count one each.
TEST(EngineQuery, LengthCountsAsTheSearchBox) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"matrix", 6},
        {"\xC3\xA9t\xC3\xA9", 3},   // two-byte characters
        {"\xE2\x82\xAC", 1},        // three bytes, one unit
        {"\xF0\x9F\x8E\xAC x", 4},  // beyond U+FFFF: a surrogate pair
        {"\xE9t\xE9", 3},           // not UTF-8: a byte each
        {"\xF0\x9F\x8E", 3},        // a cut-off sequence
        {"\xC0\xAF", 2},            // an overlong form
    };
    for (const auto& [query, length] : cases) EXPECT_EQ(tarnwick::queryLength(query), length) << query;
}

// Encoding drops the quotes and turns each blank between them into a NUL, so that a later split at
// blanks keeps a phrase together. A quote left open reaches to the end of the text.
TEST(EngineQuery, EncodeAndDecode) {
    struct Case {
        std::string query, encoded;
    };
    const std::vector<Case> cases = {
        {"a\"b c\"d", "ab\0cd"s},     {"foo \"bar baz", "foo bar\0baz"s},   {"\"\"", ""},
        {"x \"y z\" w", "x y\0z w"s}, {"no quotes here", "no quotes here"},
    };
    for (const auto& c : cases) {
        std::string q = c.query;
        tarnwick::EncodeQueryStr(q);
        EXPECT_EQ(q, c.encoded) << c.query;
        tarnwick::DecodeQueryStr(q);
        // Decoding gives the blanks back but not the quotes, so the original query cannot be
        // expected here.
        EXPECT_EQ(q.find('\0'), std::string::npos) << c.query;
    }
    // Each NUL becomes a blank of its own; runs are not merged.
    std::string term = "a\0b\0\0c"s;
    tarnwick::DecodeQueryStr(term);
    EXPECT_EQ(term, "a b  c");
}

struct ParseCase {
    std::string query;
    std::vector<std::string> search;
    std::vector<std::string> exclude;
};

TEST(EngineQuery, ParseQueryTerms) {
    // Search terms shorter than three bytes are dropped ("in", "on"), but exclude terms are not:
    // "~cd" counts. A tilde excludes only at the start of a term, inside or outside the quotes, so
    // "ab~cd" is an ordinary word. A repeated term stays in the list twice.
    const std::vector<ParseCase> cases = {
        {"in the", {"the"}, {}},
        {"\"in the\"", {"in the"}, {}},
        {"in on", {}, {}},
        {"ab ~cd", {}, {"cd"}},
        {"\"alice in wonderland\" 1951", {"alice in wonderland", "1951"}, {}},
        {"concert ~live ~bootleg", {"concert"}, {"live", "bootleg"}},
        {"~\"foo bar\" baz", {"baz"}, {"foo bar"}},
        {"\"~foo bar\" baz", {"baz"}, {"foo bar"}},
        {"\"foo ~bar\"", {"foo ~bar"}, {}},
        {"foo \"bar baz", {"foo", "bar baz"}, {}},
        {"matrix ~", {"matrix"}, {}},
        {"~", {}, {}},
        {"abc abc", {"abc", "abc"}, {}},
        {"  two   spaces  ", {"two", "spaces"}, {}},
        {"ab~cd x~", {"ab~cd"}, {}},
        {"~ab", {}, {"ab"}},
        {"", {}, {}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}, {}},
    };
    for (const auto& c : cases) {
        const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(c.query);
        EXPECT_EQ(terms.searchTerms, c.search) << "query '" << c.query << "'";
        EXPECT_EQ(terms.excludeTerms, c.exclude) << "query '" << c.query << "'";
        // Exclude terms alone do not make a query valid, so "~ab" is refused although it parses.
        EXPECT_EQ(terms.valid(), !c.search.empty()) << "query '" << c.query << "'";
    }
}

struct ScoreCase {
    std::string query;
    std::string title;
    bool caseSen;
    int score;                // kTitleExcluded for an excluded title
    std::string highlighted;  // only for a score of at least 1
};

TEST(EngineQuery, ScoreTitle) {
    const int excluded = tarnwick::kTitleExcluded;
    // The score is the number of search terms found, with repeats counted again. Each term is
    // looked for in the text as marked so far: after "abc" is wrapped, "abcd" reads "<b>abc</b>d",
    // and "bcd" is no longer found. Ignoring case covers ASCII letters only, so the accented
    // capital in the title does not match its small form.
    const std::vector<ScoreCase> cases = {
        {"\"alice in wonderland\" 1951", "Alice in Wonderland (1951) DVDRip", false, 2,
         "<b>Alice in Wonderland</b> (<b>1951</b>) DVDRip"},
        {"\"alice in wonderland\" 1951", "Alice in Wonderland 2010", false, 1, "<b>Alice in Wonderland</b> 2010"},
        {"\"alice in wonderland\" 1951", "Alice Through the Looking Glass", false, 0, ""},
        {"concert ~live ~bootleg", "Concert Live 2004", false, excluded, ""},
        {"concert ~live ~bootleg", "concert Live 2004", true, 1, "<b>concert</b> Live 2004"},
        {"concert ~live ~bootleg", "Concert Live 2004", true, 0, ""},
        {"abc abc", "xabcx", false, 2, "x<b><b>abc</b></b>x"},
        {"spider derman", "Spiderman", false, 1, "<b>Spider</b>man"},
        {"MATRIX", "The Matrix", false, 1, "The <b>Matrix</b>"},
        {"MATRIX", "The Matrix", true, 0, ""},
        {"caf\xC3\xA9", "CAF\xC3\x89 Society", false, 0, ""},
        {"caf\xC3\xA9", "Caf\xC3\xA9 Society", false, 1, "<b>Caf\xC3\xA9</b> Society"},
        // A lone "~" excludes nothing.
        {"matrix ~", "Matrix", false, 1, "<b>Matrix</b>"},
        // The exclusion looks at the plain title, not at inserted markers.
        {"abc ~<b>", "abc", false, 1, "<b>abc</b>"},
        // Later terms see the markers of earlier ones.
        {"abc </b", "abc", false, 2, "<b>abc<b></b</b>>"},
        {"abc bcd", "abcd", false, 1, "<b>abc</b>d"},
        {"zzz abc", "abc", false, 1, "<b>abc</b>"},
        {"foo bar", "", false, 0, ""},
    };
    for (const auto& c : cases) {
        const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(c.query);
        // The marker text shows whether the output was written: a title that scores 0 or is
        // excluded must leave the caller's string as it was.
        std::string highlighted = "untouched";
        tarnwick::MarkupMask mask;
        const int score = tarnwick::scoreTitle(c.title, terms, c.caseSen, highlighted, mask);
        EXPECT_EQ(score, c.score) << c.query << " / " << c.title;
        if (c.score >= 1) {
            EXPECT_EQ(highlighted, c.highlighted) << c.query << " / " << c.title;
            // The mask runs parallel to the highlighted text, one entry for each byte; a different
            // length would flag the wrong bytes.
            ASSERT_EQ(mask.size(), highlighted.size());
        } else {
            EXPECT_EQ(highlighted, "untouched") << c.query << " / " << c.title;
        }
    }
}

TEST(EngineQuery, ScoreTitleMaskFlagsOnlyInsertedMarkers) {
    const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms("jerry");
    std::string highlighted;
    tarnwick::MarkupMask mask;
    ASSERT_EQ(tarnwick::scoreTitle("Tom <b> Jerry", terms, false, highlighted, mask), 1);
    ASSERT_EQ(highlighted, "Tom <b> <b>Jerry</b>");
    std::string flags;
    for (unsigned char f : mask) flags += f ? '1' : '0';
    // The first eight zeros cover "Tom <b> ", whose "<b>" belongs to the title. Then come 3 flags
    // for the opening marker, 5 zeros for "Jerry" and 4 flags for the closing marker.
    EXPECT_EQ(flags, "00000000111000001111");
}

// Each term searched in, and wrapped in, the highlighted string as built so far: the rule itself.
int wrapBuiltString(std::string_view title, const tarnwick::QueryTerms& terms, bool caseSen, std::string& out,
                    tarnwick::MarkupMask& mask) {
    // Exclusions are checked before any marker goes in, so that a term such as "<b>" can match
    // only the title's own text.
    for (const std::string& e : terms.excludeTerms) {
        if (tarnwick::findStringCI(title, e, caseSen)) return tarnwick::kTitleExcluded;
    }
    out.assign(title);
    mask.assign(title.size(), 0);
    int score = 0;
    for (const std::string& term : terms.searchTerms) {
        if (!tarnwick::findStringCI(out, term, caseSen)) continue;
        // tagSubstr is given the mask along with the string, so that both grow together and the
        // next term starts from a matching pair.
        tarnwick::tagSubstr(out, term, "<b>", "</b>", caseSen, &mask);
        ++score;
    }
    return score;
}

// Repeated, overlapping and nested terms, and terms that run into the markers, on titles made of few
// letters so that they meet often.
TEST(EngineQuery, ScoreTitleEqualsWrappingTheBuiltString) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"aaa aaa aaa", "aaaaaaa"},
        {"aba aba bab aba", "ababababa"},
        {"alpha lph alpha lph", "alphalpha"},
        {"abc </b abc", "abc abc"},
        {"abc b>a abc abc", "abcabc"},
        {"ABC abc Abc", "xAbCx"},
        {"aaa aa", "aaaa"},
        {"/b abcd", "abcd"},
        {"b<b b<b", "b<bb<b"},
    };
    // The fixed seed makes the same cases on every run, so a failure can be repeated. The lambda
    // first advances the seed, then returns 15 of its upper bits, a number from 0 to 32767.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    const std::string letters = "aAbB</> ";
    for (int n = 0; n < 3000; ++n) {
        std::string query, title;
        // Queries get up to 23 letters and titles up to 39. The letters include those of "<b>" and
        // "</b>", so that terms run into markers, and titles leave out the last one, the blank.
        for (std::size_t k = next() % 24; k > 0; --k) query += letters[next() % letters.size()];
        for (std::size_t k = next() % 40; k > 0; --k) title += letters[next() % (letters.size() - 1)];
        cases.emplace_back(query, title);
    }
    // One scratch for every title, longer and shorter ones in turn, as an examining thread uses it.
    tarnwick::TitleScratch scratch;
    for (const auto& [query, title] : cases) {
        tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(query);
        // Terms of one or two bytes too, which the parser never gives.
        if (query.size() > 1) terms.searchTerms.push_back(query.substr(0, 1 + query.size() % 2));
        for (const bool caseSen : {false, true}) {
            std::string want, got = "untouched";
            tarnwick::MarkupMask wantMask, gotMask;
            const int expected = wrapBuiltString(title, terms, caseSen, want, wantMask);
            const int score = tarnwick::scoreTitle(title, terms, caseSen, got, gotMask);
            ASSERT_EQ(score, expected) << "'" << query << "' / '" << title << "' " << caseSen;
            // The output is new but the scratch is shared, so anything left over from an earlier,
            // longer title would show up as a difference from the run without one.
            std::string reused;
            tarnwick::MarkupMask reusedMask;
            ASSERT_EQ(tarnwick::scoreTitle(title, terms, caseSen, reused, reusedMask, &scratch), expected)
                << "scratch: '" << query << "' / '" << title << "' " << caseSen;
            // Below a score of 1 the texts are not comparable: scoreTitle leaves its output alone,
            // while wrapBuiltString has already copied the title into it.
            if (score < 1) continue;
            ASSERT_EQ(got, want) << "'" << query << "' / '" << title << "' " << caseSen;
            ASSERT_EQ(gotMask, wantMask) << "'" << query << "' / '" << title << "' " << caseSen;
            ASSERT_EQ(reused, want) << "scratch: '" << query << "' / '" << title << "' " << caseSen;
            ASSERT_EQ(reusedMask, wantMask) << "scratch: '" << query << "' / '" << title << "' " << caseSen;
        }
    }
}

// The markers a title holds already do not make each further term slower.
TEST(EngineQuery, ManyRepeatsOfATermHighlightInLinearTime) {
    // Every 2000th term is "beta" and the rest are "alpha", so markers pile up around the same few
    // places. A failed ASSERT in here leaves only the lambda, not the whole test.
    const auto highlight = [](std::size_t repeats) {
        std::string query;
        for (std::size_t i = 0; i < repeats; ++i) query += i % 2000 == 1999 ? "beta " : "alpha ";
        const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(query);
        std::string highlighted;
        tarnwick::MarkupMask mask;
        for (int title = 0; title < 5; ++title) {
            ASSERT_EQ(tarnwick::scoreTitle("Alpha and beta, alpha again: alpha", terms, false, highlighted, mask),
                      static_cast<int>(repeats));
        }
        // Three markers for each "alpha", one for each "beta".
        const std::size_t betas = repeats / 2000;
        // The title has 34 bytes and each pair of markers adds 7. For 2000 repeats one term is
        // "beta", which gives 34 + 7 * (3 * 1999 + 1) = 42020.
        EXPECT_EQ(highlighted.size(), 34 + 7 * (3 * (repeats - betas) + betas));
    };
    EXPECT_LT(tarnwick::support::growthOfSixteenTimes(2000, highlight), tarnwick::support::kLinearGrowthBound);
}

}  // namespace
