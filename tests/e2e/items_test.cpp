// Items in play end to end: headless clients against a real game service and room service. A
// new character kills a monster and walks over its gold and item; a player throws an item from
// the item window and another walks over it and takes it; two players standing on one spot race
// for a gold pile and an item; swords taken off and worn move the figures of the details page.
// What the service holds afterwards is read with spire-call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "room_peer.h"
#include "stack.h"

namespace spire::e2e {
namespace {

struct Account {
    std::string user, password;
    int x = 0, y = 0;  // where the character stands on the floor
};

// A whole-number column of the character record as the game service holds it now.
std::optional<long long> RecordNumber(const LocalStack& stack, const Account& a,
                                      const std::string& column) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", a.user, a.password});
    std::smatch m;
    if (!std::regex_search(login.output, m, std::regex(column + "\\s+(-?[0-9]+)\\s"))) return {};
    return std::stoll(m[1]);
}

// One entry of an inventory or equipment list at the service, in the service's order. The third
// cell is the stack's units in an inventory list, the item's type in an equipment list.
struct Entry {
    long long code = 0, templateCode = 0, third = 0;
};

// The rows of a list print (a header "ItemCode ItemTemplateCode Stack …", then one row each);
// none for "(no records)".
std::vector<Entry> ListAtService(const LocalStack& stack, const std::string& operation,
                                 const Account& a) {
    const ProcessResult result = SpireCall(stack, {operation, a.user}, {a.user, a.password});
    EXPECT_EQ(result.exitCode, 0) << operation << ": " << result.output;
    std::istringstream lines(result.output);
    std::string row;
    std::getline(lines, row);
    std::vector<Entry> out;
    while (std::getline(lines, row)) {
        std::istringstream cells(row);
        Entry e;
        if (cells >> e.code >> e.templateCode >> e.third) out.push_back(e);
    }
    return out;
}

std::optional<size_t> IndexOf(const std::vector<Entry>& list, long long code) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == code) return i;
    return std::nullopt;
}

// Units of a template in a list: a stack counts its units, an item one.
long long UnitsOf(const std::vector<Entry>& list, long long templateCode) {
    long long n = 0;
    for (const Entry& e : list)
        if (e.templateCode == templateCode) n += std::max(e.third, 1LL);
    return n;
}

// Polls until `holds` or the watchdog runs out; whether it held.
bool Eventually(const std::function<bool()>& holds, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
    }
    return true;
}

bool IsOnline(const LocalStack& stack, const Account& a) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", a.user, a.password});
    return !std::regex_search(login.output, std::regex("OnlineStatu\\s+Offline\\s"));
}

// New characters standing on `field` where each account says, ready to sign in: a field change
// counts as a heartbeat, so this waits until each reads as offline again.
void CreateOn(const LocalStack& stack, const std::string& field,
              const std::vector<Account>& accounts) {
    for (const Account& a : accounts) {
        ASSERT_NE(SpireCall(stack, {"CreateAccount", a.user + "@example.org", a.user, a.password})
                      .output.find("Successfully created!"),
                  std::string::npos)
            << a.user;
        const auto hp = RecordNumber(stack, a, "PlayerCurrentHealth");
        const auto mp = RecordNumber(stack, a, "PlayerCurrentMana");
        ASSERT_TRUE(hp && mp) << a.user;
        ASSERT_EQ(
            SpireCall(stack,
                      {"SyncronizeStats_SetPos", a.user, std::to_string(*hp), std::to_string(*mp),
                       "0", "0", "0", "0", std::to_string(a.x), std::to_string(a.y), "0"},
                      {a.user, a.password})
                .exitCode,
            0)
            << a.user;
        ASSERT_EQ(SpireCall(stack, {"ChangeField", a.user, field}, {a.user, a.password}).exitCode,
                  0)
            << a.user;
    }
    for (const Account& a : accounts)
        ASSERT_TRUE(Eventually([&] { return !IsOnline(stack, a); }, 60))
            << a.user << " stays online";
}

constexpr const char* kFloorField = "Tower_Floor_1";
constexpr const char* kFloorRoom = "S1Tower_Floor_1";

// Script lines: signed in, on the floor with its own player in place.
std::string OnTheFloor(const Account& a) {
    return SignInAndEnterLobby(a.user, a.password) +
           "click LobbySceneController.btnEnterWorld\n"
           "expect-scene TowerFloor_1 60\n"
           "expect-field PlayerController.Username " +
           a.user + " 60\n";
}

std::string AwaitPlayer(const Account& other) {
    return "expect-log \"player " + other.user + " is here\" 120\n";
}

// The item is made at the service as a merchant's sale makes it; its code.
long long GiveItem(const LocalStack& stack, const Account& a, int level, long long templateCode) {
    const std::vector<Entry> before = ListAtService(stack, "GetPlayerInventory", a);
    EXPECT_EQ(SpireCall(stack,
                        {"PlayerCreateNewItem", a.user, std::to_string(level),
                         std::to_string(templateCode)},
                        {a.user, a.password})
                  .exitCode,
              0);
    for (const Entry& e : ListAtService(stack, "GetPlayerInventory", a))
        if (e.templateCode == templateCode && !IndexOf(before, e.code)) return e.code;
    ADD_FAILURE() << "no new item of template " << templateCode;
    return 0;
}

constexpr long long kSword = 3;  // not stackable
constexpr long long kSoulBag = 109;

// The thrower opens its bag, opens the sword's window and presses Drop: the sword goes to the
// floor at the service, leaves the thrower's bag and lies above the thrower's feet. The catcher
// walks over it and takes it; the service moves it into the catcher's inventory, and the catcher's
// list holds one entry more.
TEST(Items, AThrownItemIsWalkedOverByAnotherPlayerAndMovesToItsInventory) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const Account thrower{"thrower", "fling55", 0, 0}, catcher{"catcher", "grab66", 2, 0};
    CreateOn(stack, kFloorField, {thrower, catcher});
    if (HasFatalFailure()) return;
    const long long sword = GiveItem(stack, thrower, 1, kSword);
    const auto slot = IndexOf(ListAtService(stack, "GetPlayerInventory", thrower), sword);
    ASSERT_TRUE(slot);
    const size_t throwerHeld = ListAtService(stack, "GetPlayerInventory", thrower).size();
    const size_t catcherHeld = ListAtService(stack, "GetPlayerInventory", catcher).size();
    const std::string code = std::to_string(sword);

    auto throwing = StartClient(
        stack, "thrower",
        OnTheFloor(thrower) + AwaitPlayer(catcher) +
            "click PlayerController.InvToggle\n"
            "click PlayerController.Inventory." +
            std::to_string(*slot) +
            "\n"
            "expect-field ItemWindow.ItemCode " +
            code +
            " 30\n"
            "expect-text ItemWindow.drop Drop\n"
            "click ItemWindow.DestroyItem\n"
            // The bag the press refreshed is the service's once the sword is on the floor.
            "expect-field PlayerController.InventoryCount " +
            std::to_string(throwerHeld - 1) +
            " 0\n"
            "expect-field Drop.Item.ItemCode " +
            code +
            " 30\n"
            "expect-field Drop.Item.isExisting true\n"
            "expect-log \"^destroyed$\" 120\n"  // the catcher took it
            "quit 0\n");
    auto catching = StartClient(stack, "catcher",
                                OnTheFloor(catcher) + AwaitPlayer(thrower) +
                                    "expect-field Drop.Item.ItemCode " + code +
                                    " 150\n"
                                    "tap-object Drop.Item\n"
                                    "expect-field PlayerController.moving true 10\n"
                                    "expect-log \"^destroyed$\" 60\n"
                                    "expect-field PlayerController.InventoryCount " +
                                    std::to_string(catcherHeld + 1) +
                                    "\n"
                                    "quit 0\n");
    EXPECT_EQ(throwing->Wait(kClientSeconds), 0) << ReadFile(throwing->LogPath());
    EXPECT_EQ(catching->Wait(kClientSeconds), 0) << ReadFile(catching->LogPath());

    EXPECT_TRUE(IndexOf(ListAtService(stack, "GetPlayerInventory", catcher), sword));
    EXPECT_FALSE(IndexOf(ListAtService(stack, "GetPlayerInventory", thrower), sword));
}

// A whole number after `label` in a print ("Melee-Attack Power  12"); 0 when it is not there.
long long NumberAfter(const std::string& text, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(label + "\\s+(-?[0-9]+)\\b"))) return 0;
    return std::stoll(m[1]);
}

// The "Attack Power" lines of an item at the service (a primary one, maybe a secondary), summed,
// as `reader` sees them.
long long AttackPowerOf(const LocalStack& stack, const Account& reader, long long code) {
    const std::string info =
        SpireCall(stack, {"GetItemFullInfo", std::to_string(code)}, {reader.user, reader.password})
            .output;
    long long power = 0;
    const std::regex line("Attack Power\\s+Add\\s+(\\d+)\\s");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line);
         it != std::sregex_iterator(); ++it)
        power += std::stoll((*it)[1].str());
    EXPECT_GT(power, 0) << info;
    return power;
}

constexpr long long kSwordType = 2;  // the item type worn in the sword slot

// Through the menu: the details page shows the melee attack power of the starter sword a new
// character wears; taking it off in its equip slot's window lowers the figure by the sword's,
// and wearing a new sword from the bag raises it by the new one's. The service wears what the
// window said.
TEST(Items, UnequippingAndEquippingSwordsMovesTheAttackPowerOnTheDetailsPage) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const Account wielder{"wielder", "sharp99", 0, 0};
    CreateOn(stack, kFloorField, {wielder});
    if (HasFatalFailure()) return;
    const long long sword = GiveItem(stack, wielder, 1, kSword);
    const std::vector<Entry> worn = ListAtService(stack, "GetPlayerEquips", wielder);
    long long starter = 0;
    for (const Entry& e : worn)
        if (e.third == kSwordType) starter = e.code;
    ASSERT_NE(starter, 0) << "a new character wears a sword";
    // Once the starter is off, the bag lists it too, in the order of the codes.
    std::vector<long long> bag;
    for (const Entry& e : ListAtService(stack, "GetPlayerInventory", wielder))
        bag.push_back(e.code);
    bag.push_back(starter);
    std::sort(bag.begin(), bag.end());
    const size_t slot = std::find(bag.begin(), bag.end(), sword) - bag.begin();

    const auto totals = [&] {
        return SpireCall(stack, {"GetEquippedItemsAttributes", wielder.user},
                         {wielder.user, wielder.password})
            .output;
    };
    const long long before = NumberAfter(totals(), "Melee-Attack Power");
    const long long bare = before - AttackPowerOf(stack, wielder, starter);
    const long long after = bare + AttackPowerOf(stack, wielder, sword);
    const auto details = [](long long figure) {
        return "click PlayerController.OpenDetailsMenu\n"
               "expect-text PlayerController.DetailsMenu_2 " +
               std::to_string(figure) + " 30\n";
    };
    const ProcessResult played = Play(stack, stack.Dir().Path() + "/wielder", "wielder",
                                      OnTheFloor(wielder) +
                                          "expect-field PlayerController.selectedClass Melee\n"
                                          "click PlayerController.MenuToggle\n" +
                                          details(before) +
                                          "click PlayerController.OpenInventoryMenu\n"
                                          "click PlayerController.EquipSlots_Sword\n"
                                          "expect-field ItemWindow.ItemCode " +
                                          std::to_string(starter) +
                                          " 30\n"
                                          "expect-text ItemWindow.equip Unequip\n"
                                          "click ItemWindow.Equip\n" +
                                          details(bare) +
                                          "click PlayerController.OpenInventoryMenu\n"
                                          "click PlayerController.Inventory." +
                                          std::to_string(slot) +
                                          "\n"
                                          "expect-field ItemWindow.ItemCode " +
                                          std::to_string(sword) +
                                          " 30\n"
                                          "expect-text ItemWindow.equip Equip\n"
                                          "click ItemWindow.Equip\n" +
                                          details(after) + "quit 0\n");
    EXPECT_EQ(played.exitCode, 0) << played.output;

    const std::vector<Entry> nowWorn = ListAtService(stack, "GetPlayerEquips", wielder);
    EXPECT_TRUE(IndexOf(nowWorn, sword));
    EXPECT_FALSE(IndexOf(nowWorn, starter));
    EXPECT_EQ(NumberAfter(totals(), "Melee-Attack Power"), after);
}

// The game's content folder with its monster table changed so that a Slime always leaves
// exactly one item besides its gold (the shipped table gives an item one kill in five): the
// other folders are the shipped ones.
std::string ContentWhereSlimesDropAnItem(const LocalStack& stack) {
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(SPIRE_SOURCE_DIR) / "content";
    const fs::path content = fs::path(stack.Dir().Path()) / "content";
    fs::create_directories(content / "monsters");
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped))
        if (entry.path().filename() != "monsters")
            fs::create_directory_symlink(entry.path(), content / entry.path().filename());
    std::istringstream table(ReadFile((shipped / "monsters" / "monsters.tsv").string()));
    std::string out, line;
    std::vector<std::string> header;
    const auto cells = [](const std::string& row) {
        std::vector<std::string> out;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
        return out;
    };
    while (std::getline(table, line)) {
        if (line.starts_with("Name\t")) header = cells(line);
        std::vector<std::string> row = cells(line);
        if (!header.empty() && !row.empty() && row[0] == "Slime") {
            for (size_t i = 0; i < header.size() && i < row.size(); ++i) {
                if (header[i] == "Drop1") row[i] = "1000";
                if (header[i] == "Drop2" || header[i] == "Drop3") row[i] = "0";
            }
            line.clear();
            for (const std::string& cell : row) line += (line.empty() ? "" : "\t") + cell;
        }
        out += line + "\n";
    }
    EXPECT_FALSE(header.empty());
    std::ofstream((content / "monsters" / "monsters.tsv").string()) << out;
    return content.string();
}

// A field's value in a driver dump ("  Drop.Gold.Amount = 3").
std::optional<std::string> DumpedField(const std::string& dump, const std::string& field) {
    std::smatch m;
    if (!std::regex_search(dump, m,
                           std::regex("\n  " + std::regex_replace(field, std::regex("\\."), "\\.") +
                                      " = \"?([^\"\n]*)")))
        return std::nullopt;
    return m[1].str();
}

// A new character kills the first floor's Slime with its starter sword; the pile and the item it
// leaves lie beside the body, and the player walks over each. The service credits exactly the
// pile's amount and holds one unit more of the item's template. The Slime is placed on the
// landing by a peer of the test's own, which leaves once the player is in (so the player's
// client runs the monster from then on); the lowest-numbered Slime, it is Mob.Slime.
TEST(Items, AKilledMonstersGoldAndItemAreWalkedOverAndCreditedAtTheService) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const Account killer{"slayer", "blade42", 0, 0};
    CreateOn(stack, kFloorField, {killer});
    if (HasFatalFailure()) return;
    const auto goldBefore = RecordNumber(stack, killer, "PlayerGold");
    ASSERT_TRUE(goldBefore);
    const std::vector<Entry> held = ListAtService(stack, "GetPlayerInventory", killer);
    const std::string content = ContentWhereSlimesDropAnItem(stack);
    if (HasFailure()) return;

    const std::string dump = stack.Dir().Path() + "/loot.txt";
    std::vector<std::string> argv{"/usr/bin/env", "SPIRE_CONTENT_DIR=" + content};
    for (const std::string& arg :
         ClientArgs(stack, stack.Dir().Path() + "/slayer",
                    stack.Dir().Write("slayer.txt",
                                      OnTheFloor(killer) +
                                          "expect-field Mob.Slime.isDead false 60\n"
                                          "tap-object Mob.Slime\n"
                                          "expect-field Mob.Slime.isDead true 120\n"
                                          "expect-field PlayerController.isDead false 0\n"
                                          // The loot as it landed, before anything is taken.
                                          "expect-field Drop.Item.isExisting false 30\n"
                                          "dump " +
                                          dump +
                                          "\n"
                                          // Each drop, unless the walk to the other went over it
                                          // (then the press lands on the player's own feet).
                                          "tap-object Drop.Gold PlayerController\n"
                                          "expect-gone Drop.Gold 30\n"
                                          "tap-object Drop.Item PlayerController\n"
                                          "expect-gone Drop.Item 30\n"
                                          "quit 0\n")))
        argv.push_back(arg);
    ChildProcess client(argv, stack.Dir().Path() + "/slayer.log");
    {
        auto placer = RoomPeer(stack, "placer", false);
        ASSERT_TRUE(placer);
        ASSERT_TRUE(placer->Join(kFloorRoom));
        placer->Send(
            rooms::Instantiate{rooms::kFirstRuntimeObject, "Slime", {3.5f, 2.5f, 0}, 0, true});
        ASSERT_TRUE(PumpUntil(
            *placer,
            [&] {
                for (const rooms::Message& m : placer->Inbox())
                    if (const auto* j = std::get_if<rooms::PlayerJoined>(&m);
                        j && j->player.user == killer.user &&
                        PlayerObjectOf(placer->Inbox(), j->player.actor) != 0)
                        return true;
                return false;
            },
            kClientSeconds))
            << ReadFile(client.LogPath());
    }
    ASSERT_EQ(client.Wait(kClientSeconds), 0) << ReadFile(client.LogPath());

    const std::string loot = ReadFile(dump);
    const auto amount = DumpedField(loot, "Drop.Gold.Amount");
    const auto itemTemplate = DumpedField(loot, "Drop.Item.ItemTemplateCode");
    ASSERT_TRUE(amount && itemTemplate) << loot;
    EXPECT_GT(std::stoll(*amount), 0);
    EXPECT_TRUE(Eventually(
        [&] {
            return RecordNumber(stack, killer, "PlayerGold") == *goldBefore + std::stoll(*amount);
        },
        30))
        << "the service holds " << RecordNumber(stack, killer, "PlayerGold").value_or(-1) << "\n"
        << ReadFile(client.LogPath());
    const long long code = std::stoll(*itemTemplate);
    EXPECT_TRUE(Eventually(
        [&] {
            return UnitsOf(ListAtService(stack, "GetPlayerInventory", killer), code) ==
                   UnitsOf(held, code) + 1;
        },
        30))
        << "template " << code << "\n"
        << ReadFile(client.LogPath());
}

// The actor of each user in a join reply.
std::map<int32_t, std::string> UsersByActor(const rooms::JoinedRoom& room) {
    std::map<int32_t, std::string> out;
    for (const rooms::PlayerInfo& p : room.players) out[p.actor] = p.user;
    return out;
}

// Both players stand on one spot when a gold pile and then a soul bag (free for anyone at once)
// appear under them, so both claim each. Exactly one takes each: the winner's figures at the
// service grow by exactly what was dropped, the loser's not at all. The drops are laid by a peer
// of the test's own, as a killer's client lays its loot; the bag appears only once the pile is
// gone, so that each racer has settled the pile when it sees the bag go.
TEST(Items, TwoPlayersOnOneSpotRaceForAGoldPileAndAnItemAndOneTakesEach) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const Account first{"racer1", "swift77", 1, 1}, second{"racer2", "quick88", 1, 1};
    CreateOn(stack, kFloorField, {first, second});
    if (HasFatalFailure()) return;
    std::map<std::string, long long> gold;
    for (const Account& a : {first, second}) {
        const auto g = RecordNumber(stack, a, "PlayerGold");
        ASSERT_TRUE(g) << a.user;
        gold[a.user] = *g;
        ASSERT_EQ(UnitsOf(ListAtService(stack, "GetPlayerInventory", a), kSoulBag), 0);
    }

    // Each ends once the bag is gone from its own copy of the floor.
    auto racer1 = StartClient(stack, "racer1",
                              OnTheFloor(first) + AwaitPlayer(second) +
                                  "expect-log \"^destroyed$\" 240\n"
                                  "quit 0\n");
    auto racer2 = StartClient(stack, "racer2",
                              OnTheFloor(second) + AwaitPlayer(first) +
                                  "expect-log \"^destroyed$\" 240\n"
                                  "quit 0\n");

    // In once the racers see each other: the join replays their player objects.
    ASSERT_FALSE(racer1->WaitForLog("player racer2 is here", kClientSeconds).empty())
        << ReadFile(racer1->LogPath());
    ASSERT_FALSE(racer2->WaitForLog("player racer1 is here", kClientSeconds).empty())
        << ReadFile(racer2->LogPath());
    auto dropper = RoomPeer(stack, "dropper", false);
    ASSERT_TRUE(dropper);
    const std::optional<rooms::JoinedRoom> joined = dropper->Join(kFloorRoom);
    ASSERT_TRUE(joined);
    const std::map<int32_t, std::string> users = UsersByActor(*joined);
    ASSERT_EQ(users.size(), 3u);
    ASSERT_TRUE(PumpUntil(
        *dropper,
        [&] {
            for (const auto& [actor, user] : users)
                if (user != "dropper" && PlayerObjectOf(dropper->Inbox(), actor) == 0) return false;
            return true;
        },
        kClientSeconds));

    // Lays a drop on the racers' spot and waits for its removal, relayed from the taker.
    const auto lay = [&](int32_t n, const std::string& resource, const std::string& setup,
                         std::vector<rooms::Value> params) -> std::string {
        const int32_t object = joined->actor * rooms::kObjectsPerActor + n;
        dropper->Send(
            rooms::Instantiate{object,
                               resource,
                               {static_cast<float>(first.x), static_cast<float>(first.y), 0},
                               0,
                               false});
        dropper->Send(rooms::Rpc{object, setup, std::move(params), true});
        int32_t sender = 0;
        PumpUntil(
            *dropper,
            [&] {
                for (const rooms::Message& m : dropper->Inbox())
                    if (const auto* e = std::get_if<rooms::RpcEvent>(&m);
                        e && e->object == object && e->method == "RPCDestroy")
                        sender = e->sender;
                return sender != 0;
            },
            kClientSeconds);
        const auto taker = users.find(sender);
        return taker == users.end() ? "" : taker->second;
    };
    const std::string goldTaker = lay(1, "Gold", "SetupAmount", {rooms::Value(int32_t{25})});
    ASSERT_FALSE(goldTaker.empty()) << "nobody took the pile";
    const std::string bagTaker =
        lay(2, "ItemDrop", "Setup",
            {rooms::Value(int32_t{kSoulBag}), rooms::Value(int32_t{1}), rooms::Value(int32_t{7})});
    ASSERT_FALSE(bagTaker.empty()) << "nobody took the bag";

    EXPECT_EQ(racer1->Wait(kClientSeconds), 0) << ReadFile(racer1->LogPath());
    EXPECT_EQ(racer2->Wait(kClientSeconds), 0) << ReadFile(racer2->LogPath());
    for (const Account& a : {first, second}) {
        SCOPED_TRACE(a.user);
        EXPECT_EQ(RecordNumber(stack, a, "PlayerGold"),
                  gold[a.user] + (a.user == goldTaker ? 25 : 0));
        EXPECT_EQ(UnitsOf(ListAtService(stack, "GetPlayerInventory", a), kSoulBag),
                  a.user == bagTaker ? 1 : 0);
    }
}

}  // namespace
}  // namespace spire::e2e
