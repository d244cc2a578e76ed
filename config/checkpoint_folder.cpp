#include "config/checkpoint_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "config/globals.h"
#include "config/ini_store.h"

namespace {

bool switchedOff(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "0" || value == "false" || value == "no" || value == "off";
}

// The XDG base-directory rule for cached data.
std::string userCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache";
    return {};
}

}  // namespace

std::string readCheckpointFolder() {
    tarnwick::IniStore store;
    store.loadFile(GLOBALS::ini_file);
    if (switchedOff(store.get("Search", "gzip_checkpoints", "1"))) return {};
    const std::string folder = userCacheFolder();
    return folder.empty() ? folder : folder + "/tarnwick";
}
