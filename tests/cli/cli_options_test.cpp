/*
 * Checks how parseArguments turns an argument list into either CliOptions or a UsageError. Two
 * tables carry most of the rules: one lists arguments with the changes they make to the default
 * options, the other lists arguments that must be refused with a non-empty message. Many limits
 * appear as a pair, with the last accepted value in the first table and the first refused one in
 * the second, so a changed limit needs both edited. The separate tests after them cover the query
 * length in UTF-16 units and the wording and shared budget of tracker refusals.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick {
namespace {

// Builds the expected category flags, with the listed indexes set and the rest false; an empty
// list gives ten false flags. Indexes must be 0 to 9, as the array access is unchecked.
std::array<bool, 10> only(std::initializer_list<int> indexes) {
    std::array<bool, 10> flags{};
    for (int i : indexes) flags[static_cast<std::size_t>(i)] = true;
    return flags;
}

// A case states only what differs from default options. Since the whole struct is compared, an
// option that changes some unrelated field fails as well.
struct ParseCase {
    std::vector<std::string> args;
    std::function<void(CliOptions&)> expect;  // changes to the default options
};

class CliOptionsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CliOptionsParse, GivesOptions) {
    const auto& c = GetParam();
    CliOptions expected;
    c.expect(expected);
    const auto parsed = parseArguments(c.args);
    // This must be an ASSERT: reading CliOptions from a variant that holds an error would throw on
    // the next line. The error text is fetched only when the assertion fails.
    ASSERT_TRUE(std::holds_alternative<CliOptions>(parsed)) << std::get<UsageError>(parsed).message;
    EXPECT_EQ(std::get<CliOptions>(parsed), expected);
}

// Words that are not options are joined with one space each, so " x" after "matrix" leaves two
// spaces. A repeated --format keeps the last value. Help and version win over errors on either
// side of them, and "--" turns everything after it into query text. The words of 511 and 512
// characters make exactly 1024 with their joining space.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliOptionsParse,
    testing::Values(ParseCase{{"matrix"}, [](CliOptions& o) { o.query = "matrix"; }},
                    ParseCase{{""}, [](CliOptions& o) { o.query = ""; }},
                    ParseCase{{"the", "matrix", " x"}, [](CliOptions& o) { o.query = "the matrix  x"; }},
                    ParseCase{{"--source", "TPB", "--dump", "/d/x.csv", "q"},
                              [](CliOptions& o) {
                                  o.source = "TPB";
                                  o.dump = "/d/x.csv";
                                  o.query = "q";
                              }},
                    ParseCase{{"--source=BIT", "--dump=/a=b", "q"},
                              [](CliOptions& o) {
                                  // Only the first equals sign separates the name from the value,
                                  // so the path keeps its own.
                                  o.source = "BIT";
                                  o.dump = "/a=b";
                                  o.query = "q";
                              }},
                    ParseCase{{"--source", "N/A", "--dump", "", "q"},
                              [](CliOptions& o) {
                                  // The parser takes "N/A" and an empty dump path as they are
                                  // given.
                                  o.source = "N/A";
                                  o.dump = "";
                                  o.query = "q";
                              }},
                    ParseCase{{"--categories", "1,3,9", "q"},
                              [](CliOptions& o) {
                                  o.categories = only({1, 3, 9});
                                  o.query = "q";
                              }},
                    ParseCase{{"--categories", "0", "q"},
                              [](CliOptions& o) {
                                  o.categories = only({0});
                                  o.query = "q";
                              }},
                    ParseCase{{"--categories", "2,2", "q"},
                              [](CliOptions& o) {
                                  // Naming a category twice is the same as naming it once.
                                  o.categories = only({2});
                                  o.query = "q";
                              }},
                    ParseCase{{"--categories", "", "q"},
                              [](CliOptions& o) {
                                  // An empty list is valid and leaves every flag false, unlike an
                                  // empty item inside a list such as "1,,2", which is refused.
                                  o.categories = only({});
                                  o.query = "q";
                              }},
                    ParseCase{{"--categories=", "q"},
                              [](CliOptions& o) {
                                  o.categories = only({});
                                  o.query = "q";
                              }},
                    ParseCase{{"--case-sensitive", "--all", "--format", "jsonl", "q"},
                              [](CliOptions& o) {
                                  o.caseSensitive = true;
                                  o.all = true;
                                  o.format = OutputFormat::Jsonl;
                                  o.query = "q";
                              }},
                    ParseCase{{"--format", "jsonl", "--format=html", "q"}, [](CliOptions& o) { o.query = "q"; }},
                    ParseCase{{"q", "--all"},
                              [](CliOptions& o) {
                                  // Options are still recognised after the first query word.
                                  o.all = true;
                                  o.query = "q";
                              }},
                    ParseCase{{"--resume", "10000000:42", "q"},
                              [](CliOptions& o) {
                                  o.resume = ResumePoint{10000000, 42};
                                  o.query = "q";
                              }},
                    ParseCase{{"--resume=0:9999999", "q"},
                              [](CliOptions& o) {
                                  // 9999999 is the largest second number accepted; 10000000 is in
                                  // the refused table.
                                  o.resume = ResumePoint{0, 9999999};
                                  o.query = "q";
                              }},
                    ParseCase{{"--resume", "9223372036854775807:0", "q"},
                              [](CliOptions& o) {
                                  // The two numbers must also fit a signed 64-bit integer when
                                  // added. The maximum with 0 just fits, while
                                  // 9223372036854775800:8 is one too many and is refused.
                                  o.resume = ResumePoint{INT64_MAX, 0};
                                  o.query = "q";
                              }},
                    ParseCase{{"--no-cache", "q"},
                              [](CliOptions& o) {
                                  o.noCache = true;
                                  o.query = "q";
                              }},
                    ParseCase{{"--cache-base", "https://x.org//", "q"},
                              [](CliOptions& o) {
                                  // All trailing slashes are removed, not just one.
                                  o.cacheBase = "https://x.org";
                                  o.query = "q";
                              }},
                    ParseCase{{"--cache-base=HTTP://x.org/", "q"},
                              [](CliOptions& o) {
                                  // The scheme is matched without regard to case, but its spelling
                                  // is kept in the result.
                                  o.cacheBase = "HTTP://x.org";
                                  o.query = "q";
                              }},
                    ParseCase{{std::string(511, 'a'), std::string(512, 'b')},
                              [](CliOptions& o) { o.query = std::string(511, 'a') + " " + std::string(512, 'b'); }},
                    ParseCase{{"--", "--all", "-x"}, [](CliOptions& o) { o.query = "--all -x"; }},
                    ParseCase{{"-", "~live"}, [](CliOptions& o) { o.query = "- ~live"; }},
                    ParseCase{{"--help", "--bogus"}, [](CliOptions& o) { o.help = true; }},
                    ParseCase{{"--format", "xml", "--help"}, [](CliOptions& o) { o.help = true; }},
                    ParseCase{{"--version", "--bogus"}, [](CliOptions& o) { o.version = true; }},
                    ParseCase{{"--threads", "x", "--version"}, [](CliOptions& o) { o.version = true; }},
                    ParseCase{{"--magnet-name", "--tracker", "udp://t:1/a", "--tracker=WSS://u/?x=1&y", "q"},
                              [](CliOptions& o) {
                                  // Trackers add up in the order given, through either spelling of
                                  // the option, and their text is kept unchanged, including
                                  // capitals and the & in the query part.
                                  o.magnetName = true;
                                  o.trackers = std::vector<std::string>{"udp://t:1/a", "WSS://u/?x=1&y"};
                                  o.query = "q";
                              }},
                    ParseCase{{"--threads", "64", "q"},
                              [](CliOptions& o) {
                                  // 64 is the top of the range and brings no note.
                                  o.threads = 64;
                                  o.query = "q";
                              }},
                    ParseCase{{"--threads", "65", "--threads=1000000", "q"}, [](CliOptions& o) {
                                  // Too large a count is lowered to 64 rather than refused. Only
                                  // the value that finally counts is noted, so the earlier 65
                                  // leaves no trace.
                                  o.threads = 64;
                                  o.notes = {"--threads 1000000 is more than the 64 a scan uses; using 64"};
                                  o.query = "q";
                              }}));

class CliOptionsRefuse : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliOptionsRefuse, GivesUsageError) {
    const auto parsed = parseArguments(GetParam());
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_FALSE(std::get<UsageError>(parsed).message.empty());
}

// Values are strict: no spaces, signs or empty items in number lists, exact lower case for
// formats, and no value on plain switches such as --all. A cache base or tracker needs a permitted
// scheme and something after it. The last entry has two words of 512 characters, which the joining
// space brings to 1025, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliOptionsRefuse,
    testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"--all"}, std::vector<std::string>{"--bogus", "q"},
        std::vector<std::string>{"-x", "q"}, std::vector<std::string>{"q", "--source"},
        std::vector<std::string>{"--all=yes", "q"}, std::vector<std::string>{"--format", "xml", "q"},
        std::vector<std::string>{"--format", "JSONL", "q"}, std::vector<std::string>{"--categories", "10", "q"},
        std::vector<std::string>{"--categories", "1,,2", "q"}, std::vector<std::string>{"--categories", "1,", "q"},
        std::vector<std::string>{"--categories", " 1", "q"}, std::vector<std::string>{"--categories", "-1", "q"},
        std::vector<std::string>{"--categories", "+1", "q"}, std::vector<std::string>{"--resume", "5", "q"},
        std::vector<std::string>{"--resume", "a:b", "q"}, std::vector<std::string>{"--resume", ":5", "q"},
        std::vector<std::string>{"--resume", "5:", "q"}, std::vector<std::string>{"--resume", "-1:0", "q"},
        std::vector<std::string>{"--resume", "0:+1", "q"}, std::vector<std::string>{"--resume", "0:10000000", "q"},
        std::vector<std::string>{"--resume", "9223372036854775808:0", "q"},
        std::vector<std::string>{"--resume", "9223372036854775807:9999999", "q"},
        std::vector<std::string>{"--resume", "9223372036854775800:8", "q"},
        std::vector<std::string>{"--resume", "1:2:3", "q"}, std::vector<std::string>{"--cache-base", "/", "q"},
        std::vector<std::string>{"--cache-base", "javascript:alert(1)", "q"},
        std::vector<std::string>{"--cache-base", "x.org", "q"},
        std::vector<std::string>{"--cache-base", "https://", "q"},
        std::vector<std::string>{"--cache-base", "ftp://x.org", "q"},
        std::vector<std::string>{"--tracker", "ftp://t", "q"}, std::vector<std::string>{"--tracker", "udp://a b", "q"},
        std::vector<std::string>{"--tracker", "udp://", "q"}, std::vector<std::string>{"--magnet-name=1", "q"},
        std::vector<std::string>{std::string(1025, 'q')},
        std::vector<std::string>{std::string(512, 'q'), std::string(512, 'q')}));

// The window's rule: characters as its search box counts them (UTF-16 code units).
TEST(CliQueryLength, TheWindowsLimit) {
    const std::string e = "\xC3\xA9";             // U+00E9, one unit
    // Four bytes in UTF-8 but two UTF-16 units, so 512 of them reach exactly 1024 and a single
    // added letter is refused. Counting bytes or code points would give a different answer.
    const std::string film = "\xF0\x9F\x8E\xAC";  // U+1F3AC, two units
    struct Case {
        std::string query;
        bool taken;
    };
    // Repeats a whole string, because the std::string constructor with a count repeats just one
    // char and these pieces have several bytes.
    auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // The cases sit on both sides of 1024 units. The first has more than 1024 bytes and must still
    // be accepted, which rules out a byte count.
    const Case cases[] = {
        {times(e, 600) + " word", true},  // 1205 bytes, 605 characters
        {std::string(1024, 'q'), true},     {std::string(1025, 'q'), false},   {times(film, 512), true},
        {times(film, 512) + "q", false},    {std::string(1024, '\xE9'), true},  // not UTF-8: a byte each
        {std::string(1025, '\xE9'), false},
    };
    for (const Case& c : cases) {
        const auto parsed = parseArguments({c.query});
        EXPECT_EQ(std::holds_alternative<CliOptions>(parsed), c.taken) << c.query.size() << " bytes";
        // Runs for refused queries only. The message must state the limit and the unit, while the
        // measured length in front of them is left unchecked.
        if (const auto* error = std::get_if<UsageError>(&parsed)) {
            EXPECT_NE(error->message.find("characters long, more than the 1024"), std::string::npos) << error->message;
            EXPECT_NE(error->message.find("UTF-16 code units"), std::string::npos) << error->message;
        }
    }
}

// A refused tracker is named; the trackers of a link have one budget together.
TEST(CliTrackerOption, RefusalsSayWhy) {
    // Returns an empty string when the arguments are accepted, so comparing with "" below means
    // that there was no error.
    const auto message = [](const std::vector<std::string>& args) {
        const auto parsed = parseArguments(args);
        return std::holds_alternative<UsageError>(parsed) ? std::get<UsageError>(parsed).message : std::string();
    };
    // The first tracker is valid, so the message has to quote the second one and not merely the
    // first it meets.
    EXPECT_EQ(message({"--tracker", "udp://a", "--tracker", "ftp://t/x", "q"}),
              "--tracker takes a udp://, http://, https:// or wss:// address, not 'ftp://t/x'");
    std::vector<std::string> args;
    // Each address is 6 + 994 = 1000 bytes, so 17 of them take 17000, over the budget of 16384,
    // though each would fit alone.
    for (int i = 0; i < 17; ++i) args.insert(args.end(), {"--tracker", "udp://" + std::string(994, 'a')});
    args.push_back("q");
    EXPECT_EQ(message(args),
              "--tracker: The trackers take 17000 bytes together, more than the 16384 a magnet link may carry.");
    // Removes one option together with its value, hence two elements. The 16 trackers left take
    // 16000 bytes and are accepted.
    args.erase(args.begin(), args.begin() + 2);
    EXPECT_EQ(message(args), "");
}

}  // namespace
}  // namespace tarnwick
