// Potions, healing and regeneration on the local player in the town, against a room service and a
// game-service stand-in on loopback: the potion table, the shared cooldown, the stack bookkeeping,
// heal capped at the missing health and published, and the regeneration tick.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "net/player_properties.h"
#include "player_fixture.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;
namespace keys = net::player_keys;

// Checks the local player's potions, heals and regeneration by setting its fields to round numbers
// and reading them back after each press or frame. Ready() prepares health, mana and stacks, and
// the tests then call SelectPotion, UseHP, UseMP, heal or regeneration directly. A frame advances
// the game by a quarter of a second, so the frame counts stand for exact cooldowns and ticks.
// Where other players matter, a TestPeer joins the room, either to receive what the player sends
// or to own a second player object.
class PlayerPotionsTest : public testing::PlayerRoomTest {
  protected:
    // The own player with 1000 health (`current` of it) and 500 mana (100 of it), holding the
    // given potion stacks.
    PlayerController* Ready(int64_t current, std::vector<InventoryModel> stacks) {
        // Call this after Enter(), since it changes the player that already exists. Setting
        // Zeus_tankBuff to 1 keeps the maximum at exactly the 1000 base health; the 1.2 factor
        // would make it 1200 and break the capped results.
        PlayerController* p = Own();
        p->PlayerBaseHealthX = 1000;
        p->Zeus_tankBuff = 1;
        p->PlayerCurrentHealth = current;
        p->PlayerBaseMana = 500;
        p->PlayerCurrentMana = 100;
        p->myInventory = std::move(stacks);
        return p;
    }
    // ItemCode identifies the one stack and is what the consume request carries, while
    // ItemTemplateCode says which kind of item it is. Two stacks may therefore share a template
    // but not a code.
    static InventoryModel Stack(int32_t code, int32_t itemTemplate, int32_t count) {
        InventoryModel m;
        m.ItemCode = code;
        m.ItemTemplateCode = itemTemplate;
        m.Stack = count;
        m.Stackable = true;
        return m;
    }
    // The placeholder makes a missing warning line fail the text comparison instead of
    // dereferencing null.
    static std::string Warning(PlayerController* p) {
        return p->WarningMessage ? p->WarningMessage->text : "<no warning line>";
    }
};

TEST_F(PlayerPotionsTest, EachPotionHasItsAmountAndCooldownAndTheStrengthIs80To99Percent) {
    Enter();
    PlayerController* p = Ready(500, {});
    struct Case {
        int32_t itemTemplate;
        bool health;
        int64_t nominal;
        float cooldown;
    } cases[] = {
        {1, true, 210, 1.5f}, {46, true, 420, 2},     {48, true, 840, 2.5f}, {2, false, 205, 1.5f},
        {47, false, 410, 2},  {49, false, 820, 2.5f}, {5, false, 0, 0},  // a sword is no potion
    };
    for (const Case& c : cases) {
        const PlayerController::PotionEffect e = p->PotionOf(c.itemTemplate);
        EXPECT_EQ(e.health, c.health) << c.itemTemplate;
        EXPECT_EQ(e.nominal, c.nominal) << c.itemTemplate;
        EXPECT_FLOAT_EQ(e.cooldown, c.cooldown) << c.itemTemplate;
    }
    // The strength is a percentage of the nominal amount, rounded to a whole number: 210 * 80 /
    // 100 = 168, while 250 * 81 / 100 = 202.5 goes down to the even 202.
    EXPECT_EQ(PlayerController::PotionAmount(210, 80), 168);
    EXPECT_EQ(PlayerController::PotionAmount(210, 99), 208);  // 207.9
    EXPECT_EQ(PlayerController::PotionAmount(250, 81), 202);  // 202.5, halves to even
}

TEST_F(PlayerPotionsTest, AHealthPotionHealsTheMissingHealthConsumesTheStackAndPublishes) {
    Enter();
    TestPeer peer;
    ASSERT_TRUE(JoinPeer(peer));
    // The sword stack comes first to show that the search goes by template and not by position.
    // Stacks 72 and 73 both match template 1, and the earlier one, with a single potion, is drunk.
    PlayerController* p = Ready(950, {Stack(71, 5, 3), Stack(72, 1, 1), Stack(73, 1, 4)});
    p->SelectPotion(1);
    EXPECT_EQ(ServiceWorker::getPrefInt(pref_keys::SelectedHPPotion), 1);

    p->UseHP();
    EXPECT_EQ(p->PlayerCurrentHealth, 1000) << "50 were missing: at least 168 would heal";
    ASSERT_EQ(p->myInventory.size(), 2u) << "the emptied first stack of the template is gone";
    EXPECT_EQ(p->myInventory[1].Stack, 4);
    EXPECT_TRUE(Asked("sp_ConsumeItem", "'72'"));
    EXPECT_FLOAT_EQ(p->UsePotionCooldown, 1.5f);
    const rooms::PropertyTable& mine = roomClient->LocalPlayer()->customProperties;
    EXPECT_EQ(keys::ReadLong(mine, keys::CurrentHealth), 1000);
    EXPECT_EQ(keys::ReadLong(mine, keys::MaxHealth), 1000);
    Frame();  // the calls go out at the end of the frame
    auto popup = peer.WaitFor<rooms::RpcEvent>(
        [](const rooms::RpcEvent& e) { return e.method == "PopupMaker"; });
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->params.at(1).As<int32_t>(), 50) << "the popup shows what was healed";
    EXPECT_EQ(popup->params.at(2).As<int32_t>(), 3);

    // Only one frame has passed since the first potion, so 1.25 of its 1.5 seconds remain.
    p->UseHP();
    EXPECT_EQ(Warning(p), "This potion is in cooldown!");
    EXPECT_EQ(p->myInventory[1].Stack, 4) << "nothing is drunk in the cooldown";
    p->heal(100);
    EXPECT_EQ(p->PlayerCurrentHealth, 1000) << "a heal at full health does nothing";
}

TEST_F(PlayerPotionsTest, OneCooldownServesBothButtonsAndAnEmptyInventoryWarns) {
    Enter();
    PlayerController* p = Ready(100, {Stack(81, 48, 1), Stack(82, 2, 1)});
    p->SelectPotion(48);
    p->SelectPotion(2);
    p->SelectPotion(5);  // not a potion: both choices stay
    EXPECT_EQ(p->SelectedHPPotion, 48);
    EXPECT_EQ(p->SelectedMPPotion, 2);

    p->UseHP();
    EXPECT_FLOAT_EQ(p->UsePotionCooldownCap, 2.5f);
    // Template 48 has a nominal 840, so 80 to 99 percent gives 672 to 832 (831.6 rounded). The
    // strength varies, hence a range; no frame has run yet, so no regeneration is mixed in.
    EXPECT_GE(p->PlayerCurrentHealth, 100 + 672);
    EXPECT_LE(p->PlayerCurrentHealth, 100 + 832);
    Frames(9);  // 2.25 s
    p->UseMP();
    EXPECT_EQ(Warning(p), "This potion is in cooldown!");
    EXPECT_EQ(p->PlayerCurrentMana, 100 + 2) << "only the mana tick";
    // The tenth frame completes the 2.5 seconds of the health potion, which frees the mana button
    // too.
    Frames(1);
    p->UseMP();
    EXPECT_FLOAT_EQ(p->UsePotionCooldownCap, 1.5f) << "the fill now follows the mana potion";
    // The base is now 102 because of the tick. The nominal 205 gives 164 to 203 (202.95 rounded).
    EXPECT_GE(p->PlayerCurrentMana, 102 + 164);
    EXPECT_LE(p->PlayerCurrentMana, 102 + 203);
    EXPECT_TRUE(p->myInventory.empty());

    // Six frames are the mana potion's 1.5 seconds, so the next press gets past the cooldown and
    // fails on the empty inventory instead.
    Frames(6);
    p->UseHP();
    EXPECT_EQ(Warning(p), "Out of potions!");
    EXPECT_FLOAT_EQ(p->UsePotionCooldown, 0) << "a refused press starts no cooldown";
}

TEST_F(PlayerPotionsTest, RegenerationArrivesEverySecondOnTheOwnerOnly) {
    Enter();
    PlayerController* p = Ready(990, {});
    Frames(4);  // the one-second tick sends 0.5% of 1000
    EXPECT_EQ(p->PlayerCurrentHealth, 995);
    p->regeneration(50);
    EXPECT_EQ(p->PlayerCurrentHealth, 1000) << "never above the maximum";

    // A copy of another player ignores both calls: its owner applies them.
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
    Frame();
    PlayerController* copy = Copy();
    // The copy is left at half health so that the cap can't explain an unchanged value: only the
    // ownership check can.
    copy->PlayerBaseHealthX = 1000;
    copy->PlayerCurrentHealth = 500;
    copy->heal(10);
    copy->regeneration(10);
    EXPECT_EQ(copy->PlayerCurrentHealth, 500);
}

}  // namespace
}  // namespace spire
