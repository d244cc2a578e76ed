#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// One flag per byte of a highlighted string: 1 for bytes inserted as markup, 0 for the text's own
// bytes. A mask shorter than its string counts the missing tail as 0.
using MarkupMask = std::vector<unsigned char>;

// ASCII-only folding: a-z become A-Z, every other byte (0x80-0xFF included) stays. Never locale-bound.
constexpr char foldByte(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The C library's white space (space, \t \n \v \f \r) and decimal digits, in any locale.
constexpr bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// The number of C white-space bytes `s` starts with.
constexpr std::size_t leadingCSpace(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i])) ++i;
    return i;
}

// `text` without leading and trailing spaces (code 32 only; tabs stay): the query as the search
// box and the tool hand it to the scan.
std::string_view trimSpaces(std::string_view text);

// True when `address` starts with http:// or https://, in any case.
bool isWebAddress(std::string_view address);

// Splits at every `sep`. Empty pieces are dropped except the last one, which is always appended:
// "a b " gives "a", "b", ""; "" gives one "".
std::vector<std::string> tokenize(const std::string& text, char sep);

// True when the needle occurs in the haystack; caseSen false compares folded bytes. An empty needle
// is found in any haystack when caseSen, else only in a non-empty one. Allocates nothing.
bool findStringCI(std::string_view strHaystack, std::string_view strNeedle, bool caseSen);

// Folds every byte of `s` in place.
void uppercaseStr(std::string& s);

// Wraps every non-overlapping occurrence of `search` (found left to right in `s` as it was on entry)
// between `start` and `end`. An empty `search` changes nothing. When `mask` is given it is kept in
// step with `s`: the inserted bytes are flagged, existing flags move with their bytes.
void tagSubstr(std::string& s, std::string search, std::string_view start, std::string_view end, bool caseSen,
               MarkupMask* mask = nullptr);

// Replaces every occurrence of `search` by `replace`, resuming behind each replacement, so the
// loop ends even when `replace` contains `search`. An empty `search` changes nothing. Exact bytes.
void replaceSubstr(std::string& s, std::string search, std::string replace);

// The head of `source` up to (not including) the first `stopChar` at index 1 or later; byte 0 is
// always kept. Empty for an empty source, the whole source when no stop byte follows.
std::string copyStrStart(const std::string& source, char stopChar);
// The same head as a view into `source`, without allocating.
std::string_view firstWord(std::string_view source, char stopChar);

// Replaces " & ' < > by their HTML entities, in place; every other byte (NUL included) stays.
void html_encode(std::string& data);

// Appends `text` with the five HTML special bytes replaced by entities and NUL bytes left out.
void appendHtmlText(std::string& out, std::string_view text);

}  // namespace tarnwick
