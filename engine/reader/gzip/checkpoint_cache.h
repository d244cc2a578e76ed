#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/fast/unit_size.h"
#include "engine/reader/gzip/gzip_checkpoints.h"

namespace tarnwick {

// What a cache entry must match to be trusted for a dump: where it is, which file it is, its size
// and time, and a hash of its first and last compressed megabyte (a file rewritten in place with
// the same size and time differs there as a rule).
struct DumpIdentity {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t contentHash = 0;

    bool operator==(const DumpIdentity&) const = default;
};

// The identity of the regular file open as `fd`, opened by the name `path`; nothing when it cannot
// be read.
std::optional<DumpIdentity> identifyDump(int fd, const std::string& path);

// gzip checkpoints kept in one folder, one file per dump. Every file carries a format version, the
// dump's identity, a hash of the compressed bytes its checkpoints were noted from and a checksum
// of its own; one that is damaged, cut short, of another version or of another state of the dump
// is not trusted and gets replaced. Only a regular file is read or written as an entry: a FIFO,
// a device or a link in its place is passed over without waiting. A folder that cannot be made or
// written leaves the dump without checkpoints, which is no error.
class CheckpointCache {
public:
    // An empty `folder` keeps nothing. `folderCap` bounds the bytes of all entries together;
    // `threads` read the dump when its bytes are hashed.
    explicit CheckpointCache(std::string folder, std::uint64_t folderCap = kFolderCap, unsigned threads = 1)
        : folder_(std::move(folder)), folderCap_(folderCap), threads_(threads) {}

    // The index stored for `dump`, open as `fd`, when its entry is whole, matches, and the bytes
    // it was noted from (up to its compressedEnd) are those the file holds now; marks it as
    // recently used. An entry whose bytes differ is dropped. A `stop` set while the bytes are read
    // gives nothing and leaves the entry as it is.
    std::optional<GzipIndex> load(const DumpIdentity& dump, int fd, const std::atomic<bool>* stop = nullptr) const;
    // Replaces the entry of `dump`, open as `fd`, with `index` noted from the bytes the file holds
    // now (temporary file, then rename), then drops the least recently used entries of other dumps
    // while the folder holds more than its cap. False when nothing was written.
    bool store(const DumpIdentity& dump, int fd, const GzipIndex& index) const;

    // Drops the entry of `dump` (checkpoints that turned out not to fit it), so that the next read
    // notes them anew.
    void forget(const DumpIdentity& dump) const;

    // The file holding the entry of `dump`.
    std::string entryPath(const DumpIdentity& dump) const;

    // The most one dump's checkpoints may take: 2 % of the compressed dump, at most 64 MB (a
    // checkpoint per unit of text that packs 3:1).
    static std::size_t capFor(std::uint64_t dumpSize);
    static constexpr std::uint64_t kFolderCap = 256ull << 20;
    // Raised when the layout changes (2: checkpoints just before every multiple of the spacing;
    // 3: the hash of the bytes noted from), so that older entries are noted anew.
    static constexpr std::uint32_t kVersion = 3;
    // Output bytes between two checkpoints, before thinning to the cap: the scan's units, whose
    // starts then lie just after a checkpoint (every second one once thinned).
    static constexpr std::int64_t kSpacing = kUnitSize;

private:
    void prune(const std::string& keep) const;

    std::string folder_;
    std::uint64_t folderCap_;
    unsigned threads_;
};

}  // namespace tarnwick
