#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the object goes (kept when the environment sets SPIRE_KEEP_TEMP, to look at afterwards).
#include <string>

namespace spire::testing {

class TempDir {
  public:
    // The folder's name starts with `prefix`; throws std::runtime_error when it cannot be made.
    explicit TempDir(const std::string& prefix = "spire-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const;
    // Writes `text` to `name` inside the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const;

  private:
    std::string m_path;
};

// The whole content of a file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace spire::testing
