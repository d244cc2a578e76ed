#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// Each test runs in a fresh empty folder that is the current directory, because the settings file
// is named relative to it. Also resets GLOBALS to their start values.
class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Bytes of the settings file, or nothing when there is no such file.
    static std::optional<std::string> readConfig(const std::string& name = "config.ini");
    static void writeConfig(const std::string& bytes, const std::string& name = "config.ini");
    // Names in the folder, sorted; shows stray temporaries.
    static std::vector<std::string> entries();

    std::string folder_;

private:
    std::unique_ptr<tarnwick::support::TempDir> dir_;
    std::unique_ptr<tarnwick::support::CurrentDir> inside_;
};

inline const std::string kSig = "\xEF\xBB\xBF";
