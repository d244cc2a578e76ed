/*
 * Gives tests a scratch folder, a temporary change of working directory, and reads and writes of
 * whole files. A setup step that fails aborts the process at once, whereas clearing a scratch
 * folder ignores errors, so what cannot be removed stays behind silently.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace tarnwick::support {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place, so `pattern` is the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // A test may have taken rights away; give them back so that everything can go.
    std::error_code ec;
    chmod(path_.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // chmod follows links, so links are skipped: their targets may lie outside the folder. A
        // folder is visited before its entries, so it gets its rights back before the walk has to
        // open it.
        if (!it->is_symlink()) chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    if (!writeFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

CurrentDir::CurrentDir(const std::string& folder) : previous_(fs::current_path().string()) {
    if (chdir(folder.c_str()) != 0) std::abort();
}

CurrentDir::~CurrentDir() {
    if (chdir(previous_.c_str()) != 0) std::abort();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in fail() only after this.
    out.close();
    return !out.fail();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> readFileIfAny(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return readFile(path);
}

}  // namespace tarnwick::support
