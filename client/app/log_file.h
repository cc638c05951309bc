#pragma once
// The client's log in a file (`--log-file`): every line of the debug log with its time and
// level, written out as it comes so that a crash loses none of it.
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/core/debug.h"

namespace spire::app {

class LogFile final : public LogSink {
  public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() override;

    // Opens `path` afresh (its folder must exist); false with the reason when it cannot.
    bool Open(const std::string& path, std::string& error);
    // Any thread: the debug log calls its sinks from the thread that logs.
    void Write(LogLevel level, const std::string& line) override;

  private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};

}  // namespace spire::app
