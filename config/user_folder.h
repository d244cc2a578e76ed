#pragma once

#include <string>

// The XDG base-directory rule: the absolute folder in environment variable `variable`, else
// `$HOME/` + `underHome`; empty when neither is set (a relative value counts as unset). The
// window's launcher script applies the same rule to the configuration folder.
std::string userFolder(const char* variable, const char* underHome);
