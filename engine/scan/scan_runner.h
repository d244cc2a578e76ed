#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/pages/hit_ledger.h"
#include "engine/scan/scan.h"

namespace tarnwick {

// Makes the ledger of a run that keeps its hits its own way.
using LedgerMaker = std::function<std::unique_ptr<HitLedger>(SearchState& state, PageSink& sink)>;

// One scan of the whole of `inputs.dumpPath` from its start, as runScan reads it, into the ledger
// `maker` makes: a part of a search over several dumps, which checks its own request (order, filter
// and cursor are taken as given; the ledger's gate says which hits are made into bytes). Warnings
// go to `sink`; the errors are runScan's.
std::optional<ScanError> runScanInto(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                     PageSink& sink, const HitFormat& format, const ScanTuning& tuning,
                                     const LedgerMaker& maker);

}  // namespace tarnwick
