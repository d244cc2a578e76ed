// Configuration files cut short and configuration paths that cannot be written: start-up reads
// what is there, the writers keep every value that was read and write nowhere else.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_store.h"
#include "config/globals.h"
#include "tests/faults/fault_support.h"

namespace tarnwick::faults {
namespace {

namespace fs = std::filesystem;

struct Key {
    const char* name;
    const char* value;
    const char* fallback;
};
constexpr std::array<Key, 4> kKeys = {{{"search_source", "TPB", "KAT"},
                                       {"kat_source", "/dumps/kat dump.txt", ""},
                                       {"tpb_source", "/dumps/tpb.csv", ""},
                                       {"bit_source", "/dumps/bit.txt", ""}}};

std::string document(const std::string& eol) {
    std::string doc = "\xEF\xBB\xBF[Search]" + eol;
    for (const Key& k : kKeys) doc += std::string(k.name) + " = " + k.value + eol;
    return doc + "; hand note" + eol + "[Other]" + eol + "keep = me" + eol;
}

// The value a reader must see for `key` in the first `length` bytes of `doc`: the default until
// its "=" is there, then as much of the value as is there, without trailing blanks or line ends.
std::string expectedValue(const std::string& doc, std::size_t length, const Key& key) {
    const std::size_t line = doc.find(std::string(key.name) + " =");
    const std::size_t equals = line + std::string(key.name).size() + 1;
    if (length <= equals) return key.fallback;
    std::string value =
        doc.substr(equals + 1, std::min(length, equals + 2 + std::string(key.value).size()) - equals - 1);
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    return value;
}

std::array<std::string, 4> globalsNow() {
    return {GLOBALS::search_source, GLOBALS::kat_source, GLOBALS::tpb_source, GLOBALS::bit_source};
}

class FaultsConfigTruncated : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { previous_ = GLOBALS::ini_file; }
    void TearDown() override { GLOBALS::ini_file = previous_; }
    std::string previous_;
};

// Every cut of the file, inside the signature, a name, a value or a line end: start-up reads the
// complete entries and the cut one as far as it goes, and after the dialog and the window have both
// saved, the file holds exactly those values and every complete hand-written line.
TEST_P(FaultsConfigTruncated, EveryCutKeepsWhatWasRead) {
    const std::string doc = document(GetParam());
    TempDir dir;
    GLOBALS::ini_file = dir.file("config.ini");
    for (std::size_t length = 0; length <= doc.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
        writeFile(GLOBALS::ini_file, doc.substr(0, length));
        loadSettings();
        std::array<std::string, 4> expected;
        for (std::size_t i = 0; i < kKeys.size(); ++i) expected[i] = expectedValue(doc, length, kKeys[i]);
        ASSERT_EQ(globalsNow(), expected);

        saveDumpPaths(readDumpPaths());
        saveSearchSource();
        GLOBALS::search_source = GLOBALS::kat_source = GLOBALS::tpb_source = GLOBALS::bit_source = "?";
        loadSettings();
        EXPECT_EQ(globalsNow(), expected);
        const std::string rewritten = readFile(GLOBALS::ini_file);
        if (length >= doc.size() - std::string(GetParam()).size()) {
            EXPECT_NE(rewritten.find("keep = me"), std::string::npos) << rewritten;
        }
        EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "config.ini");
    }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, FaultsConfigTruncated, ::testing::Values("\r\n", "\n", "\r"), [](const auto& info) {
    return std::string(info.param) == "\r\n" ? "CrLf" : std::string(info.param) == "\n" ? "Lf" : "Cr";
});

// Settings paths whose folder cannot take the file: the values stay in memory for the run, nothing
// is written anywhere, nothing blocks.
struct PlaceCase {
    const char* name;
    // Makes the unusable place inside `dir` and returns the settings path in it.
    std::string (*make)(const TempDir& dir);
};

const PlaceCase kPlaces[] = {
    {"FolderMissing", [](const TempDir& d) { return d.file("gone/config.ini"); }},
    {"FolderIsAFile",
     [](const TempDir& d) {
         writeFile(d.file("plain"), "not a folder");
         return d.file("plain/config.ini");
     }},
    {"NameTooLong", [](const TempDir& d) { return d.file(std::string(300, 'n')); }},
};

TEST(FaultsConfigPlace, NothingWrittenAndValuesKept) {
    const std::string previous = GLOBALS::ini_file;
    for (const PlaceCase& c : kPlaces) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        GLOBALS::ini_file = c.make(dir);
        std::vector<fs::path> before;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) before.push_back(e.path());

        bounded(c.name, [] {
            loadSettings();
            EXPECT_EQ(globalsNow(), (std::array<std::string, 4>{"KAT", "", "", ""}));
            GLOBALS::kat_source = "/chosen/kat.txt";
            GLOBALS::search_source = "BIT";
            saveDumpPaths({GLOBALS::kat_source, GLOBALS::tpb_source, GLOBALS::bit_source});
            saveSearchSource();
            EXPECT_EQ(readTorrentCache(), kDefaultTorrentCache);
        });
        EXPECT_EQ(GLOBALS::kat_source, "/chosen/kat.txt");
        EXPECT_EQ(GLOBALS::search_source, "BIT");
        std::vector<fs::path> after;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) after.push_back(e.path());
        EXPECT_EQ(after, before);
        if (fs::exists(dir.file("plain"))) {
            EXPECT_EQ(readFile(dir.file("plain")), "not a folder");
        }
    }
    GLOBALS::ini_file = previous;
}

// Hand-edited lines the store cannot parse are normalised by the first rewrite; after it, every
// rewrite writes the same bytes, so the file cannot grow without bound. A key under a header that
// lacks its "]" is in no section the program reads.
TEST(FaultsConfigRewrite, SecondRewriteChangesNothing) {
    const std::string previous = GLOBALS::ini_file;
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"comment first", "; note\n[Other]\nx=1\n[Search]\nkat_source = /k\n"},
        {"lines without =", "[Search]\njunk\nkat_source = /k\n[Search\n"},
        {"section header broken by a line feed", "[A\nb]\nk = v\n[Search]\nkat_source = /k\n"},
        {"header broken by a CR", "[A\rb]\rk = v\r[Search]\rkat_source = /k\r"},
        {"broken Search header", "[Search]\nkat_source = /k\n[Search\n; why\n\nkat_source = /x\nother = 2\n"},
        {"broken header first", "\xEF\xBB\xBF  [Search\r\nkat_source = /x\r\n[Search]\r\nkat_source = /k\r\n"},
        {"header name on the next line", "[\n  Search]\nkat_source = /k\n[\n\n"},
    };
    TempDir dir;
    GLOBALS::ini_file = dir.file("config.ini");
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        writeFile(GLOBALS::ini_file, f.bytes);
        loadSettings();
        EXPECT_EQ(GLOBALS::kat_source, "/k");
        saveSearchSource();
        const std::string first = readFile(GLOBALS::ini_file);
        saveSearchSource();
        saveDumpPaths(readDumpPaths());
        saveSearchSource();
        const std::string again = readFile(GLOBALS::ini_file);
        saveSearchSource();
        EXPECT_EQ(readFile(GLOBALS::ini_file), again);
        EXPECT_EQ(GLOBALS::kat_source, "/k");
        EXPECT_NE(first.find("kat_source = /k\r\n"), std::string::npos) << first;
    }
    GLOBALS::ini_file = previous;
}

}  // namespace
}  // namespace tarnwick::faults
