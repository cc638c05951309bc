/*
 * Checks that the file store keeps secrets across reopening, readable by their owner alone, and
 * refuses a symbolic link. It also checks that OpenCredentialStore settles for that file when the
 * session bus is missing, unreachable or has no secret service. Each test has a temporary folder
 * of its own, and ScopedEnv undoes its changes to the environment.
 */
#include "platform/credential_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "testsupport/temp_dir.h"

namespace spire::platform {
namespace {

using spire::testing::TempDir;

// Gives an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Masks off the file type and keeps the permission bits. A missing file gives 0, which cannot pass
// for 0600.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(FileCredentialStore, StoresForTheUserAloneAndSurvivesReopening) {
    TempDir folder;
    const std::string path = folder.File("credentials");
    // Holds '=', '%', a space, a line break and quotes, which a file of key=value lines would
    // garble without escaping.
    const std::string password = "p=a%s s\nw'o\"rd";
    {
        // The scope ends this store, so the one opened below has to read from disk.
        auto store = OpenFileCredentialStore(path);
        EXPECT_FALSE(store->Get("Password"));
        ASSERT_TRUE(store->Set("Password", password));
        ASSERT_TRUE(store->Set("Other", "x"));
        EXPECT_STREQ(store->Kind(), "file");
    }
    EXPECT_EQ(ModeOf(path), 0600u);
    auto store = OpenFileCredentialStore(path);
    EXPECT_EQ(store->Get("Password"), password);
    EXPECT_EQ(store->Get("Other"), "x");

    // The empty text forgets the key and leaves the others.
    ASSERT_TRUE(store->Set("Password", ""));
    EXPECT_FALSE(store->Get("Password"));
    EXPECT_EQ(store->Get("Other"), "x");
    // Searches the raw file, not the store's answer, for the forgotten password.
    EXPECT_EQ(ReadFile(path).find("p=a"), std::string::npos);
}

TEST(FileCredentialStore, NarrowsAWidenedModeAndRefusesALink) {
    TempDir folder;
    const std::string path = folder.File("credentials");
    auto store = OpenFileCredentialStore(path);
    ASSERT_TRUE(store->Set("Password", "secret"));
    // Nothing is written between this and the mode check, so Get itself must narrow the mode.
    chmod(path.c_str(), 0644);
    EXPECT_EQ(store->Get("Password"), "secret");
    EXPECT_EQ(ModeOf(path), 0600u);

    const std::string elsewhere = folder.File("elsewhere");
    // The temporary stream closes at the end of the statement, so the entry is on disk; a store
    // that followed the link would return "planted".
    std::ofstream(elsewhere) << "Password=planted\n";
    const std::string link = folder.File("linked");
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    auto linked = OpenFileCredentialStore(link);
    EXPECT_FALSE(linked->Get("Password"));
    EXPECT_FALSE(linked->Set("Password", "secret"));
}

// Restores an environment variable when it goes.
class ScopedEnv {
  public:
    // A null value unsets the variable. The old value is copied, since setenv may invalidate what
    // getenv returned; the name is not, so it must outlive the object.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that was unset before is unset again, not left empty.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(CredentialStore, WithoutASessionBusTheFileInTheDataFolderIsUsed) {
    TempDir folder;
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", nullptr);
    auto store = OpenCredentialStore(folder.Path());
    EXPECT_STREQ(store->Kind(), "file");
    ASSERT_TRUE(store->Set("Password", "pw"));
    // Reading through a file store opened directly shows which file was written.
    EXPECT_EQ(OpenFileCredentialStore(folder.File("credentials"))->Get("Password"), "pw");
}

TEST(CredentialStore, ASessionBusWithoutASecretServiceFallsBackToTheFile) {
    TempDir folder;
    {
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus/socket");
        EXPECT_STREQ(OpenCredentialStore(folder.Path())->Kind(), "file");
    }
    // A real private session bus on which nobody owns the secret service's name.
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    // With exec and --nofork the daemon replaces the shell and stays the child that pclose waits
    // for. It prints its address, then its process id, one per line.
    FILE* daemon = popen(
        "exec /usr/bin/dbus-daemon --session --nofork --print-address=1 "
        "--print-pid=1 2>/dev/null",
        "r");
    ASSERT_TRUE(daemon);
    char address[512] = {}, pid[64] = {};
    const bool started = fgets(address, sizeof address, daemon) && fgets(pid, sizeof pid, daemon);
    std::string bus = address;
    // fgets keeps the line break, which must not become part of the bus address.
    if (!bus.empty() && bus.back() == '\n') bus.pop_back();
    if (started) {
        ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.c_str());
        EXPECT_STREQ(OpenCredentialStore(folder.Path())->Kind(), "file");
        // Without this pclose would wait for a daemon that keeps running.
        kill(static_cast<pid_t>(atoi(pid)), SIGTERM);
    }
    pclose(daemon);
    // Checked only after pclose, so the pipe is closed on failure too.
    ASSERT_TRUE(started) << "dbus-daemon did not start";
}

}  // namespace
}  // namespace spire::platform
