/*
 * Builds the closing status text; the ResumePoint overload joins offset and index, such as 4096
 * and 7 into 4096:7, and leaves the wording to the text overload.
 */
#include "cli/run_status.h"

namespace tarnwick {

std::string statusLines(RunEnd end, std::uint32_t results, const ResumePoint& resume) {
    return statusLines(end, results, std::to_string(resume.chunkOffset) + ":" + std::to_string(resume.chunkIndex));
}

std::string statusLines(RunEnd end, std::uint32_t results, std::string_view resume) {
    const std::string count = std::to_string(results);
    if (end == RunEnd::Damaged) return {};
    if (end == RunEnd::Finished) return "Finished: " + count + " results\n";
    return "Stopped: " + count + " results\nresume: " + std::string(resume) + "\n";
}

}  // namespace tarnwick
