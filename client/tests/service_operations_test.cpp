// The operations against a service on loopback: each one of the index with its procedure, its
// parameters in the order sent and its waiting mode; then the waiting, logging and failure cases.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "contract_files.h"
#include "model/game_data.h"
#include "player/player_controller.h"
#include "service/operation_dispatch.h"
#include "service/operation_index.h"
#include "service_fixture.h"
#include "testsupport/temp_dir.h"

namespace spire::testing {
namespace {

using W = ServiceWorker;

class ServiceOperations : public ServiceTest {
  protected:
    PlayerController* curr = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    Component* owner = NewOwner();

    // Runs frames until `done`, with a watchdog instead of a deadline.
    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            engine.Tick(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

// Calls an operation the way the game does: a routine is started on `owner`.
template <OperationName Name, auto Member>
void CallOn(const std::vector<std::string>& args, PlayerController* curr, Component* owner) {
    if constexpr (std::is_same_v<decltype(Invoke<Name, Member>(args, curr)), Routine>)
        owner->StartRoutine(Invoke<Name, Member>(args, curr));
    else
        (void)Invoke<Name, Member>(args, curr);
}

using Caller = void (*)(const std::vector<std::string>&, PlayerController*, Component*);

const std::map<std::string_view, Caller>& Callers() {
#define SPIRE_TEST_CALLER(member, ...) {#member, &CallOn<#member, &W::member>},
    static const std::map<std::string_view, Caller> callers = {
        SPIRE_SERVICE_OPERATIONS(SPIRE_TEST_CALLER)};
#undef SPIRE_TEST_CALLER
    return callers;
}

// A distinct value per position, so a swap shows: texts with a quote to double, 32-bit numbers
// below zero, 64-bit ones beyond 32 bits.
std::string Sample(const OperationArg& arg, size_t i) {
    switch (arg.kind) {
        case ArgKind::Int32:
            return std::to_string(-7 * static_cast<int>(i + 1));
        case ArgKind::Int64:
            return std::to_string(8000000000LL + static_cast<long long>(i));
        default:
            return "t" + std::to_string(i) + "'O";
    }
}

// Every operation of the index, with arguments of its kinds, against the wire contract
// (docs/contract/procedures.tsv): its procedure, the parameters in the order the contract lists
// them, and its waiting mode.
TEST_F(ServiceOperations, EachOperationSendsItsProcedureAndParametersInItsMode) {
    const auto contract = ContractProcedures();
    for (const OperationInfo& op : OperationIndex()) {
        SCOPED_TRACE(op.name);
        std::vector<std::string> args;
        for (size_t i = 0; i < op.args().size(); ++i) args.push_back(Sample(op.args()[i], i));
        const auto procedure = contract.find(std::string(op.procedure));
        ASSERT_NE(procedure, contract.end()) << op.procedure << " is not in the contract";
        std::vector<service_request::Arg> expected;
        for (const ContractParameter& parameter : procedure->second.parameters) {
            size_t i = 0;
            while (i < op.args().size() && op.args()[i].name != parameter.name) ++i;
            ASSERT_LT(i, op.args().size()) << "the index has no argument " << parameter.name;
            EXPECT_EQ(ArgKindName(op.args()[i].kind), parameter.kind) << parameter.name;
            EXPECT_TRUE(op.args()[i].sent) << parameter.name;
            expected.emplace_back(args[i]);
        }

        const size_t requestsBefore = server.RequestCount();
        const size_t repliesBefore = server.RepliesSent();
        if (op.mode == WaitMode::Unawaited) {
            server.SetHandler([](const std::string&) {
                CannedReply reply;
                reply.delivery = CannedReply::Delivery::Held;
                return reply;
            });
        } else {
            server.ReplyWith("");
        }

        Callers().at(op.name)(args, curr, owner);

        if (op.mode == WaitMode::Unawaited) {
            // Back before its reply exists; the frames carry the request to the end.
            EXPECT_EQ(server.RepliesSent(), repliesBefore);
            EXPECT_EQ(W::Http().PendingCount(), 1u);
            ASSERT_TRUE(FramesUntil([&] { return server.RequestCount() > requestsBefore; }));
            server.ReleaseHeld();
            ASSERT_TRUE(FramesUntil([&] { return W::Http().PendingCount() == 0; }));
        } else {
            // The request has completed before the call returns.
            EXPECT_EQ(server.RepliesSent(), repliesBefore + 1);
        }
        ASSERT_EQ(server.RequestCount(), requestsBefore + 1);
        EXPECT_EQ(LastTarget(),
                  Target(std::string(op.procedure), service_request::ParameterList(expected)));
    }
}

TEST_F(ServiceOperations, AwaitingRoutinesWaitOneFrameAfterTheirRequest) {
    RoutineHandle h = owner->StartRoutine(W::ChangeField("deniz", "Town"));
    EXPECT_EQ(server.RepliesSent(), 1u);
    EXPECT_FALSE(h.Done());
    engine.Tick(1.0f / 60);
    engine.Tick(1.0f / 60);
    EXPECT_TRUE(h.Done());
}

TEST_F(ServiceOperations, PickingUpAnItemLogsTheRequestWithoutTheCredentials) {
    owner->StartRoutine(W::PlayerPickExistingItme("deniz", 42));
    W::Http().WaitForPending();
    bool found = false;
    for (const std::string& line : LogSinceStart()) {
        EXPECT_EQ(line.find(kAppPassword), std::string::npos) << line;
        EXPECT_EQ(line.find("app%2520secret"), std::string::npos) << line;
        EXPECT_EQ(line.find(kAppUser), std::string::npos) << line;
        if (line.find("sp_PlayerPickExistingItme") != std::string::npos &&
            line.find("'deniz','42'") != std::string::npos)
            found = true;
    }
    EXPECT_TRUE(found);
}

// The session: no ticket before the first login; then the ticket of the last login reply that
// had one goes with every request, blocking and background alike, until a new configuration.
// It stays in memory: no file of the data folder and no log line holds it.
TEST_F(ServiceOperations, EveryRequestAfterALoginCarriesTheLastLoginsTicketInMemoryOnly) {
    TempDir data;
    std::string error;
    ASSERT_TRUE(W::OpenPreferences(data.Path(), error)) << error;
    const std::string character = ReadContractFile("replies/character.xml");
    const auto loginWith = [&](const std::string& ticket) {
        std::string reply = character;
        const size_t at = reply.find("<RoomTicket>T</RoomTicket>");
        reply.replace(at, 26, "<RoomTicket>" + ticket + "</RoomTicket>");
        return reply;
    };
    std::string loginReply;
    server.SetHandler([&](const std::string& target) {
        CannedReply reply;
        if (target.find("&name=sp_PlayerLogin&") != std::string::npos) reply.body = loginReply;
        return reply;
    });
    const auto lastAuthorization = [&] { return server.Authorizations().back(); };

    W::GetGameDefault();
    EXPECT_EQ(lastAuthorization(), "");
    EXPECT_FALSE(W::HasSession());
    loginReply = loginWith("v1.first.0.9.aa");
    ASSERT_EQ(W::LoginToGame("deniz", "pw").size(), 1u);
    W::setPrefString("Username", "deniz");
    W::PlayerGetBaseExp("deniz", 5);
    EXPECT_EQ(lastAuthorization(), "Bearer v1.first.0.9.aa");
    owner->StartRoutine(W::PlayerPickExistingItme("OnTheFloor", 42));
    W::Http().WaitForPending();
    EXPECT_EQ(lastAuthorization(), "Bearer v1.first.0.9.aa") << "unawaited requests carry it too";

    loginReply = Reply({});  // a failed login keeps the session there was
    EXPECT_TRUE(W::LoginToGame("deniz", "wrong").empty());
    W::GetAllExpCaps("deniz");
    EXPECT_EQ(lastAuthorization(), "Bearer v1.first.0.9.aa");
    loginReply = loginWith("v1.second.0.9.bb");  // every login reply renews it
    ASSERT_EQ(W::LoginToGame("deniz", "pw").size(), 1u);
    W::GetAllExpCaps("deniz");
    EXPECT_EQ(lastAuthorization(), "Bearer v1.second.0.9.bb");

    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.Path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content.find("v1.first"), std::string::npos) << entry.path();
        EXPECT_EQ(content.find("v1.second"), std::string::npos) << entry.path();
    }
    for (const std::string& line : LogSinceStart())
        EXPECT_EQ(line.find("v1.second"), std::string::npos) << line;

    Configure(5);  // another service: the session is not sent there
    W::GetAllExpCaps("deniz");
    EXPECT_EQ(lastAuthorization(), "");
    EXPECT_FALSE(W::HasSession());
}

TEST_F(ServiceOperations, ASlowServiceHoldsABlockingCallOnlyUntilTheTimeOut) {
    Configure(0.3);
    server.SetHandler([](const std::string&) {
        CannedReply reply;
        reply.body = Reply({Row({{"Result", "Successfully created!"}})});
        reply.delivery = CannedReply::Delivery::Never;
        return reply;
    });
    EXPECT_TRUE(W::CreateAccount("a@b.c", "deniz", "pw").empty());
    EXPECT_EQ(W::GetGameDefault().Status, "");
    EXPECT_EQ(server.RepliesSent(), 0u);
}

TEST_F(ServiceOperations, AnUnreachableOrFailingServiceGivesNoRecords) {
    const std::string rows = Reply({Row({{"Result", "Successfully created!"}})});
    server.SetHandler([rows](const std::string&) {
        CannedReply reply;
        reply.status = 500;
        reply.body = rows;
        return reply;
    });
    EXPECT_TRUE(W::CreateAccount("a@b.c", "deniz", "pw").empty());

    ServiceSettings nowhere;
    nowhere.address = "http://127.0.0.1:1/gameservice.asmx/";
    nowhere.timeoutSeconds = 2;
    W::Configure(nowhere);
    EXPECT_TRUE(W::LoginToGame("deniz", "pw").empty());
    owner->StartRoutine(W::PlayerCollectItem("deniz", 1, 2, 3));
    W::Http().WaitForPending();
}

}  // namespace
}  // namespace spire::testing
