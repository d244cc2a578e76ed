/*
 * Keeps the checkpoints of a gzip dump on disk, so that a later run can take them up again.
 * Storing hashes the compressed bytes the index covers, writes identity, hash and points to a
 * temporary file, renames it into place and then trims the folder. Loading goes the other way: it
 * checks the entry's checksum, version, identity and points, and hashes the dump's bytes again
 * before it gives the index out. Both need a DumpIdentity taken from the same dump as the
 * descriptor they are given. The writing and the parsing code share one field order and must
 * change together.
 */
#include "engine/reader/gzip/checkpoint_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <isa-l/crc64.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/reader/file_descriptor.h"
#include "engine/scan/write_all.h"

namespace tarnwick {

namespace {

constexpr char kMagic[8] = {'T', 'W', 'G', 'Z', 'I', 'D', 'X', '\n'};
constexpr std::size_t kHashed = 1 << 20;
// The bytes an entry was noted from are hashed block by block, each on its own, so that the hash is
// the same on any number of threads; a stop is seen between two blocks.
constexpr std::size_t kHashBlock = 4 << 20;
// Read in steps that stay in the core's cache.
constexpr std::size_t kHashStep = 256 << 10;
// An entry is never larger than the largest cap plus its framing; a larger file is not read.
constexpr std::size_t kLargestEntry = (64u << 20) + (1u << 20);
constexpr std::size_t kLargestWindow = 64 * 1024;

// Writes the lowest byte first by shifting, so the file does not depend on the machine's byte
// order: 258 becomes the bytes 2, 1 and six zeros.
void put64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The length in front keeps neighbouring fields apart and lets the parser check the size before it
// copies anything.
void putBytes(std::string& out, const std::string& bytes) {
    put64(out, bytes.size());
    out += bytes;
}

// Reads what put64 and putBytes wrote; any read past the end makes ok() false.
class Parser {
public:
    explicit Parser(std::string_view data) : data_(data) {}
    std::uint64_t get64() {
        // at_ never passes the end of data_, so this subtraction cannot wrap around.
        if (data_.size() - at_ < 8) return fail();
        std::uint64_t value = 0;
        // The cast to unsigned char comes first because a plain char may be signed, and a byte of
        // 0x80 or more would then not widen to its own value.
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(data_[at_ + i])} << (8 * i);
        at_ += 8;
        return value;
    }
    std::string getBytes(std::size_t limit) {
        const std::uint64_t size = get64();
        // The stored size is compared with what is left, not added to at_, since a huge value from
        // a damaged file could overflow the sum.
        if (!ok_ || size > limit || data_.size() - at_ < size) return fail(), std::string();
        std::string bytes(data_.substr(at_, size));
        at_ += size;
        return bytes;
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == data_.size(); }

private:
    // Moving to the end makes every later read fail as well, so a caller may read a run of fields
    // and look at ok() once afterwards.
    std::uint64_t fail() {
        ok_ = false;
        at_ = data_.size();
        return 0;
    }
    std::string_view data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

std::string identityBytes(const DumpIdentity& dump) {
    std::string out;
    putBytes(out, dump.path);
    put64(out, dump.device);
    put64(out, dump.inode);
    put64(out, dump.size);
    put64(out, static_cast<std::uint64_t>(dump.mtimeNs));
    put64(out, dump.contentHash);
    return out;
}

// A hash of bytes [0, end) of `fd`, read on up to `threads` threads; nothing when a read fails or
// `stop` is set.
std::optional<std::uint64_t> hashBytes(int fd, std::uint64_t end, unsigned threads, const std::atomic<bool>* stop) {
    // Rounds up, so a short last block counts: 9 MiB gives 3 blocks, the last of 1 MiB. With an
    // end of 0 there are no blocks and only the length is hashed.
    const std::size_t blocks = static_cast<std::size_t>((end + kHashBlock - 1) / kHashBlock);
    std::vector<std::uint64_t> hashes(blocks);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        const auto buffer = std::make_unique_for_overwrite<char[]>(kHashStep);
        // The counter gives each block to one thread, which alone writes that block's slot in
        // hashes; no lock is needed.
        for (std::size_t b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
            if (failed.load(std::memory_order_relaxed) || (stop != nullptr && stop->load(std::memory_order_relaxed)))
                break;
            const std::uint64_t blockEnd = std::min<std::uint64_t>(std::uint64_t{b + 1} * kHashBlock, end);
            std::uint64_t hash = 0;
            for (std::uint64_t at = std::uint64_t{b} * kHashBlock; at < blockEnd; at += kHashStep) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashStep, blockEnd - at));
                if (preadFully(fd, buffer.get(), want, static_cast<long long>(at)) != want) {
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
                hash = crc64_ecma_refl(hash, reinterpret_cast<const unsigned char*>(buffer.get()), want);
            }
            hashes[b] = hash;
        }
    };
    {
        // The inner scope joins the helpers when it closes, so hashes is complete and no longer
        // written to when it is read below.
        std::vector<std::jthread> helpers;
        // The calling thread does a share of the work too, so the helpers are one fewer than the
        // count: 8 threads and 3 blocks start 2 helpers.
        const std::size_t count = std::min<std::size_t>(std::max(threads, 1u), blocks);
        try {
            for (std::size_t t = 1; t < count; ++t) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked for hash the same.
        }
        work();
    }
    // A worker that saw the stop flag left its remaining slots at 0, so the list must not be used
    // then.
    if (failed.load(std::memory_order_relaxed) || (stop != nullptr && stop->load(std::memory_order_relaxed)))
        return std::nullopt;
    // The result is a hash of the length and the block hashes in order, not a CRC of the bytes
    // themselves. It therefore depends on kHashBlock: with another block size, stored hashes of
    // longer ranges no longer match, and load drops those entries.
    std::string list;
    put64(list, end);
    for (const std::uint64_t hash : hashes) put64(list, hash);
    return crc64_ecma_refl(0, reinterpret_cast<const unsigned char*>(list.data()), list.size());
}

// Field order is the file format that parse reads back. The closing checksum covers everything
// before it, the magic included. A change to the layout needs a new kVersion, or old entries would
// be read by the new rules.
std::string serialise(const DumpIdentity& dump, std::uint64_t bytesHash, const GzipIndex& index) {
    std::string out(kMagic, sizeof kMagic);
    put64(out, CheckpointCache::kVersion);
    out += identityBytes(dump);
    put64(out, bytesHash);
    put64(out, static_cast<std::uint64_t>(index.dataEnd));
    put64(out, static_cast<std::uint64_t>(index.compressedEnd));
    put64(out, index.complete ? 1 : 0);
    put64(out, index.points.size());
    for (const GzipCheckpoint& point : index.points) {
        put64(out, point.inputBit);
        put64(out, static_cast<std::uint64_t>(point.output));
        put64(out, point.memberStart ? 1 : 0);
        putBytes(out, point.window);
    }
    put64(out, crc64_ecma_refl(0, reinterpret_cast<const unsigned char*>(out.data()), out.size()));
    return out;
}

// The points in order, each inside the data, the first a member start at 0.
bool plausible(const GzipIndex& index, const DumpIdentity& dump) {
    if (index.points.empty() || !index.points.front().memberStart || index.points.front().output != 0 ||
        index.points.front().inputBit != 0)
        return false;
    if (index.compressedEnd <= 0 || static_cast<std::uint64_t>(index.compressedEnd) > dump.size) return false;
    for (std::size_t i = 0; i < index.points.size(); ++i) {
        const GzipCheckpoint& point = index.points[i];
        // inputBit counts bits and compressedEnd counts bytes: with a compressedEnd of 100, the
        // last bit allowed is 799.
        if (point.inputBit >= static_cast<std::uint64_t>(index.compressedEnd) * 8 || point.output > index.dataEnd)
            return false;
        // A member start needs no earlier output, so its window must be empty, and it lies on a
        // whole byte. A point inside a member must have some output before it.
        if (point.memberStart ? !point.window.empty() || point.inputBit % 8 != 0 : point.output == 0) return false;
        // Input positions must strictly rise, while outputs may be equal, as when an empty member
        // lies between two member starts. The next check allows that only for member starts.
        if (i > 0 && (point.output < index.points[i - 1].output || point.inputBit <= index.points[i - 1].inputBit))
            return false;
        if (i > 0 && !point.memberStart && point.output == index.points[i - 1].output) return false;
    }
    return true;
}

struct Entry {
    GzipIndex index;
    std::uint64_t bytesHash = 0;
};

std::optional<Entry> parse(std::string_view data, const DumpIdentity& dump) {
    // The least size is the magic, the version and the checksum, 24 bytes, so that cutting the
    // last 8 off below leaves a body that still holds the magic.
    if (data.size() < sizeof kMagic + 16 || data.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return std::nullopt;
    const std::string_view body = data.substr(0, data.size() - 8);
    Parser checksum(data.substr(body.size()));
    if (checksum.get64() != crc64_ecma_refl(0, reinterpret_cast<const unsigned char*>(body.data()), body.size()))
        return std::nullopt;
    Parser in(body.substr(sizeof kMagic));
    if (in.get64() != CheckpointCache::kVersion) return std::nullopt;
    DumpIdentity stored;
    stored.path = in.getBytes(1 << 16);
    stored.device = in.get64();
    stored.inode = in.get64();
    stored.size = in.get64();
    stored.mtimeNs = static_cast<std::int64_t>(in.get64());
    stored.contentHash = in.get64();
    // The file name comes from a hash, so two dumps may share one; the full identity stored inside
    // tells them apart.
    if (!in.ok() || !(stored == dump)) return std::nullopt;
    Entry entry;
    entry.bytesHash = in.get64();
    GzipIndex& index = entry.index;
    index.dataEnd = static_cast<std::int64_t>(in.get64());
    index.compressedEnd = static_cast<std::int64_t>(in.get64());
    const std::uint64_t complete = in.get64();
    index.complete = complete == 1;
    const std::uint64_t count = in.get64();
    // Flags other than 0 and 1 are refused here and for each point below, not read as false.
    if (complete > 1) return std::nullopt;
    // Each point takes at least 32 bytes, which bounds a count read from a damaged file.
    if (!in.ok() || count > body.size() / 32) return std::nullopt;
    index.points.resize(count);
    for (GzipCheckpoint& point : index.points) {
        point.inputBit = in.get64();
        point.output = static_cast<std::int64_t>(in.get64());
        const std::uint64_t flags = in.get64();
        point.memberStart = flags == 1;
        point.window = in.getBytes(kLargestWindow);
        if (flags > 1) return std::nullopt;
    }
    // Bytes left over after the last point also make the entry invalid. dataEnd is checked for its
    // sign before plausible compares outputs with it.
    if (!in.ok() || !in.atEnd() || index.dataEnd < 0 || !plausible(index, dump)) return std::nullopt;
    return entry;
}

std::uint64_t hashKey(const std::string& bytes) {
    return crc64_ecma_refl(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

std::optional<DumpIdentity> identifyDump(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    DumpIdentity dump;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // The path is made absolute without resolving symbolic links, so one file reached by two paths
    // gets two entries.
    dump.path = error ? path : absolute.lexically_normal().string();
    dump.device = st.st_dev;
    dump.inode = st.st_ino;
    dump.size = static_cast<std::uint64_t>(st.st_size);
    dump.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::vector<char> buffer(kHashed);
    std::uint64_t hash = 0;
    // The first and last MiB are hashed in one chain. They overlap in a dump under 2 MiB, and up
    // to 1 MiB both passes read the whole file, which costs little and needs no special case.
    const std::uint64_t lastStart = dump.size > kHashed ? dump.size - kHashed : 0;
    for (const std::uint64_t start : {std::uint64_t{0}, lastStart}) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kHashed, dump.size - start));
        if (preadFully(fd, buffer.data(), want, static_cast<long long>(start)) != want) return std::nullopt;
        hash = crc64_ecma_refl(hash, reinterpret_cast<const unsigned char*>(buffer.data()), want);
    }
    dump.contentHash = hash;
    return dump;
}

std::size_t CheckpointCache::capFor(std::uint64_t dumpSize) {
    // One fiftieth of the dump, at most 64 MiB: a dump of 1000 MiB gets 20 MiB, and the limit is
    // reached at 3200 MiB. Raising it means raising kLargestEntry too, or load would refuse the
    // largest entries.
    return static_cast<std::size_t>(std::min<std::uint64_t>(dumpSize / 50, 64ull << 20));
}

std::string CheckpointCache::entryPath(const DumpIdentity& dump) const {
    // Named by the file alone: a new state of the same dump replaces its old entry.
    std::string key;
    putBytes(key, dump.path);
    put64(key, dump.device);
    put64(key, dump.inode);
    char name[32];
    std::snprintf(name, sizeof name, "gz-%016llx.idx", static_cast<unsigned long long>(hashKey(key)));
    return folder_ + "/" + name;
}

// `fd` is the dump's descriptor, not the entry's. Every failure gives nothing, which the caller
// cannot tell from a missing entry.
std::optional<GzipIndex> CheckpointCache::load(const DumpIdentity& dump, int fd, const std::atomic<bool>* stop) const {
    if (folder_.empty()) return std::nullopt;
    const std::string path = entryPath(dump);
    // Without O_NONBLOCK a FIFO put in the entry's place would hold the open until a writer came;
    // only a regular file is read.
    FileDescriptor entryFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!entryFd.valid() || ::fstat(entryFd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kLargestEntry)
        return std::nullopt;
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    if (preadFully(entryFd.get(), data.data(), data.size(), 0) != data.size()) return std::nullopt;
    std::optional<Entry> entry = parse(data, dump);
    if (!entry) return std::nullopt;
    // Size and time tell nothing of a file rewritten in place: checkpoints of other bytes would
    // inflate to damage or to other text.
    const std::optional<std::uint64_t> now =
        hashBytes(fd, static_cast<std::uint64_t>(entry->index.compressedEnd), threads_, stop);
    // A stop or a failed read proves nothing against the entry, so it stays; only a hash that
    // differs removes it.
    if (!now) return std::nullopt;
    if (*now != entry->bytesHash) {
        forget(dump);
        return std::nullopt;
    }
    // The time of last use decides which entries go first when the folder is full.
    ::futimens(entryFd.get(), nullptr);
    return std::move(entry->index);
}

bool CheckpointCache::store(const DumpIdentity& dump, int fd, const GzipIndex& index) const {
    if (folder_.empty()) return false;
    // Hashing here takes no stop flag and runs to its end. A negative compressedEnd is raised to
    // 0, since the cast would turn it into an enormous range.
    const std::optional<std::uint64_t> bytesHash =
        hashBytes(fd, static_cast<std::uint64_t>(std::max<std::int64_t>(index.compressedEnd, 0)), threads_, nullptr);
    if (!bytesHash) return false;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return false;
    const std::string path = entryPath(dump);
    // Named for the process and thread, so that two writers of one entry never share a file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid()) + "." +
                                  std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const std::string data = serialise(dump, *bytesHash, index);
    {
        FileDescriptor out(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600));
        struct stat st {};
        if (!out.valid() || ::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // No fsync: an entry cut short by a crash fails its checksum and is rebuilt.
        if (!writeAll(out.get(), data)) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // The rename replaces the old entry in one step, so a concurrent load opens either the old
    // file or the new one, never a half-written one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    prune(path);
    return true;
}

void CheckpointCache::forget(const DumpIdentity& dump) const {
    if (!folder_.empty()) ::unlink(entryPath(dump).c_str());
}

// The entry at `keep` counts towards the total but is not a candidate for removal. With a cap of
// 100, a kept entry of 30 and others of 50 (oldest) and 40, the total of 120 falls to 70 after one
// removal and the loop ends.
void CheckpointCache::prune(const std::string& keep) const {
    struct Entry {
        std::filesystem::file_time_type used;
        std::uintmax_t size;
        std::filesystem::path path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = item.path().filename().string();
        // The prefix also matches temporary files that an interrupted store left behind, so they
        // are counted and can be removed in their turn.
        if (!name.starts_with("gz-") || !item.is_regular_file(error)) continue;
        const std::uintmax_t size = item.file_size(error);
        if (error) continue;
        total += size;
        if (item.path().string() != keep) entries.push_back({item.last_write_time(error), size, item.path()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        if (total <= folderCap_) break;
        // The total falls only when the file was really removed; otherwise the loop goes on to the
        // next oldest.
        if (std::filesystem::remove(entry.path, error)) total -= entry.size;
    }
}

}  // namespace tarnwick
