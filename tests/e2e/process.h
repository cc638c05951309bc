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
