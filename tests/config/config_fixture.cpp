#include "config_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/globals.h"

namespace fs = std::filesystem;

void ConfigFolder::SetUp() {
    previous_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "tarnwick-config-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Open to everyone so that a test may act as an unprivileged user inside it.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    // Nothing in the program changes the file name; every test checks its start value.
    ASSERT_EQ(GLOBALS::ini_file, "./config.ini");
    GLOBALS::search_source.clear();
    GLOBALS::kat_source.clear();
    GLOBALS::tpb_source.clear();
    GLOBALS::bit_source.clear();
}

void ConfigFolder::TearDown() {
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink()) chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
    chmod(folder_.c_str(), 0700);
    fs::remove_all(folder_, ec);
}

std::optional<std::string> ConfigFolder::readConfig(const std::string& name) {
    std::error_code ec;
    if (!fs::is_regular_file(name, ec)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ConfigFolder::writeConfig(const std::string& bytes, const std::string& name) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

std::vector<std::string> ConfigFolder::entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
