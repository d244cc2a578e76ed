#include "engine/query/query.h"

#include <algorithm>
#include <cstdint>

#include "engine/render/display_text.h"

namespace tarnwick {

std::size_t queryLength(std::string_view query) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < query.size();) {
        const std::size_t length = utf8SequenceLength(query, at);
        // Four bytes encode a character beyond U+FFFF, a surrogate pair in UTF-16.
        units += length == 4 ? 2 : 1;
        at += length == 0 ? 1 : length;
    }
    return units;
}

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

namespace {

constexpr std::string_view kOpen = "<b>";
constexpr std::string_view kClose = "</b>";

// True when no occurrence of `term` can take in a byte of the markup: the markers are made of
// "<", "/", "b" and ">", and an occurrence of two or more bytes that holds a marker's "b" also holds
// its "<", "/" or ">".
bool clearOfMarkup(std::string_view term) {
    return term.size() >= 2 && term.find_first_of("</>") == std::string_view::npos;
}

bool sameTerm(std::string_view a, std::string_view b, bool caseSen) {
    if (a.size() != b.size()) return false;
    if (caseSen) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldByte(a[i]) != foldByte(b[i])) return false;
    }
    return true;
}

// The title with its markers kept apart from its text: before byte p (p == size: at the end) stand
// closes[p] times "</b>" and then opens[p] times "<b>", the order in which wrapping leaves them. For
// terms clear of the markup this gives what wrapping the built string would give, in time that does
// not grow with the markers already placed.
class Highlight {
public:
    Highlight(std::string_view title, bool caseSen, TitleScratch& scratch)
        : caseSen_(caseSen), text_(scratch.text), term_(scratch.term), opens_(scratch.opens), closes_(scratch.closes) {
        text_.assign(title);
        if (!caseSen_) uppercaseStr(text_);
        opens_.assign(title.size() + 1, 0);
        closes_.assign(title.size() + 1, 0);
    }

    // Wraps `times` times every occurrence of `term` that the built string would show, found left to
    // right without overlap; false when there is none.
    bool wrap(std::string_view term, std::uint32_t times) {
        term_.assign(term);
        if (!caseSen_) uppercaseStr(term_);
        const std::size_t length = term_.size();
        bool found = false;
        for (std::size_t q = text_.find(term_); q != std::string::npos;) {
            if (markedInside(q, q + length)) {
                q = text_.find(term_, q + 1);
                continue;
            }
            opens_[q] += times;
            closes_[q + length] += times;
            found = true;
            q = text_.find(term_, q + length);
        }
        return found;
    }

    // The built string and its mask, from the title's own bytes.
    void build(std::string_view title, std::string& out, MarkupMask& mask) const {
        std::size_t size = title.size();
        for (std::size_t p = 0; p <= title.size(); ++p) {
            size += closes_[p] * kClose.size() + opens_[p] * kOpen.size();
        }
        out.clear();
        out.reserve(size);
        mask.assign(size, 0);
        for (std::size_t p = 0; p <= title.size(); ++p) {
            for (std::uint32_t i = 0; i < closes_[p]; ++i) markup(kClose, out, mask);
            for (std::uint32_t i = 0; i < opens_[p]; ++i) markup(kOpen, out, mask);
            if (p < title.size()) out.push_back(title[p]);
        }
    }

private:
    bool markedInside(std::size_t begin, std::size_t end) const {
        for (std::size_t p = begin + 1; p < end; ++p) {
            if (opens_[p] != 0 || closes_[p] != 0) return true;
        }
        return false;
    }

    static void markup(std::string_view marker, std::string& out, MarkupMask& mask) {
        std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(out.size()), marker.size(), 1);
        out.append(marker);
    }

    const bool caseSen_;
    std::string& text_;  // folded when not case-sensitive
    std::string& term_;
    std::vector<std::uint32_t>& opens_;
    std::vector<std::uint32_t>& closes_;
};

}  // namespace

bool scoresPlainly(const QueryTerms& terms, bool caseSen) {
    const auto& search = terms.searchTerms;
    if (search.empty() || !clearOfMarkup(search.front())) return false;
    return std::all_of(search.begin(), search.end(),
                       [&](const std::string& term) { return sameTerm(term, search.front(), caseSen); });
}

int plainTitleScore(std::string_view title, const QueryTerms& terms, bool caseSen, bool holdsTerm) {
    const auto& search = terms.searchTerms;
    for (const std::string& excluded : terms.excludeTerms) {
        if (!excluded.empty() && findStringCI(title, excluded, caseSen)) return kTitleExcluded;
    }
    // The first occurrence is wrapped by every copy of the term, so each one counts.
    return holdsTerm || findStringCI(title, search.front(), caseSen) ? static_cast<int>(search.size()) : 0;
}

int scoreTitle(std::string_view title, const QueryTerms& terms, bool caseSen, std::string& highlighted,
               MarkupMask& mask, TitleScratch* scratch) {
    for (const std::string& excluded : terms.excludeTerms) {
        if (!excluded.empty() && findStringCI(title, excluded, caseSen)) return kTitleExcluded;
    }
    // Until one term is found the highlighted title equals the plain one, so the first hit can be
    // looked for in the plain title without building a copy.
    const auto& search = terms.searchTerms;
    std::size_t first = 0;
    while (first < search.size() && !findStringCI(title, search[first], caseSen)) ++first;
    if (first == search.size()) return 0;

    // Each term is searched in the title as highlighted by the terms before it. A run of one term
    // repeated wraps the same occurrences each time, so it is wrapped once with its markers repeated.
    TitleScratch local;
    Highlight marks(title, caseSen, scratch != nullptr ? *scratch : local);
    int score = 0;
    std::size_t i = first;
    while (i < search.size() && clearOfMarkup(search[i])) {
        std::size_t next = i + 1;
        while (next < search.size() && sameTerm(search[next], search[i], caseSen)) ++next;
        const auto times = static_cast<std::uint32_t>(next - i);
        if (marks.wrap(search[i], times)) score += static_cast<int>(times);
        i = next;
    }
    marks.build(title, highlighted, mask);
    // A term that can match across the markup is searched in the built string itself.
    for (; i < search.size(); ++i) {
        if (!findStringCI(highlighted, search[i], caseSen)) continue;
        tagSubstr(highlighted, search[i], kOpen, kClose, caseSen, &mask);
        ++score;
    }
    return score;
}

}  // namespace tarnwick
