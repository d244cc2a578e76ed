#pragma once

#include "tarnwick/version.h"

// The program's version record and the addresses its dialogs show and open. Everything here but
// the product name and version is the maintainers' to choose; this is the one place to change it.
// The version itself is set by project(VERSION) in the top CMakeLists.txt.

namespace tarnwick::dialog_settings {

// The version record read by the About dialog.
inline constexpr const char* kProductName = "Tarnwick";
inline constexpr const char* kProductVersion = tarnwick::kVersion;
inline constexpr const char* kCompanyName = "Tarnwick Project";

inline constexpr const char* kCopyright = "Copyright \u00A9 2025";

// The donation address shown in the About dialog and the payment URI its link opens. The address
// is the well-known example of the Bech32 address format: replace both with the maintainers' own
// before publishing a build.
inline constexpr const char* kDonateAddress = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";
inline constexpr const char* kDonateUri = "bitcoin:bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4?label=Tarnwick";

// Where the Help dialog sends a new user for the dump files; shown and opened as it stands.
inline constexpr const char* kDumpDownloadPage = "https://archive.org/search?query=torrent+magnet+dump";

}  // namespace tarnwick::dialog_settings
