#pragma once
// What the fuzz targets share: a reader that turns the fuzzer's bytes into choices, and the
// failure report (a broken property prints why and aborts, which the fuzzer records as a crash).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spire::fuzz {

[[noreturn]] inline void Broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

inline void Require(bool holds, const std::string& what) {
    if (!holds) Broken(what);
}

// Reads choices from the input front to back; past the end every read gives zeros.
class InputReader {
  public:
    explicit InputReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool Empty() const { return m_at >= m_bytes.size(); }
    uint8_t Byte() { return m_at < m_bytes.size() ? m_bytes[m_at++] : 0; }
    // A number below `n` (n > 0).
    size_t Below(size_t n) { return Byte() % n; }
    bool Flag() { return Byte() & 1; }
    // Little-endian; each read in its own statement, so the byte order is fixed.
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    // Any float, the non-finite ones included: its bits straight from the input.
    float Float() {
        const uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Up to `max` bytes, length first.
    std::vector<uint8_t> Bytes(size_t max) {
        const size_t wanted = U16() % (max + 1);
        const size_t n = std::min(wanted, m_bytes.size() - std::min(m_at, m_bytes.size()));
        std::vector<uint8_t> out(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                                 m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
        return out;
    }
    std::string Text(size_t max) {
        const auto b = Bytes(max);
        return std::string(b.begin(), b.end());
    }
    // One of a few fixed words, so that names meet again (rooms, channels, methods).
    template <size_t N>
    std::string_view Pick(const std::string_view (&words)[N]) {
        return words[Below(N)];
    }

  private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

}  // namespace spire::fuzz
