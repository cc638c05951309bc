/*
 * Appends log lines to a file, each stamped with the UTC time to the millisecond and a level. Open
 * and Write share the file pointer under one mutex, so a thread that is writing never has the file
 * swapped or closed by Open halfway through its line.
 */
#include "app/log_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace spire::app {

LogFile::~LogFile() {
    if (m_file) std::fclose(m_file);
}

bool LogFile::Open(const std::string& path, std::string& error) {
    // Opened before the old file is closed, so a failure leaves m_file as it was.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_file) std::fclose(m_file);
    m_file = file;
    return true;
}

void LogFile::Write(LogLevel level, const std::string& line) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    const char* kind = level == LogLevel::Error     ? "error"
                       : level == LogLevel::Warning ? "warning"
                                                    : "info";
    std::lock_guard lock(m_mutex);
    // Until an Open succeeds, lines are dropped.
    if (!m_file) return;
    std::fprintf(m_file, "%s.%03lld %s %s\n", stamp, static_cast<long long>(millis), kind,
                 line.c_str());
    std::fflush(m_file);
}

}  // namespace spire::app
