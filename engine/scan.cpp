#include "engine/scan.h"

#include "engine/fast/fast_scan.h"
#include "engine/scan_tuning.h"

namespace tarnwick {

std::optional<std::string> runScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                   ScanMessages& messages) {
    return runFastScan(query, inputs, state, messages, ScanTuning{}, inputs.threads);
}

ScanOutcome runScanCollect(std::string_view query, const ScanInputs& inputs, SearchState& state,
                           ScanMessages& messages) {
    return runFastScanCollect(query, inputs, state, messages, ScanTuning{}, inputs.threads);
}

}  // namespace tarnwick
