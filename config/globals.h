#pragma once

#include <array>
#include <atomic>
#include <string>

#include "engine/records/source.h"

// The process-wide settings and flags. The strings are touched only on the user-interface thread
// (or the tool's main thread); the flags cross into the scan and are atomic.
namespace GLOBALS {

extern std::string ini_file;       // "./config.ini", relative to the current directory
extern std::string search_source;  // "KAT", "TPB", "BIT" or "N/A"
// The dump path of each source, indexed by sourceIndex; kat_source, tpb_source and bit_source name
// its entries.
extern std::array<std::string, tarnwick::kSourceCount> dump_paths;
extern std::string& kat_source;
extern std::string& tpb_source;
extern std::string& bit_source;
extern std::array<bool, 10> cat_checked;  // index 0 is "All"; copied into each run when it starts
extern std::atomic<bool> stop_search;
extern std::atomic<bool> csen_search;

}  // namespace GLOBALS
