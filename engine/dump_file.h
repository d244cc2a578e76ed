#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

// A dump file opened for sequential binary reading. A directory opens but reads nothing; a FIFO
// without a writer opens without blocking and reads as empty. A read failure ends the file.
class DumpFile {
public:
    DumpFile() = default;
    DumpFile(const DumpFile&) = delete;
    DumpFile& operator=(const DumpFile&) = delete;
    ~DumpFile();

    // False when the path cannot be opened for reading.
    bool open(const std::string& path);
    // Moves to `offset` from the start; a pipe is read forward to it. On failure every later read
    // returns 0.
    void seek(std::int64_t offset);
    // Reads until `size` bytes are in `buffer` or the file ends (or fails); returns the count.
    std::size_t read(char* buffer, std::size_t size);

private:
    int fd_ = -1;
    bool ended_ = false;
};

}  // namespace tarnwick
