#pragma once
// The crash report: when the client dies of a fatal signal or an uncaught exception, it leaves a
// short text with the player's data (DATA_DIR/crash-reports/crash-UNIXTIME.txt): the version, what
// stopped it and the last lines of its log, for the player to send. Everything the signal handler
// needs is prepared beforehand; the handler only writes bytes it already holds.
#include <cstddef>
#include <string>
#include <string_view>

namespace spire::app {

// The last lines of the log in a fixed buffer. Appending copies bytes and reading allocates
// nothing, so a signal handler can read it.
class LogTail {
  public:
    static constexpr size_t kBytes = 8192;

    // Adds `line` and a line break; of a line longer than the buffer, the end is kept.
    void Append(std::string_view line);
    // Copies the text held, oldest first and from the start of a line, into `out`; the byte count.
    size_t CopyTo(char* out, size_t capacity) const;

  private:
    char m_ring[kBytes] = {};
    size_t m_end = 0;  // where the next byte goes
    bool m_wrapped = false;
};

// Installs the handlers for the rest of the process (the first call only) and creates `folder`.
// False with the reason when the folder cannot be made; the client then runs without reports.
bool InstallCrashReport(const std::string& folder, std::string_view version, std::string& error);

}  // namespace spire::app
