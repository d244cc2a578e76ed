/*
 * Looks up a user folder in the environment afresh on each call; an empty HOME counts as unset.
 */
#include "config/user_folder.h"

#include <cstdlib>

std::string userFolder(const char* variable, const char* underHome) {
    const char* set = std::getenv(variable);
    if (set != nullptr && set[0] == '/') return set;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/" + underHome;
    return {};
}
