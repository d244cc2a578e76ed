#include "cli/run_status.h"

#include <sys/stat.h>

namespace tarnwick {

std::optional<std::int64_t> regularFileSize(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

std::string statusLines(RunEnd end, std::uint32_t results, const ResumePoint& resume) {
    const std::string count = std::to_string(results);
    if (end == RunEnd::Damaged) return {};
    if (end == RunEnd::Finished) return "Finished: " + count + " results\n";
    return "Stopped: " + count + " results\nresume: " + std::to_string(resume.chunkOffset) + ":" +
           std::to_string(resume.chunkIndex) + "\n";
}

}  // namespace tarnwick
