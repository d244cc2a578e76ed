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

INSTANTIATE_TEST_SUITE_P(
    Cli, CliJsonString,
    testing::Values(
        EscapeCase{"", R"("")"}, EscapeCase{"Tom & Jerry <HD>", R"("Tom & Jerry <HD>")"},
        EscapeCase{"a\"b\\c/d", R"("a\"b\\c/d")"},
        EscapeCase{"\x00\x01\t\n\r\x1f\x7f"s, R"("\u0000\u0001\u0009\u000a\u000d\u001f\u007f")"},
        // well-formed UTF-8 of every length is copied
        EscapeCase{"Am\xc3\xa9lie \xe2\x82\xac \xf0\x9f\x98\x80", "\"Am\xc3\xa9lie \xe2\x82\xac \xf0\x9f\x98\x80\""},
        EscapeCase{"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", "\"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf\""},
        // a Latin-1 byte, stray and cut-off sequences: one escape per byte, what follows is kept
        EscapeCase{"Caf\xe9 Society", R"("Caf\u00e9 Society")"}, EscapeCase{"\x80", R"("\u0080")"},
        EscapeCase{"\xc3", R"("\u00c3")"},
        EscapeCase{"\xe2\x82"
                   "A",
                   R"("\u00e2\u0082A")"},
        EscapeCase{"\xe2\x82\xe2\x82\xac", "\"\\u00e2\\u0082\xe2\x82\xac\""},
        // overlong forms, surrogates, beyond U+10FFFF and bytes never used in UTF-8
        EscapeCase{"\xc0\xaf", R"("\u00c0\u00af")"}, EscapeCase{"\xc1\xbf", R"("\u00c1\u00bf")"},
        EscapeCase{"\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"}, EscapeCase{"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
        EscapeCase{"\xf0\x8f\xbf\xbf", R"("\u00f0\u008f\u00bf\u00bf")"},
        EscapeCase{"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
        EscapeCase{"\xf5\x80\x80\x80", R"("\u00f5\u0080\u0080\u0080")"}, EscapeCase{"\xff\xfe", R"("\u00ff\u00fe")"}));

TEST(CliJsonObject, WritesFieldsInOrder) {
    std::string out;
    JsonObjectWriter json(out);
    json.number("score", 3).text("title", "x\"y").boolean("verified", false).number("n", -5).boolean("b", true);
    json.close();
    EXPECT_EQ(out, R"({"score":3,"title":"x\"y","verified":false,"n":-5,"b":true})");
}

TEST(CliJsonObject, EmptyObject) {
    std::string out;
    JsonObjectWriter(out).close();
    EXPECT_EQ(out, "{}");
}

}  // namespace
}  // namespace tarnwick
