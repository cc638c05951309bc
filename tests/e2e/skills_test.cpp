// Skills end to end: headless clients against a real game service and room service use the
// skills of each class from the four slot buttons, in the town, on a monster an administrator
// spawns beside them with "/spawn kubby".
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "stack.h"

namespace spire::e2e {
namespace {

// Where a new character stands in the town.
constexpr int kTownX = 61, kTownY = 35;

// A whole-number column of the character record as the game service holds it now.
std::optional<long long> RecordNumber(const LocalStack& stack, const std::string& user,
                                      const std::string& password, const std::string& column) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    std::smatch m;
    if (!std::regex_search(login.output, m, std::regex(column + "\\s+(-?[0-9]+)\\s"))) return {};
    return std::stoll(m[1]);
}

bool IsOnline(const LocalStack& stack, const std::string& user, const std::string& password) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    return !std::regex_search(login.output, std::regex("OnlineStatu\\s+Offline\\s"));
}

// A character of a test: its account, class (1 melee, 2 distance, 3 magic), skill slots, the base
// experience it starts with (its level-ups bring health and mana) and its place in the town.
struct Character {
    std::string user, password;
    int cls = 1;
    std::vector<int> slots;
    long long baseExp = 0;
    int x = kTownX, y = kTownY;  // where it stands in the town
};

// Makes `c` at the game service through the operations play uses: the account, the experience,
// the class with that class's starting weapon worn, the slots, full health and mana at its place;
// its maximum mana. The changes count as heartbeats: see AwaitOffline.
long long Make(const LocalStack& stack, const Character& c) {
    const auto call = [&](std::vector<std::string> operation) {
        // Everything after the sign-up is sent as the character's own, with its ticket.
        const ProcessResult r = operation[0] == "CreateAccount"
                                    ? SpireCall(stack, operation)
                                    : SpireCall(stack, operation, {c.user, c.password});
        EXPECT_EQ(r.exitCode, 0) << operation[0] << ": " << r.output;
        return r.output;
    };
    EXPECT_NE(call({"CreateAccount", c.user + "@example.org", c.user, c.password})
                  .find("Successfully created!"),
              std::string::npos)
        << c.user;
    call({"PlayerGetBaseExp", c.user, std::to_string(c.baseExp)});
    call({"SwitchClass", c.user, std::to_string(c.cls)});
    call({"PlayerChangeSkills", c.user, std::to_string(c.slots[0]), std::to_string(c.slots[1]),
          std::to_string(c.slots[2]), std::to_string(c.slots[3])});
    if (c.cls != 1) {
        // The starting weapons are templates 6, 7 and 8, for melee, distance and magic; the
        // melee one is worn, the others wait in the inventory.
        const std::string inventory = call({"GetPlayerInventory", c.user});
        std::smatch m;
        const std::regex weapon("(^|\\n)([0-9]+) +" + std::to_string(5 + c.cls) + " ");
        EXPECT_TRUE(std::regex_search(inventory, m, weapon)) << inventory;
        if (!m.empty()) call({"EquipItem", m[2]});
    }
    const auto hp = RecordNumber(stack, c.user, c.password, "PlayerBaseHealth");
    const auto mp = RecordNumber(stack, c.user, c.password, "PlayerBaseMana");
    EXPECT_TRUE(hp && mp) << c.user;
    if (!hp || !mp) return 0;
    call({"SyncronizeStats_SetPos", c.user, std::to_string(*hp), std::to_string(*mp), "0", "0", "0",
          "0", std::to_string(c.x), std::to_string(c.y), "0"});
    return *mp;
}

// Waits until each character reads as offline, so it can sign in.
void AwaitOffline(const LocalStack& stack, const std::vector<Character>& characters) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const Character& c : characters) {
        while (IsOnline(stack, c.user, c.password)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << c.user << " stays online";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
        }
    }
}

// Script lines: from the lobby into the town of region `region`, as `user` in `cls`.
std::string EnterTown(int region, const std::string& user, const std::string& cls) {
    std::string lines;
    if (region != 1)
        lines += "click LobbySceneController.btnSv" + std::to_string(region) +
                 "\n"
                 "expect-log \"Odadan Çıkıldı\" 10\n"
                 "expect-text LobbySceneController.connectionState \": Joined\" 30\n";
    return lines +
           "click LobbySceneController.btnEnterWorld\n"
           "expect-scene Arena 30\n"
           "expect-field PlayerController.Username " +
           user +
           " 30\n"
           "expect-field PlayerController.selectedClass " +
           cls + " 30\n";
}

// Script lines: an administrator's "/spawn kubby" through the chat line; the monster stands at
// the player's feet, and the chat closes again so the slot buttons show.
std::string SpawnKubby() {
    return "click PlayerController.ChatToggle\n"
           "type ChatGui.MesajYazmaInputu \"/spawn kubby\"\n"
           "click ChatGui.OnClickSend\n"
           "click PlayerController.ChatToggle\n"
           "expect-field Mob.Kubby.isDead false 30\n";
}

// Script lines: `spent` of the full mana `full` is gone, from the player and from the mana bar's
// label, at once.
std::string Mana(long long full, long long spent) {
    const std::string left = std::to_string(full - spent);
    return "expect-field PlayerController.PlayerCurrentMana " + left +
           " 0\n"
           "expect-text PlayerController.ManaText " +
           left + "/" + std::to_string(full) + " 0\n";
}

// Every skill of every class from the slot buttons. A row is one character: its class, its
// slots, and the script that presses them, with what each press shows at once (the mana spent
// and the cooldown started, read before another frame passes, so no mana tick comes between)
// and what follows (the effect objects, the hits, the buffs, the dashes). The three play at
// once, each in the town of a region of its own.
TEST(Skills, EveryClassUsesEachOfItsSkillsFromTheSlots) {
    GameSettings game;
    game.admins = {"brawler", "archer", "sorcerer"};
    LocalStack stack(game);
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    struct Row {
        Character character;
        std::string cls;
        int region;
        // The presses, given the full mana M.
        std::function<std::string(long long)> presses;
    } rows[] = {
        {{"brawler", "fists11", 1, {1, 2, 3, 5}, 2000},
         "Melee",
         1,
         [](long long m) {
             // The melee target draws the player to the monster and keeps it there.
             return "tap-object Mob.Kubby\n"
                    "expect-field Mob.Kubby.chasing true 30\n" +
                    Mana(m, 0) + "click PlayerController.SkillSlot1\n"  // Sword Dash: 60, one hit
                    + Mana(m, 60) +
                    "expect-field PlayerController.Skill1Cooling true 0\n"
                    "click PlayerController.SkillSlot2\n"  // Spinner: 40
                    + Mana(m, 100) +
                    "expect-field PlayerController.spinning true 0\n"
                    "expect-field PlayerController.Skill2Cooling true 0\n"
                    "click PlayerController.SkillSlot3\n"  // Shout Out Loud: 100
                    + Mana(m, 200) +
                    "expect-field PlayerController.Skill3Cooling true 0\n"
                    "click PlayerController.SkillSlot4\n"  // Damage Buff: 200
                    + Mana(m, 400) +
                    "expect-field PlayerController.Skill5Cooling true 0\n"
                    "expect-field PlayerController.damageBuff 1.1 0\n"
                    "shot skills-melee\n"
                    // The spins touch the monster, then remove themselves.
                    "expect-log \"Çarpışma:Mob\" 5\n"
                    "expect-field PlayerController.spinning false 5\n"
                    "expect-field PlayerController.Skill2Cooling false 5\n";
         }},
        {{"archer", "arrows22", 2, {4, 7, 8, 6}, 2000},
         "Distance",
         2,
         [](long long m) {
             // Two steps away from the monster, the target in reach of a bow.
             return "tap-world " + std::to_string(kTownX + 2) + " " + std::to_string(kTownY) +
                    "\n"
                    "expect-field PlayerController.PositionX " +
                    std::to_string(kTownX + 2) +
                    " 10\n"
                    "expect-field PlayerController.moving false 10\n"
                    "tap-object Mob.Kubby\n"
                    "expect-field PlayerController.hasTarget true 10\n" +
                    Mana(m, 0) + "click PlayerController.SkillSlot1\n"  // Rapid Fire: 40
                    + Mana(m, 40) +
                    "expect-field PlayerController.Skill4Cooling true 0\n"
                    "click PlayerController.SkillSlot2\n"  // Aim God: 60
                    + Mana(m, 100) +
                    "expect-field PlayerController.Skill7Cooling true 0\n"
                    "click PlayerController.SkillSlot3\n"  // Kite: 80, one hit and a dash back
                    + Mana(m, 180) +
                    "expect-field PlayerController.Skill8Cooling true 0\n"
                    "click PlayerController.SkillSlot4\n"  // Can't Touch This: 250
                    + Mana(m, 430) +
                    "expect-field PlayerController.Skill6Cooling true 0\n"
                    "expect-field PlayerController.attackSpeedBuff 0.8 0\n"
                    "shot skills-distance\n"
                    // The kite's dash carries the player 2.25 further from the monster.
                    "expect-field PlayerController.PositionX " +
                    std::to_string(kTownX + 4) + " 5\n";
         }},
        {{"sorcerer", "staffs33", 3, {9, 10, 11, 1}, 2000},
         "Magic",
         3,
         [](long long m) {
             // No target yet: the switched effects first, on the monster at the player's feet.
             return Mana(m, 0) +
                    "click PlayerController.SkillSlot2\n"  // Blizzard: opening takes nothing
                    + Mana(m, 0) +
                    "expect-field PlayerController.blizzardOn true 0\n"
                    "expect-field PlayerController.Skill10Cooling true 0\n"
                    "click PlayerController.SkillSlot3\n"  // Mana Shield: opening takes nothing
                    + Mana(m, 0) +
                    "expect-field PlayerController.manaShieldOn true 0\n"
                    "expect-field PlayerController.Skill11Cooling true 0\n"
                    // The first pulse takes its mana and hits the monster inside.
                    "expect-log \"Froze 2\" 5\n"
                    "expect-log \"Çarpışma:Mob\" 5\n"
                    "tap-object Mob.Kubby\n"
                    "expect-field PlayerController.hasTarget true 10\n"
                    // Sword Dash is not for a mage; asked while the target lives (a kill
                    // would clear it, and without one the dash ends silently).
                    "click PlayerController.SkillSlot4\n"
                    "expect-text PlayerController.WarningMessage \"This skill is for Melee!\" 2\n"
                    "expect-field PlayerController.Skill1Cooling false 0\n"
                    "click PlayerController.SkillSlot1\n"  // Meteor
                    "expect-field PlayerController.Skill9Cooling true 0\n"
                    "shot skills-magic\n";
         }},
    };
    std::vector<long long> mana;
    std::vector<Character> characters;
    for (const Row& row : rows) {
        mana.push_back(Make(stack, row.character));
        characters.push_back(row.character);
        ASSERT_GE(mana.back(), 430) << "enough mana for every press";
    }
    ASSERT_NO_FATAL_FAILURE(AwaitOffline(stack, characters));
    if (HasFailure()) return;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const std::string& user = row.character.user;
        clients.push_back(StartClient(stack, user,
                                      SignInAndEnterLobby(user, row.character.password) +
                                          EnterTown(row.region, user, row.cls) +
                                          "expect-field PlayerController.PlayerCurrentMana " +
                                          std::to_string(mana[i]) + " 30\n" + SpawnKubby() +
                                          row.presses(mana[i]) + "quit 0\n"));
    }
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_EQ(clients[i]->Wait(kClientSeconds), 0) << rows[i].cls << ":\n"
                                                       << ReadFile(clients[i]->LogPath());
}

// A mage's meteor kills a monster, and the other player sees it die; the mage's blizzard and
// shield show around the mage on the other client too, until a class change removes them there.
// The watcher, an administrator, spawns the monster and steps aside. The mage targets it from
// farther than its auto-attack reaches (5.5) and walks up until it is seven steps away, in reach
// of a meteor (below 8): so the meteor is the first hit, and it kills. Each client waits for the
// other's step before its next: the watcher walks to say it has seen.
TEST(Skills, AMeteorKillsForBothClientsAndTheMagesEffectsLeaveWithAClassChangeOnBoth) {
    GameSettings game;
    game.admins = {"watcher"};
    LocalStack stack(game);
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // A base level high enough that one meteor fells a Kubby.
    const Character magus{"magus", "meteor44", 3, {9, 10, 11, 5}, 1000000000000000, kTownX - 9};
    const Character watcher{"watcher", "seeing55", 1, {2, 3, 1, 1}, 0};
    ASSERT_GT(Make(stack, magus), 0);
    ASSERT_GT(Make(stack, watcher), 0);
    ASSERT_NO_FATAL_FAILURE(AwaitOffline(stack, {magus, watcher}));

    const std::string mageEffects[] = {"blizzardOn", "manaShieldOn"};
    std::string effectsOn, effectsOff;
    for (const std::string& effect : mageEffects) {
        effectsOn += "expect-field Player4D.magus." + effect + " true 60\n";
        effectsOff += "expect-field Player4D.magus." + effect + " false 60\n";
    }
    const auto watcherAt = [](int y) {
        return "expect-field Player4D.watcher.PositionY " + std::to_string(y) + " 120\n";
    };
    const auto walkTo = [](int x, int y) {
        return "tap-world " + std::to_string(x) + " " + std::to_string(y) +
               "\n"
               "expect-field PlayerController.PositionY " +
               std::to_string(y) + " 10\n";
    };
    // The watcher's last word goes through the chat service, which keeps it for the mage after
    // the watcher has left; so the mage stays until the watcher has seen everything.
    const std::string seen = "watcher: seen";
    auto mage =
        StartClient(stack, "magus",
                    SignInAndEnterLobby(magus.user, magus.password) +
                        EnterTown(1, "magus", "Magic") + "shot magus-in\n" +
                        // The monster is there, the watcher out of the way.
                        watcherAt(kTownY - 4) +
                        "expect-field Mob.Kubby.isDead false 30\n"
                        "tap-object Mob.Kubby\n"
                        "expect-field PlayerController.hasTarget true 10\n"
                        "expect-field Mob.Kubby.isDead false 0\n" +
                        // Towards the monster, until it is seven steps away. It wanders up
                        // to two steps from where it was spawned; the press lands short of
                        // that (a press on the target would let it go) and close enough
                        // that the walk passes seven steps.
                        "tap-world " + std::to_string(kTownX - 4) + " " + std::to_string(kTownY) +
                        "\n"
                        "expect-field PlayerController.targetDistance 7 30\n"
                        "click PlayerController.SkillSlot1\n"
                        "expect-field Mob.Kubby.isDead true 0\n"
                        "expect-field PlayerController.Skill9Cooling true 0\n"
                        "click PlayerController.SkillSlot2\n"
                        "expect-field PlayerController.blizzardOn true 0\n"
                        "click PlayerController.SkillSlot3\n"
                        "expect-field PlayerController.manaShieldOn true 0\n"
                        "shot meteor-mage\n" +
                        // The watcher has seen both.
                        watcherAt(kTownY - 2) +
                        "click PlayerController.switchToMelee\n"
                        "expect-field PlayerController.selectedClass Melee 5\n"
                        "expect-field PlayerController.blizzardOn false 5\n"
                        "expect-field PlayerController.manaShieldOn false 5\n"
                        "expect-field PlayerController.Skill10Cooling true 0\n"
                        "expect-field PlayerController.Skill11Cooling true 0\n"
                        "expect-text ChatGui.YazilanYazilarinTexti \"" +
                        seen + "\" 120\nquit 0\n");
    // The mage is in first, so it is the town's master.
    ASSERT_FALSE(mage->WaitForLog("screenshot .*magus-in", kClientSeconds).empty())
        << ReadFile(mage->LogPath());
    auto other = StartClient(
        stack, "watcher",
        SignInAndEnterLobby(watcher.user, watcher.password) + EnterTown(1, "watcher", "Melee") +
            "expect-log \"player magus is here\" 60\n" + SpawnKubby() + walkTo(kTownX, kTownY - 4) +
            "expect-field Mob.Kubby.isDead true 60\n" + effectsOn + "shot meteor-watcher\n" +
            walkTo(kTownX, kTownY - 2) + "expect-field Player4D.magus.selectedClass Melee 60\n" +
            effectsOff +
            "expect-log \"chat: Global subscribed\" 60\n"
            "click PlayerController.ChatToggle\n"
            "type ChatGui.MesajYazmaInputu seen\n"
            "click ChatGui.OnClickSend\n"
            "expect-text ChatGui.YazilanYazilarinTexti \"" +
            seen + "\" 60\nquit 0\n");
    EXPECT_EQ(other->Wait(kClientSeconds), 0) << ReadFile(other->LogPath());
    EXPECT_EQ(mage->Wait(kClientSeconds), 0) << ReadFile(mage->LogPath());
}

}  // namespace
}  // namespace spire::e2e
