#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Upper bound of an automatic thread count: reading from the page cache scales up to about that
// many threads, and a scan's pool of 2 * 16 + 1 units would pass kMaxPoolUnits anyway.
inline constexpr unsigned kMaxDefaultThreads = 16;

// The threads a run takes when it is not told: one per CPU the process may run on (its affinity
// mask, bounded by its cgroup's CPU quota), at least 1, at most kMaxDefaultThreads.
unsigned defaultThreadCount();

// The CPUs a cgroup v2 `cpu.max` text ("quota period") allows: the quota over the period, rounded
// up; nothing for "max" (no limit) or a text that is not a quota.
std::optional<unsigned> cpuMaxLimit(std::string_view text);

// The tightest `cpu.max` limit on the cgroup v2 group that `procSelfCgroup` (the text of
// /proc/self/cgroup) names and on its parents, their folders read under `root`; nothing when
// none of them limits or the group is unknown.
std::optional<unsigned> cgroupCpuLimit(const std::string& root, std::string_view procSelfCgroup);

}  // namespace tarnwick
