// Query text and a title: the parser and the scorer against a naive model of the same rules.
// Input: byte 0 bit 0 = case-sensitive; then the query up to the first line feed; the rest is the title.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/query/query.h"
#include "fuzz/fuzz_checks.h"

namespace {

using tarnwick::fuzz::require;

struct ModelTerms {
    std::vector<std::string> search, exclude;
};

// Spaces inside quotes become NUL, so the split at spaces keeps a phrase whole, and are turned
// back afterwards. The query "big cat" ~dog ab, with the quotes as written, gives the search term
// big cat and the exclusion dog, while ab is too short. A NUL already in the query also ends as a
// space.
ModelTerms modelParse(std::string_view query) {
    std::string q;
    bool quoted = false;
    for (char c : query) {
        if (c == '"')
            quoted = !quoted;
        else
            q += (quoted && c == ' ') ? '\0' : c;
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t p; (p = q.find(' ', start)) != std::string::npos; start = p + 1)
        if (p != start) pieces.push_back(q.substr(start, p - start));
    // The last piece may be empty; the length tests below drop it.
    pieces.push_back(q.substr(start));
    ModelTerms t;
    for (std::string& piece : pieces) {
        for (char& c : piece)
            if (c == '\0') c = ' ';
        // An exclusion needs just one character after the '~', and a lone '~' is dropped. Quotes
        // are gone by now, so a '~' that opens a quoted phrase excludes the whole phrase.
        if (!piece.empty() && piece[0] == '~') {
            if (piece.size() > 1) t.exclude.push_back(piece.substr(1));
        } else if (piece.size() >= 3) {
            t.search.push_back(piece);
        }
    }
    return t;
}

// Folds ASCII letters only; other bytes must match exactly even when case is ignored.
char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// An empty needle would match at `from` itself and keep modelScore's loop from advancing;
// modelParse yields no empty terms.
std::size_t modelFind(std::string_view hay, std::string_view needle, bool caseSen, std::size_t from = 0) {
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && (caseSen ? hay[i + k] == needle[k] : fold(hay[i + k]) == fold(needle[k]))) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Exclusions are tested on the bare title, before `text` and `mask` are touched. The score counts
// the search terms found, not their occurrences. Each term is sought in the text as earlier terms
// left it, so it can also match inside their tags. `mask` stays as long as `text`, with 1 for each
// inserted byte.
int modelScore(std::string_view title, const ModelTerms& t, bool caseSen, std::string& text,
               std::vector<unsigned char>& mask) {
    for (const std::string& e : t.exclude)
        if (modelFind(title, e, caseSen) != std::string_view::npos) return tarnwick::kTitleExcluded;
    text.assign(title);
    mask.assign(text.size(), 0);
    int score = 0;
    for (const std::string& term : t.search) {
        if (modelFind(text, term, caseSen) == std::string_view::npos) continue;
        const std::string copy = text;
        std::size_t inserted = 0;
        // The search runs on a copy so that a term does not meet its own new tags, and resumes
        // after each match, so "aaa" is found once in "aaaa".
        for (std::size_t q = modelFind(copy, term, caseSen); q != std::string_view::npos;
             q = modelFind(copy, term, caseSen, q + term.size())) {
            // Each earlier match added 7 bytes. In "cat cat" the second match is at 4 in the copy
            // and at 11 in `text`. The closing tag goes in first, while `at` still points at the
            // match.
            const std::size_t at = q + inserted;
            text.insert(at + term.size(), "</b>");
            text.insert(at, "<b>");
            mask.insert(mask.begin() + static_cast<std::ptrdiff_t>(at + term.size()), 4, 1);
            mask.insert(mask.begin() + static_cast<std::ptrdiff_t>(at), 3, 1);
            inserted += 7;
        }
        ++score;
    }
    return score;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool caseSen = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t lf = rest.find('\n');
    const std::string_view query = rest.substr(0, lf);
    // Without a line feed the whole rest is the query and the title is empty.
    const std::string_view title = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);

    const tarnwick::QueryTerms terms = tarnwick::parseQueryTerms(query);
    const ModelTerms model = modelParse(query);
    require(terms.searchTerms == model.search, "search terms differ from the model", query);
    require(terms.excludeTerms == model.exclude, "exclusion terms differ from the model", query);
    require(terms.valid() == !model.search.empty(), "validity differs from the model", query);
    for (const std::string& t : terms.searchTerms)
        require(t.find('"') == std::string::npos, "a quote survived parsing", t);

    std::string encoded(query);
    tarnwick::EncodeQueryStr(encoded);
    require(encoded.find('"') == std::string::npos, "EncodeQueryStr left a quote", query);
    tarnwick::DecodeQueryStr(encoded);
    require(encoded.find('\0') == std::string::npos, "DecodeQueryStr left a NUL", query);
    if (!terms.valid()) return 0;

    // A marker text, to show that scoreTitle leaves its output alone when the title is no hit.
    std::string highlighted = "untouched";
    tarnwick::MarkupMask mask;
    const int score = tarnwick::scoreTitle(title, terms, caseSen, highlighted, mask);
    std::string modelText;
    std::vector<unsigned char> modelMask;
    const int expected = modelScore(title, model, caseSen, modelText, modelMask);
    require(score == expected, "score differs from the model", title);
    if (score < 1) {
        require(highlighted == "untouched", "a non-hit changed the highlighted title", title);
        return 0;
    }
    require(highlighted == modelText, "highlighted title differs from the model", highlighted);
    require(mask.size() <= highlighted.size(), "mask longer than its text", highlighted);
    // scoreTitle may return a mask shorter than the text; the missing tail counts as zeros, so it
    // is padded before the comparison.
    mask.resize(highlighted.size(), 0);
    require(mask == modelMask, "markup mask differs from the model", highlighted);
    return 0;
}
