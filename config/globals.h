#pragma once

#include <array>
#include <atomic>
#include <string>

// The process-wide settings and flags. The strings are touched only on the user-interface thread
// (or the tool's main thread); the flags cross into the scan and are atomic.
namespace GLOBALS {

extern std::string ini_file;       // "./config.ini", relative to the current directory
extern std::string search_source;  // "KAT", "TPB", "BIT" or "N/A"
extern std::string kat_source;
extern std::string tpb_source;
extern std::string bit_source;
extern std::array<bool, 10> cat_checked;  // index 0 is "All"; copied into each run when it starts
extern std::atomic<bool> stop_search;
extern std::atomic<bool> csen_search;

}  // namespace GLOBALS
