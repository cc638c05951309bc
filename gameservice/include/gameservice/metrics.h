#pragma once
// Request metrics of the game service in the Prometheus text format: requests and latency per
// procedure, errors by kind. Thread-safe.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace spire::gameservice {

class Metrics {
  public:
    // One finished request. `procedure` is the allow-listed name or a fixed label ("-" when the
    // request named none), never raw client text; `errorKind` is empty for a success.
    void Record(const std::string& procedure, int status, const std::string& errorKind,
                double seconds);

    std::string Render() const;

  private:
    static constexpr std::array<double, 10> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                        0.025,  0.05,  0.1,    0.25,  1.0};
    struct Latency {
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, uint64_t> m_requests;  // (procedure, status)
    std::map<std::string, Latency> m_latency;
    std::map<std::string, uint64_t> m_errors;
};

}  // namespace spire::gameservice
