#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scan_harness.h"
#include "tests/support/temp_dir.h"

namespace tarnwick::testing {

using support::TempDir;

// The info hashes of the page's fragments, in page order.
std::vector<std::string> hashesOf(const std::optional<std::string>& page);

// A KAT dump line with a fixed size, date and counts.
std::string katLine(const std::string& hash, const std::string& title, const std::string& category = "Movies");

}  // namespace tarnwick::testing
