#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/query/text_utils.h"

namespace tarnwick {

// The longest query a search takes, in characters as queryLength counts them; the window's search
// box holds no more either.
inline constexpr std::size_t kMaxQueryLength = 1024;

// The length of `query` as the window's search box counts it: UTF-16 code units, so a character
// beyond U+FFFF counts twice; a byte that is no part of well-formed UTF-8 counts once.
std::size_t queryLength(std::string_view query);

// A parsed query. Search terms are at least 3 bytes; exclusion terms are non-empty and carry no "~".
// Both keep query order and duplicates.
struct QueryTerms {
    std::vector<std::string> searchTerms;
    std::vector<std::string> excludeTerms;

    // A query without any search term is invalid.
    bool valid() const { return !searchTerms.empty(); }
};

// Removes every double quote and turns the spaces between a quote and its partner (or the end of the
// query, for an unpaired quote) into NUL bytes.
void EncodeQueryStr(std::string& query);

// Turns every NUL byte back into a space.
void DecodeQueryStr(std::string& query);

// Splits the query into terms: words at spaces, quoted stretches as one term, "~" in front to
// exclude; pieces shorter than 3 bytes and a lone "~" are dropped. Never fails; check valid().
QueryTerms parseQueryTerms(std::string_view query);

// scoreTitle's verdict for a title holding an exclusion term.
inline constexpr int kTitleExcluded = -1;

// Tests one title: kTitleExcluded when it holds an exclusion term, otherwise the number of search
// terms found, each term searched in the title as highlighted by the terms before it. When the score
// is at least 1, `highlighted` and `mask` receive the title with every found term wrapped in "<b>" and
// "</b>" and the flags of those markers; otherwise they are left untouched and nothing is allocated.
// Whether plainTitleScore scores the titles of this query: every search term is one and the same
// term free of markup ("1080p", "x x").
bool scoresPlainly(const QueryTerms& terms, bool caseSen);

// For a query scoresPlainly accepts: the score scoreTitle gives `title`, found without building
// the highlighted title. With `holdsTerm` the title is known to hold the term. Allocates nothing.
int plainTitleScore(std::string_view title, const QueryTerms& terms, bool caseSen, bool holdsTerm = false);

// Space scoreTitle may reuse from title to title (one per thread at a time), so that scoring a hit
// allocates only when its title is longer than those before.
struct TitleScratch {
    std::string text;
    std::string term;
    std::vector<std::uint32_t> opens;
    std::vector<std::uint32_t> closes;
};

int scoreTitle(std::string_view title, const QueryTerms& terms, bool caseSen, std::string& highlighted,
               MarkupMask& mask, TitleScratch* scratch = nullptr);

}  // namespace tarnwick
