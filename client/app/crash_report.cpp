#include "app/crash_report.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>

#include "engine/core/debug.h"

namespace spire::app {

void LogTail::Append(std::string_view line) {
    auto put = [this](char c) {
        m_ring[m_end++] = c;
        if (m_end == kBytes) {
            m_end = 0;
            m_wrapped = true;
        }
    };
    for (char c : line) put(c);
    put('\n');
}

size_t LogTail::CopyTo(char* out, size_t capacity) const {
    size_t n = 0;
    auto copy = [&](const char* from, size_t count) {
        for (size_t i = 0; i < count && n < capacity; ++i) out[n++] = from[i];
    };
    if (m_wrapped) copy(m_ring + m_end, kBytes - m_end);
    copy(m_ring, m_end);
    if (!m_wrapped) return n;
    // The oldest line lost its start to the wrap; drop it unless it is the only line there is.
    size_t first = 0;
    while (first < n && out[first] != '\n') ++first;
    if (first + 1 >= n) return n;
    std::memmove(out, out + first + 1, n - first - 1);
    return n - first - 1;
}

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the handler uses, made before any crash.
struct CrashState {
    LogTail tail;
    std::mutex tailMutex;  // writers only: the handler reads without it rather than risk a deadlock
    char folder[1024] = {};
    char version[64] = {};
    char copy[LogTail::kBytes] = {};
    std::atomic<bool> reported{false};
    struct sigaction previous[NSIG] = {};  // what handled each signal before: put back after
};

CrashState& State() {
    static CrashState state;
    return state;
}

class TailSink final : public LogSink {
  public:
    void Write(LogLevel level, const std::string& line) override {
        const char* prefix = level == LogLevel::Error     ? "error: "
                             : level == LogLevel::Warning ? "warning: "
                                                          : "";
        std::lock_guard lock(State().tailMutex);
        State().tail.Append(std::string(prefix) + line);
    }
};

// Only async-signal-safe calls from here to the end of WriteReport.
void Put(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Appends the decimal digits of `value` to `out` (which has room).
void AppendNumber(char* out, long long value) {
    char digits[24];
    int n = 0;
    if (value < 0) value = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    size_t at = std::strlen(out);
    while (n > 0) out[at++] = digits[--n];
    out[at] = '\0';
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "signal SIGSEGV (invalid memory access)";
        case SIGBUS:
            return "signal SIGBUS (bus error)";
        case SIGFPE:
            return "signal SIGFPE (arithmetic error)";
        case SIGILL:
            return "signal SIGILL (illegal instruction)";
        case SIGABRT:
            return "signal SIGABRT (aborted)";
        default:
            return "a fatal signal";
    }
}

// Writes one report naming `cause` (and `detail` when not empty); only the first call writes.
void WriteReport(const char* cause, const char* detail) {
    CrashState& s = State();
    if (s.reported.exchange(true)) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[sizeof s.folder + 48];
    std::strcpy(path, s.folder);
    std::strcat(path, "/crash-");
    AppendNumber(path, now.tv_sec);
    std::strcat(path, ".txt");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Put(2, "spire: stopped unexpectedly, and could not write its crash report\n");
        return;
    }
    char when[32] = "";
    AppendNumber(when, now.tv_sec);
    Put(fd, "Spire ");
    Put(fd, s.version);
    Put(fd, " stopped unexpectedly: ");
    Put(fd, cause);
    if (detail && *detail) {
        Put(fd, ": ");
        Put(fd, detail);
    }
    Put(fd, "\nTime (seconds since 1970, UTC): ");
    Put(fd, when);
    Put(fd, "\n\nThe last lines of its log:\n");
    const size_t n = s.tail.CopyTo(s.copy, sizeof s.copy - 1);
    s.copy[n] = '\0';
    Put(fd, s.copy);
    ::close(fd);
    Put(2, "spire: stopped unexpectedly; a report for the developers is in ");
    Put(2, path);
    Put(2, "\n");
}

void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    WriteReport(SignalName(signal), "");
    // What handled the signal before takes it from here: the default action ends the process as
    // the signal would have (exit status, core dump), a sanitizer prints its own report. A fault
    // comes back when its instruction runs again; a signal sent by kill or raise is sent again.
    sigaction(signal, &State().previous[signal], nullptr);
    if (!info || info->si_code <= 0) ::raise(signal);
}

void OnTerminate() {
    std::string what = "no exception";
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "an exception of unknown type";
        }
    }
    WriteReport("uncaught exception", what.c_str());
    std::abort();
}

}  // namespace

bool InstallCrashReport(const std::string& folder, std::string_view version, std::string& error) {
    static bool installed = false;
    if (installed) return true;
    CrashState& s = State();
    if (folder.size() >= sizeof s.folder) {
        error = "the crash report folder's path is too long: " + folder;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the crash report folder " + folder + ": " + ec.message();
        return false;
    }
    std::strncpy(s.folder, folder.c_str(), sizeof s.folder - 1);
    std::strncpy(s.version, std::string(version).c_str(), sizeof s.version - 1);

    static TailSink sink;
    Debug::AddSink(&sink);
    // A stack of its own, so that a stack overflow can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, &s.previous[signal]);
    std::set_terminate(OnTerminate);
    installed = true;
    return true;
}

}  // namespace spire::app
