#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/source.h"

namespace tarnwick {

// One entry of the window's source menu. The window, the run control and the source panel know a
// choice only as an entry of this table: today each entry searches one source's dump, and a choice
// over several dumps is one more row with a work of its own (scan_work.h).
struct SourceEntry {
    // What search_source holds while the entry is chosen: "KAT".
    std::string code;
    // The menu's text, "KickassTorrents"; the source button reads "Source: " and it.
    std::string text;
    // The window's names of the entry and of the worker that runs its searches.
    std::string objectName;
    std::string workerName;
    // The dump searched, whose category labels, orders and limits the window offers.
    Source source;
};

// The entries in menu order: the sources last first (Bitsnoop, ThePirateBay, KickassTorrents).
const std::vector<SourceEntry>& sourceEntries();

// The entry after the sources' entries: every dump that is set, searched as one collection. Its
// code is kAllDumpsCode; its worker searches them all.
inline constexpr std::size_t kAllDumpsEntry = kSourceCount;
inline constexpr const char* kAllDumpsText = "All dumps";
inline constexpr const char* kAllDumpsObjectName = "allDumpsToolStripMenuItem";
inline constexpr const char* kAllDumpsWorkerName = "ALLWorker";

// The entry whose code is exactly `code` (case counts), kAllDumpsEntry for "ALL"; nothing for "N/A"
// or any other text.
std::optional<std::size_t> entryOfCode(std::string_view code);

// The sources whose dump path is set in the settings, KAT, TPB, BIT.
std::vector<Source> setDumpSources();

// Why "All dumps" cannot be chosen while fewer than two dumps are set, as its tooltip says it;
// nothing when it can.
std::optional<std::string> allDumpsRefusal();

// The entry that searches `source`'s dump alone.
std::size_t entryOf(Source source);

}  // namespace tarnwick
