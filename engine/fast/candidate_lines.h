#pragma once

#include <cstddef>

#include "engine/fast/needle_search.h"
#include "engine/records/source.h"

namespace tarnwick {

// Walks, in file order, the lines of a stretch of whole lines that may hold a title in which some
// needle occurs; every other line's title holds none. A title is a substring of its line, except
// that a quoted source (TPB) drops quote bytes: its line is therefore also a candidate when a run of
// quotes lies between two bytes of which neither is a separator or a line end (the only way dropping
// quotes can join text; a CR just before the line feed counts as the line end). When some needle
// holds a separator (`everyLine`), every line is a candidate.
class CandidateLines {
public:
    // [begin, end) of `data` holds whole lines: data[end - 1] is a line feed (or the stretch is
    // empty). The needles must hold no line feed.
    CandidateLines(Source source, const NeedleSet& needles, bool everyLine, const char* data, std::size_t begin,
                   std::size_t end);

    // The next candidate line [start, lineFeed); false when none is left.
    bool next(std::size_t& start, std::size_t& lineFeed);

    static constexpr std::size_t kNoNeedle = static_cast<std::size_t>(-1);
    // Where an occurrence of some needle lies in the line next() gave last, the first of that line;
    // kNoNeedle when the line is a candidate for its quotes or because every line is.
    std::size_t needleAt() const { return lastNeedle_; }

private:
    std::size_t nextJoiningQuote(std::size_t from) const;

    const NeedleSet& needles_;
    const bool everyLine_;
    const bool quotes_;
    const char separator_;
    const char* const data_;
    const std::size_t begin_;
    const std::size_t end_;
    std::size_t cursor_;
    // Where the next needle and the next joining quote run lie; kUnknown until searched.
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t needleAt_ = kUnknown;
    std::size_t quoteAt_ = kUnknown;
    std::size_t lastNeedle_ = kNoNeedle;
};

}  // namespace tarnwick
