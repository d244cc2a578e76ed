#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "engine/scan/run_end.h"

namespace tarnwick {

// The lines for stderr: "Finished: N results", or "Stopped: N results" followed by
// "resume: MFP:MCI"; each ends with a line feed. None after damage: its message says it all.
std::string statusLines(RunEnd end, std::uint32_t results, const ResumePoint& resume);
// The same with the resume point as printed: a sorted order's cursor.
std::string statusLines(RunEnd end, std::uint32_t results, std::string_view resume);
// A collection's: "Finished: N results (M hits)", M being the hits the results collate ("1 result
// (1 hit)" for one); without M when they were not counted.
std::string statusLines(RunEnd end, std::uint32_t results, std::optional<std::uint64_t> hits, std::string_view resume);

}  // namespace tarnwick
