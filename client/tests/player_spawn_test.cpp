// PlayerController in a level against a room service and a game-service stand-in on loopback:
// the spawn of the owned copy from the preference store and of another player's copy from its
// properties, experience and level-ups, the periodic persistence, and leaving the world.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/connecting_scene.h"
#include "app/joining_game.h"
#include "engine/assets/resources.h"
#include "engine/core/screen.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "model/cross_scene.h"
#include "player/player_controller.h"
#include "player_fixture.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;
using testing::Reply;
using testing::Row;
using testing::StatsRow;

// Plays the owned character, and copies of others, in a level reached through Enter(), then
// compares fields, labels and outgoing requests with expected figures. Own() gives the local
// controller and Copy() the one created for a joined peer. A TestPeer stands for a second client:
// it reads what the own player publishes, and sends properties, objects and calls that the copy
// must follow. Scripted service replies are set with ServeWith before Enter(), so they are ready
// when the first request goes out. Frames must run before the effects of network messages are
// visible, hence the Frame() and FramesUntil() calls between sending and checking.
class PlayerSpawnTest : public testing::PlayerRoomTest {};

TEST_F(PlayerSpawnTest, TheOwnPlayerReadsTheStoredCharacterAndPublishesItsFigures) {
    Enter();
    PlayerController* p = Own();
    // Figures from the preference store; the Zeus type 2 raises health by a fifth.
    EXPECT_EQ(p->Username, "deniz");
    EXPECT_EQ(p->BaseLevel, 7);
    EXPECT_EQ(p->TotalPower, 33);
    EXPECT_EQ(p->WalkSpeed, 203.5f)
        << "the stored speed gives way to the level's in the first step";
    EXPECT_EQ(p->PlayerGold, 500);
    EXPECT_EQ(p->BaseInventorySlot, 24);
    EXPECT_EQ(p->MeleeExpCap, 50);
    EXPECT_EQ(p->SelectedSkillFor4, 7);
    // One step has already been taken off the 30 stored, so the timer runs from the first frame.
    EXPECT_EQ(p->Zeus_BuffTimer, 30 - kDt);
    EXPECT_EQ(p->Zeus_damageBuff, 1);
    EXPECT_EQ(p->Zeus_tankBuff, 1.2f);
    // The method applies the Zeus factor to the base: 200 * 1.2 = 240. The health label and the
    // published MaxHealth carry this raised figure as well.
    EXPECT_EQ(p->PlayerBaseHealth(), 240);
    EXPECT_TRUE(p->isInSafe) << "the town is a safe zone";
    EXPECT_FALSE(p->isPkMode);
    ASSERT_TRUE(p->PvpToggleButton && p->PvpButtonSprite_Protected && p->PvpButtonSprite_PkOff);
    EXPECT_EQ(p->PvpToggleButton->sprite, p->PvpButtonSprite_Protected);
    // The buttons are indexed from zero, so index 3 is slot 4, whose selected skill is 7.
    EXPECT_EQ(p->SkillSlotButton[3]->sprite->name, "SkillSprites/Skill_7");

    // Where it was saved, with the camera and the labels of a VIP.
    const Vector3 at = p->GetGameObject()->GetTransform()->Position();
    EXPECT_EQ(at.x, 12);
    EXPECT_EQ(at.y, 7);
    EXPECT_TRUE(p->myCamera->ActiveSelf());
    EXPECT_TRUE(p->anim);
    EXPECT_TRUE(p->swordAnim);
    // The labels show a dotless ı where Username keeps the plain i, so a label must not be
    // compared with Username directly.
    EXPECT_EQ(p->NameText->text, "denız");
    EXPECT_EQ(p->BarNameText->text, "denız");
    EXPECT_EQ(p->NameText->color, (Color{191 / 255.f, 64 / 255.f, 191 / 255.f, 1}));
    EXPECT_EQ(p->LevelText->text, "Lv.7");
    EXPECT_EQ(p->BarLevelText->text, "Lv.7");
    EXPECT_EQ(p->MageAutoType, 2);
    EXPECT_EQ(p->DistAutoType, 4);
    EXPECT_EQ(p->HealthText->text, "150/240");
    EXPECT_EQ(p->ManaText->text, "60/80");
    EXPECT_FLOAT_EQ(p->ExpBar->GetTransform()->LocalScale().x, 0.9f);
    EXPECT_EQ(p->serverName->text, "Server:S1Town");
    // The scripted driver reaches the labels by their field names.
    EXPECT_EQ(TextOf("PlayerController.HealthText"), "150/240");
    EXPECT_EQ(TextOf("PlayerController.BarNameText"), "denız");
    EXPECT_EQ(Screen::Width(), 2960);
    EXPECT_EQ(Screen::SleepTimeout(), Screen::kNeverSleep);
    EXPECT_FALSE(p->GetComponent<CircleCollider2D>()->IsTrigger());

    // A player who joins later reads the eleven published keys with their types.
    TestPeer peer;
    // The join answer lists the players already in the room with their properties, so no later
    // message has to be awaited.
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    const rooms::PropertyTable* props = nullptr;
    // The pointer refers into the joined answer, which has to stay alive while props is used. It
    // stays null when no deniz is listed, and the assertion below stops the test before the
    // dereference.
    for (const rooms::PlayerInfo& info : joined->players)
        if (info.user == "deniz") props = &info.properties;
    ASSERT_TRUE(props);
    // Flags travel as the strings "True" and "False" and figures as int64_t. Whole tables are
    // compared, so an extra key fails the test just as a missing one does.
    const rooms::PropertyTable expected = {
        {"Username", "deniz"},       {"BaseLevel", int64_t{7}},    {"LastClass", int64_t{1}},
        {"MaxHealth", int64_t{240}}, {"IsAdmin", "False"},         {"IsVIP", "True"},
        {"IsHaveConsealPower", ""},  {"IsConsealPower", "False"},  {"CurrentHealth", int64_t{150}},
        {"MaxMana", int64_t{80}},    {"CurrentMana", int64_t{60}},
    };
    EXPECT_EQ(*props, expected);
    EXPECT_EQ(p->playerData, expected);
}

// Outside the town the spawn ignores the saved position, but the persistence must still send it,
// or the player would lose the place to return to.
TEST_F(PlayerSpawnTest, InADungeonTheOwnPlayerStartsAtTheOriginAndPersistsTheStoredPosition) {
    // The second argument answers the persistence request; the first, left empty here, holds the
    // replies to the stats request made on a level-up.
    ServeWith({}, Reply({StatsRow(8, 4, 300)}));
    Enter("Dungeon_deniz_3_1_7");
    PlayerController* p = Own();
    const Vector3 at = p->GetGameObject()->GetTransform()->Position();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_FALSE(p->isInSafe);
    EXPECT_EQ(p->PvpToggleButton->sprite, p->PvpButtonSprite_PkOff);
    // Without this, a single sprite used for both states would satisfy the button checks of the
    // town and the dungeon alike.
    EXPECT_NE(p->PvpButtonSprite_PkOff, p->PvpButtonSprite_Protected);

    // The move gives the player a position that differs from the stored 12, 7, 0, so the request
    // below shows which of the two was sent.
    p->GetGameObject()->GetTransform()->SetPosition({3.5f, -2.5f, 0});
    p->StartRoutine(p->SyncronizeStats());
    EXPECT_TRUE(Asked("sp_PlayerSyncronizeWithField",
                      "'deniz','Dungeon_deniz_3_1_7','150','60','5','0','0','9','12','7','0'"))
        << "the position from before the dungeon";
    // The service's figures replace the local ones.
    EXPECT_EQ(p->BaseLevel, 8);
    EXPECT_EQ(p->BaseLevelExpCap, 300);
    EXPECT_EQ(p->PlayerGold, 900);
    EXPECT_EQ(p->MeleeExp, 3);
}

// Outside a dungeon the current position is sent, rounded to whole numbers, with ties going to the
// even neighbour: 3.5 becomes 4 and -2.5 becomes -2, while 7.6 simply becomes 8.
TEST_F(PlayerSpawnTest, PersistenceStoresTheRoundedPositionAndAnEmptyReplyChangesNothing) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        Vector3 at;
        const char* position;
    } cases[] = {
        {{3.5f, -2.5f, 0}, "'4','-2','0'"},  // halves to even
        {{12.4f, 7.6f, 0}, "'12','8','0'"},
    };
    for (const Case& c : cases) {
        p->GetGameObject()->GetTransform()->SetPosition(c.at);
        p->StartRoutine(p->SyncronizeStats());
        EXPECT_TRUE(Asked("sp_PlayerSyncronizeWithField",
                          std::string("'deniz','Town','150','60','5','0','0','9',") + c.position))
            << c.position;
    }
    // No row: nothing is copied.
    EXPECT_EQ(p->BaseLevel, 7);
    EXPECT_EQ(p->PlayerGold, 500);

    // While teleporting the request waits one frame.
    p->isTeleporting = true;
    // The two cases above have already sent requests, so the check works on the difference and not
    // on a total.
    const size_t before = RequestsOf("sp_PlayerSyncronizeWithField");
    p->StartRoutine(p->SyncronizeStats());
    // StartRoutine runs the routine up to its first wait at once, so a request sent without
    // waiting would already be counted here.
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), before);
    Frame();
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), before + 1);
}

// One gain can cross several caps. The service decides each level, and the pass repeats as long as
// the figures it returns still reach the cap.
TEST_F(PlayerSpawnTest, ExperienceCrossingTwoLevelsTakesBothLevelUpsFromTheService) {
    // After the first request the service still has the experience above the new cap.
    ServeWith({Reply({StatsRow(8, 130, 120)}), Reply({StatsRow(9, 10, 150)})});
    Enter();
    PlayerController* p = Own();
    TestPeer peer;
    // The peer has to be in the room before the gain, since it checks the changes as they are
    // announced.
    ASSERT_TRUE(JoinPeer(peer));
    // From here LevelText receives the "Level 9" form from refreshStats, which is why the "Lv.9"
    // form is checked on BarLevelText.
    p->StatsMenu_BaseLevel = p->LevelText;  // any label shows what refreshStats wrote

    // A VIP gets a fifth more: 200 * 1.2 = 240, and the raised amount is what the service is told.
    p->GainLevelExp(200);  // VIP: 240
    Frame();               // what the frame sent goes out at its end
    EXPECT_TRUE(Asked("sp_PlayerGetBaseExp", "'deniz','240'"));
    EXPECT_EQ(m_statsAsked.load(), 2u);
    EXPECT_EQ(p->BaseLevel, 9);
    EXPECT_EQ(p->BaseLevelExp, 10);
    EXPECT_EQ(p->BaseLevelExpCap, 150);
    // Two levels: +40 health on the Zeus-raised maximum each time, +50 mana each time, refilled.
    // Each level sets the base to the Zeus-raised maximum plus 40: 240 + 40, then 336 + 40.
    EXPECT_EQ(p->PlayerBaseHealthX, 376);
    // The refill goes to the Zeus-raised maximum, which is above the base of 376 checked before
    // it.
    EXPECT_EQ(p->PlayerCurrentHealth, p->PlayerBaseHealth());
    // Mana has no Zeus factor, so the two steps simply add up: 80 + 50 + 50 = 180.
    EXPECT_EQ(p->PlayerBaseMana, 180);
    EXPECT_EQ(p->PlayerCurrentMana, 180);
    EXPECT_EQ(p->BarLevelText->text, "Lv.9");
    EXPECT_EQ(p->StatsMenu_BaseLevel->text, "Level 9");

    // The other player hears two level-ups, after the properties that carry the new level.
    int levelUps = 0;
    int64_t lastLevel = 0;
    for (int i = 0; i < 2; ++i) {
        // The filter passes over property changes without a level. Waiting for the properties
        // before the call matters because lvlUp carries no figures: a receiver reads them from the
        // properties.
        auto changed = peer.WaitFor<rooms::PropertiesChanged>(
            [](const rooms::PropertiesChanged& m) { return m.changes.contains("BaseLevel"); });
        ASSERT_TRUE(changed);
        lastLevel = changed->changes.at("BaseLevel").As<int64_t>();
        EXPECT_EQ(changed->changes.size(), 4u);
        auto call = peer.WaitFor<rooms::RpcEvent>(
            [](const rooms::RpcEvent& m) { return m.method == "lvlUp"; });
        ASSERT_TRUE(call);
        ++levelUps;
    }
    EXPECT_EQ(levelUps, 2);
    EXPECT_EQ(lastLevel, 9);
}

// Covers both ways a gain ends without a new level: the cap is not reached, or it is reached and
// the service returns no row.
TEST_F(PlayerSpawnTest, ExperienceBelowTheCapOrWithoutAnAnswerLevelsNothing) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        const char* vip;
        int64_t amount, added;
    } cases[] = {{"True", 5, 6}, {"False", 3, 3}};
    int64_t exp = p->BaseLevelExp;
    for (const Case& c : cases) {
        // The flag is a string read at each gain, so switching it takes effect at once: 5 * 1.2 =
        // 6 for a VIP, and a plain 3 otherwise.
        p->IsVIP = c.vip;
        p->GainLevelExp(c.amount);
        exp += c.added;
        EXPECT_EQ(p->BaseLevelExp, exp) << c.amount;
        EXPECT_TRUE(Asked("sp_PlayerGetBaseExp", "'deniz','" + std::to_string(c.added) + "'"));
    }
    EXPECT_EQ(m_statsAsked.load(), 0u);
    // At the cap, a service without a row stops the pass before the refill.
    p->StatsMenu_BaseLevel = p->HealthText;
    // The loop left IsVIP at "False", so exactly 50 is added.
    p->GainLevelExp(50);
    EXPECT_EQ(m_statsAsked.load(), 0u) << "no stats rows were configured";
    // The request did go out, and only once: a missing row ends the pass instead of asking again.
    EXPECT_EQ(RequestsOf("sp_PlayerGetAllStats"), 1u);
    EXPECT_EQ(p->BaseLevel, 7);
    EXPECT_EQ(p->PlayerCurrentHealth, 150);
    EXPECT_EQ(p->HealthText->text, "150/240") << "refreshStats did not run";
}

// A copy owns no figures. It takes them from its owner's room properties, once at creation and
// again whenever its owner calls SyncronizeMe or lvlUp.
TEST_F(PlayerSpawnTest, AnotherPlayersCopyShowsItsOwnersPropertiesAndRefreshesOnItsCalls) {
    Enter();
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    // Sent before Instantiate, so the copy finds the properties when it is created; a later test
    // covers the opposite order.
    peer.Send(rooms::SetProperties{{{"Username", "ayse"},
                                    {"BaseLevel", int64_t{12}},
                                    {"MaxHealth", int64_t{300}},
                                    {"CurrentHealth", int64_t{300}},
                                    {"IsVIP", "True"},
                                    {"IsAdmin", "True"},
                                    {"IsConsealPower", "False"}}});
    // Object ids are split into ranges by actor, so the first id in the peer's own range cannot
    // collide with an object of the own player.
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
    Frame();
    PlayerController* copy = Copy();
    // Creating a copy must not take over the static reference to the local player.
    EXPECT_EQ(PlayerController::staticMe, Own());
    // This player is both admin and VIP, and the admin look wins: the [GM] prefix, another colour
    // and the auto types 5 and 5, where the VIP deniz has 2 and 4.
    EXPECT_EQ(copy->NameText->text, "[GM] ayse");
    EXPECT_EQ(copy->NameText->color, (Color{231 / 255.f, 100 / 255.f, 23 / 255.f, 1}));
    EXPECT_EQ(copy->LevelText->text, "Lv.12");
    EXPECT_EQ(copy->MageAutoType, 5);
    EXPECT_EQ(copy->DistAutoType, 5);
    // The own player's collider is solid, while a copy's is only a trigger.
    EXPECT_TRUE(copy->GetComponent<CircleCollider2D>()->IsTrigger());
    EXPECT_FALSE(copy->myCamera->ActiveSelf());
    EXPECT_FLOAT_EQ(copy->HealthBar->GetTransform()->LocalScale().x, 1);
    EXPECT_TRUE(Logged("player ayse is here"));

    // Its owner loses half its health and levels up: the copy follows its calls.
    peer.Send(rooms::SetProperties{{{"CurrentHealth", int64_t{150}}}});
    peer.Send(rooms::Rpc{object, "SyncronizeMe", {}, false});
    ASSERT_TRUE(
        FramesUntil([&] { return copy->HealthBar->GetTransform()->LocalScale().x == 0.5f; }));
    EXPECT_EQ(copy->HealthBar->color, (Color{251 / 255.f, 142 / 255.f, 35 / 255.f, 1}));
    peer.Send(rooms::SetProperties{{{"BaseLevel", int64_t{13}},
                                    {"MaxHealth", int64_t{340}},
                                    {"CurrentHealth", int64_t{340}}}});
    peer.Send(rooms::Rpc{object, "lvlUp", {}, false});
    ASSERT_TRUE(FramesUntil([&] { return copy->LevelText->text == "Lv.13"; }));
    // The owner's MaxHealth is taken over as it stands, without the 40 that the own player adds
    // per level.
    EXPECT_EQ(copy->PlayerBaseHealthX, 340);
    EXPECT_EQ(copy->PlayerCurrentHealth, 340);
    // The own copy ignores both calls.
    PlayerController* own = Own();
    // RpcTarget::All includes the sender, so the own player receives the call too and must keep
    // its label.
    own->pv->RPC("lvlUp", rooms::RpcTarget::All);
    EXPECT_EQ(own->LevelText->text, "Lv.7");
}

TEST_F(PlayerSpawnTest, ACopyCreatedBeforeItsOwnersPropertiesTakesThemWhenTheyArrive) {
    Enter();
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
    Frame();
    PlayerController* copy = Copy();
    // Without properties the copy exists with an empty name, and creation must not fail.
    EXPECT_EQ(copy->NameText->text, "");
    peer.Send(rooms::SetProperties{
        {{"Username", "ayse"}, {"BaseLevel", int64_t{4}}, {"IsConsealPower", "True"}}});
    ASSERT_TRUE(FramesUntil([&] { return copy->NameText->text == "ayse"; }));
    EXPECT_EQ(copy->BaseLevel, 4);
    // Concealment affects only the label; the true level is still held in BaseLevel.
    EXPECT_EQ(copy->LevelText->text, "???") << "the level is concealed";

    // Both players hear a notice to everyone: each tagged player, then the receiver again.
    PlayerController* own = Own();
    const auto receivers = own->NoticeReceivers();
    // With two tagged players the list holds both, then the own player a second time at the end,
    // which makes three entries.
    ASSERT_EQ(receivers.size(), 3u);
    EXPECT_EQ(receivers.back(), own);
    EXPECT_EQ(std::count(receivers.begin(), receivers.end(), copy), 1);
}

TEST_F(PlayerSpawnTest, AForcedDisconnectForgetsThePasswordAndLandsOnTheLogin) {
    Enter();
    TestPeer gameMaster;
    ASSERT_TRUE(JoinPeer(gameMaster, true));
    PlayerController* own = Own();
    own->menuactive = true;  // an open menu changes nothing
    // The call is addressed to the view of the own player, whose client has to act on it.
    gameMaster.Send(rooms::Rpc{own->pv->ViewID(), "forceToDC", {std::string()}, false});
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "LoginScene"; }));
    // The login scene is reached with the stored password already blank, so the player has to type
    // it again.
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "");
    EXPECT_FALSE(roomClient->InRoom());
}

// Unlike the forced disconnect, a lost connection keeps the password, so the remembered account
// can still be used from the lobby.
TEST_F(PlayerSpawnTest, ADisconnectionLogsTheCauseAndReturnsToTheLobby) {
    Enter();
    roomClient->Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "Lobby"; }));
    EXPECT_TRUE(Logged("DisconnectByClientLogic"));
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "secret") << "not forgotten";
}

}  // namespace
}  // namespace spire
