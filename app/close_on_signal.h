#pragma once

// From now on SIGTERM, SIGINT and SIGHUP close the program's windows as the user would (the
// window saves what it saves on closing, and the event loop ends); a second one of them ends the
// process the default way of that signal. A signal ignored when this is called (nohup) stays
// ignored. Call once, after the QApplication is created, on its thread.
void closeWindowsOnSignal();
