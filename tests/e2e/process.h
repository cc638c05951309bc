#pragma once
// Runs a program to completion for end-to-end tests: arguments without a shell, output captured,
// and a time-out after which the program is killed (a hung client must not hang the suite).
#include <string>
#include <vector>

namespace spire::e2e {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed or it could not start
    bool timedOut = false;
    std::string output;  // standard output and standard error, interleaved
};

ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds);

// A program running beside the test (a service), its output going to `logPath`. Stopped with
// SIGTERM (then SIGKILL after a grace period) when this goes out of scope.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, std::string logPath);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Running() const;
    const std::string& LogPath() const { return m_logPath; }
    // Waits until the log holds a match of `pattern` and returns its first group (or the whole
    // match); empty when the program ended or `timeoutSeconds` passed first.
    std::string WaitForLog(const std::string& pattern, double timeoutSeconds) const;
    // Waits for the program to end by itself; after `timeoutSeconds` it is stopped. The exit
    // code, or -1 when it did not end by itself.
    int Wait(double timeoutSeconds);
    // SIGTERM and wait; the exit code, or -1 when it had to be killed.
    int Stop(double graceSeconds = 10);

private:
    int m_pid = -1;
    std::string m_logPath;
    mutable int m_exitCode = -1;
    mutable bool m_reaped = false;
};

// A fresh folder under the system's temporary folder, removed when this goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // Writes `text` to a file in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);

}  // namespace spire::e2e
