/*
 * Defines the process-wide settings with their start values; both flags start false and no
 * category is checked.
 */
#include "config/globals.h"

namespace GLOBALS {

std::string ini_file = "./config.ini";
std::string search_source;
std::string kat_source;
std::string tpb_source;
std::string bit_source;
std::array<bool, 10> cat_checked{};
std::atomic<bool> stop_search{false};
std::atomic<bool> csen_search{false};

}  // namespace GLOBALS
