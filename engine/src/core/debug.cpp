/*
 * Sends each log line to a bounded history, to standard error when that is switched on, and to the
 * registered sinks. One mutex guards all of that shared state, and the public calls may come from
 * several threads. RunGuarded and LogException turn exceptions into error lines, so a failing
 * callback does not unwind its caller.
 */
#include "engine/core/debug.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace spire {
namespace {

constexpr size_t kRecentLines = 2000;

struct LogState {
    std::mutex mutex;
    std::vector<LogSink*> sinks;
    bool standardError = true;
    std::deque<std::string> recent;
    uint64_t count = 0;
};

LogState& State() {
    // Built on first use, so logging already works during static initialisation of other units.
    static LogState state;
    return state;
}

void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::string line(message);
    std::vector<LogSink*> sinks;
    {
        std::lock_guard lock(s.mutex);
        s.recent.push_back(line);
        if (s.recent.size() > kRecentLines) s.recent.pop_front();
        ++s.count;
        sinks = s.sinks;
        if (s.standardError) {
            const char* prefix = level == LogLevel::Error     ? "error: "
                                 : level == LogLevel::Warning ? "warning: "
                                                              : "";
            std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
        }
    }
    // The sinks are called from a copy after the lock is released: the mutex is not recursive, so
    // a sink that logs or removes itself would otherwise deadlock.
    for (LogSink* sink : sinks) sink->Write(level, line);
}

}  // namespace

void Debug::Log(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Debug::LogWarning(std::string_view message) {
    Write(LogLevel::Warning, message);
}
void Debug::LogError(std::string_view message) {
    Write(LogLevel::Error, message);
}

void Debug::AddSink(LogSink* sink) {
    std::lock_guard lock(State().mutex);
    State().sinks.push_back(sink);
}

void Debug::RemoveSink(LogSink* sink) {
    std::lock_guard lock(State().mutex);
    std::erase(State().sinks, sink);
}

void Debug::SetStandardErrorEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().standardError = enabled;
}

std::vector<std::string> Debug::RecentLines() {
    std::lock_guard lock(State().mutex);
    return {State().recent.begin(), State().recent.end()};
}

uint64_t Debug::LineCount() {
    std::lock_guard lock(State().mutex);
    return State().count;
}

std::vector<std::string> Debug::LinesSince(uint64_t firstLine) {
    std::lock_guard lock(State().mutex);
    LogState& s = State();
    // Lines are numbered from 0 over the whole run. With count 2500 and 2000 lines kept, oldest is
    // 500: asking from 2400 skips 1900 kept lines and returns the last 100, while asking from 0
    // returns all 2000.
    const uint64_t oldest = s.count - s.recent.size();
    const uint64_t from = std::max(firstLine, oldest);
    return {s.recent.begin() + static_cast<std::ptrdiff_t>(from - oldest), s.recent.end()};
}

void LogException(std::string_view where, std::exception_ptr error) {
    try {
        // An exception_ptr can only be inspected by rethrowing it, and it must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Debug::LogError(std::string(where) + ": " + e.what());
    } catch (...) {
        Debug::LogError(std::string(where) + ": unknown exception");
    }
}

bool RunGuarded(std::string_view where, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        LogException(where, std::current_exception());
        return false;
    }
}

}  // namespace spire
