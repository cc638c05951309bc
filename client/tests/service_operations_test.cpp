// Every operation of the index against a service on loopback: its procedure, the parameters in
// the order sent, and its waiting mode.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "model/game_data.h"
#include "player/player_controller.h"
#include "service/operation_index.h"
#include "service_fixture.h"

namespace spire::testing {
namespace {

using service_request::ParameterList;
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

struct OperationCase {
    std::string name;
    WaitMode mode;
    std::string procedure;
    std::string parameters;  // before URLFixer
    std::function<void(PlayerController*, Component*)> call;
};

std::vector<OperationCase> AllOperations() {
    using P = PlayerController*;
    using C = Component*;
    const auto B = WaitMode::Blocking, A = WaitMode::Awaiting, U = WaitMode::Unawaited;
    return {
        {"GetGameDefault", B, "sp_PlayerGetGameDefault", "''", [](P, C) { W::GetGameDefault(); }},
        {"CreateAccount", B, "sp_CreateAccount", "'a@b.c','O''Neil','p w'",
         [](P, C) { W::CreateAccount("a@b.c", "O'Neil", "p w"); }},
        {"LoginToGame", B, "sp_PlayerLogin", "'deniz','secret'",
         [](P, C) { W::LoginToGame("deniz", "secret"); }},
        {"SetLastOnlineByName", A, "sp_PlayerSetLastOnlineByName", "'deniz'",
         [](P, C o) { o->StartRoutine(W::SetLastOnlineByName("deniz")); }},
        {"ChangeField", A, "sp_PlayerChangeField", "'deniz','Tower_Floor_5'",
         [](P, C o) { o->StartRoutine(W::ChangeField("deniz", "Tower_Floor_5")); }},
        {"SyncronizeStats", B, "sp_PlayerSyncronizeWithField",
         "'deniz','Town','120','40','5','6','7','8','61','35','0'",
         [](P, C) { W::SyncronizeStats("deniz", "Town", 120, 40, 5, 6, 7, 8, 61, 35, 0); }},
        {"SyncronizeStats_SetPos", A, "sp_PlayerSyncronize",
         "'deniz','120','40','-5','6','7','8000000000','61','35','0'",
         [](P, C o) {
             o->StartRoutine(
                 W::SyncronizeStats_SetPos("deniz", 120, 40, -5, 6, 7, 8000000000, 61, 35, 0));
         }},
        {"GetAllExpCaps", B, "sp_PlayerGetAllStats", "'deniz'",
         [](P, C) { W::GetAllExpCaps("deniz"); }},
        {"PlayerGetBaseExp", B, "sp_PlayerGetBaseExp", "'deniz','-12'",
         [](P, C) { W::PlayerGetBaseExp("deniz", -12); }},
        {"SwitchClass", B, "sp_PlayerSwitched", "'deniz','3'",
         [](P, C) { W::SwitchClass("deniz", 3); }},
        {"PlayerChangeSkills", B, "sp_PlayerChangeSkills", "'deniz','2','3','1','11'",
         [](P, C) { W::PlayerChangeSkills("deniz", 2, 3, 1, 11); }},
        {"GainGold", A, "sp_PlayerGainGold", "'deniz','75'",
         [](P, C o) { o->StartRoutine(W::GainGold("deniz", 75)); }},
        {"GainMoney", B, "sp_PlayerGainMoney", "'deniz','-250','0','0'",
         [](P, C) { W::GainMoney("deniz", -250, 0, 0); }},
        {"GainMoney_MT", A, "sp_PlayerGainMoney", "'deniz','0','0','-30'",
         [](P, C o) { o->StartRoutine(W::GainMoney_MT("deniz", 0, 0, -30)); }},
        {"BuyInventorySlot", B, "sp_PlayerBuyInventorySlot", "'deniz'",
         [](P, C) { W::BuyInventorySlot("deniz"); }},
        {"BuyShopSlot", B, "sp_PlayerBuyShopSlot", "'deniz'",
         [](P, C) { W::BuyShopSlot("deniz"); }},
        {"PlayerBuyVIP", B, "sp_PlayerBuyVIP", "'deniz'", [](P, C) { W::PlayerBuyVIP("deniz"); }},
        {"PlayerBuyConsealPower", B, "sp_PlayerBuyConsealPower", "'deniz'",
         [](P, C) { W::PlayerBuyConsealPower("deniz"); }},
        {"PlayerToggleConsealPower", B, "sp_PlayerToggleConsealPower", "'deniz','1'",
         [](P, C) { W::PlayerToggleConsealPower("deniz", "1"); }},
        {"PlayerBlessedByZeus", A, "sp_PlayerBlessedByZeus", "'deniz','2'",
         [](P, C o) { o->StartRoutine(W::PlayerBlessedByZeus("deniz", 2)); }},
        {"ChatCommand", B, "sp_PlayerChatCommand", "'deniz','Gold','1000'",
         [](P, C) { W::ChatCommand("deniz", "Gold", 1000); }},
        {"GetItemFullInfo", B, "sp_PlayerGetItemFullInfo", "'42'",
         [](P, C) { W::GetItemFullInfo(42); }},
        {"GetAllItemsTemplate", B, "sp_PlayerGetAllItemTemplates", "''",
         [](P, C) { W::GetAllItemsTemplate(); }},
        {"GetShopItemsPersonal_Count", B, "sp_PlayerGetShopItemsPersonal", "'seller'",
         [](P p, C) { W::GetShopItemsPersonal_Count("seller", p); }},
        {"GetShopItemsPersonal", A, "sp_PlayerGetShopItemsPersonal", "'seller'",
         [](P p, C o) { o->StartRoutine(W::GetShopItemsPersonal("seller", p)); }},
        {"GetShopItemsInventory", A, "sp_PlayerGetShopItems", "'1'",
         [](P p, C o) { o->StartRoutine(W::GetShopItemsInventory("deniz", 1, p)); }},
        {"GetPlayerInventory", A, "sp_PlayerGetInventory", "'deniz'",
         [](P p, C o) { o->StartRoutine(W::GetPlayerInventory("deniz", p)); }},
        {"GetPlayerEquips", A, "sp_PlayerGetEquips", "'deniz'",
         [](P p, C o) { o->StartRoutine(W::GetPlayerEquips("deniz", p)); }},
        {"GetEquippedItemsAttributes", A, "sp_PlayerGetEquipItemsAttributes", "'deniz'",
         [](P p, C o) { o->StartRoutine(W::GetEquippedItemsAttributes("deniz", p)); }},
        {"EquipItem", B, "sp_PlayerEquipItem", "'42'", [](P, C) { W::EquipItem(42); }},
        {"UnequipItem", B, "sp_PlayerUnequipItem", "'42'", [](P, C) { W::UnequipItem(42); }},
        {"ConsumeItem", B, "sp_ConsumeItem", "'42'", [](P, C) { W::ConsumeItem(42); }},
        {"DestroyItem", B, "sp_DestroyItem", "'42'", [](P, C) { W::DestroyItem(42); }},
        {"DestroyItem_MT", A, "sp_DestroyItem", "'43'",
         [](P, C o) { o->StartRoutine(W::DestroyItem_MT(43)); }},
        {"RecycleItem", B, "sp_RecycleItem", "'42'", [](P, C) { W::RecycleItem(42); }},
        {"PlayerStoreItem", B, "sp_PlayerStoreItem", "'42','100','0','5'",
         [](P, C) { W::PlayerStoreItem(42, 100, 0, 5); }},
        {"PlayerDropNewItemFromMob", U, "sp_PlayerDropNewItemFromMob", "'deniz','7','21'",
         [](P, C o) { o->StartRoutine(W::PlayerDropNewItemFromMob("deniz", 7, 21)); }},
        {"PlayerPickExistingItme", U, "sp_PlayerPickExistingItme", "'deniz','42'",
         [](P, C o) { o->StartRoutine(W::PlayerPickExistingItme("deniz", 42)); }},
        {"PlayerCreateNewItem", U, "sp_PlayerCreateNewItem", "'deniz','0','1'",
         [](P, C o) { o->StartRoutine(W::PlayerCreateNewItem("deniz", 0, 1)); }},
        {"PlayerBuyStackables", U, "sp_PlayerBuyStackables", "'deniz','0','46','9'",
         [](P, C o) { o->StartRoutine(W::PlayerBuyStackables("deniz", 0, 46, 9)); }},
        {"PlayerCollectItem", U, "sp_PlayerCollectItem", "'deniz','42','1','150'",
         [](P, C o) { o->StartRoutine(W::PlayerCollectItem("deniz", 42, 1, 150)); }},
    };
}

TEST_F(ServiceOperations, EachOperationSendsItsProcedureAndParametersInItsMode) {
    for (const OperationCase& c : AllOperations()) {
        SCOPED_TRACE(c.name);
        const size_t requestsBefore = server.RequestCount();
        const size_t repliesBefore = server.RepliesSent();
        if (c.mode == WaitMode::Unawaited) {
            server.SetHandler([](const std::string&) {
                CannedReply reply;
                reply.delivery = CannedReply::Delivery::Held;
                return reply;
            });
        } else {
            server.ReplyWith("");
        }

        c.call(curr, owner);

        if (c.mode == WaitMode::Unawaited) {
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
        EXPECT_EQ(LastTarget(), Target(c.procedure, c.parameters));

        const OperationInfo* info = FindOperation(c.name);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->procedure, c.procedure);
        EXPECT_EQ(info->mode, c.mode);
    }
}

TEST_F(ServiceOperations, TheIndexListsExactlyTheOperationsThatExist) {
    std::set<std::string> tested, indexed;
    for (const OperationCase& c : AllOperations()) tested.insert(c.name);
    for (const OperationInfo& op : OperationIndex()) indexed.insert(std::string(op.name));
    EXPECT_EQ(tested, indexed);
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
