#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "engine/run_end.h"

namespace tarnwick {

// The lines for stderr: "Finished: N results", or "Stopped: N results" followed by
// "resume: MFP:MCI"; each ends with a line feed. None after damage: its message says it all.
std::string statusLines(RunEnd end, std::uint32_t results, const ResumePoint& resume);

}  // namespace tarnwick
