#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/scan.h"
#include "engine/scan_tuning.h"

namespace tarnwick {

// The reference scan, one line at a time, with runScan's contract. Any faster scan must give the
// same page, ResultCnt, autoStopped, MagFilePos and resume point for every input.
std::optional<std::string> runPlainScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                        ScanMessages& messages);
std::optional<std::string> runPlainScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                        ScanMessages& messages, const ScanTuning& tuning);

// The reference scan returning the emitted hits as well.
ScanOutcome runPlainScanCollect(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                ScanMessages& messages, const ScanTuning& tuning = {});

}  // namespace tarnwick
