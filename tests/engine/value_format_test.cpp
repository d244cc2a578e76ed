/*
 * Checks the text a page shows for a record's size, date and verified fields. convertSize and
 * convertDate give no value and a failure message when a field cannot be converted; sizeHtml and
 * dateHtml then show the field itself, escaped for HTML. Each table row therefore drives both the
 * conversion and the shown text. Dates depend on the process's time zone, so zone() has to run
 * before the date table is walked.
 */
#include "engine/render/value_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct SizeCase {
    std::string field;
    std::string shown;    // converted, or the page's fall-back text
    std::string failure;  // empty when the conversion succeeds
};

TEST(EngineValueFormat, Size) {
    // A unit is left only above 1024 of it: 1073741824 bytes are still 1024MB, one byte more is
    // 1GB. GB is the largest unit, so bigger values grow in it and turn to exponent form. Reading
    // stops at the first character that does not fit, as in "1234abc". Unlike std::stod, hex is
    // not understood ("0x400" reads as 0), and inf and nan are refused.
    const std::vector<SizeCase> cases = {
        {"1048576", "1024KB", ""},
        {"1572864", "1.5MB", ""},
        {"1073741824", "1024MB", ""},
        {"1073741825", "1GB", ""},
        {"100", "0.1KB", ""},
        {"10", "0KB", ""},
        {"2359296", "2.2MB", ""},  // 2.25 MB: the half goes to the even tenth
        {"2883584", "2.8MB", ""},  // 2.75 MB
        {"256", "0.2KB", ""},      // 0.25 KB
        {"1234abc", "1.2KB", ""},
        {"  \t4096", "4KB", ""},
        {"+4096", "4KB", ""},
        {"-4096", "-4KB", ""},
        {"-10", "-0KB", ""},
        {"1e3", "1KB", ""},
        {"1.5e6x", "1.4MB", ""},
        {"2048e", "2KB", ""},
        {"2048e+", "2KB", ""},
        {".5e4", "4.9KB", ""},
        {"0x400", "0KB", ""},
        {"123456789012", "115GB", ""},
        {"1099511627776", "1024GB", ""},
        {"1125899906842624", "1.04858e+06GB", ""},
        {"1e30", "9.31323e+20GB", ""},
        {"1,5", "0KB", ""},
        {"abc", "abc", "invalid stod argument"},
        {"", "", "invalid stod argument"},
        {"inf", "inf", "invalid stod argument"},
        {"nan", "nan", "invalid stod argument"},
        {"-", "-", "invalid stod argument"},
        {".", ".", "invalid stod argument"},
        {"e5", "e5", "invalid stod argument"},
        {"<1>", "&lt;1&gt;", "invalid stod argument"},
        {"a\0b"s, "ab", "invalid stod argument"},
        {"1e400", "1e400", "stod argument out of range"},
        {"-1e400", "-1e400", "stod argument out of range"},
        {"1e-400", "1e-400", "stod argument out of range"},
    };
    for (const auto& c : cases) {
        std::string failure;
        const auto converted = tarnwick::convertSize(c.field, &failure);
        EXPECT_EQ(converted.has_value(), c.failure.empty()) << "field '" << c.field << "'";
        // The message is looked at only for rows that must fail; what it holds after a success is
        // left open.
        if (!c.failure.empty()) {
            EXPECT_EQ(failure, c.failure) << "field '" << c.field << "'";
        }
        EXPECT_EQ(tarnwick::sizeHtml(c.field), c.shown) << "field '" << c.field << "'";
    }
}

// The zone the process runs in: the suite runs under TZ=UTC and again under TZ=EST5.
std::string zone() {
    const char* tz = std::getenv("TZ");
    // Copied at once, since the setenv below may invalidate the pointer getenv returned.
    std::string name = tz == nullptr ? "" : tz;
    // The table has columns for these two zones only, so any other setting, or none, is replaced
    // by UTC. The tzset call afterwards makes the C library take up the change.
    if (name != "UTC" && name != "EST5") {
        ::setenv("TZ", "UTC", 1);
        name = "UTC";
    }
    ::tzset();
    return name;
}

struct DateCase {
    std::string field;
    std::string utc;   // shown under UTC
    std::string est5;  // shown five hours west of UTC
    std::string failure;
};

TEST(EngineValueFormat, Date) {
    const std::string tz = zone();
    // 1451606400 is midnight UTC, so five hours west it is still the day before; 18000 seconds
    // later both zones show the same date. A fraction or trailing text is ignored.
    // 67768036191694800 lies one second past the last representable moment even in the western
    // zone, so both columns fall back to the field. Numbers too large for 64 bits fail while being
    // read, those that fit but exceed the calendar fail at the local time step.
    const std::vector<DateCase> cases = {
        {"1451606400", "2016-01-01", "2015-12-31", ""},
        {"1451624400", "2016-01-01", "2016-01-01", ""},
        {"0", "1970-01-01", "1969-12-31", ""},
        {"  +86400xyz", "1970-01-02", "1970-01-01", ""},
        {"-86400", "1969-12-31", "1969-12-30", ""},
        {"32503680000", "3000-01-01", "2999-12-31", ""},
        {"1451606400.9", "2016-01-01", "2015-12-31", ""},
        {"x1", "x1", "x1", "invalid stoll argument"},
        {"", "", "", "invalid stoll argument"},
        {"+", "+", "+", "invalid stoll argument"},
        {" - 5", " - 5", " - 5", "invalid stoll argument"},
        // Years from 2^31 on, up to the last one the C library's calendar holds.
        {"67767976233532799", "2147483647-12-31", "2147483647-12-31", ""},
        {"67767976233532800", "2147483648-01-01", "2147483647-12-31", ""},
        {"67768000000000000", "2147484401-02-16", "2147484401-02-16", ""},
        {"67768036191676799", "2147485547-12-31", "2147485547-12-31", ""},
        {"67768036191694800", "67768036191694800", "67768036191694800", "local time"},
        {"9223372036854775807", "9223372036854775807", "9223372036854775807", "local time"},
        {"9223372036854775808", "9223372036854775808", "9223372036854775808", "stoll argument out of range"},
        {"-9223372036854775809", "-9223372036854775809", "-9223372036854775809", "stoll argument out of range"},
        {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808", "local time"},
        {"'7'", "&apos;7&apos;", "&apos;7&apos;", "invalid stoll argument"},
    };
    for (const auto& c : cases) {
        std::string failure;
        const auto converted = tarnwick::convertDate(c.field, &failure);
        EXPECT_EQ(converted.has_value(), c.failure.empty()) << "field '" << c.field << "'";
        if (!c.failure.empty()) {
            // Only the start of the message is compared, so it may go on with further detail.
            EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << "field '" << c.field << "'";
        }
        EXPECT_EQ(tarnwick::dateHtml(c.field), tz == "UTC" ? c.utc : c.est5) << "field '" << c.field << "' TZ " << tz;
    }
}

TEST(EngineValueFormat, Verified) {
    // Only the exact one-character text "1" counts as verified; nothing is trimmed or read as a
    // number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "yes"}, {"0", "no"}, {"", "no"}, {"1 ", "no"}, {" 1", "no"}, {"yes", "no"}, {"11", "no"}};
    for (const auto& [slot, shown] : cases) EXPECT_EQ(tarnwick::verifiedText(slot), shown) << "'" << slot << "'";
}

}  // namespace
