/*
 * Builds the closing status text; the overloads differ in how they word the count and the resume
 * point, and all end in linesOf, which picks the lines by how the run ended.
 */
#include "cli/run_status.h"

#include "engine/render/count_noun.h"

namespace tarnwick {

namespace {

// `counted` says what the run found: "N results".
std::string linesOf(RunEnd end, const std::string& counted, std::string_view resume) {
    if (end == RunEnd::Damaged) return {};
    if (end == RunEnd::Finished) return "Finished: " + counted + "\n";
    return "Stopped: " + counted + "\nresume: " + std::string(resume) + "\n";
}

}  // namespace

std::string statusLines(RunEnd end, std::uint32_t results, const ResumePoint& resume) {
    // Offset 4096 and index 7 become "4096:7".
    return statusLines(end, results, std::to_string(resume.chunkOffset) + ":" + std::to_string(resume.chunkIndex));
}

std::string statusLines(RunEnd end, std::uint32_t results, std::string_view resume) {
    return linesOf(end, std::to_string(results) + " results", resume);
}

// Here the noun follows the number, unlike the fixed "results" above: 2 results from 5 hits read
// "2 results (5 hits)".
std::string statusLines(RunEnd end, std::uint32_t results, std::optional<std::uint64_t> hits, std::string_view resume) {
    std::string counted = std::to_string(results) + " " + nounFor(results, "result");
    if (hits) counted += " (" + std::to_string(*hits) + " " + nounFor(*hits, "hit") + ")";
    return linesOf(end, counted, resume);
}

}  // namespace tarnwick
