// Two spire-service processes on one PostgreSQL behind nginx (the configuration of
// scripts/cluster-nginx.conf.in): requests go to both, a replica killed with SIGKILL loses
// nothing that was answered and its traffic goes to the other, and the login limits hold across
// the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "gameservice/config.h"
#include "gameservice/procedures.h"
#include "test_support.h"
#include "testsupport/process.h"

namespace spire::gameservice::test {
namespace {

using spire::testing::ChildProcess;

const char* kNginx = "/usr/sbin/nginx";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int Occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// A free loopback port for nginx (which, unlike the replicas, cannot report the one it took).
uint16_t FreePort() {
    spire::testing::ProcessResult r = spire::testing::RunProcess(
        {"/usr/bin/python3", "-c",
         "import socket; s=socket.socket(); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])"},
        30);
    return static_cast<uint16_t>(std::stoi(r.output));
}

class ReplicasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_url = DatabaseUrlFor(Backend::Postgres, m_dir);
        ASSERT_FALSE(m_url.empty()) << "PostgreSQL 15 is needed (scripts/setup)";
        ASSERT_TRUE(std::ifstream(kNginx).good()) << "nginx is needed (scripts/setup)";
    }

    // Starts the replicas, then nginx in front of them.
    void Start(int loginPerAccountAddress = 10) {
        std::string servers;
        for (int i = 0; i < 2; ++i) {
            const std::string config = m_dir.File("replica" + std::to_string(i) + ".toml");
            std::ofstream(config) << "[http]\nlisten = \"127.0.0.1:0\"\n"
                                  << "trusted_proxies = [\"127.0.0.1\"]\n"
                                  << "[metrics]\nlisten = \"\"\n"
                                  << "[app]\nuser_name = \"app\"\npassword = \"app pass\"\n"
                                  << "[database]\nurl = \"" << m_url << "\"\nworkers = 2\n"
                                  << "[tickets]\nsecret = \"" << TestConfig("").ticketSecret
                                  << "\"\n[limits]\nlogin_per_account_address = "
                                  << loginPerAccountAddress << "\n"
                                  << "[security]\npassword_ops_limit = 1\n"
                                  << "password_mem_limit_kib = 8\n";
            m_replicas[i] = std::make_unique<ChildProcess>(
                std::vector<std::string>{SPIRE_SERVICE_BINARY, "--config", config},
                m_dir.File("replica" + std::to_string(i) + ".log"));
            const std::string port =
                m_replicas[i]->WaitForLog("listening on 127\\.0\\.0\\.1:([0-9]+)", 60);
            ASSERT_FALSE(port.empty()) << m_replicas[i]->Log();
            m_ports[i] = static_cast<uint16_t>(std::stoi(port));
            servers += "server 127.0.0.1:" + port + " max_fails=1 fail_timeout=60s;\n";
        }
        m_config = LoadConfig(m_dir.File("replica0.toml"));

        // The free port can be taken by someone else before nginx binds it: then another one.
        std::string error;
        for (int attempt = 0; attempt < 5; ++attempt) {
            error = StartNginx(servers);
            if (error.empty()) return;
            if (error.find("Address already in use") == std::string::npos) break;
        }
        FAIL() << error;
    }

    // Starts nginx on a free port; what went wrong, or "" when it answers.
    std::string StartNginx(const std::string& servers) {
        m_nginxPort = FreePort();
        std::string conf = ReadFile(SPIRE_NGINX_TEMPLATE);
        if (conf.empty()) return "no nginx template at " SPIRE_NGINX_TEMPLATE;
        conf = Replace(conf, "@DIR@", m_dir.Path());
        conf = Replace(conf, "@LISTEN@", "127.0.0.1:" + std::to_string(m_nginxPort));
        conf = Replace(conf, "@SERVERS@", servers);
        std::ofstream(m_dir.File("nginx.conf")) << conf;
        m_nginx = std::make_unique<ChildProcess>(
            std::vector<std::string>{kNginx, "-c", m_dir.File("nginx.conf"), "-p", m_dir.Path(),
                                     "-e", m_dir.File("nginx-start.log")},
            m_dir.File("nginx.log"));
        // Ready when it answers: /health goes through to a replica.
        for (int i = 0; i < 600; ++i) {
            try {
                HttpClient probe(m_nginxPort);
                if (probe.Get("/health").status == 200) return "";
            } catch (const std::exception&) {
            }
            if (!m_nginx->Running()) {
                return "nginx stopped: " + ReadFile(m_dir.File("nginx-error.log")) +
                       ReadFile(m_dir.File("nginx-start.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "nginx did not answer: " + ReadFile(m_dir.File("nginx-error.log"));
    }

    // A call as the client sends it: after the login with that login's ticket (whichever
    // replica made it: they share the secret).
    HttpClient::Response Call(HttpClient& client, const std::string& procedure,
                              const std::vector<std::string>& args) {
        const bool beforeLogin = procedure == "sp_PlayerLogin" || procedure == "sp_CreateAccount";
        std::vector<std::pair<std::string, std::string>> headers;
        if (!beforeLogin && !m_ticket.empty()) headers.emplace_back("Authorization", m_ticket);
        HttpClient::Response reply =
            client.Get(ProcedureTarget(m_config, procedure, args), headers);
        const std::string ticket = Column(reply.body, "RoomTicket");
        if (procedure == "sp_PlayerLogin" && !ticket.empty()) m_ticket = "Bearer " + ticket;
        return reply;
    }
    // Signs the player up, then in.
    std::string Create(HttpClient& client, const std::string& name) {
        const std::string result =
            Column(Call(client, "sp_CreateAccount", {name + "@x", name, "pw"}).body, "Result");
        if (result == "Successfully created!") {
            EXPECT_EQ(RowCount(Call(client, "sp_PlayerLogin", {name, "pw"}).body), 1);
        }
        return result;
    }
    // Requests of a procedure in a replica's request log (standard error).
    int Served(int replica, const std::string& procedure) {
        return Occurrences(ReadFile(m_replicas[replica]->LogPath()),
                           "procedure=" + procedure + " ");
    }

    TempDir m_dir;
    std::string m_url;
    ServiceConfig m_config;
    std::unique_ptr<ChildProcess> m_replicas[2];
    uint16_t m_ports[2] = {0, 0};
    std::unique_ptr<ChildProcess> m_nginx;
    uint16_t m_nginxPort = 0;
    std::string m_ticket;  // "Bearer …" of the last login
};

TEST_F(ReplicasTest, RequestsGoToBothReplicasAndSeeOneDatabase) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A sign-up on one replica, directly; logins through nginx, from another client address.
    HttpClient direct(m_ports[0]);
    ASSERT_EQ(Create(direct, "deniz"), "Successfully created!");
    HttpClient client(m_nginxPort, "127.0.0.2");
    for (int i = 0; i < 8; ++i) {
        const auto reply = Call(client, "sp_PlayerLogin", {"deniz", "pw"});
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(RowCount(reply.body), 1) << i;
        EXPECT_FALSE(Column(reply.body, "RoomTicket").empty());
    }
    // A write through one replica is read through the other.
    ASSERT_EQ(Call(client, "sp_PlayerGainGold", {"deniz", "25"}).status, 200);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Column(Call(client, "sp_PlayerGetAllStats", {"deniz"}).body, "PlayerGold"),
                  std::to_string(25 + DefaultRules().start.gold));
    for (int replica : {0, 1}) {
        EXPECT_GE(Served(replica, "sp_PlayerLogin"), 3) << "logins are shared out in turn";
        EXPECT_EQ(Served(replica, "sp_PlayerGetAllStats"), 1);
        // Counted for the client nginx saw, not for nginx.
        EXPECT_NE(ReadFile(m_replicas[replica]->LogPath())
                      .find("remote=127.0.0.2 procedure=sp_PlayerLogin"),
                  std::string::npos);
    }
}

TEST_F(ReplicasTest, AKilledReplicasTrafficGoesToTheOtherAndNothingAnsweredIsLost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HttpClient client(m_nginxPort);
    ASSERT_EQ(Create(client, "deniz"), "Successfully created!");
    const long long start = DefaultRules().start.gold;
    long long gained = 0;
    // Writes through both replicas, each answered before the next.
    for (int i = 1; i <= 6; ++i) {
        ASSERT_EQ(Call(client, "sp_PlayerGainGold", {"deniz", std::to_string(i)}).status, 200);
        gained += i;
    }
    ASSERT_GE(Served(0, "sp_PlayerGainGold"), 1);
    ASSERT_GE(Served(1, "sp_PlayerGainGold"), 1);
    m_replicas[0]->Kill();

    // Reads are passed on to the live replica: every one is answered, with every write made.
    for (int i = 0; i < 6; ++i) {
        const auto reply = Call(client, "sp_PlayerGetAllStats", {"deniz"});
        ASSERT_EQ(reply.status, 200) << i;
        EXPECT_EQ(Column(reply.body, "PlayerGold"), std::to_string(start + gained)) << i;
        ASSERT_EQ(RowCount(Call(client, "sp_PlayerLogin", {"deniz", "pw"}).body), 1) << i;
    }
    const std::string nginxLog = ReadFile(m_dir.File("nginx-error.log"));
    EXPECT_TRUE(nginxLog.find("Connection refused") != std::string::npos ||
                nginxLog.find("prematurely closed") != std::string::npos)
        << "a read met the dead replica and was passed on: " << nginxLog;
    // Writes are never sent twice: one that meets the dead replica is answered 502 (none has,
    // since the reads above already took it out) and changes nothing; the rest go through.
    int refused = 0;
    for (int i = 1; i <= 6; ++i) {
        const int status = Call(client, "sp_PlayerGainGold", {"deniz", "100"}).status;
        if (status == 200) {
            gained += 100;
        } else {
            EXPECT_EQ(status, 502);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 0) << "the dead replica was out of the rotation already";
    EXPECT_EQ(Column(Call(client, "sp_PlayerGetAllStats", {"deniz"}).body, "PlayerGold"),
              std::to_string(start + gained));
    EXPECT_GE(Served(1, "sp_PlayerGainGold"), 6) << "the live replica took the writes";
}

// A write is never sent to a second replica (it may have been committed by the first): the one
// that meets the dead replica is answered 502 and changes nothing, and the dead replica is out
// of the rotation from then on.
TEST_F(ReplicasTest, AWriteThatMeetsADeadReplicaIsRefusedAndNotSentTwice) {
    ASSERT_NO_FATAL_FAILURE(Start());
    HttpClient client(m_nginxPort);
    ASSERT_EQ(Create(client, "deniz"), "Successfully created!");
    m_replicas[0]->Kill();
    long long gained = 0;
    std::vector<int> statuses;
    // Requests go to the replicas in turn: one of two meets the dead one.
    for (int i = 0; i < 2; ++i) {
        statuses.push_back(Call(client, "sp_PlayerGainGold", {"deniz", "7"}).status);
        if (statuses.back() == 200) gained += 7;
    }
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 502), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Call(client, "sp_PlayerGainGold", {"deniz", "7"}).status, 200) << i;
        gained += 7;
    }
    EXPECT_EQ(Column(Call(client, "sp_PlayerGetAllStats", {"deniz"}).body, "PlayerGold"),
              std::to_string(DefaultRules().start.gold + gained));
}

TEST_F(ReplicasTest, LoginFailuresThroughEitherReplicaCountTogether) {
    ASSERT_NO_FATAL_FAILURE(Start(3));
    HttpClient owner(m_nginxPort, "127.0.0.2");
    ASSERT_EQ(Create(owner, "deniz"), "Successfully created!");
    HttpClient guesser(m_nginxPort, "127.0.0.3");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowCount(Call(guesser, "sp_PlayerLogin", {"deniz", "guess"}).body), 0);
    EXPECT_GE(Served(0, "sp_PlayerLogin"), 1);
    EXPECT_GE(Served(1, "sp_PlayerLogin"), 1);
    // Two more, one on each replica: both refuse the right password from that address.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RowCount(Call(guesser, "sp_PlayerLogin", {"deniz", "pw"}).body), 0) << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RowCount(Call(owner, "sp_PlayerLogin", {"deniz", "pw"}).body), 1) << i;
}

// scripts/cluster-services: the whole cluster from one command, one address printed, stopped by
// the other.
TEST(ClusterScriptTest, StartsACluster_ServesThroughItsAddressAndStopsEverything) {
    TempDir dir;
    // PostgreSQL runs as its own user when the tests run as root: it passes through this folder.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    const std::string folder = dir.Path() + "/cluster";
    const std::string script = std::string(SPIRE_SCRIPTS_DIR) + "/cluster-services";
    spire::testing::ProcessOptions options = spire::testing::OutputOnly();
    options.environment = {std::string("SPIRE_SERVICE_BIN=") + SPIRE_SERVICE_BINARY};
    // Stopped whatever happens to the test.
    struct Stop {
        std::vector<std::string> argv;
        spire::testing::ProcessOptions options;
        ~Stop() { spire::testing::RunProcess(argv, 60, options); }
    } stop{{script, "stop", folder}, options};

    const auto started = spire::testing::RunProcess({script, "start", folder}, 120, options);
    ASSERT_EQ(started.exitCode, 0) << started.output;
    std::smatch address;
    ASSERT_TRUE(
        std::regex_match(started.output, address, std::regex("http://127\\.0\\.0\\.1:([0-9]+)\n")))
        << started.output;
    const auto port = static_cast<uint16_t>(std::stoi(address[1].str()));

    const ServiceConfig config = LoadConfig(folder + "/replica1.toml");
    EXPECT_EQ(LoadConfig(folder + "/replica2.toml").ticketSecret, config.ticketSecret);
    {
        HttpClient client(port);
        const auto call = [&](const std::string& procedure, const std::vector<std::string>& args) {
            return client.Get(ProcedureTarget(config, procedure, args)).body;
        };
        EXPECT_EQ(Column(call("sp_CreateAccount", {"d@x", "deniz", "pw"}), "Result"),
                  "Successfully created!");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(RowCount(call("sp_PlayerLogin", {"deniz", "pw"})), 1);
    }
    for (const char* log : {"/replica1.log", "/replica2.log"})
        EXPECT_GE(Occurrences(ReadFile(folder + log), "procedure=sp_PlayerLogin "), 1) << log;

    const auto stopped = spire::testing::RunProcess({script, "stop", folder}, 60, options);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
    EXPECT_THROW(HttpClient late(port), std::exception);
    for (const char* pid : {"/replica1.pid", "/replica2.pid", "/nginx.pid", "/pg/postmaster.pid"})
        EXPECT_FALSE(std::ifstream(folder + pid).good()) << pid << " is still there";
}

// Every procedure the balancer may send twice exists (a renamed one would silently lose it).
TEST(ReplicasConfigTest, TheRetriedProceduresAreProceduresOfTheService) {
    const std::string conf = ReadFile(SPIRE_NGINX_TEMPLATE);
    const size_t begin = conf.find("map $arg_name $spire_retry {");
    ASSERT_NE(begin, std::string::npos);
    const std::string block = conf.substr(begin, conf.find('}', begin) - begin);
    const std::regex entry("\\n\\s*(sp_\\w+) 1;");
    int names = 0;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), entry);
         it != std::sregex_iterator(); ++it) {
        ++names;
        EXPECT_NE(FindProcedure((*it)[1].str()), nullptr) << (*it)[1].str();
    }
    EXPECT_GE(names, 10);
    EXPECT_EQ(block.find("sp_PlayerGainGold"), std::string::npos);
}

}  // namespace
}  // namespace spire::gameservice::test
