/*
 * Chooses the configuration file by looking only at whether ./config.ini exists, without opening
 * it.
 */
#include "cli/config_location.h"

#include <sys/stat.h>

#include "config/user_folder.h"

namespace tarnwick {

namespace {

constexpr const char* kLocalFile = "./config.ini";

}  // namespace

std::string configFileToRead() {
    struct stat entry {};
    // lstat does not follow links, so a dangling symbolic link counts as an entry.
    if (::lstat(kLocalFile, &entry) == 0) return kLocalFile;
    const std::string folder = userFolder("XDG_CONFIG_HOME", ".config");
    if (folder.empty()) return kLocalFile;
    return folder + "/tarnwick/config.ini";
}

}  // namespace tarnwick
