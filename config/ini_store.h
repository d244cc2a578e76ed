#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

// What loading found on disk.
enum class LoadResult {
    Loaded,      // the whole file is in the store (an empty file included)
    Missing,     // no file at the path: the store is empty
    Unreadable,  // the file exists but could not be read whole: the store holds at most a part
};

// No configuration file is anywhere near this size; one that is, is not read at all.
inline constexpr long long kMaxFileSize = 16LL * 1024 * 1024;

// One INI document held in memory: case-insensitive section and key names, one value per key,
// no multi-line values. Loading skips a leading UTF-8 signature; output always starts with one
// and ends every line with CR LF. Create one per access; nothing is shared between instances.
class IniStore {
public:
    IniStore();
    ~IniStore();
    IniStore(const IniStore&) = delete;
    IniStore& operator=(const IniStore&) = delete;

    // Reads the file at `path` into the store. Never throws, never blocks on a FIFO; a directory,
    // any other non-regular file and a file larger than kMaxFileSize are Unreadable and leave the
    // store empty. Bytes after a NUL byte cannot be held, so such a file yields the part before it
    // and Unreadable.
    LoadResult loadFile(const std::string& path);

    // Why the last loadFile found the file Unreadable, in a few words ("it is a folder",
    // "Permission denied"); empty after any other result, and for a file read up to a NUL byte,
    // whose part before it is used.
    const std::string& loadProblem() const { return loadProblem_; }

    // Parses `bytes` as a file's content; the same rules as loadFile (NUL: the part before it).
    LoadResult loadBytes(std::string_view bytes);

    // The value of `key` in `section`, or `fallback` when either is missing. A key present with
    // an empty value gives the empty value.
    std::string get(const char* section, const char* key, const char* fallback) const;

    // Replaces the value of an existing key (keeping its place and letter case) or appends the
    // key, creating the section after the existing ones if needed. A value cannot span lines:
    // it is cut at its first CR or LF.
    void set(const char* section, const char* key, std::string_view value);

    // Removes `key` from `section` when it is there; the section stays.
    void remove(const char* section, const char* key);

    // The whole document as it is written to disk.
    std::string toBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string loadProblem_;
};

}  // namespace tarnwick
