#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
    std::string previous_;
};

inline const std::string kSig = "\xEF\xBB\xBF";
