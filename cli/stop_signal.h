#pragma once

namespace tarnwick {

// From now on Ctrl-C (SIGINT), SIGTERM and SIGHUP ask the running scan to stop, as the window's STOP
// does, by setting GLOBALS::stop_search; a second one of them ends the process the default way of
// that signal. SIGTERM or SIGHUP ignored when this is called (as under nohup) stays ignored; the
// others are unblocked, so one already pending (sent while the process started) is a stop request.
void stopSearchOnInterrupt();

}  // namespace tarnwick
