/*
 * Looks up the user's cache folder only when the setting does not switch checkpoints off; a
 * missing key counts as "1", so they are on by default.
 */
#include "config/checkpoint_folder.h"

#include <algorithm>
#include <cctype>

#include "config/globals.h"
#include "config/ini_store.h"
#include "config/user_folder.h"

namespace {

bool switchedOff(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "0" || value == "false" || value == "no" || value == "off";
}

}  // namespace

std::string readCheckpointFolder() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    if (switchedOff(store.get("Search", "gzip_checkpoints", "1"))) return {};
    const std::string folder = userFolder("XDG_CACHE_HOME", ".cache");
    // An empty folder stays empty; adding the suffix would name /tarnwick at the root.
    return folder.empty() ? folder : folder + "/tarnwick";
}
