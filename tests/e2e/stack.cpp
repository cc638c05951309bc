/*
 * Writes the configuration for a game service and a room service, starts both as child processes
 * and learns from their logs which ports they got. The game service goes first because the room
 * service's settings contain its port, and the client's configuration comes last because it needs
 * the addresses of both. The free functions build on a started stack: they assemble command lines
 * for the client and for spire-call, and script text that brings a player into the lobby.
 * Configurations, scripts, logs and the database go into the stack's one temporary folder.
 */
#include "stack.h"

#include <random>

namespace spire::e2e {
namespace {

// Applies to each wait on its own, so a constructor whose services both stay silent takes about
// twice this long to fail.
constexpr double kStartSeconds = 30;

std::string RandomText(size_t length) {
    static const char kAlphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string out;
    // The array's size counts its terminating NUL; subtracting 1 keeps the index within the 62
    // letters and digits.
    for (size_t i = 0; i < length; ++i) out += kAlphabet[device() % (sizeof kAlphabet - 1)];
    return out;
}

// 32 random bytes in standard base64, the form of the shared ticket secret.
std::string RandomSecret() {
    static const char kBase64[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::random_device device;
    // One byte more than the secret, left at zero, so that the last group of three can be read
    // without running past the array.
    unsigned char bytes[33] = {};
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<unsigned char>(device());
    std::string out;
    // Eleven groups of three bytes give 44 characters. In the last one (i = 30) byte 31 is still
    // real but byte 32 is the filler, so the text ends in exactly one '='.
    for (int i = 0; i < 33; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < 32 ? kBase64[(v >> 6) & 63] : '=';
        out += i + 2 < 32 ? kBase64[v & 63] : '=';
    }
    return out;
}

// The `[game] admins` list of the service's configuration.
std::string AdminList(const std::vector<std::string>& admins) {
    std::string out = "[";
    // A size above 1 means a name already follows the bracket, so a comma is due: {"a", "b"}
    // becomes ["a", "b"], and no names give [].
    for (const std::string& name : admins) out += (out.size() > 1 ? ", \"" : "\"") + name + "\"";
    return out + "]";
}

}  // namespace

LocalStack::LocalStack(const GameSettings& game, const MoreSettings& more) {
    // One value goes into both services' [tickets] tables, and the stack keeps it for tests that
    // need it themselves.
    const std::string secret = RandomSecret();
    m_secret = secret;
    const std::string appUser = "e2e" + RandomText(6);
    const std::string appPassword = RandomText(24);
    // Port 0 lets the system pick a free port, so stacks can run side by side. Sign-ups made
    // through the stack all come from loopback and count against a single address, hence the high
    // limit.
    const std::string serviceConfig = m_dir.Write("service.toml",
                                                  "[http]\nlisten = \"127.0.0.1:0\"\n"
                                                  "[app]\nuser_name = \"" +
                                                      appUser +
                                                      "\"\n"
                                                      "password = \"" +
                                                      appPassword +
                                                      "\"\n"
                                                      "[game]\nstatus = \"" +
                                                      game.status +
                                                      "\"\n"
                                                      "version_code = \"" +
                                                      game.versionCode +
                                                      "\"\n"
                                                      "admins = " +
                                                      AdminList(game.admins) +
                                                      "\n"
                                                      "[limits]\nsignup_per_address = 1000\n"
                                                      "[tickets]\nsecret = \"" +
                                                      secret + "\"\n");
    m_service = std::make_unique<ChildProcess>(
        std::vector<std::string>{SPIRE_SERVICE_PATH, "--config", serviceConfig, "--db",
                                 "sqlite:" + m_dir.Path() + "/service.db"},
        m_dir.Path() + "/service.log");
    // The port is known only once the service has logged it; the pattern's group picks out the
    // digits.
    const std::string servicePort =
        m_service->WaitForLog(R"(listening on 127\.0\.0\.1:(\d+))", kStartSeconds);
    // The room service tells the game service when a player has left.
    m_roomsSettings = "[game_service]\naddress = \"http://127.0.0.1:" + servicePort +
                      "\"\n"
                      "[tickets]\nsecret = \"" +
                      secret + "\"\n" + "[limits]\n" + more.roomsLimits;
    // Needs m_roomsSettings filled in, since StartRooms appends it to the configuration it writes.
    const std::string roomsLine = StartRooms("127.0.0.1:0", "127.0.0.1:0");
    // Checked only after both starts, so both process objects exist and the error can quote both
    // logs. It must also precede std::stoi, which throws on an empty string.
    if (servicePort.empty() || roomsLine.empty()) {
        m_error = "services did not start:\n" + ReadFile(m_service->LogPath()) +
                  ReadFile(m_rooms->LogPath());
        return;
    }
    m_servicePort = std::stoi(servicePort);
    const std::string roomsAddress = roomsLine.substr(0, roomsLine.find(','));
    m_roomsAddress = roomsAddress;
    const std::string chatAddress = roomsLine.substr(roomsLine.rfind(' ') + 1);
    m_chatAddress = chatAddress;
    // The extra client lines land between the [rooms] address and the [chat] header, so they
    // belong to [rooms] and, when present, must end with a newline.
    m_clientConfig =
        m_dir.Write("client.toml", "[service]\naddress = \"http://127.0.0.1:" + servicePort +
                                       "/gameservice.asmx/\"\n"
                                       "user_name = \"" +
                                       appUser +
                                       "\"\n"
                                       "password = \"" +
                                       appPassword +
                                       "\"\n"
                                       "[rooms]\naddress = \"" +
                                       roomsAddress + "\"\n" + more.clientRooms +
                                       "[chat]\naddress = \"" + chatAddress +
                                       "\"\n"
                                       "app_id = \"spire-e2e\"\n");
    m_ok = true;
}

// Used for the first start and for restarts; each run gets its own configuration and log, so the
// wait cannot be met by a line an earlier run logged.
std::string LocalStack::StartRooms(const std::string& rooms, const std::string& chat) {
    // The counter is raised before it is printed: the first start gives "rooms", the second
    // "rooms2", the third "rooms3".
    const std::string name = "rooms" + (m_roomsStarts++ ? std::to_string(m_roomsStarts) : "");
    const std::string config = m_dir.Write(name + ".toml", "[server]\nlisten = \"" + rooms +
                                                               "\"\n"
                                                               "[chat]\nlisten = \"" +
                                                               chat + "\"\n" + m_roomsSettings);
    // The old process object has to go before the new one is built; a plain assignment would start
    // the new process while the old object still existed.
    m_rooms.reset();
    m_rooms = std::make_unique<ChildProcess>(
        std::vector<std::string>{SPIRE_ROOMS_PATH, "--config", config},
        m_dir.Path() + "/" + name + ".log");
    return m_rooms->WaitForLog(R"(rooms on (127\.0\.0\.1:\d+, chat on 127\.0\.0\.1:\d+))",
                               kStartSeconds);
}

// Reuses the addresses recorded at the first start instead of port 0, so the client configuration
// already written stays valid. It therefore needs a stack that started successfully.
bool LocalStack::RestartRooms() {
    m_rooms->Kill();
    if (StartRooms(m_roomsAddress, m_chatAddress).empty()) {
        m_error = "the room service did not start again:\n" + ReadFile(m_rooms->LogPath());
        return false;
    }
    return true;
}

// `script` is the path of a script file here, whereas Play and StartClient take the script's text.
// Clients of one stack share the "shots" folder, so their screenshot names should differ.
std::vector<std::string> ClientArgs(const LocalStack& stack, const std::string& dataDir,
                                    const std::string& script) {
    return {SPIRE_CLIENT_PATH,  "--headless",
            "--config",         stack.ClientConfigPath(),
            "--data-dir",       dataDir,
            "--script",         script,
            "--screenshot-dir", stack.Dir().Path() + "/shots"};
}

// Blocks until the client ends or the time limit is reached. The caller chooses the data folder,
// so successive runs can share one.
ProcessResult Play(const LocalStack& stack, const std::string& dataDir, const std::string& name,
                   const std::string& script) {
    return RunProcess(ClientArgs(stack, dataDir, stack.Dir().Write(name + ".txt", script)),
                      kClientSeconds);
}

// `name` also selects the data folder, so clients running side by side need different names.
std::unique_ptr<ChildProcess> StartClient(const LocalStack& stack, const std::string& name,
                                          const std::string& script) {
    return std::make_unique<ChildProcess>(ClientArgs(stack, stack.Dir().Path() + "/" + name,
                                                     stack.Dir().Write(name + ".txt", script)),
                                          stack.Dir().Path() + "/" + name + ".log");
}

// The script ends by waiting for the joined state, not just the lobby scene, so lines appended to
// it start from a connected client.
std::string SignUpAndEnterLobby(const std::string& user, const std::string& password) {
    return "expect-scene LoginScene 30\n"
           "click LoginController.CreateAccountScene\n"
           "expect-scene SignUpScene 10\n"
           "type CreateAccountController.Email \"" +
           user +
           "@example.org\"\n"
           "type CreateAccountController.Username " +
           user +
           "\n"
           "type CreateAccountController.Password " +
           password +
           "\n"
           "type CreateAccountController.Password2 " +
           password +
           "\n"
           "click CreateAccountController.CreateAccount\n"
           "expect-text CreateAccountController.Result \"Successfully created!\" 20\n"
           "click CreateAccountController.LoginScene\n"
           "expect-scene Lobby 30\n"
           "expect-text LobbySceneController.connectionState \": Joined\" 30\n";
}

// Ends in the same state as SignUpAndEnterLobby, so the same lines can follow either.
std::string SignInAndEnterLobby(const std::string& user, const std::string& password) {
    return "expect-scene LoginScene 30\n"
           "type LoginController.Username " +
           user +
           "\n"
           "type LoginController.Password " +
           password +
           "\n"
           "click LoginController.Login\n"
           "expect-scene Lobby 30\n"
           "expect-text LobbySceneController.connectionState \": Joined\" 30\n";
}

// An empty `as.user` sends the operation without a login. Otherwise the arguments become, for
// example, --login ada1815 GetAllExpCaps ada1815, with the login option ahead of the operation.
ProcessResult SpireCall(const LocalStack& stack, std::vector<std::string> operation,
                        const SignIn& as) {
    std::vector<std::string> argv{SPIRE_CALL_PATH, "--config", stack.ClientConfigPath()};
    ProcessOptions options;
    if (!as.user.empty()) {
        argv.insert(argv.end(), {"--login", as.user});
        // The password travels in the environment and stays out of the argument list.
        options.environment.push_back("SPIRE_CALL_PASSWORD=" + as.password);
    }
    argv.insert(argv.end(), operation.begin(), operation.end());
    return RunProcess(argv, kClientSeconds, options);
}

}  // namespace spire::e2e
