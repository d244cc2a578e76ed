#include "config_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "config/globals.h"

namespace fs = std::filesystem;

void ConfigFolder::SetUp() {
    dir_ = std::make_unique<tarnwick::support::TempDir>("tarnwick-config");
    folder_ = dir_->path();
    // Open to everyone so that a test may act as an unprivileged user inside it.
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    inside_ = std::make_unique<tarnwick::support::CurrentDir>(folder_);
    // Nothing in the program changes the file name; every test checks its start value.
    ASSERT_EQ(GLOBALS::ini_file, "./config.ini");
    GLOBALS::search_source.clear();
    GLOBALS::kat_source.clear();
    GLOBALS::tpb_source.clear();
    GLOBALS::bit_source.clear();
}

void ConfigFolder::TearDown() {
    inside_.reset();
    dir_.reset();
}

std::optional<std::string> ConfigFolder::readConfig(const std::string& name) {
    return tarnwick::support::readFileIfAny(name);
}

void ConfigFolder::writeConfig(const std::string& bytes, const std::string& name) {
    ASSERT_TRUE(tarnwick::support::writeFile(name, bytes));
}

std::vector<std::string> ConfigFolder::entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
