/*
 * Starts programs with fork and execv, handing over the argument list without a shell, and
 * collects what they print. A one-off run reads the child's output through a pipe until it closes
 * or the deadline passes, while a background run writes to a log file that is read whole again at
 * each poll. Running is where an ended background child is normally reaped and its exit code
 * stored, so the log wait, Wait and Stop all go through it.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <sstream>
#include <stdexcept>

namespace spire::e2e {

ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds) {
    ProcessResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and unflushed stdio
        // buffers copied from the parent, and the caller sees exit code 127.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never report end of file after the
    // child exits.
    close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A poll that times out or is interrupted returns to the top, where the time left is
        // worked out afresh.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the program closed its output: it has ended or is ending
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, std::string logPath)
    : m_logPath(std::move(logPath)) {
    // Opened before the fork, so a failure can be thrown in the test's own process and the log
    // exists once the constructor returns.
    const int log = open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0) throw std::runtime_error("cannot write " + m_logPath);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(log);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(log);
    if (m_pid < 0) throw std::runtime_error("cannot start " + argv[0]);
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

bool BackgroundProcess::Running() const {
    if (m_reaped || m_pid <= 0) return false;
    int status = 0;
    // WNOHANG makes this a check without waiting. A child can be reaped only once, so its result
    // is kept in the mutable members; death by a signal is stored as -1.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_reaped = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

std::string BackgroundProcess::WaitForLog(const std::string& pattern, double timeoutSeconds) const {
    const std::regex wanted(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const std::string log = ReadFile(m_logPath);
        std::smatch match;
        // With the pattern "port ([0-9]+)" and a log holding "port 8080" this returns "8080";
        // without a group it would return "port 8080".
        if (std::regex_search(log, match, wanted)) return match.size() > 1 ? match[1].str() : match[0].str();
        if (!Running() || std::chrono::steady_clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int BackgroundProcess::Wait(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running()) {
        Stop();
        // -1 even when the program answers SIGTERM with exit code 0, since it did not end by
        // itself.
        return -1;
    }
    return m_exitCode;
}

int BackgroundProcess::Stop(double graceSeconds) {
    // Once reaped, the pid may belong to another process, so it must not be signalled; a repeated
    // Stop, such as the destructor's, just returns the stored code.
    if (m_pid <= 0 || m_reaped) return m_exitCode;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        m_exitCode = -1;
    }
    return m_exitCode;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "spire-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real folder name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code, a failed removal is ignored instead of thrown out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    const std::string path = m_path + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace spire::e2e
