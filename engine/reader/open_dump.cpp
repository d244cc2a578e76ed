#include "engine/reader/open_dump.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/reader/file_reader.h"

namespace tarnwick {

OpenedDump openDump(const std::string& path) {
    OpenedDump opened;
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting forever; reads block again.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        opened.error = std::strerror(errno);
        return opened;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        opened.error = std::strerror(errno);
        return opened;
    }
    if (S_ISDIR(st.st_mode)) {
        opened.error = std::strerror(EISDIR);
        return opened;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags == -1 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        opened.error = std::strerror(errno);
        return opened;
    }
    if (S_ISREG(st.st_mode)) {
        opened.reader = std::make_unique<FileReader>(std::move(fd));
    } else {
        opened.reader = std::make_unique<StreamReader>(std::move(fd), std::string());
    }
    return opened;
}

}  // namespace tarnwick
