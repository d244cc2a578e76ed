/*
 * Checks which values the settings readers take from a given config.ini text. Tables pair file
 * bytes with expected values, and each row runs in the fixture's own folder. loadSettings puts its
 * result into GLOBALS, while readDumpPaths, readTorrentCache and readMagnetOptions return theirs.
 * The last test also goes the other way: it saves magnet keys step by step and compares the whole
 * file after each save.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "config/config_store.h"
#include "config/globals.h"
#include "config_fixture.h"

namespace {

struct ReadCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings file at all
    // The three paths are expected twice, from loadSettings in GLOBALS and from readDumpPaths.
    std::string source, kat, tpb, bit;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kFull =
    "[Search]\r\nsearch_source = BIT\r\nkat_source = /d/k.txt\r\ntpb_source = /d/t.csv\r\n"
    "bit_source = /d/b.txt\r\n";

// KAT stands in just for a missing search_source; a key with an empty value gives an empty string.
// Key and section names ignore case, while the value "tpb" keeps its own. A last line cut off
// before its equals sign is dropped, but one cut off inside the value counts as it stands, so
// "/d/du" is returned.
const ReadCase kReadCases[] = {
    {"NoFile", std::nullopt, "KAT", "", "", ""},
    {"EmptyFile", "", "KAT", "", "", ""},
    {"SignatureOnly", kSig, "KAT", "", "", ""},
    {"WithSignature", kSig + kFull, "BIT", "/d/k.txt", "/d/t.csv", "/d/b.txt"},
    {"WithoutSignature", kFull, "BIT", "/d/k.txt", "/d/t.csv", "/d/b.txt"},
    {"NamesIgnoreCaseValuesDoNot", "[search]\r\nSEARCH_SOURCE = tpb\r\nKat_Source = /K\r\n", "tpb", "/K", "", ""},
    {"EmptyValueIsNotTheDefault", "[Search]\r\nsearch_source =\r\nkat_source = \r\n", "", "", "", ""},
    {"QuotesArePartOfTheValue", "[Search]\r\nkat_source = \"/d/k.txt\"\r\n", "KAT", "\"/d/k.txt\"", "", ""},
    {"BlanksAroundKeyAndValue", "[Search]\r\n \t kat_source \t=\t  /d/a b.txt \t\r\n", "KAT", "/d/a b.txt", "", ""},
    {"DuplicateKeyLastWins", "[Search]\r\nsearch_source = TPB\r\nsearch_source = BIT\r\n", "BIT", "", "", ""},
    {"LineFeedsOnly", "[Search]\nsearch_source = TPB\nkat_source = /k\n", "TPB", "/k", "", ""},
    {"CarriageReturnsOnly", "[Search]\rsearch_source = TPB\rkat_source = /k\r", "TPB", "/k", "", ""},
    {"OnlySectionSearchCounts",
     "kat_source = /before\r\n[Other]\r\ntpb_source = /other\r\n[Search]\r\nbit_source = /b\r\n", "KAT", "", "", "/b"},
    {"CommentLinesSkipped", "; kat_source = /c\r\n[Search]\r\n# tpb_source = /c\r\n  ;bit_source = /c\r\n", "KAT", "",
     "", ""},
    {"TruncatedInAKey", "[Search]\r\nsearch_source = TPB\r\nkat_sou", "TPB", "", "", ""},
    {"TruncatedInAValue", "[Search]\r\nsearch_source = TPB\r\nkat_source = /d/du", "TPB", "/d/du", "", ""},
    {"EightBitBytesAsTheyStand", "[Search]\r\nkat_source = /d/\xE9\xFF\x80.txt\r\n", "KAT", "/d/\xE9\xFF\x80.txt", "",
     ""},
};

class ConfigRead : public ConfigFolder, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ConfigRead, StartUpAndDialogSeeTheFile) {
    const ReadCase& c = GetParam();
    if (c.file) writeConfig(*c.file);
    // Filled beforehand to show that loading overwrites all four: a path missing from the file
    // must become empty, not keep "stale".
    GLOBALS::search_source = GLOBALS::kat_source = GLOBALS::tpb_source = GLOBALS::bit_source = "stale";

    loadSettings();
    EXPECT_EQ(GLOBALS::search_source, c.source);
    EXPECT_EQ(GLOBALS::kat_source, c.kat);
    EXPECT_EQ(GLOBALS::tpb_source, c.tpb);
    EXPECT_EQ(GLOBALS::bit_source, c.bit);

    // Changed after the load to prove that readDumpPaths goes back to the file and does not return
    // what GLOBALS holds.
    GLOBALS::kat_source = GLOBALS::tpb_source = GLOBALS::bit_source = "memory";
    const DumpPaths paths = readDumpPaths();
    EXPECT_EQ(paths[tarnwick::sourceIndex(tarnwick::Source::KAT)], c.kat);
    EXPECT_EQ(paths[tarnwick::sourceIndex(tarnwick::Source::TPB)], c.tpb);
    EXPECT_EQ(paths[tarnwick::sourceIndex(tarnwick::Source::BIT)], c.bit);

    // Reading never creates or touches the file.
    EXPECT_EQ(readConfig(), c.file);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CacheCase {
    const char* name;
    std::optional<std::string> file;
    std::string base;
};
void PrintTo(const CacheCase& c, std::ostream* os) {
    *os << c.name;
}

const CacheCase kCacheCases[] = {
    {"NoFile", std::nullopt, kDefaultTorrentCache},
    {"KeyMissing", "[Search]\r\nsearch_source = KAT\r\n", kDefaultTorrentCache},
    {"Given", "[Search]\r\ntorrent_cache = https://cache.example\r\n", "https://cache.example"},
    {"TrailingSlashesDropped", "[Search]\r\nTORRENT_CACHE = https://cache.example//\r\n", "https://cache.example"},
    {"EmptyMeansDefault", "[Search]\r\ntorrent_cache =\r\n", kDefaultTorrentCache},
    {"OtherSectionIgnored", "[Other]\r\ntorrent_cache = https://cache.example\r\n", kDefaultTorrentCache},
    {"AnyLetterCase", "[Search]\r\ntorrent_cache = HTTP://cache.example/\r\n", "HTTP://cache.example"},
    {"ScriptMeansDefault", "[Search]\r\ntorrent_cache = javascript:alert(1)\r\n", kDefaultTorrentCache},
    {"NoSchemeMeansDefault", "[Search]\r\ntorrent_cache = cache.example\r\n", kDefaultTorrentCache},
    {"SchemeAloneMeansDefault", "[Search]\r\ntorrent_cache = https:///\r\n", kDefaultTorrentCache},
};

class ConfigTorrentCache : public ConfigFolder, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(ConfigTorrentCache, Base) {
    if (GetParam().file) writeConfig(*GetParam().file);
    EXPECT_EQ(readTorrentCache(), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigTorrentCache, ::testing::ValuesIn(kCacheCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigDefaults, TorrentCacheIsAnHttpsHostWithoutTrailingSlash) {
    const std::string base = kDefaultTorrentCache;
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // starts-with check.
    EXPECT_EQ(base.rfind("https://", 0), 0u);
    EXPECT_NE(base.back(), '/');
}

struct MagnetCase {
    const char* name;
    std::string file;
    tarnwick::MagnetOptions options;
};
void PrintTo(const MagnetCase& c, std::ostream* os) {
    *os << c.name;
}

const MagnetCase kMagnetCases[] = {
    {"KeysMissing", "[Search]\r\nsearch_source = KAT\r\n", {}},
    {"NameAndTrackers",
     "[Search]\r\nmagnet_name = 1\r\nMAGNET_TRACKERS = udp://a:1  http://b/x\r\n",
     {true, {"udp://a:1", "http://b/x"}}},
    {"NameOnlyWhenOne", "[Search]\r\nmagnet_name = yes\r\n", {}},
    {"RefusedAddressLeftOut", "[Search]\r\nmagnet_trackers = ftp://a wss://b javascript:x\r\n", {false, {"wss://b"}}},
    {"OtherSectionIgnored", "[Other]\r\nmagnet_name = 1\r\n", {}},
};

class ConfigMagnet : public ConfigFolder, public ::testing::WithParamInterface<MagnetCase> {};

TEST_P(ConfigMagnet, Options) {
    writeConfig(GetParam().file);
    EXPECT_EQ(readMagnetOptions(), GetParam().options);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigMagnet, ::testing::ValuesIn(kMagnetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Written only while not the default, and the file untouched when nothing changes.
TEST_F(ConfigFolder, MagnetKeysWrittenOnlyWhileNotDefault) {
    saveMagnetKeys({});
    // Saving defaults with no file present must not create one.
    EXPECT_EQ(readConfig(), std::nullopt);
    // Written without blanks around the equals sign on purpose: a rewrite adds them, and the
    // signature too, so unchanged bytes prove that nothing was written.
    writeConfig("[Search]\r\nsearch_source=KAT\r\n");
    saveMagnetKeys({});
    EXPECT_EQ(readConfig(), "[Search]\r\nsearch_source=KAT\r\n");
    saveMagnetKeys({"1", "udp://a http://b"});
    EXPECT_EQ(readConfig(), kSig +
                                "[Search]\r\nsearch_source = KAT\r\nmagnet_name = 1\r\n"
                                "magnet_trackers = udp://a http://b\r\n");
    // The keys come back as the raw texts that were saved, not as the parsed flag and list.
    EXPECT_EQ(readMagnetKeys(), (MagnetKeys{"1", "udp://a http://b"}));
    // An emptied key loses its whole line while the other one stays.
    saveMagnetKeys({"", "udp://a http://b"});
    EXPECT_EQ(readConfig(), kSig + "[Search]\r\nsearch_source = KAT\r\nmagnet_trackers = udp://a http://b\r\n");
    saveMagnetKeys({});
    // The signature and the blanks around the equals sign remain from the earlier rewrites;
    // dropping the keys does not bring back the first bytes.
    EXPECT_EQ(readConfig(), kSig + "[Search]\r\nsearch_source = KAT\r\n");
}

}  // namespace
