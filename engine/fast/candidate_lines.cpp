/*
 * Finds lines by jumping to the next byte of interest instead of testing each line. next() takes
 * the nearer of the next needle and, for a quoted source, the next joining quote run, widens it to
 * its whole line and moves the cursor past that line. Both positions are kept between calls.
 */
#include "engine/fast/candidate_lines.h"

#include <algorithm>
#include <cstring>

#include "engine/fast/quote_search.h"
#include "engine/records/source_format.h"

namespace tarnwick {

CandidateLines::CandidateLines(Source source, const NeedleSet& needles, bool everyLine, const char* data,
                               std::size_t begin, std::size_t end)
    : needles_(needles),
      everyLine_(everyLine),
      quotes_(sourceFormat(source).quoted),
      separator_(sourceFormat(source).separator),
      data_(data),
      begin_(begin),
      end_(end),
      cursor_(begin) {}

std::size_t CandidateLines::nextJoiningQuote(std::size_t from) const {
    std::size_t q = from;
    while (q < end_) {
        const std::size_t inner = findInnerQuote(data_, q, end_, needles_.kernel());
        if (inner == end_) return end_;
        // The whole run of quotes around it decides.
        std::size_t first = inner;
        while (first > begin_ && data_[first - 1] == '"') --first;
        std::size_t after = inner + 1;
        // The stretch ends with a line feed, so the run ends inside it.
        while (data_[after] == '"') ++after;
        // A run at begin_ starts a line, so nothing on its left can join. Below, data_[after + 1]
        // stays in the stretch: a CR is never its last byte.
        const bool leftJoins = first > begin_ && data_[first - 1] != separator_ && data_[first - 1] != '\n';
        // A run just before the line's CR LF lies in its last field, which is never stored.
        const bool rightJoins =
            data_[after] != separator_ && data_[after] != '\n' && !(data_[after] == '\r' && data_[after + 1] == '\n');
        if (leftJoins && rightJoins) return first;
        q = after;
    }
    return end_;
}

bool CandidateLines::next(std::size_t& start, std::size_t& lineFeed) {
    if (cursor_ >= end_) return false;
    std::size_t at = cursor_;
    lastNeedle_ = kNoNeedle;
    if (!everyLine_) {
        // A position found earlier stays the nearest until the cursor passes it, so only then is
        // the search repeated.
        if (needleAt_ == kUnknown || needleAt_ < cursor_) needleAt_ = needles_.find(data_, cursor_, end_);
        at = needleAt_;
        if (quotes_ && !needles_.empty()) {
            if (quoteAt_ == kUnknown || quoteAt_ < cursor_) quoteAt_ = nextJoiningQuote(cursor_);
            at = std::min(at, quoteAt_);
        }
        if (at >= end_) {
            cursor_ = end_;
            return false;
        }
        // Stays kNoNeedle when a quote run comes first, even if a needle follows in the same line.
        if (at == needleAt_) lastNeedle_ = at;
    }
    // The cursor is always at a line start, so with no line feed before `at` the line begins
    // there. With cursor 10, `at` 25 and line feeds at 19 and 30, the line is [20, 30) and the
    // cursor becomes 31.
    const void* before = at > cursor_ ? ::memrchr(data_ + cursor_, '\n', at - cursor_) : nullptr;
    start = before == nullptr ? cursor_ : static_cast<std::size_t>(static_cast<const char*>(before) - data_) + 1;
    const void* after = std::memchr(data_ + at, '\n', end_ - at);
    lineFeed = static_cast<std::size_t>(static_cast<const char*>(after) - data_);
    cursor_ = lineFeed + 1;
    return true;
}

}  // namespace tarnwick
