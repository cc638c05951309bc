/*
 * Gives a test a fresh folder that lasts as long as its TempDir object, with helpers to write a
 * file there, throwing on failure, and to read one back whole, where a missing file reads as an
 * empty text.
 */
#include "testsupport/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace spire::testing {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    m_path = pattern;
}

TempDir::~TempDir() {
    // Set to anything, the variable leaves the folder behind for a look after the run.
    if (getenv("SPIRE_KEEP_TEMP")) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::File(const std::string& name) const {
    return m_path + "/" + name;
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late write error still shows in the stream's state tested
    // next.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace spire::testing
