#pragma once
// The local stack for end-to-end tests: a game service on SQLite and a room service, both on
// loopback ports the system picks, with fresh secrets, and a client configuration that reaches
// them. Everything lives in a temporary folder and stops with the object.
#include <memory>
#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::e2e {

// The programs and folders of these tests come from libs/testsupport.
using testing::ChildProcess;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;

// What the game service tells clients at start-up.
struct GameSettings {
    std::string status = "x";  // "x": open; anything else is the maintenance text
    std::string versionCode = "0.1.0";
    std::vector<std::string> admins;  // user names with game-master rights
};

// More lines for the other configuration files, in TOML.
struct MoreSettings {
    std::string roomsLimits;  // the room service's [limits] table
    std::string clientRooms;  // the client's [rooms] table, after its address
};

class LocalStack {
  public:
    // Starts both services and waits until they listen; `ok()` says whether they did.
    explicit LocalStack(const GameSettings& game = {}, const MoreSettings& more = {});
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

    const TempDir& Dir() const { return m_dir; }
    const std::string& ClientConfigPath() const { return m_clientConfig; }
    int ServicePort() const { return m_servicePort; }
    const std::string& RoomsAddress() const { return m_roomsAddress; }  // "127.0.0.1:port"
    // The ticket secret both services share (standard base64), for a test's own room peer.
    const std::string& TicketSecret() const { return m_secret; }
    // The game service's log: one line per request, naming its procedure.
    const std::string& ServiceLogPath() const { return m_service->LogPath(); }
    // The room service's log; a wait for one of its lines (see ChildProcess::WaitForLog).
    const std::string& RoomsLogPath() const { return m_rooms->LogPath(); }
    std::string WaitForRoomsLog(const std::string& pattern, double seconds) const {
        return m_rooms->WaitForLog(pattern, seconds);
    }
    // The room service crashes (SIGKILL: no goodbye reaches its clients), and comes back on the
    // same addresses with a fresh log; false with the reason in Error() when it did not listen.
    void KillRooms() { m_rooms->Kill(); }
    bool RestartRooms();

  private:
    // Starts the room service listening on `rooms` and `chat` ("host:port", port 0: any) and
    // waits for its line "rooms on …, chat on …"; empty when it did not come.
    std::string StartRooms(const std::string& rooms, const std::string& chat);

    TempDir m_dir;
    std::unique_ptr<ChildProcess> m_service;
    std::unique_ptr<ChildProcess> m_rooms;
    std::string m_clientConfig;
    std::string m_roomsAddress;
    std::string m_chatAddress;
    std::string m_roomsSettings;  // the room service's configuration after its addresses
    int m_roomsStarts = 0;
    std::string m_secret;
    int m_servicePort = 0;
    bool m_ok = false;
    std::string m_error;
};

constexpr double kClientSeconds = 180;  // far above a normal run; only a hang reaches it

// A client's command line: headless, the stack's configuration, its own data folder.
std::vector<std::string> ClientArgs(const LocalStack& stack, const std::string& dataDir,
                                    const std::string& script);
// Runs a client with `script` (written as NAME.txt) to its end.
ProcessResult Play(const LocalStack& stack, const std::string& dataDir, const std::string& name,
                   const std::string& script);
// A client playing `script` (written as NAME.txt) beside the test, its output in NAME.log.
std::unique_ptr<ChildProcess> StartClient(const LocalStack& stack, const std::string& name,
                                          const std::string& script);

// Script lines: signs `user` up from the login scene and lands in the lobby (the new account
// signs in by itself).
std::string SignUpAndEnterLobby(const std::string& user, const std::string& password);
// Script lines: signs an existing account in from the login scene and lands in the lobby.
std::string SignInAndEnterLobby(const std::string& user, const std::string& password);

// A player's account, for spire-call to sign in with.
struct SignIn {
    std::string user;
    std::string password;
};

// Runs one game-service operation with spire-call; its printed records. The service decides
// every request after a login for its ticket's player, so an operation for a player names `as`:
// spire-call signs that player in first and sends the operation with its ticket. The sign-up and
// the login themselves need none.
ProcessResult SpireCall(const LocalStack& stack, std::vector<std::string> operation,
                        const SignIn& as = {});

}  // namespace spire::e2e
