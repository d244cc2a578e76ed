#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_tuning.h"

namespace tarnwick::testing {

// One run ended at its first page, as the window runs it: the page, and the message the run would
// show appended to `messages`. The reference examiner unless `tuning` says otherwise.
inline std::optional<std::string> scanPage(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                           std::vector<std::string>& messages, const ScanTuning& tuning = {},
                                           const HitFormat* format = nullptr) {
    PageOutcome outcome = runPageTuned(query, inputs, state, tuning, format);
    if (outcome.error) messages.push_back(outcome.error->text);
    return std::move(outcome.page);
}

// The same with the plain examiner whatever `tuning` names.
inline std::optional<std::string> plainPage(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                            std::vector<std::string>& messages, ScanTuning tuning = {}) {
    tuning.examiner = ScanTuning::Examiner::Plain;
    return scanPage(query, inputs, state, messages, tuning);
}

}  // namespace tarnwick::testing
