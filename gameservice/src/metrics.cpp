/*
 * Counts requests, latencies and errors in memory and writes them out in the Prometheus text
 * format. Record and Render share one mutex, so a scrape never sees a half-recorded request.
 */
#include "gameservice/metrics.h"

#include <sstream>

namespace spire::gameservice {

void Metrics::Record(const std::string& procedure, int status, const std::string& errorKind,
                     double seconds) {
    std::lock_guard lock(m_mutex);
    ++m_requests[{procedure, status}];
    Latency& latency = m_latency[procedure];
    // Buckets are cumulative, as Prometheus expects: with bounds 0.1, 0.5 and 1, a request of 0.3
    // seconds adds to the last two.
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) ++latency.buckets[i];
    }
    ++latency.count;
    latency.sum += seconds;
    // An empty kind means there is no error to count.
    if (!errorKind.empty()) ++m_errors[errorKind];
}

std::string Metrics::Render() const {
    std::lock_guard lock(m_mutex);
    std::ostringstream out;
    out << "# HELP spire_requests_total Requests by procedure and HTTP status.\n"
        << "# TYPE spire_requests_total counter\n";
    for (const auto& [key, count] : m_requests) {
        out << "spire_requests_total{procedure=\"" << key.first << "\",status=\"" << key.second
            << "\"} " << count << "\n";
    }
    out << "# HELP spire_request_seconds Request latency by procedure.\n"
        << "# TYPE spire_request_seconds histogram\n";
    for (const auto& [procedure, latency] : m_latency) {
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            out << "spire_request_seconds_bucket{procedure=\"" << procedure << "\",le=\""
                << kBuckets[i] << "\"} " << latency.buckets[i] << "\n";
        }
        // The +Inf bucket is the total count, because a request slower than the last bound is in
        // no stored bucket.
        out << "spire_request_seconds_bucket{procedure=\"" << procedure << "\",le=\"+Inf\"} "
            << latency.count << "\n";
        out << "spire_request_seconds_sum{procedure=\"" << procedure << "\"} " << latency.sum
            << "\n";
        out << "spire_request_seconds_count{procedure=\"" << procedure << "\"} " << latency.count
            << "\n";
    }
    out << "# HELP spire_errors_total Failed requests by kind.\n"
        << "# TYPE spire_errors_total counter\n";
    for (const auto& [kind, count] : m_errors) {
        out << "spire_errors_total{kind=\"" << kind << "\"} " << count << "\n";
    }
    return out.str();
}

}  // namespace spire::gameservice
