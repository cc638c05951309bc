/*
 * Builds an escaped copy of the text first, then prints stamp, name and text with a single
 * fprintf; a newline in the text comes out as the four characters \x0a.
 */
#include "log_line.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace spire::rooms {

void WriteLogLine(std::string_view name, std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            clean += escaped;
        } else {
            clean += ch;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(stderr, "%s %.*s: %s\n", stamp, static_cast<int>(name.size()), name.data(),
                 clean.c_str());
}

}  // namespace spire::rooms
