#pragma once

#include <string>

// Where gzip checkpoints are kept: $XDG_CACHE_HOME/tarnwick, with $HOME/.cache when XDG_CACHE_HOME
// is unset, empty or relative. Empty (none kept) when key gzip_checkpoints of section "Search" in
// GLOBALS::ini_file says 0, false, no or off (any case), or when neither variable gives a folder.
std::string readCheckpointFolder();
