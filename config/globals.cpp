/*
 * Holds the storage for the process-wide settings and flags; each named source is a reference into
 * dump_paths, so a write through either shows in the other.
 */
#include "config/globals.h"

namespace GLOBALS {

std::string ini_file = "./config.ini";
std::string search_source;
std::array<std::string, tarnwick::kSourceCount> dump_paths;
std::string& kat_source = dump_paths[tarnwick::sourceIndex(tarnwick::Source::KAT)];
std::string& tpb_source = dump_paths[tarnwick::sourceIndex(tarnwick::Source::TPB)];
std::string& bit_source = dump_paths[tarnwick::sourceIndex(tarnwick::Source::BIT)];
std::array<bool, 10> cat_checked{};
std::atomic<bool> stop_search{false};
std::atomic<bool> csen_search{false};

}  // namespace GLOBALS
