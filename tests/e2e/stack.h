#pragma once
// The local stack for end-to-end tests: a game service on SQLite and a room service, both on
// loopback ports the system picks, with fresh secrets, and a client configuration that reaches
// them. Everything lives in a temporary folder and stops with the object.
#include <memory>
#include <string>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::e2e {

// The programs and folders of these tests come from libs/testsupport.
using testing::ChildProcess;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;

// What the game service tells clients at start-up.
struct GameSettings {
    std::string status = "x";  // "x": open; anything else is the maintenance text
    std::string versionCode = "0.1.0";
};

class LocalStack {
  public:
    // Starts both services and waits until they listen; `ok()` says whether they did.
    explicit LocalStack(const GameSettings& game = {});
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

    const TempDir& Dir() const { return m_dir; }
    const std::string& ClientConfigPath() const { return m_clientConfig; }
    int ServicePort() const { return m_servicePort; }
    // The room service's log; a wait for one of its lines (see ChildProcess::WaitForLog).
    const std::string& RoomsLogPath() const { return m_rooms->LogPath(); }
    std::string WaitForRoomsLog(const std::string& pattern, double seconds) const {
        return m_rooms->WaitForLog(pattern, seconds);
    }

  private:
    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_service;
    std::unique_ptr<ChildProcess> m_rooms;
    std::string m_clientConfig;
    int m_servicePort = 0;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace spire::e2e
