/*
 * Builds one path of each kind in a temporary directory and checks that existence and size follow
 * symbolic links, with -1 standing for no size.
 */
#include "engine/scan/file_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// What the window and the tool ask of a dump path before a run: only a regular file has a size.
TEST(EngineFileStatus, ExistenceAndSize) {
    const tarnwick::support::TempDir dir("tarnwick-file-status");
    const std::string file = dir.write("five.txt", "12345");
    // Nothing ever writes to this FIFO, so a check that opened it for blocking reading would hang
    // here.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(file.c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool exists;
        std::int64_t size;
    };
    // An empty file gives 0, distinct from the -1 of a directory. The link gives its target's 5
    // bytes, not its own length.
    const Case cases[] = {
        {file, true, 5},
        {dir.write("empty.txt", ""), true, 0},
        {dir.file("link"), true, 5},
        {dir.path(), true, -1},
        {dir.file("fifo"), true, -1},
        {dir.file("missing"), false, -1},
        {dir.file("dangling"), false, -1},
        {"", false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tarnwick::FileExists(c.path), c.exists) << c.path;
        EXPECT_EQ(tarnwick::FileSize(c.path), c.size) << c.path;
    }
}

}  // namespace
