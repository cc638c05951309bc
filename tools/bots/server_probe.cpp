/*
 * Finds the process behind a UDP port and samples its CPU time and memory through Linux's /proc.
 * The port leads to socket inodes in the kernel's UDP tables, and an inode leads to the process
 * with a descriptor linked to it. The CPU ticks are totals since the process started, so the use
 * over a run is the difference of two samples divided by TicksPerSecond.
 */
#include "server_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace spire::bots {
namespace {

std::vector<std::string> SocketInodes(uint16_t port) {
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // Columns are split at blanks; the inode is the tenth, so the nine before it have to
            // be read too.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos) continue;
            // The port follows the last colon in hexadecimal: 5055 is listed as 13BF.
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.push_back(inode);
        }
    }
    return inodes;
}

}  // namespace

std::optional<pid_t> FindUdpListener(uint16_t port) {
    const auto inodes = SocketInodes(port);
    if (inodes.empty()) return std::nullopt;
    DIR* proc = opendir("/proc");
    if (!proc) return std::nullopt;
    std::optional<pid_t> found;
    while (dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string fdDir = "/proc/" + name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        // The descriptors of another user's process usually cannot be listed. It is passed over,
        // and if it owns the socket the result is empty.
        if (!fds) continue;
        while (dirent* fd = readdir(fds)) {
            char target[128];
            const std::string link = fdDir + "/" + fd->d_name;
            // readlink adds no terminating zero; the byte held back here leaves room for the one
            // written below.
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = 0;
            for (const auto& inode : inodes)
                if (std::string(target) == "socket:[" + inode + "]")
                    found = static_cast<pid_t>(std::stol(name));
        }
        closedir(fds);
        if (found) break;
    }
    closedir(proc);
    return found;
}

std::optional<ProcessSample> SampleProcess(pid_t pid) {
    ProcessSample sample;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold blanks or ')', so fields are
    // counted from the last ')'. The first one after it is field 3 of the line, which puts field
    // 14 at index 11 and field 15 at index 12.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 0; i < 15 && fields >> field; ++i) {
        if (i == 11) sample.cpuTicks += std::stoull(field);  // utime
        if (i == 12) sample.cpuTicks += std::stoull(field);  // stime
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // stoull skips the blanks after the label and stops before " kB". A figure that is not
        // listed stays 0.
        if (line.rfind("VmRSS:", 0) == 0) sample.rssKb = std::stoull(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) sample.peakRssKb = std::stoull(line.substr(6));
    }
    return sample;
}

long TicksPerSecond() {
    return sysconf(_SC_CLK_TCK);
}

}  // namespace spire::bots
