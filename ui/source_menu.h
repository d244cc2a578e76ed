#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source.h"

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

// The entry whose code is exactly `code` (case counts); nothing for "N/A" or any other text.
std::optional<std::size_t> entryOfCode(std::string_view code);

// The entry that searches `source`'s dump alone.
std::size_t entryOf(Source source);

}  // namespace tarnwick
