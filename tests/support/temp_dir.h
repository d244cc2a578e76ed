#pragma once

#include <optional>
#include <string>

// Folders and files for tests: plain C++, no test framework, no toolkit.
namespace tarnwick::support {

// A private folder under the system's temporary folder, named "<prefix>-XXXXXX", removed with its
// content (entries a test made unreadable or read-only included). Aborts when none can be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tarnwick");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` to the file `name` in the folder and returns its path. Aborts when it cannot be
    // written whole, since the test would go on over a wrong file.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Makes `folder` the current directory while it lives, then returns to the one before. Aborts
// when either change fails, since every relative path of the test would go astray.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& folder);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::string previous_;
};

// Replaces the file's bytes; false when it cannot be written whole.
bool writeFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// The bytes of a regular file; nothing when there is no such file.
std::optional<std::string> readFileIfAny(const std::string& path);

}  // namespace tarnwick::support
