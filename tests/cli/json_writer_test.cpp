/*
 * Checks the two layers of JSON output: appendJsonString, which quotes and escapes one string, and
 * JsonObjectWriter, which puts named fields into a string owned by the caller. Both append to that
 * string, and the tests compare its full content.
 */
#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

struct EscapeCase {
    std::string bytes;
    std::string json;
};

class CliJsonString : public testing::TestWithParam<EscapeCase> {};

TEST_P(CliJsonString, EscapesToValidJson) {
    std::string out;
    appendJsonString(out, GetParam().bytes);
    EXPECT_EQ(out, GetParam().json);
}

using namespace std::string_literals;

// The control row needs its s suffix: its first byte is NUL, and a plain literal would end there
// as an empty string. In the last row the cut-off sequence E2 82 is read byte by byte and becomes
// two characters.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliJsonString,
    testing::Values(
        EscapeCase{"", R"("")"}, EscapeCase{"Tom & Jerry <HD>", R"("Tom & Jerry <HD>")"},
        EscapeCase{"a\"b\\c/d", R"("a\"b\\c/d")"},
        EscapeCase{"\x00\x01\t\n\r\x1f\x7f"s, R"("\u0000\u0001\u0009\u000a\u000d\u001f\u007f")"},
        // well-formed UTF-8 of every length is copied
        EscapeCase{"Am\xc3\xa9lie \xe2\x82\xac \xf0\x9f\x98\x80", "\"Am\xc3\xa9lie \xe2\x82\xac \xf0\x9f\x98\x80\""},
        EscapeCase{"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", "\"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf\""},
        // bytes outside well-formed UTF-8 read as the window shows them; only ASCII controls are escaped
        EscapeCase{"Caf\xe9 Society", "\"Caf\u00e9 Society\""},
        EscapeCase{"\x80\x81\x9f\xe2\x82\"", "\"\u20ac\xc2\x81\u0178\u00e2\u201a\\\"\""}));

TEST(CliJsonObject, WritesFieldsInOrder) {
    std::string out;
    JsonObjectWriter json(out);
    json.number("score", 3).text("title", "x\"y").boolean("verified", false).number("n", -5).boolean("b", true);
    json.close();
    EXPECT_EQ(out, R"({"score":3,"title":"x\"y","verified":false,"n":-5,"b":true})");
}

TEST(CliJsonObject, EmptyObject) {
    std::string out;
    // The writer is a temporary, but the text lives on in out.
    JsonObjectWriter(out).close();
    EXPECT_EQ(out, "{}");
}

}  // namespace
}  // namespace tarnwick
