#pragma once
// A game service on loopback for the client's tests: a LoopbackHttpServer that answers each
// stored procedure with a canned reply, ServiceWorker configured to reach it, a fresh engine and
// a fresh in-memory preference store.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "platform/credential_store.h"
#include "platform/http_client.h"
#include "platform/settings_store.h"
#include "service/service_request.h"
#include "service/service_worker.h"
#include "testsupport/loopback_http_server.h"

namespace spire::testing {

// One row element: "<Table>" + "<col>value</col>"… + "</Table>"; an empty value is written as the
// empty element.
inline std::string Row(const std::vector<std::pair<std::string, std::string>>& columns) {
    std::string row = "<Table diffgr:id=\"Table\">";
    for (const auto& [name, value] : columns)
        row += value.empty() ? "<" + name + " />" : "<" + name + ">" + value + "</" + name + ">";
    return row + "</Table>";
}

// A reply document around the rows, with the preamble such a service sends.
inline std::string Reply(const std::vector<std::string>& rows) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><DataSet xmlns=\"http://tempuri.org/\">"
        "<diffgr:diffgram><NewDataSet>";
    for (const std::string& row : rows) body += row;
    return body + "</NewDataSet></diffgr:diffgram></DataSet>";
}

// An inventory reply of `entries` leather hats (one a slot) with codes from `firstCode` on.
inline std::string HatsInventory(int entries, int firstCode = 100) {
    std::vector<std::string> rows;
    for (int i = 0; i < entries; ++i)
        rows.push_back(Row({{"ItemCode", std::to_string(firstCode + i)},
                            {"ItemTemplateCode", "13"},
                            {"Stack", "1"},
                            {"Stackable", "false"},
                            {"ItemTemplateName", "Leather Hat"},
                            {"ItemTypeCode", "13"}}));
    return Reply(rows);
}

class ServiceTest : public ::testing::Test {
  protected:
    static constexpr const char* kBasePath = "svc/gameservice.asmx/";
    static constexpr const char* kAppUser = "spire-app";
    static constexpr const char* kAppPassword = "app secret!";

    ServiceTest() { Configure(5); }
    ~ServiceTest() override { ServiceWorker::Http().WaitForPending(); }

    void Configure(double timeoutSeconds) {
        ServiceSettings settings;
        settings.address = server.Url(kBasePath);
        settings.userName = kAppUser;
        settings.password = kAppPassword;
        settings.timeoutSeconds = timeoutSeconds;
        ServiceWorker::Configure(settings);
        ServiceWorker::UseMemoryPreferences();
    }

    // Each procedure named here gets its body; every other gets the empty body.
    void Serve(std::map<std::string, std::string> bodies) {
        server.SetHandler([bodies = std::move(bodies)](const std::string& target) {
            CannedReply reply;
            const size_t at = target.find("&name=");
            const size_t end = target.find('&', at + 1);
            auto it = bodies.find(target.substr(at + 6, end - at - 6));
            if (it != bodies.end()) reply.body = it->second;
            return reply;
        });
    }

    // The request target the frame must produce for this procedure and parameter list.
    static std::string Target(const std::string& procedure, const std::string& parameters) {
        return "/" + std::string(kBasePath) + "Service_GET?UserName=" + kAppUser +
               "&Password=app%2520secret%2521&name=" + procedure +
               "&parametreler=" + ServiceWorker::URLFixer(parameters);
    }

    std::string LastTarget() const {
        const auto targets = server.Targets();
        return targets.empty() ? "" : targets.back();
    }

    // The log lines written since the test began.
    std::vector<std::string> LogSinceStart() const { return Debug::LinesSince(m_firstLine); }

    Component* NewOwner() { return GameObject::Create("owner")->AddComponent<Component>(); }

    LoopbackHttpServer server;
    Engine engine;

  private:
    uint64_t m_firstLine = Debug::LineCount();
};

}  // namespace spire::testing
