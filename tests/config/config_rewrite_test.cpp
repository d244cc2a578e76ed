/*
 * Checks the exact bytes the settings file holds after the program saves it. Small factories build
 * steps, such as the window closing, the dialog closing, a load or an edit by hand; a table row
 * gives a starting file, a list of steps and the resulting bytes. The test runs the steps in order
 * in a fresh folder and compares the whole file. Two further tests run steps directly, to check
 * file sizes and how blanks round a path survive a save and a load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/globals.h"
#include "config_fixture.h"

namespace {

using Step = std::function<void()>;

// The main window closing with `code` selected.
Step windowCloses(std::string code) {
    // The code is captured by value because the step runs long after the table was built. It goes
    // into GLOBALS first, as saveSearchSource() takes no argument.
    return [code] {
        GLOBALS::search_source = code;
        saveSearchSource();
    };
}
// The settings dialog closing with these three boxes.
Step dialogCloses(std::string kat, std::string tpb, std::string bit) {
    // The three values are matched by position, so their order here must stay kat, tpb, bit.
    return [=] { saveDumpPaths({kat, tpb, bit}); };
}
Step startUp() {
    return [] { loadSettings(); };
}
// Someone edits the file between two accesses.
Step handEdit(std::string bytes) {
    // The fixture's writeConfig() is protected and out of reach here, so the file is written
    // directly. Binary mode keeps CR and LF as given on every platform, and "w" drops the old
    // content.
    return [bytes] {
        std::FILE* f = std::fopen("config.ini", "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
}

// `before` is nullopt for a first run without a file. `after` is the complete file, signature
// included, not just the changed lines.
struct RewriteCase {
    const char* name;
    std::optional<std::string> before;
    std::vector<Step> steps;
    std::string after;
};
void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

// The blank after each equals sign is part of the expected bytes, even where the value is empty.
const std::string kPathsEmpty = "kat_source = \r\ntpb_source = \r\nbit_source = \r\n";

// A save keeps foreign keys, comments and section order but settles the layout: signature first,
// CR LF line ends, " = " between key and value, two blank lines before a later section. A new key
// goes after the last key of [Search]: in HandEditsSurviveInOrder search_source follows "extra =
// 1", while "; about x" stays with [Other]. A repeated key keeps its first place; its value is the
// last one in the file, or the new one if this save sets it.
const RewriteCase kRewriteCases[] = {
    {"FirstRunWindowCloses", std::nullopt, {windowCloses("KAT")}, kSig + "[Search]\r\nsearch_source = KAT\r\n"},
    {"FirstRunDialogCloses", std::nullopt, {dialogCloses("", "", "")}, kSig + "[Search]\r\n" + kPathsEmpty},
    {"DialogThenWindow",
     std::nullopt,
     {dialogCloses("", "", ""), windowCloses("KAT")},
     kSig + "[Search]\r\n" + kPathsEmpty + "search_source = KAT\r\n"},
    {"WindowThenDialog",
     std::nullopt,
     {windowCloses("TPB"), dialogCloses("/k", "/t", "/b")},
     kSig + "[Search]\r\nsearch_source = TPB\r\nkat_source = /k\r\ntpb_source = /t\r\nbit_source = /b\r\n"},
    {"SignatureAdded",
     "[Search]\r\nsearch_source = KAT\r\n",
     {windowCloses("KAT")},
     kSig + "[Search]\r\nsearch_source = KAT\r\n"},
    {"SignatureNotDoubled",
     kSig + "[Search]\r\nsearch_source = KAT\r\n",
     {windowCloses("BIT")},
     kSig + "[Search]\r\nsearch_source = BIT\r\n"},
    {"LetterCaseOfNamesKept",
     "[search]\r\nSEARCH_SOURCE=tpb\r\nKat_Source=/k\r\n",
     {windowCloses("N/A"), dialogCloses("/K", "", "")},
     kSig + "[search]\r\nSEARCH_SOURCE = N/A\r\nKat_Source = /K\r\ntpb_source = \r\nbit_source = \r\n"},
    {"HandEditsSurviveInOrder",
     "; my notes\r\n\r\n[Search]\r\nkat_source = /k\r\nextra = 1\r\n; about x\r\n[Other]\r\nx = y\r\n",
     {windowCloses("TPB")},
     kSig + "; my notes\r\n\r\n\r\n[Search]\r\nkat_source = /k\r\nextra = 1\r\nsearch_source = TPB\r\n\r\n\r\n"
            "; about x\r\n[Other]\r\nx = y\r\n"},
    {"NewSectionAfterTheOthers",
     "[Other]\r\nx = y\r\n",
     {windowCloses("KAT")},
     kSig + "[Other]\r\nx = y\r\n\r\n\r\n[Search]\r\nsearch_source = KAT\r\n"},
    {"EntriesBeforeAnySectionSurvive",
     "orphan = 1\r\n[Search]\r\nkat_source = /k\r\n",
     {windowCloses("KAT")},
     kSig + "orphan = 1\r\n\r\n\r\n[Search]\r\nkat_source = /k\r\nsearch_source = KAT\r\n"},
    {"DuplicateNotOwnedKeepsFirstPlaceLastValue",
     "[Search]\r\nkat_source = /first\r\nsearch_source = KAT\r\nkat_source = /second\r\n",
     {windowCloses("BIT")},
     kSig + "[Search]\r\nkat_source = /second\r\nsearch_source = BIT\r\n"},
    {"DuplicateOwnedTakesNewValue",
     "[Search]\r\nsearch_source = KAT\r\nkat_source = /k\r\nsearch_source = TPB\r\n",
     {windowCloses("BIT")},
     kSig + "[Search]\r\nsearch_source = BIT\r\nkat_source = /k\r\n"},
    {"LineEndsBecomeCrLf",
     "[Search]\nkat_source = /k\rtpb_source = /t\n",
     {windowCloses("KAT")},
     kSig + "[Search]\r\nkat_source = /k\r\ntpb_source = /t\r\nsearch_source = KAT\r\n"},
    {"OneSpaceEachSideOfEquals",
     "[Search]\r\n  kat_source\t=\t/k  \r\nsearch_source=TPB\r\n",
     {windowCloses("TPB")},
     kSig + "[Search]\r\nkat_source = /k\r\nsearch_source = TPB\r\n"},
    {"TruncatedInAValue",
     "[Search]\r\nsearch_source = TPB\r\nkat_source = /d/du",
     {windowCloses("TPB")},
     kSig + "[Search]\r\nsearch_source = TPB\r\nkat_source = /d/du\r\n"},
    {"BlanksInsideTypedPathsWritten",
     std::nullopt,
     {dialogCloses("/k ", " /t", "")},
     kSig + "[Search]\r\nkat_source = /k \r\ntpb_source =  /t\r\nbit_source = \r\n"},
    {"PathCutAtLineBreak",
     std::nullopt,
     {dialogCloses("/k\nx", "/t\r\ny", "\n")},
     kSig + "[Search]\r\nkat_source = /k\r\ntpb_source = /t\r\nbit_source = \r\n"},
    {"EightBitBytesUntouched",
     std::nullopt,
     {dialogCloses("/d/\xE9.txt", "/d/\xC3\xA9.csv", "")},
     kSig + "[Search]\r\nkat_source = /d/\xE9.txt\r\ntpb_source = /d/\xC3\xA9.csv\r\nbit_source = \r\n"},
    {"TorrentCacheNeverAddedOrDropped",
     "[Search]\r\ntorrent_cache = https://cache.example\r\n",
     {windowCloses("KAT"), dialogCloses("", "", "")},
     kSig + "[Search]\r\ntorrent_cache = https://cache.example\r\nsearch_source = KAT\r\n" + kPathsEmpty},
    {"KeysNotOwnedComeFromTheFileNotMemory",
     "[Search]\r\nkat_source = /old\r\n",
     {startUp(), handEdit("[Search]\r\nkat_source = /new\r\n"), windowCloses("KAT")},
     kSig + "[Search]\r\nkat_source = /new\r\nsearch_source = KAT\r\n"},
    {"EachWriterSeesTheOthersSave",
     std::nullopt,
     {windowCloses("BIT"), dialogCloses("/k", "", ""), windowCloses("TPB"), dialogCloses("", "/t", "")},
     kSig + "[Search]\r\nsearch_source = TPB\r\nkat_source = \r\ntpb_source = /t\r\nbit_source = \r\n"},
};

// Joins the folder fixture to the row parameter without a second Test base.
class ConfigRewrite : public ConfigFolder, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(ConfigRewrite, Bytes) {
    const RewriteCase& c = GetParam();
    if (c.before) writeConfig(*c.before);
    // Steps build on each other's file, so their order matters. In
    // KeysNotOwnedComeFromTheFileNotMemory the load puts "/old" in memory, the edit puts "/new" on
    // disk, and the window's save must keep "/new".
    for (const Step& step : c.steps) step();
    // readConfig() returns an optional, so a missing file fails here instead of passing for an
    // empty one.
    EXPECT_EQ(readConfig(), c.after);
    // A temporary left beside the settings file by a save would show up as a second entry.
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigRewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The three documented files, by their sizes too.
TEST_F(ConfigFolder, ExampleSizes) {
    dialogCloses("", "", "")();
    EXPECT_EQ(readConfig()->size(), 58u);
    windowCloses("KAT")();
    // The line "search_source = KAT" with its CR LF adds 21 bytes to the 58.
    EXPECT_EQ(readConfig()->size(), 79u);
    // Back to a first run; otherwise the next save would keep the path lines. What follows is 3 +
    // 10 + 21 = 34 bytes.
    std::remove("config.ini");
    windowCloses("KAT")();
    EXPECT_EQ(readConfig()->size(), 34u);
}

// A path typed with blanks round it works for the run and comes back trimmed at the next start.
TEST_F(ConfigFolder, TypedBlanksTrimmedAtNextStart) {
    dialogCloses(" /k ", "\t/t", "")();
    // The save writes the blanks as typed, so it is this load that trims them: " /k " becomes "/k"
    // and "\t/t" becomes "/t".
    loadSettings();
    EXPECT_EQ(GLOBALS::kat_source, "/k");
    EXPECT_EQ(GLOBALS::tpb_source, "/t");
}

}  // namespace
