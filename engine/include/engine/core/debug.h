#pragma once
// The engine's debug log and the exception boundary.
//
// Every line goes to the installed sinks (standard error by default, one line each; a window adds
// an in-game view). Nothing goes to a file unless the user asks. Main thread only, except
// Debug::Log itself, which may be called from any thread.
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace spire {

enum class LogLevel { Info, Warning, Error };

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, const std::string& line) = 0;
};

class Debug {
  public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);

    // Sinks must outlive their installation. Standard error is on unless switched off.
    static void AddSink(LogSink* sink);
    static void RemoveSink(LogSink* sink);
    static void SetStandardErrorEnabled(bool enabled);

    // The last lines logged (bounded), oldest first; the driver's expect-log reads them.
    static std::vector<std::string> RecentLines();
    // Sequence number of the next line, so a reader can ask for lines after a point.
    static uint64_t LineCount();
    static std::vector<std::string> LinesSince(uint64_t firstLine);
};

// Runs `fn`; an exception escaping it is written to the debug log with `where` and its message,
// and swallowed. This is how one failing hook, routine step or listener ends only itself.
// Returns false when an exception was caught.
bool RunGuarded(std::string_view where, const std::function<void()>& fn);
void LogException(std::string_view where, std::exception_ptr error);

}  // namespace spire
