#pragma once

#include <atomic>
#include <string>

#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// True for the read end `fd` of a FIFO whose read has just returned the end of the data when no
// program has opened the FIFO for writing since `fd` was opened (one that wrote nothing and left is
// a writer all the same: the data it gave is empty).
bool fifoNeverWritten(int fd);

enum class WriterWait { Ready, Stopped };

// When `path` is a FIFO: waits, as a reader of it, until a program has written to it or has opened
// and closed it, looking at `*stop` every 100 ms (Stopped when it is seen set). `held` keeps that
// reader open: it must stay open until the scan has opened the FIFO itself, so that the writer never
// finds it without a reader. Anything else is Ready at once.
WriterWait awaitFifoWriter(const std::string& path, const std::atomic<bool>* stop, FileDescriptor& held);

}  // namespace tarnwick
