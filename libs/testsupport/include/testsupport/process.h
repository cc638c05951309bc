#pragma once
// Programs run by tests: started without a shell, their output captured or logged, and never
// left behind (a hung program is killed, a child still running when the test ends is stopped).
#include <string>
#include <vector>

namespace spire::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed or it could not start
    bool timedOut = false;
    std::string output;  // standard output, and standard error interleaved unless left out
};

struct ProcessOptions {
    bool withErrors = true;  // standard error too; otherwise it goes to /dev/null
    // Changes to the test's environment: "NAME=value" sets a variable, "NAME" removes it.
    std::vector<std::string> environment;
    std::string folder;  // the program's current folder; empty: the test's
    // Killed (SIGKILL) when the thread that started it ends, the test crashing or killed
    // included, so a server the test owns never outlives it. Start it from the test's thread.
    bool dieWithTest = false;
};

// Standard output only: standard error goes to /dev/null.
inline ProcessOptions OutputOnly() {
    ProcessOptions options;
    options.withErrors = false;
    return options;
}

// Runs `argv` (argv[0] a path) to completion; after `timeoutSeconds` it is killed.
ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds,
                         ProcessOptions options = {});

// A program running beside the test (a service), its output going to `logPath`. Stopped with
// SIGTERM (then SIGKILL after a grace period) when this goes out of scope.
class ChildProcess {
  public:
    // Throws std::runtime_error when the log cannot be written or the program not started.
    ChildProcess(const std::vector<std::string>& argv, std::string logPath,
                 ProcessOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return m_pid; }
    bool Running() const;
    const std::string& LogPath() const { return m_logPath; }
    std::string Log() const;
    // Waits until the log holds a match of `pattern` (ECMAScript regex) and returns its first
    // group (or the whole match); empty when the program ended or `timeoutSeconds` passed first.
    std::string WaitForLog(const std::string& pattern, double timeoutSeconds) const;
    // Waits for the program to end by itself; after `timeoutSeconds` it is stopped. The exit
    // code, or -1 when it did not end by itself.
    int Wait(double timeoutSeconds);
    // SIGTERM and wait; the exit code, or -1 when it had to be killed after `graceSeconds`.
    int Stop(double graceSeconds = 10);
    // SIGKILL now (a crash), and wait for it.
    void Kill();

  private:
    int m_pid = -1;
    std::string m_logPath;
    mutable int m_exitCode = -1;
    mutable bool m_reaped = false;
};

}  // namespace spire::testing
