#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/order/hit_filter.h"
#include "engine/order/hit_order.h"
#include "engine/order/sort_cursor.h"
#include "engine/records/source.h"

namespace tarnwick {

enum class OutputFormat { Html, Jsonl };

// A resume point as the tool prints and reads it: "MFP:MCI".
struct ResumePoint {
    std::int64_t chunkOffset = 0;  // LastMFP
    std::uint32_t chunkIndex = 0;  // LastMCI, below one chunk
    bool operator==(const ResumePoint&) const = default;
};

// The command line, checked for form only: the source code, the paths and the query are taken as
// given (trimming, source and file checks come later, in the order the window makes them).
struct CliOptions {
    std::optional<std::string> source;
    std::optional<std::string> dump;
    // --source all: the dumps given as --dump CODE=PATH, in the order given.
    std::vector<std::pair<Source, std::string>> namedDumps;
    std::array<bool, 10> categories{true};  // "All" unless --categories says otherwise
    bool caseSensitive = false;
    std::optional<ResumePoint> resume;
    // --resume with a cursor that a sorted run printed.
    std::optional<SortCursor> cursor;
    // --sort; without it relevance, or the order of the cursor.
    std::optional<SortOrder> order;
    HitFilter filter;
    bool count = false;
    bool all = false;
    OutputFormat format = OutputFormat::Html;
    std::optional<std::string> cacheBase;  // an http:// or https:// address, trailing "/" removed
    bool magnetName = false;               // magnet links carry the title
    // Every --tracker in order (each isTrackerAddress); they replace the configured ones.
    std::optional<std::vector<std::string>> trackers;
    unsigned threads = 0;  // scan threads; 0 = automatic; at most kMaxRequestedThreads
    bool noCache = false;  // keep no gzip checkpoints
    std::string query;     // the words after the options, joined by one space
    bool help = false;
    bool version = false;
    // What the tool took otherwise than asked, one line each, for stderr.
    std::vector<std::string> notes;
    bool operator==(const CliOptions&) const = default;
};

// Why the command line was refused, in one line without the program name.
struct UsageError {
    std::string message;
};

// Reads `args` (without the program name). Options take their value as the next argument or after
// "="; a repeated option keeps its last value, except --tracker, whose values add up; "--" ends the
// options. --help and --version win over
// every error. No query word is an error, and so is a query (the words joined) longer than
// kMaxQueryLength characters by queryLength; an empty query word is not (the caller reports it as an
// empty query). A --threads count above kMaxRequestedThreads is taken as that, with a note.
// Limits that contradict each other (a least size above the greatest, a first day after the last),
// a cursor of another order than --sort, an MFP:MCI resume point with an order other than relevance
// trackers beyond kMaxTrackerBytes together and --count with --resume or --all are errors; with
// --source all, every --dump is CODE=PATH, each code once, and an MFP:MCI resume point is an error;
// whether the source has the key or the filtered facts is checked later, with the source.
std::variant<CliOptions, UsageError> parseArguments(const std::vector<std::string>& args);

// "1,3,9" sets those flags and no other; "" sets none. Nothing for an index outside 0..9, an empty
// item or anything but decimal digits.
std::optional<std::array<bool, 10>> parseCategories(std::string_view list);

// The order a run of `options` has: --sort, else the cursor's, else relevance.
SortOrder effectiveOrder(const CliOptions& options);

// "MFP:MCI" with both in decimal digits only; MCI lies inside one chunk (below 10,000,000) and the
// point, MFP + MCI, fits a signed 64-bit offset. Nothing otherwise.
std::optional<ResumePoint> parseResumePoint(std::string_view text);

// The synopsis printed with every usage error.
std::string_view usageText();
// The full --help text, naming `configFile` as the configuration file this run reads.
std::string helpText(std::string_view configFile);

}  // namespace tarnwick
