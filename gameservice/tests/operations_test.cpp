// What the service leaves outside its replies: the lines it logs and the files it creates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "gameservice/rules.h"
#include "gameservice/service.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

// Standard error goes to a file while it lives (opened for appending, so every write lands
// whole at its end); Text() reads what was written.
class CapturedStderr {
  public:
    // Keeps a duplicate of the real standard error, then points descriptor 2 at the file. This
    // works below the C and C++ streams, so whatever the process writes to that descriptor is
    // caught, from any thread.
    explicit CapturedStderr(const std::string& path) : m_path(path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        if (fd < 0) throw std::runtime_error("cannot open " + path);
        // Text still buffered from before belongs to the old destination, so it is flushed before
        // the descriptor is switched.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() { Restore(); }
    // May be called early and again by the destructor: the first call sets m_saved to -1 and later
    // ones return at once. The flush comes first, so buffered text still lands in the file.
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    // Reads by path and not through the descriptor, so it also works after Restore.
    std::string Text() const {
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::string m_path;
    int m_saved = -1;
};

TEST(OperationsTest, LogLinesOfConcurrentRequestsNeverInterleave) {
    TempDir dir;
    ServiceConfig config = TestConfig(DatabaseUrlFor(Backend::Sqlite, dir));
    // Several workers are what makes interleaving possible at all.
    config.databaseWorkers = 4;
    Service service(config, RulesWithoutStarterWeapons());
    // The account has to be made before the table is dropped and before the capture starts, so
    // this request leaves no line in the file.
    ASSERT_EQ(
        service
            .Handle({"GET",
                     ProcedureTarget(config, "sp_CreateAccount", {"d@example.org", "deniz", "pw"}),
                     "10.0.0.1"})
            .status,
        200);
    // Every later procedure on a player fails in the database: an error line and a request line
    // each, from four workers at once.
    ExecuteSql(config.databaseUrl, "DROP TABLE players");
    // 8 threads with 40 requests each make 320 requests, so 320 request lines and 320 error lines
    // are expected.
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    CapturedStderr captured(dir.Path() + "/stderr.log");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                service.Handle(RightfulRequest(config, "sp_PlayerGetAllStats", {"deniz"}));
            }
        });
    }
    // With the threads joined, no request is still running when standard error is given back.
    for (std::thread& thread : threads) thread.join();
    captured.Restore();

    // regex_match has to cover the whole line, so two lines run together, or one cut in half,
    // match neither pattern.
    const std::regex request(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ spire-service request remote=10\.0\.0\.1 )"
        R"(procedure=sp_PlayerGetAllStats status=500 outcome=database ms=[0-9.e+-]+)");
    // The message may hold no quote and no line break, since either would blur where the line's
    // field ends.
    const std::regex error(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ spire-service error procedure=sp_PlayerGetAllStats )"
        R"(what="[^"\n]*")");
    std::istringstream lines(captured.Text());
    int requests = 0;
    int errors = 0;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, request)) {
            ++requests;
        } else if (std::regex_match(line, error)) {
            ++errors;
        } else {
            ADD_FAILURE() << "a broken line: " << line;
        }
    }
    // The counts catch lost lines, which the pattern check alone would miss.
    EXPECT_EQ(requests, kThreads * kEach);
    EXPECT_EQ(errors, kThreads * kEach);
}

TEST(OperationsTest, TheSqliteFilesAreTheOwnersOnly) {
    TempDir dir;
    // Under 022 a file created with the usual 0666 would come out as 0644, readable by others. The
    // expected 0600 therefore cannot come from the umask.
    const mode_t previous = umask(022);
    const std::string path = dir.Path() + "/spire.db";
    {
        ServiceConfig config = TestConfig("sqlite:" + path);
        Service service(config, DefaultRules());
        service.SetRequestLog(false);
        ASSERT_EQ(service
                      .Handle({"GET",
                               ProcedureTarget(config, "sp_CreateAccount",
                                               {"d@example.org", "deniz", "pw"}),
                               "10.0.0.1"})
                      .status,
                  200);
        // Looked at while the service still lives: SQLite removes the -wal and -shm files when the
        // last connection closes. The sign-up above has written, so they exist by now.
        for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
            struct stat info {};
            ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
            EXPECT_EQ(info.st_mode & 0777, 0600) << file;
        }
    }
    umask(previous);
}

}  // namespace
}  // namespace spire::gameservice::test
