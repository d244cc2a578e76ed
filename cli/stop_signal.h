#pragma once

namespace tarnwick {

// From now on Ctrl-C (SIGINT) asks the running scan to stop, as the window's STOP does, by setting
// GLOBALS::stop_search; a second Ctrl-C ends the process the default way.
void stopSearchOnInterrupt();

}  // namespace tarnwick
