#pragma once
// CPU time and memory of the server process, read from /proc.
#include <sys/types.h>
#include <cstdint>
#include <optional>

namespace spire::bots {

// The process that has a UDP socket bound to `port`, if this user may see it.
std::optional<pid_t> FindUdpListener(uint16_t port);

struct ProcessSample {
    uint64_t cpuTicks = 0;  // user + system, all threads
    uint64_t rssKb = 0;
    uint64_t peakRssKb = 0;
};
std::optional<ProcessSample> SampleProcess(pid_t pid);
long TicksPerSecond();

}  // namespace spire::bots
