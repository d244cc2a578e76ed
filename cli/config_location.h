#pragma once

#include <string>

namespace tarnwick {

// The configuration file the tool reads: "./config.ini" when the current folder holds an entry of
// that name (whatever it is, so a broken one is treated as the window would), otherwise the one
// the installed window keeps, $XDG_CONFIG_HOME/tarnwick/config.ini with $HOME/.config when
// XDG_CONFIG_HOME is unset, empty or relative. "./config.ini" when neither variable gives a folder.
std::string configFileToRead();

}  // namespace tarnwick
