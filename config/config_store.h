#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/order/limit_table.h"
#include "engine/records/source.h"
#include "engine/render/magnet_link.h"

// Every access opens GLOBALS::ini_file afresh for one read or one read-modify-write and reports
// nothing: a missing or unwritable file is not an error. A file that exists but cannot be read
// whole (a folder, a FIFO, no read permission, a NUL byte) reads as far as it can and is never
// rewritten, so no writer loses its content.

// Start-up read: fills GLOBALS::search_source (default "KAT") and every source's dump path (default "").
// Returns the warning to show when the file exists but cannot be used at all (a folder, a FIFO,
// too large, unreadable), naming the file and the reason; empty otherwise.
std::string loadSettings();

// Every source's dump path, indexed by sourceIndex; each is kept under its source's configKey.
using DumpPaths = std::array<std::string, tarnwick::kSourceCount>;

// The dump paths as the file holds them now (not from memory); empty when missing.
DumpPaths readDumpPaths();

// Read-modify-write of the path keys, in the order of the sources (kat, tpb, bit). A value is cut
// at its first line break. Does not touch GLOBALS.
void saveDumpPaths(const DumpPaths& paths);

// The dump path of `source` as the settings in memory hold it (GLOBALS::dump_paths): the one place
// a source's configured dump is picked.
const std::string& configuredDumpPath(tarnwick::Source source);

// Read-modify-write of key search_source with the current GLOBALS::search_source.
void saveSearchSource();

// The torrent-cache base address: key torrent_cache of section "Search" without trailing "/", or
// the built-in default when that is missing or no http:// or https:// address (torrentCacheBase).
// Never written back.
std::string readTorrentCache();

// The window's order and filters as the file holds them (key sort_order and each limit's key,
// LimitRow::configKey, of section "Search"); empty when missing.
struct ResultChoiceKeys {
    std::string sortOrder;
    tarnwick::LimitTexts limits;
    bool operator==(const ResultChoiceKeys&) const = default;
};
ResultChoiceKeys readResultChoice();

// Read-modify-write of those keys: an empty value removes its key, so a default choice leaves no
// trace. The file is not rewritten when nothing in it changes.
void saveResultChoice(const ResultChoiceKeys& keys);

// What result magnet links carry, as the file holds it (keys magnet_name and magnet_trackers of
// section "Search", the trackers separated by spaces); empty when missing.
struct MagnetKeys {
    std::string name;
    std::string trackers;
    bool operator==(const MagnetKeys&) const = default;
};
MagnetKeys readMagnetKeys();

// Read-modify-write of those keys, as saveResultChoice writes its keys.
void saveMagnetKeys(const MagnetKeys& keys);

// The keys for a choice of the name and trackers typed in any layout (one a line): the addresses
// readTrackers takes, joined by single spaces. `problem` is its message for the first address left
// out, empty when none was.
struct TypedMagnetKeys {
    MagnetKeys keys;
    std::string problem;
};
TypedMagnetKeys typedMagnetKeys(bool name, std::string_view trackers);

// The options the keys give: the name when magnet_name is "1", the trackers readTrackers takes
// from magnet_trackers (an address it refuses is left out).
tarnwick::MagnetOptions magnetOptionsOf(const MagnetKeys& keys);
tarnwick::MagnetOptions readMagnetOptions();

// The address used when the file names none.
extern const char* const kDefaultTorrentCache;
