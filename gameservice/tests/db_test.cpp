// The database layer under the procedures: statements prepared once per connection, the
// single-statement read, and the writers' turn-taking on one SQLite file.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "db.h"
#include "player_store.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

// Each test runs on a fresh, migrated database holding one player, Ayla, with 10 gold. The
// expected balances below all count from that 10.
class DbTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        const std::string url = DatabaseUrlFor(GetParam(), m_dir);
        // The skip returns from SetUp before the URL is parsed, so an empty URL never reaches
        // DatabaseUrl::Parse.
        if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        m_url = DatabaseUrl::Parse(url);
        DbSession db(m_url);
        Migrate(db);
        PlayerRow p;
        p.userName = "Ayla";
        p.email = "ayla@example.org";
        p.passwordHash = "x";
        p.lastField = "Town";
        p.gold = 10;
        InTransaction(db, Access::Write, [&] { ASSERT_TRUE(InsertPlayer(db, p)); });
    }

    // Runs the load alone in its transaction, as ReadOneStatement asks. The result is empty when
    // no player has that name.
    std::optional<PlayerRow> Read(DbSession& db, const std::string& name) {
        return InTransaction(db, Access::ReadOneStatement,
                             [&] { return LoadPlayer(db, name, false); });
    }

    // Load and save share one write transaction, so no other writer can change the balance between
    // them. Split in two, both writers could load 10 and each save 11, losing one update.
    void AddGold(DbSession& db, long long amount) {
        InTransaction(db, Access::Write, [&] {
            std::optional<PlayerRow> p = LoadPlayer(db, "Ayla", true);
            ASSERT_TRUE(p);
            p->gold += amount;
            SavePlayer(db, *p);
        });
    }

    TempDir m_dir;
    DatabaseUrl m_url;
};

TEST_P(DbTest, ReusedStatementsSeeEveryCommittedWriteAndMissNoRow) {
    DbSession reader(m_url);
    DbSession writer(m_url);
    // This first run leaves the statement prepared on the reader's connection, so the read after
    // AddGold is a reuse.
    ASSERT_EQ(Read(reader, "Ayla")->gold, 10);
    AddGold(writer, 5);
    EXPECT_EQ(Read(reader, "Ayla")->gold, 15) << "a second run of the cached read is not stale";
    // The same statement with other bound values: a miss, the exact name only, then a hit again.
    EXPECT_FALSE(Read(reader, "Nobody"));
    EXPECT_FALSE(Read(reader, "ayla"));
    const std::optional<PlayerRow> again = Read(reader, "Ayla");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userName, "Ayla");
    EXPECT_EQ(again->lastField, "Town");
    EXPECT_EQ(again->gold, 15);
}

TEST_P(DbTest, AFailedWriteRollsBackAndTheNextOneOnTheSameConnectionWorks) {
    DbSession db(m_url);
    EXPECT_THROW(InTransaction(db, Access::Write,
                               [&] {
                                   std::optional<PlayerRow> p = LoadPlayer(db, "Ayla", true);
                                   p->gold = 999;
                                   SavePlayer(db, *p);
                                   // Thrown after the save, so the 999 has already been written
                                   // inside the transaction and only a rollback can remove it.
                                   throw std::runtime_error("refused half way");
                               }),
                 std::runtime_error);
    // Another connection can write (the lock went with the rollback), and this one too.
    DbSession other(m_url);
    // The write runs on its own thread so that a lock still held shows up as a timeout with a
    // message instead of blocking the test here.
    auto watchdog = std::async(std::launch::async, [&] { AddGold(other, 1); });
    ASSERT_EQ(watchdog.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the rolled-back writer still holds the write lock";
    // Rethrows here whatever AddGold threw on the other thread.
    watchdog.get();
    AddGold(db, 1);
    // 10 + 1 + 1 = 12; had the refused 999 survived, this would read 1001.
    EXPECT_EQ(Read(db, "Ayla")->gold, 12);
}

TEST_P(DbTest, ConcurrentWritersLoseNoUpdate) {
    constexpr int kWriters = 4;
    constexpr int kEach = 50;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            // Every thread opens its own session, so the writers compete as separate connections
            // do.
            DbSession db(m_url);
            for (int i = 0; i < kEach; ++i) AddGold(db, 1);
        });
    }
    for (std::thread& t : writers) t.join();
    DbSession db(m_url);
    // 10 + 4 * 50 = 210; a single lost update would leave less.
    EXPECT_EQ(Read(db, "Ayla")->gold, 10 + kWriters * kEach);
}

// A cached SQLite statement is reset after each run: a connection that has read keeps no
// snapshot, so a checkpoint can copy the whole log back and truncate it.
TEST(DbSqliteTest, AReadLeavesNoSnapshotBehind) {
    TempDir dir;
    const DatabaseUrl url = DatabaseUrl::Parse("sqlite:" + dir.Path() + "/db.sqlite");
    DbSession writer(url);
    Migrate(writer);
    PlayerRow p;
    p.userName = "Ayla";
    p.email = "ayla@example.org";
    p.lastField = "Town";
    InTransaction(writer, Access::Write, [&] { InsertPlayer(writer, p); });

    DbSession reader(url);
    ASSERT_TRUE(InTransaction(reader, Access::ReadOneStatement,
                              [&] { return LoadPlayer(reader, "Ayla", false); }));
    // Commits a change after the reader's read. A snapshot still open on the reader would be older
    // than this write and would keep the log from being truncated.
    InTransaction(writer, Access::Write, [&] {
        std::optional<PlayerRow> row = LoadPlayer(writer, "Ayla", true);
        row->gold = 7;
        SavePlayer(writer, *row);
    });
    int busy = -1, logFrames = -1, copied = -1;
    writer.Sql() << "PRAGMA wal_checkpoint(TRUNCATE)", soci::into(busy), soci::into(logFrames),
        soci::into(copied);
    EXPECT_EQ(busy, 0) << "the reader still holds a read snapshot";
}

INSTANTIATE_TEST_SUITE_P(Backends, DbTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
