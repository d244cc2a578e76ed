/*
 * Carries settings between memory and one section of the INI file. Each read or save parses the
 * file into its own store, so nothing parsed is shared between calls, and only loadSettings copies
 * values into GLOBALS. Dump paths and the search source are saved through rewriteConfig, which
 * writes the file each time; order, filters and magnet keys go through saveOptionalKeys, which
 * compares first. Reader and writer of those optional keys walk the same key list, so a key added
 * there is both loaded and saved.
 */
#include "config/config_store.h"

#include <string>

#include "config/file_replace.h"
#include "config/globals.h"
#include "config/ini_store.h"
#include "engine/records/source_format.h"
#include "engine/render/magnet_link.h"
#include "engine/render/web_address.h"

const char* const kDefaultTorrentCache = "https://itorrents.org";

namespace {

constexpr const char* kSection = "Search";

// Read-modify-write: the keys a writer does not own come from the file as it is now. A file that
// exists but could not be read whole is left alone, so its content is never lost.
template <typename SetKeys>
void rewriteConfig(SetKeys setKeys) {
    tarnwick::IniStore store;
    // Missing passes this test, so the first save starts from an empty store and creates the file.
    if (store.loadFile(GLOBALS::ini_file) == tarnwick::LoadResult::Unreadable) return;
    setKeys(store);
    tarnwick::replaceFileContents(GLOBALS::ini_file, store.toBytes());
}

DumpPaths dumpPathsOf(const tarnwick::IniStore& store) {
    DumpPaths paths;
    for (const tarnwick::SourceFormat& format : tarnwick::allSourceFormats())
        paths[tarnwick::sourceIndex(format.source)] = store.get(kSection, std::string(format.configKey).c_str(), "");
    return paths;
}

}  // namespace

std::string loadSettings() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    // The fallback stands in for a missing key only: a key present with an empty value gives an
    // empty source, not "KAT".
    GLOBALS::search_source = store.get(kSection, "search_source", "KAT");
    GLOBALS::dump_paths = dumpPathsOf(store);
    // The problem text is also empty for a missing file and for one cut short at a NUL byte, so
    // neither gives a warning.
    if (store.loadProblem().empty()) return {};
    return "The configuration file " + GLOBALS::ini_file + " could not be read (" + store.loadProblem() +
           "); the defaults are used and the file is left as it is.";
}

DumpPaths readDumpPaths() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    return dumpPathsOf(store);
}

// An empty path is stored as a key with an empty value; it is not removed as saveOptionalKeys
// would do.
void saveDumpPaths(const DumpPaths& paths) {
    rewriteConfig([&](tarnwick::IniStore& store) {
        for (const tarnwick::SourceFormat& format : tarnwick::allSourceFormats())
            store.set(kSection, std::string(format.configKey).c_str(), paths[tarnwick::sourceIndex(format.source)]);
    });
}

void saveSearchSource() {
    rewriteConfig([](tarnwick::IniStore& store) { store.set(kSection, "search_source", GLOBALS::search_source); });
}

namespace {

// Each key of the window's order and filters, with its member.
template <typename Keys, typename Visit>
void forEachChoiceKey(Keys& keys, Visit visit) {
    visit("sort_order", keys.sortOrder);
    // The key pointer belongs to a temporary string that dies after the call, so a visitor must
    // not keep it.
    for (const tarnwick::LimitRow& row : tarnwick::kLimitRows)
        visit(std::string(row.configKey).c_str(), keys.limits[static_cast<std::size_t>(row.limit)]);
}

}  // namespace

ResultChoiceKeys readResultChoice() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    ResultChoiceKeys keys;
    forEachChoiceKey(keys, [&](const char* key, std::string& value) { value = store.get(kSection, key, ""); });
    return keys;
}

namespace {

// Writes each key while its value is not empty and removes it otherwise, so a default leaves no
// trace; the file is rewritten only when something in it changes.
template <typename Keys, typename ForEachKey>
void saveOptionalKeys(const Keys& keys, ForEachKey forEachKey) {
    tarnwick::IniStore store;
    if (store.loadFile(GLOBALS::ini_file) == tarnwick::LoadResult::Unreadable) return;
    bool changed = false;
    // A return in here skips just this key; the remaining ones are still visited.
    forEachKey(keys, [&](const char* key, const std::string& value) {
        // A marker no value can hold tells a missing key from an empty one.
        const std::string now = store.get(kSection, key, "\n");
        if (value.empty()) {
            // Nothing to remove. A key present but empty gives "" instead of the marker, so it
            // goes on to be removed and counts as a change.
            if (now == "\n") return;
            store.remove(kSection, key);
        } else {
            if (now == value) return;
            store.set(kSection, key, value);
        }
        changed = true;
    });
    if (changed) tarnwick::replaceFileContents(GLOBALS::ini_file, store.toBytes());
}

template <typename Keys, typename Visit>
void forEachMagnetKey(Keys& keys, Visit visit) {
    visit("magnet_name", keys.name);
    visit("magnet_trackers", keys.trackers);
}

}  // namespace

void saveResultChoice(const ResultChoiceKeys& keys) {
    saveOptionalKeys(keys, [](const ResultChoiceKeys& k, auto visit) { forEachChoiceKey(k, visit); });
}

MagnetKeys readMagnetKeys() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    MagnetKeys keys;
    forEachMagnetKey(keys, [&](const char* key, std::string& value) { value = store.get(kSection, key, ""); });
    return keys;
}

void saveMagnetKeys(const MagnetKeys& keys) {
    saveOptionalKeys(keys, [](const MagnetKeys& k, auto visit) { forEachMagnetKey(k, visit); });
}

TypedMagnetKeys typedMagnetKeys(bool name, std::string_view trackers) {
    const tarnwick::TrackerList list = tarnwick::readTrackers(trackers);
    TypedMagnetKeys typed;
    // With `name` false the value stays empty, which makes saveMagnetKeys remove the key.
    if (name) typed.keys.name += '1';
    for (const std::string& tracker : list.trackers) {
        // The space goes before every tracker but the first: a and b become "a b".
        if (!typed.keys.trackers.empty()) typed.keys.trackers += ' ';
        typed.keys.trackers += tracker;
    }
    typed.problem = list.problem;
    return typed;
}

tarnwick::MagnetOptions magnetOptionsOf(const MagnetKeys& keys) {
    // Exactly "1" turns the name on; "true" or "01" leaves it off.
    return {keys.name == "1", tarnwick::readTrackers(keys.trackers).trackers};
}

tarnwick::MagnetOptions readMagnetOptions() {
    return magnetOptionsOf(readMagnetKeys());
}

std::string readTorrentCache() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    return tarnwick::torrentCacheBase(store.get(kSection, "torrent_cache", "")).value_or(kDefaultTorrentCache);
}

// The result refers into GLOBALS::dump_paths, so a later loadSettings changes what the caller
// sees; copy it to keep the old path.
const std::string& configuredDumpPath(tarnwick::Source source) {
    return GLOBALS::dump_paths[tarnwick::sourceIndex(source)];
}
