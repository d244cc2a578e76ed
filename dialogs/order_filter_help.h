#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The Help dialog's lines on the status bar's Order and Filter buttons: the orders and limits of
// each source as the engine's tables give them, the size units, how a hit without a value fares
// and which date a limit compares.
std::vector<std::string> orderFilterHelpLines();

}  // namespace tarnwick
