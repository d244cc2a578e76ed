#pragma once

namespace tarnwick {

// Bounds the C library's heap arenas for the process. By default every thread that allocates may
// get an arena of its own, and the buffers the scan's threads hand to each other are freed into
// the arena they came from, where they stay mapped: with a scan on 16 threads that is tens of
// megabytes no one uses. A few arenas keep the run within its memory bound. Call it once, first
// thing in main, before any thread starts.
void boundHeapArenas();

}  // namespace tarnwick
