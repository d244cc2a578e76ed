#include "engine/reader/open_dump.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/reader/compression.h"
#include "engine/reader/fifo_writer.h"
#include "engine/reader/file_reader.h"
#include "engine/reader/gzip/gzip_file.h"
#include "engine/reader/text_check_reader.h"
#include "engine/scan/usable_cpus.h"

namespace tarnwick {

unsigned decodeThreadCount(unsigned threads) {
    return threads != 0 ? threads : defaultThreadCount();
}

OpenedDump openDump(const std::string& path, const DumpOpenOptions& options) {
    OpenedDump opened;
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting forever; a stream stays
    // non-blocking, its reads wait in poll, where the end of a run can interrupt them.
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

    // The first bytes tell the format. A file is peeked in place; a stream keeps what it gave up
    // as the prefix of its data.
    std::string head(kMagicBytes, '\0');
    const bool regular = S_ISREG(st.st_mode);
    bool failed = false;
    head.resize(regular ? preadFully(fd.get(), head.data(), head.size(), 0)
                        : readFully(fd.get(), head.data(), head.size(), failed, ReadInterrupt()));
    opened.writerless = !regular && head.empty() && !failed && fifoNeverWritten(fd.get());
    if (const std::string_view kind = archiveKindOf(head); !kind.empty()) {
        opened.refusal = "The dump file is compressed as " + std::string(kind) +
                         ", which cannot be searched directly; unpack it first.";
        return opened;
    }
    const Compression format = compressionOf(head);
    if (format == Compression::Gzip && regular) {
        opened.reader = openGzipFile(std::move(fd), path, options);
    } else if (format != Compression::None) {
        opened.reader = makeDecompressor(format, std::move(fd), regular ? std::string() : head, options);
    } else if (regular) {
        opened.reader = std::make_unique<FileReader>(std::move(fd));
    } else {
        opened.reader = std::make_unique<StreamReader>(std::move(fd), std::move(head));
    }
    opened.reader = std::make_unique<TextCheckReader>(std::move(opened.reader));
    return opened;
}

}  // namespace tarnwick
