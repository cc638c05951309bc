#pragma once
// The bots' latency histogram: 10 µs bins up to 100 ms, then 1 ms bins up to 10 s (the last bin
// holds everything later). Percentiles are the upper edge of their bin, in milliseconds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace spire::bots {

struct Histogram {
    std::vector<uint64_t> bins = std::vector<uint64_t>(20000, 0);
    void Add(int64_t us) {
        if (us < 0) us = 0;
        size_t bin = us < 100000 ? static_cast<size_t>(us / 10)
                                 : 10000 + static_cast<size_t>((us - 100000) / 1000);
        bins[std::min(bin, bins.size() - 1)]++;
    }
    void Merge(const Histogram& o) {
        for (size_t i = 0; i < bins.size(); ++i) bins[i] += o.bins[i];
    }
    double Percentile(double q) const {
        uint64_t total = 0;
        for (auto b : bins) total += b;
        if (total == 0) return 0;
        uint64_t acc = 0;
        for (size_t i = 0; i < bins.size(); ++i) {
            acc += bins[i];
            if (acc >= q * static_cast<double>(total))
                return i < 10000 ? (static_cast<double>(i) + 1) * 0.01
                                 : 100 + static_cast<double>(i - 10000 + 1);
        }
        return 10000;
    }
};

}  // namespace spire::bots
