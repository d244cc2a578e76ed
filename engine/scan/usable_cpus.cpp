#include "engine/scan/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <thread>

namespace tarnwick {
namespace {

std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    // cpu.max and /proc/self/cgroup are a line or a few; a longer file is not one of them.
    constexpr std::size_t kMost = 64 * 1024;
    char c;
    while (text.size() < kMost && in.get(c)) text.push_back(c);
    return text;
}

struct CpuSetFree {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
};

// The CPUs of the affinity mask; nothing when the system does not tell.
std::optional<unsigned> affinityCpuCount() {
    // A mask as large as the kernel's: EINVAL says the set was too small for it.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        std::unique_ptr<cpu_set_t, CpuSetFree> set(CPU_ALLOC(cpus));
        if (!set) return std::nullopt;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set.get());
        if (::sched_getaffinity(0, size, set.get()) == 0) return static_cast<unsigned>(CPU_COUNT_S(size, set.get()));
        if (errno != EINVAL) return std::nullopt;
    }
    return std::nullopt;
}

bool parseCount(std::string_view text, unsigned long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<unsigned> cpuMaxLimit(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quotaText = text.substr(0, space);
    unsigned long long quota = 0;
    unsigned long long period = 0;
    if (!parseCount(text.substr(space + 1), period) || period == 0) return std::nullopt;
    if (quotaText == "max" || !parseCount(quotaText, quota) || quota == 0) return std::nullopt;
    const unsigned long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<unsigned long long>(cpus, 1u << 20));
}

std::optional<unsigned> cgroupCpuLimit(const std::string& root, std::string_view procSelfCgroup) {
    // The cgroup v2 line is "0::/path"; v1 lines name their controllers between the colons.
    std::string_view group;
    bool found = false;
    while (!procSelfCgroup.empty()) {
        const std::size_t end = std::min(procSelfCgroup.find('\n'), procSelfCgroup.size());
        const std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(std::min(end + 1, procSelfCgroup.size()));
        if (line.substr(0, 3) == "0::") {
            group = line.substr(3);
            found = true;
        }
    }
    // A group outside this cgroup namespace shows as "/.."; its limits cannot be read here.
    if (!found || group.empty() || group.front() != '/' || group.find("/..") != std::string_view::npos)
        return std::nullopt;
    std::optional<unsigned> tightest;
    for (;;) {
        while (group.size() > 1 && group.back() == '/') group.remove_suffix(1);
        const std::string folder = root + (group == "/" ? std::string() : std::string(group));
        if (std::optional<std::string> text = readSmallFile(folder + "/cpu.max")) {
            if (std::optional<unsigned> limit = cpuMaxLimit(*text); limit && (!tightest || *limit < *tightest))
                tightest = limit;
        }
        if (group == "/") return tightest;
        group = group.substr(0, std::max<std::size_t>(group.rfind('/'), 1));
    }
}

unsigned defaultThreadCount() {
    unsigned cpus = affinityCpuCount().value_or(std::thread::hardware_concurrency());
    if (std::optional<std::string> self = readSmallFile("/proc/self/cgroup")) {
        if (std::optional<unsigned> limit = cgroupCpuLimit("/sys/fs/cgroup", *self)) cpus = std::min(cpus, *limit);
    }
    return std::clamp(cpus, 1u, kMaxDefaultThreads);
}

}  // namespace tarnwick
