#include "app/crash_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spire::app {
namespace {

std::string Held(const LogTail& tail) {
    std::string out(LogTail::kBytes, '\0');
    out.resize(tail.CopyTo(out.data(), out.size()));
    return out;
}

// What a report shows of the log: the newest lines whole, oldest first.
TEST(LogTail, KeepsTheNewestWholeLines) {
    const std::string line100(99, 'a');  // 100 bytes with its line break
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string expected;
    } cases[] = {
        {"nothing logged", {}, ""},
        {"a few lines", {"first", "second"}, "first\nsecond\n"},
        // 82 lines of 100 bytes are 8,200 bytes: the first line loses its start to the wrap and
        // is dropped whole, the 81 after it are kept.
        {"wrapped", std::vector<std::string>(82, line100),
         [&] {
             std::string s;
             for (int i = 0; i < 81; ++i) s += line100 + "\n";
             return s;
         }()},
        {"one line longer than the buffer",
         {std::string(LogTail::kBytes, 'x') + "END"},
         std::string(LogTail::kBytes - 4, 'x') + "END\n"},
    };
    for (const Case& c : cases) {
        LogTail tail;
        for (const std::string& line : c.lines) tail.Append(line);
        EXPECT_EQ(Held(tail), c.expected) << c.what;
    }
    LogTail tail;
    for (int i = 0; i < 1000; ++i) tail.Append("line " + std::to_string(i));
    const std::string held = Held(tail);
    EXPECT_TRUE(held.starts_with("line ")) << "a line's start: " << held.substr(0, 20);
    EXPECT_TRUE(held.ends_with("line 999\n"));
}

}  // namespace
}  // namespace spire::app
