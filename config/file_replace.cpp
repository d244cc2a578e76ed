#include "config/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "engine/scan/write_all.h"

namespace tarnwick {

namespace {

bool writeInPlace(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return close(fd) == 0 && ok;
}

// A new entry in the folder of `path`, created with the mode a plain open would give (0666 less
// the umask); -1 when the folder takes no new entry.
int createSibling(const std::string& path, std::string& siblingPath) {
    const std::filesystem::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() + "/" : std::string();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string stem = folder + "." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                             std::to_string(now.tv_nsec) + ".";
    for (int attempt = 0; attempt < 8; ++attempt) {
        siblingPath = stem + std::to_string(attempt) + ".tmp";
        const int fd = open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

enum class Replace { Done, Failed, NotPossible };

// `old` is the lstat of the existing file, or null when there is none.
Replace replaceViaSibling(const std::string& path, std::string_view bytes, const struct stat* old) {
    std::string siblingPath;
    const int fd = createSibling(path, siblingPath);
    if (fd < 0) return Replace::NotPossible;
    bool same = true;
    if (old != nullptr) {
        // Owner first: a change of owner clears the set-id bits that the mode may hold.
        struct stat fresh {};
        same = fstat(fd, &fresh) == 0;
        if (same && (fresh.st_uid != old->st_uid || fresh.st_gid != old->st_gid)) {
            same = fchown(fd, old->st_uid, old->st_gid) == 0;
        }
        same = same && fchmod(fd, old->st_mode & 07777) == 0;
    }
    if (!same) {
        close(fd);
        unlink(siblingPath.c_str());
        return Replace::NotPossible;
    }
    const bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(siblingPath.c_str());
        return Replace::Failed;  // the old file is untouched, which is the point
    }
    if (rename(siblingPath.c_str(), path.c_str()) != 0) {
        unlink(siblingPath.c_str());
        return Replace::NotPossible;  // e.g. the path is a mount point of its own
    }
    return Replace::Done;
}

}  // namespace

bool replaceFileContents(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    struct stat old {};
    if (lstat(path.c_str(), &old) != 0) {
        if (errno != ENOENT) return false;
        const Replace r = replaceViaSibling(path, bytes, nullptr);
        if (r != Replace::NotPossible) return r == Replace::Done;
        return writeInPlace(path, bytes);
    }
    // A link (symbolic or hard) must keep pointing at the one file; other kinds are not ours to
    // replace. Both get the plain rewrite, which fails where a plain open would.
    if (!S_ISREG(old.st_mode) || old.st_nlink != 1) return writeInPlace(path, bytes);
    // A file we may not open for writing stays as it is, even if the folder would let us replace it.
    const int probe = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (probe < 0) return false;
    close(probe);
    const Replace r = replaceViaSibling(path, bytes, &old);
    if (r != Replace::NotPossible) return r == Replace::Done;
    return writeInPlace(path, bytes);
}

}  // namespace tarnwick
