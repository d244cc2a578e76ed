// The headless tool on dumps and configuration files no one should have: it ends with the status
// or message it promises and its exit code, within a time bound, and writes no file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/faults/fault_support.h"

// POSIX leaves this declaration to the program; runTool passes it on, so the tool inherits the
// test's environment.
extern char** environ;

namespace tarnwick::faults {
namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind. The exit code stays -1, and the texts stay empty, when the
// tool could not be started or was killed as a hang.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    long peakKb = 0;
};

// Runs the tool in `cwd`; a run that outlasts `limit` is killed and reported as a hang.
ToolRun runTool(const std::string& cwd, const std::vector<std::string>& args,
                std::chrono::seconds limit = std::chrono::seconds(60)) {
    // The output goes to files in a folder of its own: the listing of the tool's folder does not
    // show them, and the tool cannot block on a full pipe while the loop below only waits.
    TempDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added, so the output files are opened before the
    // folder changes.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all = {TARNWICK_SEARCH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, which must not change or go away until
    // posix_spawn has returned.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ToolRun run;
    const int spawned = posix_spawn(&pid, TARNWICK_SEARCH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << TARNWICK_SEARCH;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    struct rusage usage {};
    // wait4 returns 0 while the tool runs. Unlike getrusage for all children, it reports the usage
    // of this one process, so the peaks of two runs can be compared.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed process, which would otherwise stay behind as a zombie.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "hang: the tool did not end within " << limit.count() << "s";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal is mapped as shells do it: SIGSEGV, 11, gives 139, which no case expects,
    // so a crash cannot pass for a promised exit code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKb = usage.ru_maxrss;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    // A directory iterator has no fixed order; without the sort two listings of the same folder
    // could differ.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The tests take the number of these rules in the page as the number of hits shown.
std::size_t fragments(const std::string& page) {
    std::size_t n = 0;
    for (std::size_t at = page.find("<hr />"); at != std::string::npos; at = page.find("<hr />", at + 1)) ++n;
    return n;
}

// One row of the table: `make` runs in a fresh folder, then the tool runs there. `err` is compared
// whole, so it must hold every warning and the closing status line in their order.
struct ToolCase {
    const char* name;
    // Makes the files in the folder and returns the tool's arguments.
    std::function<std::vector<std::string>(const TempDir& dir)> make;
    int exitCode;
    std::string err;
    std::size_t hits;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the bytes of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> katArgs(const std::string& dump) {
    return {"--source", "KAT", "--dump", dump, "matrix"};
}

// These texts must stand above kToolCases: objects at namespace scope are initialized in the order
// of their definitions, and the table joins them into its expected messages.
const std::string kNotFound = "The magnet file could not be found. Please adjust your settings.\n";
// The warning of data that is no text lines, around its reason.
const std::string kNotTextLines = "The dump file does not look like a dump of text lines (";
const std::string kSearchedAsItIs = " in its first megabyte); it is searched as it is.\n";

const std::string kConfigFolder =
    "The configuration file ./config.ini could not be read (it is a folder); the "
    "defaults are used and the file is left as it is.\n";

// `plain` packed by gzip, followed by `after`.
std::string gzipped(const TempDir& d, const std::string& plain, const std::string& after) {
    writeFile(d.file("plain"), plain);
    EXPECT_EQ(std::system(("gzip -c '" + d.file("plain") + "' > '" + d.file("dump.gz") + "'").c_str()), 0);
    // Puts `after` directly behind the compressed stream, where a reader meets it once the gzip
    // data has ended.
    writeFile(d.file("dump.gz"), readFile(d.file("dump.gz")) + after);
    fs::remove(d.file("plain"));
    return d.file("dump.gz");
}

const ToolCase kToolCases[] = {
    {"DumpIsAZipArchive",
     [](const TempDir& d) {
         // The length is given because the literal holds NUL bytes; without it the string would
         // end after five bytes. Real hits follow the signature, so 0 results show that the file
         // was refused, not searched in vain.
         writeFile(d.file("dump.zip"), std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + katHits(3));
         return katArgs(d.file("dump.zip"));
     },
     1, "The dump file is compressed as zip, which cannot be searched directly; unpack it first.\n", 0},
    {"TextStartingLikeBzip2",
     [](const TempDir& d) {
         // A bzip2 file also begins with BZh and a digit, but here plain text follows, so the file
         // must be searched as text.
         writeFile(d.file("dump"), "BZh5 first line\n" + katHits(3));
         return katArgs(d.file("dump"));
     },
     0, "Finished: 3 results\n", 3},
    {"GzipWithZeroPadding", [](const TempDir& d) { return katArgs(gzipped(d, katHits(3), std::string(4096, '\0'))); },
     0, "Finished: 3 results\n", 3},
    {"GzipWithTrailingBytes", [](const TempDir& d) { return katArgs(gzipped(d, katHits(3), "not gzip\n")); }, 0,
     "The dump file ends in bytes that are not gzip data; they were ignored.\nFinished: 3 results\n", 3},
    {"ConfigIsASymlinkLoop",
     [](const TempDir& d) {
         // A relative target is resolved in the link's own folder, so the link points to itself
         // and opening it fails.
         fs::create_symlink("config.ini", d.file("config.ini"));
         return std::vector<std::string>{"matrix"};
     },
     2,
     "The configuration file ./config.ini could not be read (Too many levels of symbolic links); the defaults "
     "are used and the file is left as it is.\n" +
         kNotFound,
     0},
    {"DumpIsADirectory",
     [](const TempDir& d) {
         fs::create_directory(d.file("dumps"));
         return katArgs(d.file("dumps"));
     },
     1, "The dump file could not be read: Is a directory\n", 0},
    {"DumpOfZeroBytes",
     [](const TempDir& d) {
         writeFile(d.file("dump"), "");
         return katArgs(d.file("dump"));
     },
     0, "Finished: 0 results\n", 0},
    {"DumpOfLineFeedsOnly",
     [](const TempDir& d) {
         writeFile(d.file("dump"), std::string(2'000'000, '\n'));
         return katArgs(d.file("dump"));
     },
     0, "Finished: 0 results\n", 0},
    {"HitsInBinaryNoise",
     [](const TempDir& d) {
         std::string noise(3'000'000, '\0');
         unsigned x = 12345;
         // A linear congruential generator with a fixed start gives the same noise on every run.
         // The shift takes the byte from the high bits, since the low bits of such a generator
         // repeat after short periods.
         for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
         // The line feed lets the first hit start a line of its own. With 1,500,000 bytes of noise
         // before them, the hits lie beyond the first megabyte that the warning speaks of, and
         // must still be found.
         writeFile(d.file("dump"), noise.substr(0, 1'500'000) + "\n" + katHits(7) + noise.substr(1'500'000));
         return katArgs(d.file("dump"));
     },
     0, kNotTextLines + "NUL bytes" + kSearchedAsItIs + "Finished: 7 results\n", 7},
    {"OneFiftyMegabyteLineWithoutLineFeed",
     [](const TempDir& d) {
         std::FILE* f = std::fopen(d.file("dump").c_str(), "wb");
         // The term opens the title, and no line feed ever ends the line, so the one hit depends
         // on the line being examined at the end of the file.
         std::fputs("h|matrix ", f);
         const std::string block(1 << 20, 'x');
         for (int i = 0; i < 50; ++i) std::fwrite(block.data(), 1, block.size(), f);
         std::fputs("|Movies|", f);
         std::fclose(f);
         return katArgs(d.file("dump"));
     },
     0, kNotTextLines + "no line feed" + kSearchedAsItIs + "Finished: 1 results\n", 1},
    {"ConfigIsADirectory",
     [](const TempDir& d) {
         fs::create_directory(d.file("config.ini"));
         return std::vector<std::string>{"matrix"};
     },
     2, kConfigFolder + kNotFound, 0},
    {"ConfigCutInsideThePath",
     [](const TempDir& d) {
         writeFile(d.file("dump.txt"), katHits(3));
         // The path lacks its last two letters and names no file. The complete dump.txt lies
         // beside it, so any result would mean that the tool had guessed the path.
         writeFile(d.file("config.ini"), "[Search]\r\nsearch_source = KAT\r\nkat_source = " + d.file("dump.t"));
         return std::vector<std::string>{"matrix"};
     },
     2, kNotFound, 0},
    {"ConfigCutAfterThePath",
     [](const TempDir& d) {
         writeFile(d.file("dump.txt"), katHits(3));
         // The same file with the whole path: only the final line ending is missing, and the value
         // must still count.
         writeFile(d.file("config.ini"), "[Search]\r\nsearch_source = KAT\r\nkat_source = " + d.file("dump.txt"));
         return std::vector<std::string>{"matrix"};
     },
     0, "Finished: 3 results\n", 3},
    {"ConfigWithNulByte",
     [](const TempDir& d) {
         writeFile(d.file("dump.txt"), katHits(3));
         // The NUL is added as a string of length one because a "\0" literal would append nothing.
         // The damaged line comes after the path, which must stay in force.
         writeFile(d.file("config.ini"),
                   "[Search]\nkat_source = " + d.file("dump.txt") + "\n" + std::string(1, '\0') + "garbage\n");
         return std::vector<std::string>{"matrix"};
     },
     0, "Finished: 3 results\n", 3},
};

class FaultsTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(FaultsTool, EndsAsPromisedAndWritesNothing) {
    const ToolCase& c = GetParam();
    TempDir dir;
    const std::vector<std::string> args = c.make(dir);
    // Listed after `make`, so the files of the case itself are not taken for something the tool
    // wrote.
    const std::vector<std::string> before = namesIn(dir.path());
    const ToolRun run = runTool(dir.path(), args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(fragments(run.out), c.hits);
    EXPECT_EQ(run.out.find('\0'), std::string::npos);
    EXPECT_EQ(namesIn(dir.path()), before);
}

// Writes `head`, 50 MB of `fill`, then `tail`.
void writeFiftyMegabytes(const std::string& path, const std::string& head, char fill, const std::string& tail) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function, which must return void for it; the calling test
    // goes on.
    ASSERT_NE(f, nullptr);
    std::fputs(head.c_str(), f);
    const std::string block(1'000'000, fill);
    for (int i = 0; i < 50; ++i) std::fwrite(block.data(), 1, block.size(), f);
    std::fputs(tail.c_str(), f);
    std::fclose(f);
}

// A line of 50 MB costs no more memory than 50 MB of short lines, wherever the query term stands
// in it: a scan must never hold a whole line.
TEST(FaultsToolMemory, HugeLineCostsNoMoreThanShortLines) {
    TempDir dir;
    std::string shortLines;
    while (shortLines.size() < 50'000'000) shortLines += "f|some title|Movies|\n";
    writeFile(dir.file("short"), shortLines);
    // The baseline scans about as many bytes, in lines of 21 bytes without the term. Each run is a
    // new process, so its peak owes nothing to the runs before it.
    const ToolRun baseline = runTool(dir.path(), katArgs(dir.file("short")));
    ASSERT_EQ(baseline.exitCode, 0);
    // The title is the second field. In the first row it begins with the term; in the second the
    // term follows 50,000,000 other bytes of the title; in the third the title is just "x" and the
    // term ends the field after it.
    const struct {
        const char* name;
        std::string head, tail;
        std::size_t hits;
    } lines[] = {
        {"term first", "h|matrix ", "|Movies|", 1},
        {"term last, beyond the title's 1024 bytes", "h|", " matrix|Movies|", 0},
        {"term after the title", "h|x|", " matrix|Movies|", 0},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        writeFiftyMegabytes(dir.file("huge"), line.head, 'x', line.tail);
        const ToolRun run = runTool(dir.path(), katArgs(dir.file("huge")));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(fragments(run.out), line.hits);
        // Holding the whole line would add about 48,800 kB, well above the margin of 20,000 kB,
        // which leaves room for ordinary variation between runs.
        EXPECT_LT(run.peakKb, baseline.peakKb + 20'000) << "short lines took " << baseline.peakKb << " kB";
    }
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FaultsTool, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick::faults
