#pragma once
// The fixture of the economy and item tests: a service on either backend with two players, and
// readers for the lists the client reads.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gameservice/http_server.h"
#include "gameservice/rules.h"
#include "gameservice/service.h"
#include "test_support.h"

namespace spire::gameservice::test {

// The rows of a reply, each as its column map (the client's cut: rows end with "</Table").
std::vector<std::map<std::string, std::string>> Rows(const std::string& reply);

// One whole number from a query run on the database directly.
long long QueryNumber(const std::string& databaseUrl, const std::string& query);

class EconomyTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override;
    void TearDown() override;

    HttpResponse Call(const std::string& procedure, const std::vector<std::string>& args);
    int Status(const std::string& procedure, const std::vector<std::string>& args) {
        return Call(procedure, args).status;
    }
    void CreatePlayer(const std::string& name);
    // Sets columns of a player's row ("gold = 100, soul = 5").
    void SetPlayer(const std::string& name, const std::string& assignments);
    long long PlayerNumber(const std::string& name, const std::string& column);

    // Gold, souls and rubies as the stats reply has them.
    std::vector<long long> Money(const std::string& name);
    std::vector<std::map<std::string, std::string>> Inventory(const std::string& name);
    std::vector<std::map<std::string, std::string>> Equips(const std::string& name);
    std::vector<std::map<std::string, std::string>> Shop(const std::string& name);
    std::vector<std::map<std::string, std::string>> FullInfo(long long code);
    std::map<std::string, long long> Totals(const std::string& name);

    // Creates an item (as a merchant purchase does) and returns its code.
    long long NewItem(const std::string& name, int level, int templateCode);

    // Serves the service over HTTP on loopback; returns the port.
    uint16_t ServeHttp();

    TempDir m_dir;
    std::string m_url;
    ServiceConfig m_config;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<HttpServer> m_server;
};

}  // namespace spire::gameservice::test
