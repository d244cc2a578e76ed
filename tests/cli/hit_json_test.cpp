/*
 * Checks the JSON line that appendHitJson adds to a string for a hit from the KAT, TPB and BIT
 * sources. A row fills a DumpRecord slot by slot and gives the score; the whole line is compared,
 * so the order of the fields, the ones a source leaves out and the final newline all count.
 */
#include "cli/hit_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// The slots go by position, and a position means different things per source: the info hash is
// slot 0 for KAT and BIT but slot 7 for TPB.
struct HitCase {
    Source source;
    int score;
    std::vector<std::string> slots;
    std::string line;
};

class CliHitJson : public testing::TestWithParam<HitCase> {};

TEST_P(CliHitJson, GivesTheSourcesFacts) {
    const auto& c = GetParam();
    DumpRecord record;
    // A row may list fewer values than the record has slots; the remaining ones stay as
    // DumpRecord's default leaves them.
    for (std::size_t i = 0; i < c.slots.size(); ++i) record.slots[i] = c.slots[i];
    std::string out;
    appendHitJson(out, c.score, c.source, record);
    EXPECT_EQ(out, c.line);
}

// 1262347200 is 2010-01-01 12:00 UTC: the same calendar day from UTC-11 to UTC+11.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliHitJson,
    testing::Values(
        HitCase{Source::KAT,
                2,
                {"C0FFEE", "Tom & Jerry <HD>", "Movies", "u", "t", "1572864", "m", "2", "120", "14", "1262347200", "1"},
                R"({"score":2,"source":"KAT","title":"Tom & Jerry <HD>","info_hash":"C0FFEE",)"
                R"("magnet":"magnet:?xt=urn:btih:C0FFEE","seeds":"120","peers":"14","size_raw":"1572864",)"
                R"("size":"1.5MB","type":"Movies","files":"2","verified":true,"date_raw":"1262347200",)"
                R"("date":"2010-01-01","seeds_n":120,"peers_n":14,"size_n":1572864,"files_n":2,)"
                R"("date_n":1262347200})"
                "\n"},
        // values that cannot be converted are given as they are; "1 " is not verified
        HitCase{Source::KAT,
                1,
                {"AB", "x", "Books", "", "", "abc", "", "", "", "", "soon", "1 "},
                R"({"score":1,"source":"KAT","title":"x","info_hash":"AB","magnet":"magnet:?xt=urn:btih:AB",)"
                R"("seeds":"","peers":"","size_raw":"abc","size":"abc","type":"Books","files":"",)"
                R"("verified":false,"date_raw":"soon","date":"soon","seeds_n":null,"peers_n":null,)"
                R"("size_n":null,"files_n":null,"date_n":null})"
                "\n"},
        HitCase{
            Source::TPB,
            1,
            {"9", "Hello, World", "1048576", "3", "Other", "E-books", "O'Neil", "abcdef", "2012-01-01 10:00:00", "7"},
            R"({"score":1,"source":"TPB","title":"Hello, World","info_hash":"abcdef",)"
            R"("magnet":"magnet:?xt=urn:btih:abcdef","size_raw":"1048576","size":"1024KB","type":"Other",)"
            R"("subcategory":"E-books","files":"3","uploader":"O'Neil","date":"2012-01-01 10:00:00",)"
            R"("size_n":1048576,"files_n":3,"date_n":1325412000})"
            "\n"},
        HitCase{Source::BIT,
                3,
                {"H1", "Caf\xe9", "Video Movies", "HTTPS://b.org/1", "x"},
                R"({"score":3,"source":"BIT","title":"Caf)"
                "\u00e9"
                R"(","info_hash":"H1","magnet":"magnet:?xt=urn:btih:H1",)"
                R"("type":"Video Movies","more_info":"HTTPS://b.org/1"})"
                "\n"},
        HitCase{Source::BIT,
                1,
                {"H2", "js", "Software", "javascript:x()", ""},
                R"({"score":1,"source":"BIT","title":"js","info_hash":"H2","magnet":"magnet:?xt=urn:btih:H2",)"
                R"("type":"Software","more_info":""})"
                "\n"}));

}  // namespace
}  // namespace tarnwick
