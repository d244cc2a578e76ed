/*
 * Loads and saves settings while config.ini is a folder, a FIFO, too large, damaged, linked or
 * locked by its mode bits. A typical test puts such an entry into the fixture's fresh folder,
 * calls loadSettings, tries a save and then checks what is on disk: bytes, kind of entry, mode or
 * stray names. kOld and kNew are the bytes before and after a save that succeeds. The permission
 * cases do the load and save in a forked child, so their results come back through the disk and
 * the exit code.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/globals.h"
#include "config/ini_store.h"
#include "config_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "[Search]\r\nkat_source = /old\r\n; keep me\r\nother = 1\r\n";
// What a save of BIT makes of kOld: the signature goes in front, a blank line appears before the
// comment and the missing key is added at the end. The comment and the unknown key "other"
// survive.
const std::string kNew =
    kSig + "[Search]\r\nkat_source = /old\r\n\r\n; keep me\r\nother = 1\r\nsearch_source = BIT\r\n";

// The save takes its value from the global, so that is set first. kOld has no search_source line,
// which makes a successful write visible.
void windowClosesWithBit() {
    GLOBALS::search_source = "BIT";
    saveSearchSource();
}

// Files that are not plain settings files: reading gives the defaults or what can be read, and a
// rewrite never loses what was there nor blocks.
TEST_F(ConfigFolder, ConfigIsAFolder) {
    fs::create_directory("config.ini");
    loadSettings();
    EXPECT_EQ(GLOBALS::search_source, "KAT");
    windowClosesWithBit();
    saveDumpPaths({"/k", "", ""});
    EXPECT_TRUE(fs::is_directory("config.ini"));
    // A single entry shows that neither save left a temporary file beside the folder.
    EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
}

TEST_F(ConfigFolder, ConfigIsAFifo) {
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so a
    // load or save that opened it that way would hang the test.
    ASSERT_EQ(mkfifo("config.ini", 0666), 0);
    loadSettings();
    EXPECT_EQ(GLOBALS::search_source, "KAT");
    windowClosesWithBit();
    EXPECT_TRUE(fs::is_fifo("config.ini"));
}

TEST_F(ConfigFolder, NulByteKeepsTheFileAsItIs) {
    const char raw[] = "[Search]\r\nsearch_source = TPB\r\n\0tpb_source = /t\r\n";
    // The explicit length keeps the NUL inside the text, where a plain C string would end; the -1
    // drops just the terminator the compiler adds.
    const std::string bytes(raw, sizeof raw - 1);
    writeConfig(bytes);
    loadSettings();
    // The key before the NUL is read and the one after it is not. A rewrite from what was read
    // would therefore lose tpb_source, which is why both saves must leave the bytes alone.
    EXPECT_EQ(GLOBALS::search_source, "TPB");
    EXPECT_EQ(GLOBALS::tpb_source, "");
    windowClosesWithBit();
    saveDumpPaths({"/k", "", ""});
    EXPECT_EQ(readConfig(), bytes);
}

// A file far larger than any settings file (sparse here, so it costs no disk) is not read at all,
// whatever its size, and never rewritten.
TEST_F(ConfigFolder, HugeFileIsUnreadable) {
    const std::string head = "[Search]\r\nsearch_source = TPB\r\n";
    const struct {
        long long size;
        const char* searchSource;
    } cases[] = {
        {tarnwick::kMaxFileSize, "TPB"},  // the largest that is read (up to its first NUL byte)
        {tarnwick::kMaxFileSize + 1, "KAT"},
        {200LL << 30, "KAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        writeConfig(head);
        // Growing a file with truncate fills it with zero bytes, so the first case is the head
        // followed by NULs. A file system that refuses one of the sizes ends the whole test as
        // skipped.
        if (truncate("config.ini", c.size) != 0) GTEST_SKIP() << "no sparse file of " << c.size << " bytes here";
        // A marker no case expects, so a value left from the round before cannot pass for a fresh
        // load.
        GLOBALS::search_source = "?";
        loadSettings();
        EXPECT_EQ(GLOBALS::search_source, c.searchSource);
        EXPECT_EQ(readDumpPaths()[tarnwick::sourceIndex(tarnwick::Source::TPB)], "");
        EXPECT_EQ(readTorrentCache(), kDefaultTorrentCache);
        windowClosesWithBit();
        saveDumpPaths({"/k", "", ""});
        EXPECT_EQ(static_cast<long long>(fs::file_size("config.ini")), c.size);
        // Reads back just the length of the head, since the largest case is 200 GiB.
        std::string start(head.size(), '\0');
        FILE* file = std::fopen("config.ini", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fread(start.data(), 1, start.size(), file), start.size());
        std::fclose(file);
        EXPECT_EQ(start, head);
        EXPECT_EQ(entries(), std::vector<std::string>{"config.ini"});
    }
}

// A file that cannot be used at all is named with the reason; one that can, even in part, is not.
TEST_F(ConfigFolder, AnUnusableFileIsNamedWithTheReason) {
    struct Case {
        const char* what;
        // Puts the entry in place; an ASSERT that fails in here leaves the lambda alone, not the
        // test.
        std::function<void()> make;
        const char* reason;  // nullptr: no warning
    };
    const Case cases[] = {
        {"missing", [] {}, nullptr},
        {"good", [] { writeConfig("[Search]\r\nsearch_source = TPB\r\n"); }, nullptr},
        {"a NUL byte", [] { writeConfig(std::string("[Search]\r\n\0x", 11)); }, nullptr},
        {"folder", [] { fs::create_directory("config.ini"); }, "it is a folder"},
        {"FIFO", [] { ASSERT_EQ(mkfifo("config.ini", 0666), 0); }, "it is a FIFO, not a file"},
        {"too large",
         [] {
             writeConfig("[Search]\r\n");
             ASSERT_EQ(truncate("config.ini", tarnwick::kMaxFileSize + 1), 0);
         },
         "it is larger than 16 MiB"},
        {"symlink loop", [] { fs::create_symlink("config.ini", "config.ini"); }, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the entry of the round before. A link is removed itself, not followed, and a
        // missing name is no error, so this also serves the first row.
        fs::remove_all("config.ini");
        c.make();
        const std::string warning = loadSettings();
        EXPECT_EQ(warning, c.reason == nullptr
                               ? ""
                               : "The configuration file " + GLOBALS::ini_file + " could not be read (" + c.reason +
                                     "); the defaults are used and the file is left as it is.");
        if (c.reason != nullptr) {
            EXPECT_EQ(GLOBALS::search_source, "KAT");
        }
    }
    fs::remove_all("config.ini");
}

// The save must write through the link. Renaming a finished temporary over config.ini would turn
// the link into a plain file and leave real.ini with the old text.
TEST_F(ConfigFolder, SymbolicLinkStaysALink) {
    writeConfig(kOld, "real.ini");
    fs::create_symlink("real.ini", "config.ini");
    windowClosesWithBit();
    EXPECT_TRUE(fs::is_symlink("config.ini"));
    EXPECT_EQ(readConfig("real.ini"), kNew);
    EXPECT_EQ((entries()), (std::vector<std::string>{"config.ini", "real.ini"}));
}

TEST_F(ConfigFolder, HardLinkSharesTheNewContent) {
    writeConfig(kOld);
    fs::create_hard_link("config.ini", "other.ini");
    windowClosesWithBit();
    EXPECT_EQ(readConfig("other.ini"), kNew);
    EXPECT_EQ(fs::hard_link_count("config.ini"), 2u);
}

TEST_F(ConfigFolder, ModeKept) {
    writeConfig(kOld);
    ASSERT_EQ(chmod("config.ini", 0604), 0);
    windowClosesWithBit();
    EXPECT_EQ(readConfig(), kNew);
    struct stat st {};
    ASSERT_EQ(stat("config.ini", &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permission bits that chmod
    // set.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// Permission cases, run by a child process as an unprivileged user (root passes every check).
struct LockCase {
    const char* name;
    mode_t folderMode;
    std::optional<mode_t> fileMode;  // nothing: no file yet
    // Bytes expected in box/config.ini after the child's save; nothing where no file may appear.
    std::optional<std::string> after;
};
void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

// The file's own mode decides, not the folder's. An open file in a 0555 folder is still rewritten,
// so the save cannot depend on creating a temporary there. A 0444 file in an open folder stays as
// it is, though a rename could replace it, and so does a write-only file, whose old content cannot
// be read.
const LockCase kLockCases[] = {
    {"FolderAndFileLocked", 0555, 0444, kOld},
    {"FolderLockedFileOpen", 0555, 0666, kNew},
    {"FileLockedFolderOpen", 0777, 0444, kOld},
    {"FileWriteOnly", 0777, 0222, kOld},
    {"FolderLockedNoFile", 0555, std::nullopt, std::nullopt},
    {"BothOpen", 0777, 0666, kNew},
};

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 3;

class ConfigLocked : public ConfigFolder, public ::testing::WithParamInterface<LockCase> {};

TEST_P(ConfigLocked, WriteAsUnprivilegedUser) {
    const LockCase& c = GetParam();
    fs::create_directory("box");
    if (c.fileMode) {
        writeConfig(kOld, "box/config.ini");
        ASSERT_EQ(chmod("box/config.ini", *c.fileMode), 0);
    }
    // Locked after the file is inside, because a parent that is not root could not create a file
    // in a 0555 folder.
    ASSERT_EQ(chmod("box", c.folderMode), 0);
    // The child's own files, so that only the mode bits decide.
    if (geteuid() == 0) {
        ASSERT_EQ(chown("box", kNobody, kNobody), 0);
        if (c.fileMode) {
            ASSERT_EQ(chown("box/config.ini", kNobody, kNobody), 0);
        }
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once setuid has given up root, setgid would be refused. The child
        // leaves by _exit so that the parent's exit handlers and buffered output do not run a
        // second time.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(kCannotDropPrivileges);
        if (chdir("box") != 0) _exit(4);
        loadSettings();
        windowClosesWithBit();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDropPrivileges) GTEST_SKIP() << "this root may not change its user";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The mode is checked before the chmod calls below overwrite it. Those open the box again so
    // that a parent that is not root can read a 0222 file and the folder can be removed.
    if (c.fileMode) {
        struct stat st {};
        ASSERT_EQ(stat("box/config.ini", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, *c.fileMode);
    }
    chmod("box", 0777);
    if (c.fileMode) chmod("box/config.ini", 0666);
    EXPECT_EQ(readConfig("box/config.ini"), c.after);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("box")) left.push_back(e.path().filename().string());
    // One name where there was a file and none otherwise, so a leftover temporary fails the case.
    EXPECT_EQ(left.size(), c.fileMode ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigLocked, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
