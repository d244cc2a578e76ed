/*
 * Turns the arguments of the search tool into a CliOptions value or a one-line usage error, and
 * builds the usage and help texts. parseArguments walks the arguments once: findFlag tells whether
 * a name exists and takes a value, applyOption checks and stores that value, and whatever is no
 * option is collected as query words. Rules that involve more than one option run only after that
 * walk, since options may come in any order. The order of a run is settled in one place,
 * effectiveOrder, which the checks here use as well. Nothing here prints or opens a file: errors
 * and notes go back to the caller as text.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/collection/collection_scan.h"
#include "engine/fast/fast_scan.h"
#include "engine/query/query.h"
#include "engine/query/text_utils.h"
#include "engine/records/source_format.h"
#include "engine/render/magnet_link.h"
#include "engine/render/web_address.h"
#include "engine/scan/scan.h"

namespace tarnwick {

namespace {

// Also the opening of the full help text, so a new option is shown in both places by one edit
// here; its description goes into the help pieces below.
constexpr std::string_view kUsage =
    "usage: tarnwick-search [--source KAT|TPB|BIT|all] [--dump [CODE=]PATH]... [--categories LIST]\n"
    "                       [--case-sensitive] [--resume MFP:MCI|CURSOR] [--all] [--format html|jsonl]\n"
    "                       [--cache-base URL] [--threads N] [--no-cache] [--sort KEY[:asc|:desc]]\n"
    "                       [--min-size SIZE] [--max-size SIZE] [--min-seeds N] [--since YYYY-MM-DD]\n"
    "                       [--until YYYY-MM-DD] [--verified] [--count] [--magnet-name] [--tracker URL]...\n"
    "                       QUERY\n"
    "       tarnwick-search --help | --version\n";

// Ends in the middle of the --categories entry: helpText has to follow it with the category lines
// it builds from the source formats.
constexpr std::string_view kHelpOptions =
    "\n"
    "Searches an offline torrent-index dump the way the Tarnwick window does.\n"
    "\n"
    "QUERY             words of at least 3 bytes, \"quoted phrases\", ~excluded terms; several\n"
    "                  arguments are joined by single spaces; leading/trailing spaces are removed;\n"
    "                  at most 1024 characters (UTF-16 code units, as the window's search box)\n"
    "--source CODE     KAT, TPB or BIT (default: search_source of the configuration file, else KAT);\n"
    "                  all: the dumps of every source as one collection, each torrent once (its best\n"
    "                  hit, with where it is listed: sources and number of hits); pages of the best\n"
    "                  1000 results of the whole collection, by relevance or --sort, next by cursor\n"
    "--dump PATH       the dump file (default: that source's path in the configuration file);\n"
    "                  with --source all: KAT=PATH, TPB=PATH, BIT=PATH, each at most once (default:\n"
    "                  the configured dumps that exist)\n"
    "--categories LIST comma list of category indexes 0..9 (0 = All, the default; \"\" = none), by source:\n";

// After the sources that share the collection's boxes: what a KAT dump is searched for (categoriesInDump).
constexpr std::string_view kHelpCollectionCategories =
    " (the window's All dumps boxes); a KAT dump is searched\n"
    "                  for what they mean: 1 its Movies, TV and Anime, 3 its TV and Anime, 6 its Music,\n"
    "                  each other one its category of that name (4 Applications)";

// The leading newline ends the unfinished last line of kHelpCollectionCategories, and the text
// stops at "Here that is:" so that helpText can put the configuration file's path on the next
// line.
constexpr std::string_view kHelpAfterCategories =
    "\n"
    "--case-sensitive  compare bytes exactly (default: ASCII letters fold to upper case)\n"
    "--resume POINT    continue from a resume point printed by an earlier stopped run: MFP:MCI for\n"
    "                  relevance, the printed cursor for another order\n"
    "--all             when a run stops at 1000 results, continue (MORE) until the end of the file\n"
    "                  (or of the order); the pages follow each other on stdout, each run's status\n"
    "                  on stderr\n"
    "--sort KEY[:DIR]  relevance (default), seeds, peers, size, date or files; DIR desc (default)\n"
    "                  or asc. A page holds the best 1000 hits of the whole dump; hits without the\n"
    "                  value come last. KAT has every key, TPB size, date and files, BIT relevance\n"
    "--min-size SIZE   hits of at least SIZE bytes; K, M, G, T (1024-based) may follow: 700M, 1.5G\n"
    "--max-size SIZE   hits of at most SIZE (KAT, TPB)\n"
    "--min-seeds N     hits with at least N seeds (KAT)\n"
    "--since DAY       hits dated DAY (YYYY-MM-DD) or later, the date as the page shows it (KAT, TPB)\n"
    "--until DAY       hits dated DAY or earlier\n"
    "--verified        verified hits only (KAT)\n"
    "                  A record whose limited value is no number or date fails that limit.\n"
    "--count           print only the number of hits of the whole dump, in one scan (with --source\n"
    "                  all: of results, torrents)\n"
    "--format FORMAT   html (default): the result page exactly as the window gets it;\n"
    "                  jsonl: one JSON object per hit, in page order\n"
    "--cache-base URL  torrent-cache address (default: torrent_cache in the configuration file)\n"
    "--magnet-name     magnet links carry the torrent's name (&dn=; default: magnet_name = 1 in the\n"
    "                  configuration file)\n"
    "--tracker URL     a tracker magnet links carry (&tr=), udp://, http://, https:// or wss://;\n"
    "                  repeatable, in order; replaces magnet_trackers of the configuration file\n"
    "--threads N       scan threads, at most 64 (default 0: one per core, at most 16); results never\n"
    "                  differ; a larger N is taken as 64, with a note on stderr\n"
    "--no-cache        keep no gzip checkpoints (default: kept in $XDG_CACHE_HOME/tarnwick, with\n"
    "                  $HOME/.cache, unless gzip_checkpoints=0 in the configuration file); a later\n"
    "                  search of the same .gz inflates on every thread and a resume starts near it\n"
    "--help            this text\n"
    "--version         the program's name and version\n"
    "\n"
    "Configuration file: ./config.ini when the current folder has one, else the window's own,\n"
    "$XDG_CONFIG_HOME/tarnwick/config.ini (XDG_CONFIG_HOME defaults to $HOME/.config); it is only\n"
    "read, and a missing one leaves the defaults. Here that is:\n";

// The opening newline leaves a blank line after the configuration path that helpText writes just
// before this piece.
constexpr std::string_view kHelpOutput =
    "\n"
    "jsonl objects hold score, source, title (plain), info_hash, magnet and the record's facts:\n"
    "  KAT: seeds, peers, size_raw, size, type, files, verified (true/false), date_raw, date,\n"
    "       seeds_n, peers_n, size_n (bytes), files_n, date_n (seconds)\n"
    "  TPB: size_raw, size, type, subcategory, files, uploader, date, size_n, files_n, date_n\n"
    "  BIT: type, more_info (empty unless it starts with http:// or https://)\n"
    "  --source all adds \"sources\" (the codes listing the torrent) and \"copies\" (its hits)\n"
    "size and date are formatted as on the page; a value that cannot be converted is given as is.\n"
    "The *_n fields are the values the orders and filters read, null when the field holds none.\n"
    "Dump bytes are written as UTF-8 where they form valid UTF-8; every other byte is written as its\n"
    "Windows-1252 character (0xE9 as U+00E9, 0x80 as U+20AC), as the window shows it, and every\n"
    "control character as \\u00XX, so the output is always valid JSON.\n"
    "\n"
    "stderr: a progress bar when it is a terminal, then \"Finished: N results\" or \"Stopped: N results\"\n"
    "(--source all: \"N results (M hits)\", \"1 result (1 hit)\"; after Ctrl-C the hits read so far);\n"
    "after a stop (Ctrl-C, or the 1000-result limit) also \"resume: MFP:MCI\" for --resume (a cursor\n"
    "for another order; after Ctrl-C the one the page started from, which shows the page again).\n"
    "Exit status: 0 after a run, 1 when the run failed, 2 for a usage error, an invalid query, no\n"
    "source, or a dump file that does not exist.\n";

// What the argument loop has to know about an option before it can apply it: whether the next
// argument belongs to it.
struct Flag {
    std::string_view name;
    // When true, the value comes after "=" or is the next argument, whatever that looks like; when
    // false, an "=" after the name is an error.
    bool takesValue;
};

// Each name here needs its branch in applyOption. A name listed here without one would be accepted
// and change nothing, since applyOption ends by reporting success.
constexpr Flag kFlags[] = {
    {"--source", true}, {"--dump", true},    {"--categories", true},   {"--case-sensitive", false},
    {"--resume", true}, {"--all", false},    {"--format", true},       {"--cache-base", true},
    {"--help", false},  {"--threads", true}, {"--version", false},     {"--no-cache", false},
    {"--sort", true},   {"--count", false},  {"--magnet-name", false}, {"--tracker", true},
};

// The limits' options come from their table.
const LimitRow* limitOption(std::string_view name) {
    // The result points into the table itself, so callers can read the row's kind and limit
    // without a copy; null means that the name is no limit option.
    for (const LimitRow& row : kLimitRows) {
        if (row.option == name) return &row;
    }
    return nullptr;
}

std::optional<Flag> findFlag(std::string_view name) {
    for (const Flag& flag : kFlags) {
        if (flag.name == name) return flag;
    }
    // A limit takes a value unless its kind is Flag, so a new row in the limit table is recognised
    // here without an entry in kFlags.
    if (const LimitRow* row = limitOption(name)) return Flag{row->option, row->kind != LimitKind::Flag};
    return std::nullopt;
}

// What the usage error says of a limit's value that does not read.
std::string limitUsage(const LimitRow& row, const std::string& value) {
    // Copied into a string because the messages are built with +, which needs a std::string rather
    // than a view on its left.
    const std::string option(row.option);
    switch (row.kind) {
        case LimitKind::Size:
            return option + " takes a size such as 700M or 1.5G (K, M, G or T, 1024-based), not '" + value + "'";
        case LimitKind::Count:
            // Digits alone that still did not read as a count are answered with the upper bound:
            // 9223372036854775808 is told the greatest number allowed, while 12x is only told that
            // a whole number is wanted. The test for an empty value is needed because all_of is
            // true for an empty range.
            if (!value.empty() && std::all_of(value.begin(), value.end(), isDigit))
                return option + " takes a whole number up to " + std::to_string(INT64_MAX) + ", not '" + value + "'";
            return option + " takes a whole number, not '" + value + "'";
        case LimitKind::Day: return option + " takes a day of the calendar as YYYY-MM-DD, not '" + value + "'";
        // Leaves the switch for the return below it, which also gives the function a result after
        // the last case.
        case LimitKind::Flag: break;
    }
    return option + " takes no value";
}

// Accepts digits and nothing else, and only when the number fits Int. Empty text, signs, spaces
// and trailing characters all give nothing, so callers can treat a result as never negative.
template <typename Int>
std::optional<Int> parseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars would take a leading minus for a signed Int, so "-5" has to be stopped here;
    // parseResumePoint relies on that for its subtraction.
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
    }
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number too large for Int as an error instead of wrapping it: with a
    // 32-bit unsigned, 4294967295 is read and 4294967296 gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Applies one option with its value; an error text, or nothing when it was taken.
std::optional<std::string> applyOption(CliOptions& options, std::vector<std::string>& dumps, std::string_view name,
                                       const std::string& value) {
    // Names arrive here already checked by findFlag, and value is empty for options that take
    // none. A refused value returns before its option is stored.
    if (name == "--source") {
        options.source = value;
    } else if (name == "--dump") {
        // Stored in two forms because --source may still follow: the last value serves a single
        // source, while the list lets nameDumps split each CODE=PATH once the walk is over. With
        // --source all this field still holds the last value unsplit.
        options.dump = value;
        dumps.push_back(value);
    } else if (name == "--categories") {
        // The parsed flags replace the whole array, including the default that has index 0 set:
        // "--categories 3" leaves only index 3 on.
        const auto flags = parseCategories(value);
        if (!flags) return "--categories takes a comma list of indexes 0 to 9, not '" + value + "'";
        options.categories = *flags;
    } else if (name == "--resume") {
        // Both forms are cleared first, so a repeated --resume cannot leave a point and a cursor
        // set together: after a cursor and then 0:5, only the point remains. The checks in
        // parseArguments count on at most one being set.
        options.resume.reset();
        options.cursor.reset();
        // The strict MFP:MCI form is tried first; only text that fails it is read as a cursor, and
        // the error names both forms.
        if (const auto point = parseResumePoint(value)) {
            options.resume = *point;
        } else if (const auto cursor = parseCursor(value)) {
            options.cursor = *cursor;
        } else {
            return "--resume takes MFP:MCI (decimal, MCI below 10000000, MFP + MCI at most 9223372036854775807) or a "
                   "cursor a sorted run printed, not '" +
                   value + "'";
        }
    } else if (name == "--sort") {
        const auto order = parseSortOrder(value);
        if (!order) {
            return "--sort takes " + sortKeyNames() + ", optionally followed by :asc or :desc, not '" + value + "'";
        }
        options.order = *order;
    } else if (const LimitRow* row = limitOption(name)) {
        // An option of kind Flag has no value on the command line, so "1" stands in for it and it
        // passes through the same reader as the other limits.
        std::optional<LimitValue> limit = readLimit(*row, row->kind == LimitKind::Flag ? "1" : value);
        if (!limit) return limitUsage(*row, value);
        // Stored under the row's limit rather than by option name, so one branch serves the whole
        // table. Whether two limits contradict each other is left to limitConflict after the walk.
        options.filter.set(row->limit, std::move(*limit));
    } else if (name == "--count") {
        options.count = true;
    } else if (name == "--format") {
        if (value == "html") {
            options.format = OutputFormat::Html;
        } else if (value == "jsonl") {
            options.format = OutputFormat::Jsonl;
        } else {
            return "--format takes html or jsonl, not '" + value + "'";
        }
    } else if (name == "--cache-base") {
        auto base = torrentCacheBase(value);
        if (!base)
            return "--cache-base takes an http:// or https:// address such as https://example.org, not '" + value + "'";
        options.cacheBase = std::move(*base);
    } else if (name == "--magnet-name") {
        options.magnetName = true;
    } else if (name == "--tracker") {
        // Only the form of one address is checked here; the length of all of them together is
        // checked after the walk, when the list is complete.
        if (!isTrackerAddress(value))
            return "--tracker takes a " + std::string(kTrackerSchemes) + " address, not '" + value + "'";
        // The list comes into being with the first accepted address, so an unset optional means
        // that no --tracker was given, which is different from an empty list.
        if (!options.trackers) options.trackers.emplace();
        options.trackers->push_back(value);
    } else if (name == "--threads") {
        // A count above the scan's limit is no error and is stored as given; capThreads lowers it
        // later.
        const auto threads = parseDecimal<unsigned>(value);
        if (!threads) return "--threads takes a decimal count, not '" + value + "'";
        options.threads = *threads;
    } else if (name == "--case-sensitive") {
        options.caseSensitive = true;
    } else if (name == "--all") {
        options.all = true;
    } else if (name == "--no-cache") {
        options.noCache = true;
    } else if (name == "--help") {
        options.help = true;
    } else if (name == "--version") {
        options.version = true;
    }
    return std::nullopt;
}

// --source all: each --dump names its source.
std::optional<std::string> nameDumps(CliOptions& options, const std::vector<std::string>& dumps) {
    // Runs after the walk and fills namedDumps in command line order, stopping at the first bad
    // entry. No --dump at all leaves the list empty without an error.
    for (const std::string& dump : dumps) {
        // Splits at the first "=", so a path may contain others: "KAT=/a=b" gives KAT and "/a=b".
        // Without any "=", the text counts as having no source and gets the same error as an
        // unknown code.
        const std::size_t eq = dump.find('=');
        const std::optional<Source> source =
            eq == std::string::npos ? std::nullopt : sourceFromCode(std::string_view(dump).substr(0, eq));
        if (!source) {
            return "--dump with --source all takes KAT=PATH, TPB=PATH or BIT=PATH, not '" + dump + "'";
        }
        // A second dump for a source is refused rather than replacing the first, unlike most
        // repeated options.
        for (const auto& named : options.namedDumps) {
            if (named.first == *source) return "--dump names the " + std::string(sourceCode(*source)) + " dump twice";
        }
        // The path is taken as it stands, so "KAT=" is stored with an empty path.
        options.namedDumps.emplace_back(*source, dump.substr(eq + 1));
    }
    return std::nullopt;
}

// More threads than a scan uses run as many as it uses, with a note.
void capThreads(CliOptions& options) {
    // Lets 0 through as well, which means an automatic count.
    if (options.threads <= kMaxRequestedThreads) return;
    // Built before the count is overwritten, because the note quotes the number that was asked
    // for.
    options.notes.push_back("--threads " + std::to_string(options.threads) + " is more than the " +
                            std::to_string(kMaxRequestedThreads) + " a scan uses; using " +
                            std::to_string(kMaxRequestedThreads));
    options.threads = kMaxRequestedThreads;
}

}  // namespace

// Returns either complete options or the first problem found. An error in the walk does not stop
// it, because a later --help or --version still has to win; the checks after the walk return at
// once, so their order decides which message is shown when several apply.
std::variant<CliOptions, UsageError> parseArguments(const std::vector<std::string>& args) {
    CliOptions options;
    // Views into args, which outlives this call's use of them; the joined query is a copy of its
    // own.
    std::vector<std::string_view> words;
    std::vector<std::string> dumps;
    std::optional<std::string> error;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes everything that does not start with "--" as a possible word, along with every
        // argument after a bare "--". An empty argument also lands here and counts as a word.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // A single dash with more behind it, such as "-x", is refused as a mistyped option. A
            // lone "-" is a query word, and after "--" so is "-x".
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
                // value_or keeps an error that is already there, so the first problem on the
                // command line is the one reported, here and in the lines below that use it.
                error = error.value_or("unknown option '" + arg + "'");
                continue;
            }
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        // Without an "=", eq is npos and substr gives the whole argument, so both spellings of an
        // option share this line.
        const std::string_view name = std::string_view(arg).substr(0, eq);
        const std::optional<Flag> flag = findFlag(name);
        if (!flag) {
            error = error.value_or("unknown option '" + std::string(name) + "'");
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            if (!flag->takesValue) {
                error = error.value_or(std::string(name) + " takes no value");
                continue;
            }
            // Everything after the first "=" is the value, so "--dump=KAT=/x" yields "KAT=/x" and
            // "--categories=" yields an empty list.
            value = arg.substr(eq + 1);
        } else if (flag->takesValue) {
            if (i + 1 >= args.size()) {
                error = error.value_or(std::string(name) + " needs a value");
                continue;
            }
            // Steps over the next argument so that it is not read again. It is taken even when it
            // looks like an option: in "--source --help" the text "--help" is the source, and no
            // help is shown.
            value = args[++i];
        }
        if (auto problem = applyOption(options, dumps, name, value)) error = error.value_or(*problem);
        // Leaves before any collected error is looked at and before the remaining arguments are
        // read, so "--bogus --help" shows the help. "--help=x" never gets here, as it fails above
        // for having a value.
        if (options.help || options.version) return options;
    }
    if (error) return UsageError{*error};
    // The conflict is a pair of limits, the lower bound first; the message is put together from
    // their option names, as in "--since is after --until".
    if (const auto conflict = limitConflict(options.filter)) {
        const LimitRow& least = limitRow(conflict->first);
        return UsageError{std::string(least.option) + (least.kind == LimitKind::Day ? " is after " : " is above ") +
                          std::string(limitRow(conflict->second).option)};
    }
    // Only a --sort that differs from the cursor's order is refused. Repeating the same order is
    // fine, and without --sort the cursor's order applies.
    if (options.cursor && options.order && *options.order != options.cursor->order) {
        return UsageError{"--resume names a page of the order " + sortOrderText(options.cursor->order) +
                          ", not of --sort " + sortOrderText(*options.order)};
    }
    // No cursor can be set when resume is, so the order here is that of --sort or the default.
    // "--resume 0:5" alone passes, and so does adding --sort relevance.
    if (options.resume && !effectiveOrder(options).relevance()) {
        return UsageError{"--resume MFP:MCI continues the relevance order; --sort " +
                          sortOrderText(effectiveOrder(options)) + " continues from the cursor its run printed"};
    }
    // The dumps can be split only now, because --source all may come after the --dump options it
    // governs. For another source, or none, namedDumps stays empty and no CODE= prefix is looked
    // for.
    if (options.source && namesAllDumps(*options.source)) {
        if (auto problem = nameDumps(options, dumps)) return UsageError{*problem};
        if (options.resume)
            return UsageError{"--source all continues from the cursor its run printed, not from MFP:MCI"};
    }
    if (options.count && (options.resume || options.cursor))
        return UsageError{"--count counts the whole dump: no --resume"};
    if (options.count && options.all) return UsageError{"--count prints one number: no --all"};
    if (options.trackers) {
        if (auto tooLong = trackersTooLong(*options.trackers)) return UsageError{"--tracker: " + *tooLong};
    }
    // Tests for words, not for text: a single empty argument passes and gives an empty query,
    // which is left to the caller.
    if (words.empty()) return UsageError{"no QUERY given"};
    // Empty words keep their separators, so the arguments a, an empty one and b give an "a" and a
    // "b" with two spaces between them.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) options.query += ' ';
        options.query += words[i];
    }
    // Measured on the joined query, so the separating spaces count too, and not in bytes: the
    // limit has to agree with what the search box accepts.
    if (const std::size_t length = queryLength(options.query); length > kMaxQueryLength) {
        return UsageError{"QUERY is " + std::to_string(length) + " characters long, more than the " +
                          std::to_string(kMaxQueryLength) +
                          " a search takes (counted as the window's search box counts them: UTF-16 code units)"};
    }
    // Comes last, so a refused command line yields only its error and no note about threads.
    capThreads(options);
    return options;
}

// An explicit --sort comes first. parseArguments has already refused one that disagrees with a
// cursor, so for options it accepted the first two steps cannot contradict each other.
SortOrder effectiveOrder(const CliOptions& options) {
    if (options.order) return *options.order;
    if (options.cursor) return options.cursor->order;
    return SortOrder{};
}

std::optional<std::array<bool, 10>> parseCategories(std::string_view list) {
    // Starts with all flags off, unlike the default in CliOptions, so index 0 is on only when the
    // list names it.
    std::array<bool, 10> flags{};
    if (list.empty()) return flags;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // The last item has no comma behind it, and npos then makes substr run to the end. For
        // "1,3" the items are "1" and "3"; for "1," the second is empty, which parseDecimal
        // refuses together with the whole list.
        const std::string_view item = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const auto index = parseDecimal<unsigned>(item);
        if (!index || *index > 9) return std::nullopt;
        // A repeated index sets the same flag again, so "3,3" is the same as "3".
        flags[*index] = true;
        if (comma == std::string_view::npos) return flags;
        start = comma + 1;
    }
}

std::optional<ResumePoint> parseResumePoint(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto offset = parseDecimal<std::int64_t>(text.substr(0, colon));
    // Takes all that follows the first colon, so "1:2:3" fails here on its second colon.
    const auto index = parseDecimal<std::uint32_t>(text.substr(colon + 1));
    // The index must lie below kChunkSize. The sum is then tested by subtraction, which cannot
    // overflow because the offset is never negative: at offset 9223372036854775800 there is room
    // for 7, so index 7 is taken and 8 is refused.
    if (!offset || !index || *index >= kChunkSize) return std::nullopt;
    // The point itself is MFP + MCI, an offset like any other.
    if (*index > std::numeric_limits<std::int64_t>::max() - *offset) return std::nullopt;
    return ResumePoint{*offset, *index};
}

std::string_view usageText() {
    return kUsage;
}

// Joins the fixed pieces around two parts known only at run time: the category lines, made from
// the source formats so that they follow those tables, and the path in configFile. The pieces rely
// on each other's line ends, so their order matters.
std::string helpText(std::string_view configFile) {
    std::string text(kUsage);
    text += kHelpOptions;
    // Each source's flags by the names its category rule tests (KAT's field texts) or its boxes;
    // sources with the same names share a line.
    const auto names = [](const SourceFormat& format) {
        const auto& labels = format.categoryRule == CategoryRule::ExactName ? kCategoryNames : format.categoryLabels;
        std::string line;
        // Starts at 1 because index 0 means All for every source and is explained in the option's
        // own text.
        for (std::size_t index = 1; index < labels.size(); ++index) {
            line += ' ';
            line += std::to_string(index);
            line += ' ';
            line += labels[index];
        }
        return line;
    };
    std::vector<std::pair<std::string, std::string>> lines;  // sources, names
    std::string collectionSources;
    for (const SourceFormat& format : allSourceFormats()) {
        const std::string line = names(format);
        // Sources are grouped by comparing the finished text of their names, so a single differing
        // label gives a source a line of its own.
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.second == line; });
        if (same == lines.end()) {
            lines.emplace_back(std::string(format.code), line);
        } else {
            same->first += " and " + std::string(format.code);
        }
    }
    // A second pass, since the joined codes of a group are complete only after all the formats
    // have been seen.
    for (const auto& [sources, line] : lines) {
        text += "                  " + sources + ":" + line + "\n";
        // Finds the group that the collection's category source belongs to by building its line
        // again, so the "all:" entry can point to that group's codes instead of repeating the
        // names.
        if (line == names(sourceFormat(kCollectionCategorySource))) collectionSources = sources;
    }
    text += "                  all: those of " + collectionSources;
    text += kHelpCollectionCategories;
    text += kHelpAfterCategories;
    text += "  ";
    text += configFile;
    text += '\n';
    text += kHelpOutput;
    return text;
}

}  // namespace tarnwick
