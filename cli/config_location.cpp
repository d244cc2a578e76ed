#include "cli/config_location.h"

#include <sys/stat.h>

#include <cstdlib>

namespace tarnwick {

namespace {

constexpr const char* kLocalFile = "./config.ini";

// The XDG base-directory rule; the window's launcher script applies the same one.
std::string userConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
    return {};
}

}  // namespace

std::string configFileToRead() {
    struct stat entry {};
    if (::lstat(kLocalFile, &entry) == 0) return kLocalFile;
    const std::string folder = userConfigFolder();
    if (folder.empty()) return kLocalFile;
    return folder + "/tarnwick/config.ini";
}

}  // namespace tarnwick
