#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace tarnwick {

enum class RunEnd { Finished, StoppedByUser, StoppedAtLimit };

// How a run that returned ended. A stop request that the scan could not act on before the end of
// the file (the resume point it left is the file's end) counts as finished. `fileSize` is the size
// of a regular file, nothing for anything else (a pipe has no end to compare with): a stop request
// then always counts, as in the window.
RunEnd classifyRun(bool stopRequested, bool autoStopped, std::int64_t resumeOffset,
                   std::optional<std::int64_t> fileSize);

// The size of `path` when it is a regular file, nothing otherwise.
std::optional<std::int64_t> regularFileSize(const std::string& path);

// The lines for stderr: "Finished: N results", or "Stopped: N results" followed by
// "resume: MFP:MCI"; each ends with a line feed.
std::string statusLines(RunEnd end, std::uint32_t results, const ResumePoint& resume);
// The same with the resume point as printed: a sorted order's cursor.
std::string statusLines(RunEnd end, std::uint32_t results, std::string_view resume);

}  // namespace tarnwick
