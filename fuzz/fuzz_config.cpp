// A configuration file of any bytes: every reader sees the same values before and after each writer
// has rewritten the file, and a file the store could not read whole is never rewritten.
// Input: the file's bytes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/globals.h"
#include "config/ini_store.h"
#include "fuzz/fuzz_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using tarnwick::fuzz::require;

constexpr std::array<const char*, 5> kKeys = {"search_source", "kat_source", "tpb_source", "bit_source",
                                              "torrent_cache"};

struct Values {
    std::array<std::string, kKeys.size()> of;
    bool operator==(const Values&) const = default;
};

Values valuesOf(const tarnwick::IniStore& store) {
    Values v;
    for (std::size_t i = 0; i < kKeys.size(); ++i) v.of[i] = store.get("Search", kKeys[i], "\x01missing");
    return v;
}

// What the program's own readers see in the file at GLOBALS::ini_file.
Values valuesOnDisk() {
    loadSettings();
    const DumpPaths paths = readDumpPaths();
    require(paths == GLOBALS::dump_paths, "start-up and the dialog read different paths");
    return Values{
        {GLOBALS::search_source, GLOBALS::kat_source, GLOBALS::tpb_source, GLOBALS::bit_source, readTorrentCache()}};
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The settings file of this process, in a folder removed at exit.
const char* configPath() {
    static const tarnwick::support::TempDir folder("tarnwick-fuzz-config");
    static const std::string path = folder.file("config.ini");
    return path.c_str();
}

void checkWrittenForm(std::string_view bytes) {
    require(bytes.empty() || bytes.starts_with("\xEF\xBB\xBF"), "a saved file lacks its signature", bytes);
    for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1))
        require(i > 0 && bytes[i - 1] == '\r', "a saved line does not end in CR LF", bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // In memory: load, save, load again gives the same values, and saving is stable.
    tarnwick::IniStore first;
    const tarnwick::LoadResult loaded = first.loadBytes(input);
    const std::string saved = first.toBytes();
    checkWrittenForm(saved);
    tarnwick::IniStore second;
    require(second.loadBytes(saved) == tarnwick::LoadResult::Loaded, "a saved file does not load", saved);
    require(valuesOf(second) == valuesOf(first), "values changed by a save and load", input);
    // SimpleIni normalises a loaded file (unreadable lines dropped, comments placed its way) in up
    // to two rounds (blank lines before a leading comment go, then come back after it), so the
    // third save may still differ from the second, but from then on saving changes nothing.
    tarnwick::IniStore third;
    third.loadBytes(second.toBytes());
    tarnwick::IniStore fourth;
    fourth.loadBytes(third.toBytes());
    require(valuesOf(fourth) == valuesOf(first), "values changed by saves and loads", input);
    require(fourth.toBytes() == third.toBytes(), "saving is not stable", saved);

    // On disk, through the program's readers and both writers.
    const std::string path = configPath();
    GLOBALS::ini_file = path;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    const Values before = valuesOnDisk();
    saveDumpPaths(readDumpPaths());
    saveSearchSource();
    if (loaded == tarnwick::LoadResult::Unreadable) {
        require(fileBytes(path) == input, "a file that could not be read whole was rewritten", input);
        return 0;
    }
    const std::string rewritten = fileBytes(path);
    checkWrittenForm(rewritten);
    require(valuesOnDisk() == before, "values changed by the writers", input);
    // The writers' keys now exist; every other key and section of the file is carried over.
    tarnwick::IniStore after;
    after.loadBytes(rewritten);
    require(after.get("Search", "torrent_cache", "\x01") == first.get("Search", "torrent_cache", "\x01"),
            "the read-only key was changed", rewritten);
    return 0;
}
