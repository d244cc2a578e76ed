/*
 * Byte-level string helpers for matching and marking up text: trimming, splitting, searching,
 * wrapping matches and escaping for HTML. Case-insensitive work goes through foldByte, which maps
 * one byte to one byte, so offsets found in folded text also hold in the original. The calls share
 * no state. trimSpaces and firstWord return views into the caller's bytes, which must outlive the
 * result.
 */
#include "engine/query/text_utils.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

std::string_view trimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // A non-space byte exists at this point, so this search cannot fail.
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool isWebAddress(std::string_view address) {
    const auto startsWithFolded = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (foldByte(address[i]) != foldByte(prefix[i])) return false;
        }
        return true;
    };
    return startsWithFolded("http://") || startsWithFolded("https://");
}

std::vector<std::string> tokenize(const std::string& text, char sep) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t p = text.find(sep); p != std::string::npos; p = text.find(sep, start)) {
        if (p != start) pieces.emplace_back(text, start, p - start);
        start = p + 1;
    }
    // When the text ends in `sep`, start equals text.size(), which is still a valid position and
    // yields the empty last piece.
    pieces.emplace_back(text, start);
    return pieces;
}

bool findStringCI(std::string_view strHaystack, std::string_view strNeedle, bool caseSen) {
    if (caseSen) return strHaystack.find(strNeedle) != std::string_view::npos;
    // Must come before strNeedle[0] is read below.
    if (strNeedle.empty()) return !strHaystack.empty();
    // Keeps the subtraction that computes `end` from wrapping.
    if (strNeedle.size() > strHaystack.size()) return false;
    const char upper = foldByte(strNeedle[0]);
    const char lower = upper >= 'A' && upper <= 'Z' ? static_cast<char>(upper + ('a' - 'A')) : upper;
    // Starts are found with memchr, once per case of the first byte; `end` is one past the last start.
    const char* const hay = strHaystack.data();
    // A haystack of 10 bytes and a needle of 3 give 8 starts, 0 to 7, so at[k] never reads past
    // the haystack.
    const char* const end = hay + (strHaystack.size() - strNeedle.size() + 1);
    const auto next = [&](const char* from, char c) {
        const void* at = from < end ? std::memchr(from, c, static_cast<std::size_t>(end - from)) : nullptr;
        return at == nullptr ? end : static_cast<const char*>(at);
    };
    const char* nextUpper = next(hay, upper);
    // A first byte without case needs one scan only; the second cursor then stays at `end`.
    const char* nextLower = lower == upper ? end : next(hay, lower);
    for (;;) {
        // The earlier cursor is tried, and after a mismatch only that one advances, so neither
        // memchr scan covers the same bytes twice.
        const char* at = std::min(nextUpper, nextLower);
        if (at == end) return false;
        std::size_t k = 1;
        while (k < strNeedle.size() && foldByte(at[k]) == foldByte(strNeedle[k])) ++k;
        if (k == strNeedle.size()) return true;
        if (at == nextUpper) nextUpper = next(at + 1, upper);
        if (at == nextLower) nextLower = next(at + 1, lower);
    }
}

void uppercaseStr(std::string& s) {
    for (char& c : s) c = foldByte(c);
}

void tagSubstr(std::string& s, std::string search, std::string_view start, std::string_view end, bool caseSen,
               MarkupMask* mask) {
    // Done before the early returns, so the mask matches the length of `s` even when nothing is
    // found.
    if (mask != nullptr) mask->resize(s.size(), 0);
    if (search.empty()) return;
    // Matches are located in this copy, folded if needed, while the output takes its bytes from
    // `s` and so keeps their case.
    std::string copy = s;
    if (!caseSen) {
        uppercaseStr(copy);
        uppercaseStr(search);
    }
    std::size_t q = copy.find(search);
    if (q == std::string::npos) return;

    std::string out;
    MarkupMask outMask;
    out.reserve(s.size() + start.size() + end.size());
    std::size_t done = 0;  // bytes of `s` already copied to `out`
    auto copyOwn = [&](std::size_t upTo) {
        out.append(s, done, upTo - done);
        if (mask != nullptr) outMask.insert(outMask.end(), mask->begin() + done, mask->begin() + upTo);
        done = upTo;
    };
    auto addMarkup = [&](std::string_view markup) {
        out.append(markup);
        if (mask != nullptr) outMask.insert(outMask.end(), markup.size(), 1);
    };
    // With "abcab", search "ab" and markup "[" and "]", q is 0, then 3, and the result is
    // "[ab]c[ab]" with mask 100101001.
    while (q != std::string::npos) {
        copyOwn(q);
        addMarkup(start);
        copyOwn(q + search.size());
        addMarkup(end);
        q = copy.find(search, q + search.size());
    }
    copyOwn(s.size());
    s = std::move(out);
    if (mask != nullptr) *mask = std::move(outMask);
}

void replaceSubstr(std::string& s, std::string search, std::string replace) {
    if (search.empty()) return;
    // Replacing "a" by "aa" in "aba" hits 0, resumes at 2, hits 3 and ends with "aabaa".
    for (std::size_t p = s.find(search); p != std::string::npos; p = s.find(search, p + replace.size())) {
        s.replace(p, search.size(), replace);
    }
}

std::string_view firstWord(std::string_view source, char stopChar) {
    if (source.empty()) return source;
    const std::size_t p = source.find(stopChar, 1);
    return p == std::string_view::npos ? source : source.substr(0, p);
}

std::string copyStrStart(const std::string& source, char stopChar) {
    return std::string(firstWord(source, stopChar));
}

namespace {

// The entity for one of the five special bytes, or nothing.
constexpr std::string_view entityFor(char c) {
    switch (c) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '\'': return "&apos;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return {};
    }
}

}  // namespace

void html_encode(std::string& data) {
    std::string buffer;
    buffer.reserve(data.size());
    // Building a separate buffer means the & of an inserted entity is not encoded again.
    for (char c : data) {
        const std::string_view entity = entityFor(c);
        if (entity.empty()) {
            buffer.push_back(c);
        } else {
            buffer.append(entity);
        }
    }
    data.swap(buffer);
}

void appendHtmlText(std::string& out, std::string_view text) {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::string_view entity = entityFor(c);
        // A NUL ends the run too, but its entity is empty, so it simply disappears.
        if (entity.empty() && c != '\0') continue;
        out.append(text.substr(runStart, i - runStart));
        out.append(entity);
        runStart = i + 1;
    }
    // Adds the bytes after the last replaced one, or the whole text if there was none.
    out.append(text.substr(runStart));
}

}  // namespace tarnwick
