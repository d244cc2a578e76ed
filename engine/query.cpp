#include "engine/query.h"

#include <algorithm>

namespace tarnwick {

void EncodeQueryStr(std::string& query) {
    bool insideQuotes = false;
    std::size_t out = 0;
    for (char c : query) {
        if (c == '"') {
            insideQuotes = !insideQuotes;
            continue;
        }
        query[out++] = (insideQuotes && c == ' ') ? '\0' : c;
    }
    query.resize(out);
}

void DecodeQueryStr(std::string& query) {
    std::replace(query.begin(), query.end(), '\0', ' ');
}

QueryTerms parseQueryTerms(std::string_view query) {
    std::string encoded(query);
    EncodeQueryStr(encoded);
    QueryTerms terms;
    for (std::string& piece : tokenize(encoded, ' ')) {
        DecodeQueryStr(piece);
        if (!piece.empty() && piece[0] == '~') {
            // A lone "~" would exclude every title: it is ignored.
            if (piece.size() > 1) terms.excludeTerms.push_back(piece.substr(1));
        } else if (piece.size() >= 3) {
            terms.searchTerms.push_back(std::move(piece));
        }
    }
    return terms;
}

int scoreTitle(std::string_view title, const QueryTerms& terms, bool caseSen, std::string& highlighted,
               MarkupMask& mask) {
    for (const std::string& excluded : terms.excludeTerms) {
        if (!excluded.empty() && findStringCI(title, excluded, caseSen)) return kTitleExcluded;
    }
    // Until one term is found the highlighted title equals the plain one, so the first hit can be
    // looked for in the plain title without building a copy.
    const auto& search = terms.searchTerms;
    std::size_t first = 0;
    while (first < search.size() && !findStringCI(title, search[first], caseSen)) ++first;
    if (first == search.size()) return 0;

    highlighted.assign(title);
    mask.assign(title.size(), 0);
    int score = 0;
    for (std::size_t i = first; i < search.size(); ++i) {
        if (i != first && !findStringCI(highlighted, search[i], caseSen)) continue;
        tagSubstr(highlighted, search[i], "<b>", "</b>", caseSen, &mask);
        ++score;
    }
    return score;
}

}  // namespace tarnwick
