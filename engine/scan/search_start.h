#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Why a search does not start. The window asks its question between the checks on the query and
// source and the check on the dump; the tool asks nothing.
enum class RefusedStart { EmptyQuery, NoSource, MissingDump };

// The message for a refusal, as the tool prints it.
const char* refusalText(RefusedStart refusal);

// The window's message for a missing dump: the refusal's first sentence naming `path` ("no path is
// set" when it is empty), then the rest: 'The magnet file could not be found: "/d/k.txt". Please
// adjust your settings.'
std::string missingDumpText(const std::string& path);

// The same for several dumps, none of which exists: 'The magnet files could not be found: "/d/k.txt",
// "/d/t.csv". Please adjust your settings.'; for one path (or none) missingDumpText's.
std::string missingDumpsText(const std::vector<std::string>& paths);

// The checks before the question, in this order: `query` (already trimmed of spaces) is empty;
// `sourceCode` is "N/A", the code for no source.
std::optional<RefusedStart> checkQueryAndSource(std::string_view query, std::string_view sourceCode);

// The check after it: nothing exists at `path` by `exists` (whether it can be read is the scan's to
// say).
std::optional<RefusedStart> checkDump(const std::string& path, const std::function<bool(const std::string&)>& exists);

}  // namespace tarnwick
