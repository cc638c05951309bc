/*
 * Starts programs with fork and exec, either to completion with output collected through a pipe,
 * or beside the test with output going to a log file. Both ways prepare a Launch before forking
 * and hand it to Exec in the child. For a program running beside the test, Running collects the
 * exit status and the other methods ask it first, so a process already collected is never
 * signalled or waited for again.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "testsupport/temp_dir.h"

namespace spire::testing {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Built before fork: the child may only call async-signal-safe functions until it execs.
std::vector<char*> Arguments(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::invalid_argument("no program to run");
    std::vector<char*> args;
    // The pointers refer to the caller's strings, so `argv` must stay alive and unchanged until
    // the child has been forked.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

// The child's environment: the test's with `changes` applied ("NAME=value" sets, "NAME" removes).
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) entries.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(entries, [&](const std::string& entry) {
            // Comparing with the '=' included keeps a change to "PATH" from touching
            // "PATH_INFO=...". Removing the old entry first makes a set replace the value instead
            // of leaving two entries.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) entries.push_back(change);
    }
    return entries;
}

// Everything the child needs, built before fork: until it execs, the child may only call
// async-signal-safe functions.
struct Launch {
    Launch(const std::vector<std::string>& argv, const ProcessOptions& options)
        : environment(Environment(options.environment)),
          folder(options.folder),
          dieWithTest(options.dieWithTest),
          parent(getpid()) {
        args = Arguments(argv);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    std::vector<char*> args;
    std::vector<std::string> environment;
    std::vector<char*> envp;
    std::string folder;
    bool dieWithTest;
    // The test's process id, taken before fork; a child that sees another parent knows the test
    // has already ended.
    pid_t parent;
};

// In the child: standard output to `out`, standard error to `out` or `quiet`, then exec.
[[noreturn]] void Exec(const Launch& launch, int out, int quiet) {
    // The copies made by dup2 lose the close-on-exec flag, so the program keeps its two outputs
    // while the original descriptors close at exec.
    dup2(out, STDOUT_FILENO);
    dup2(quiet >= 0 ? quiet : out, STDERR_FILENO);
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(126);
    if (launch.dieWithTest) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(126);
        if (getppid() != launch.parent) _exit(126);  // the test ended before the line above
    }
    execve(launch.args[0], launch.args.data(), launch.envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test, which would otherwise run or be written twice.
    _exit(127);
}

int OpenQuiet(const ProcessOptions& options) {
    return options.withErrors ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds,
                         ProcessOptions options) {
    ProcessResult result;
    const Launch launch(argv, options);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const int quiet = OpenQuiet(options);
    const pid_t pid = fork();
    if (pid == 0) Exec(launch, pipeFds[1], quiet);
    // The parent must give up its write end, or read would never report the end of the output.
    close(pipeFds[1]);
    if (quiet >= 0) close(quiet);
    if (pid < 0) {
        close(pipeFds[0]);
        return result;
    }
    const auto deadline = After(timeoutSeconds);
    char buffer[4096];
    for (;;) {
        // Cut to whole milliseconds, so 0.4 ms left counts as 0 and ends the run as timed out.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline check decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the program closed its output: it has ended or is ending
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // Needed after a kill too, or the dead child would remain as a zombie. A program ended by a
    // signal has no exit code, so the result stays -1.
    waitpid(pid, &status, 0);
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string logPath,
                           ProcessOptions options)
    : m_logPath(std::move(logPath)) {
    const Launch launch(argv, options);
    const int log = open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) throw std::runtime_error("cannot write " + m_logPath);
    const int quiet = OpenQuiet(options);
    m_pid = fork();
    if (m_pid == 0) Exec(launch, log, quiet);
    close(log);
    if (quiet >= 0) close(quiet);
    // Both descriptors are closed before this throw, since the destructor does not run for an
    // object whose constructor failed.
    if (m_pid < 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Running() const {
    if (m_reaped || m_pid <= 0) return false;
    int status = 0;
    // WNOHANG returns 0 while the program still runs. The system hands out the status once, so it
    // is stored here, and m_reaped keeps later calls away from a process id that may be reused.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_reaped = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

std::string ChildProcess::Log() const {
    return ReadFile(m_logPath);
}

std::string ChildProcess::WaitForLog(const std::string& pattern, double timeoutSeconds) const {
    const std::regex wanted(pattern);
    const auto deadline = After(timeoutSeconds);
    for (;;) {
        // Whether it had ended is asked before the log is read, so its last words are seen.
        const bool ended = !Running();
        const std::string log = Log();
        std::smatch match;
        if (std::regex_search(log, match, wanted))
            return match.size() > 1 ? match[1].str() : match[0].str();
        if (ended || Clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ChildProcess::Wait(double timeoutSeconds) {
    const auto deadline = After(timeoutSeconds);
    while (Running() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked again because the loop may have left on the deadline just as the program ended; then
    // its real exit code is returned.
    if (Running()) {
        Stop();
        return -1;
    }
    return m_exitCode;
}

int ChildProcess::Stop(double graceSeconds) {
    // Makes repeated stops harmless, including the destructor's after an explicit Stop, Wait or
    // Kill: they return the stored code without sending a signal.
    if (!Running()) return m_exitCode;
    kill(m_pid, SIGTERM);
    const auto deadline = After(graceSeconds);
    while (Running() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Running()) Kill();
    return m_exitCode;
}

void ChildProcess::Kill() {
    if (!Running()) return;
    kill(m_pid, SIGKILL);
    // This wait has no limit because SIGKILL cannot be caught or ignored. Setting m_reaped
    // afterwards lets the destructor's Stop return at once.
    waitpid(m_pid, nullptr, 0);
    m_reaped = true;
    m_exitCode = -1;
}

}  // namespace spire::testing
