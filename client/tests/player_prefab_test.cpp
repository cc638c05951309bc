// The player object "Player4D" in a level: created by the level's bootstrap, its named children
// and tags, and what another player in the room sees of it and sends to it.
#include "player/player_prefab.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/connecting_scene.h"
#include "app/joining_game.h"
#include "engine/assets/resources.h"
#include "engine/core/input.h"
#include "engine/physics/collider2d.h"
#include "engine/render/camera.h"
#include "engine/rig/animator.h"
#include "engine/rig/rig4d.h"
#include "flow_fixture.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;
using testing::FlowTest;

// Checks the player object first on its own, then inside a running level. The first two tests
// build it directly and look at its children, tags and skill pictures. The PlayerInLevelTest cases
// go through the connecting scene into a level named Arena, where the player is created over the
// room service, and then drive it with taps or with messages from a TestPeer. Remote copies come
// from the same prefab as the own player, and NetworkIdentity::IsMine tells them apart.
TEST(Player4DPrefab, CarriesTheNamedChildrenAndTags) {
    Engine engine;
    GameObject* player = BuildPlayer4D();
    EXPECT_EQ(player->Name(), "Player4D");
    for (const char* path :
         {"Body", "Body/Sword1", "MainCamera", "MainCamera/CanvasDead/ReviveLoadBar",
          "MainCamera/CanvasDead/ReviveLoadBar/Bar", "MainCamera/CanvasDead/ReviveHere",
          "MainCamera/CanvasDead/ReviveHere/Bar", "MainCamera/CanvasPriv/Menu", "Canvas/Targetting",
          "Canvas/NameText", "Canvas/LevelText", "Canvas/HealthBar"})
        EXPECT_TRUE(player->FindChild(path)) << path;
    EXPECT_TRUE(player->FindChild<Animator>("Body"));
    EXPECT_TRUE(player->FindChild<Animator>("Body/Sword1"));
    EXPECT_TRUE(player->GetComponent<rooms::NetworkIdentity>());
    EXPECT_TRUE(Rig4D::On(player));
    EXPECT_TRUE(player->GetComponent<CircleCollider2D>());

    // The child collider tagged "Player" answers for its parent.
    std::vector<GameObject*> tagged;
    // Only direct children are looked at, and exactly one may carry the tag; its parent must be
    // the player itself, so that code hitting the child can reach the player through Parent().
    for (Transform* child : player->GetTransform()->Children())
        if (child->GetGameObject()->CompareTag("Player")) tagged.push_back(child->GetGameObject());
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_TRUE(tagged[0]->GetComponent<Collider2D>());
    EXPECT_EQ(tagged[0]->GetTransform()->Parent(), player->GetTransform());
    EXPECT_EQ(player->FindChild("MainCamera")->Tag(), "MainCamera");
    EXPECT_FALSE(player->FindChild("MainCamera")->ActiveSelf())
        << "only the owner's camera comes on";
}

// The skill buttons and the skills-menu slots show the picture of the skill in their slot; the
// eleven pictures differ, and no other name under the prefix is a skill picture.
TEST(Player4DPrefab, SkillSpritesFollowTheSlots) {
    Engine engine;
    RegisterPlayerPrefab();
    auto* player = BuildPlayer4D()->GetComponent<PlayerController>();
    auto picture = [](int id) {
        return Resources::LoadSprite("SkillSprites/Skill_" + std::to_string(id));
    };
    for (int a = 1; a <= 11; ++a) {
        ASSERT_TRUE(picture(a)) << a;
        EXPECT_EQ(picture(a)->name, "SkillSprites/Skill_" + std::to_string(a));
        // Each picture is compared with all the lower-numbered ones, which covers the 55 pairs
        // once. Comparing pixels rather than names catches two slots that were given the same
        // drawing.
        for (int b = 1; b < a; ++b)
            EXPECT_NE(picture(a)->image->Pixels(), picture(b)->image->Pixels()) << a << " " << b;
    }
    // The names just outside the range (0 and 12) fail, and so do spellings that a lenient number
    // parser would accept, such as "01" or "1x".
    for (const char* name : {"Skill_0", "Skill_12", "Skill_01", "Skill_-1", "Skill_1x", "Skill_"})
        EXPECT_FALSE(Resources::LoadSprite(std::string("SkillSprites/") + name)) << name;

    struct Case {
        std::array<int32_t, 4> slots;
    } cases[] = {
        {{2, 3, 1, 1}},   // the slots at creation
        {{7, 11, 4, 9}},  // one of each class
        {{0, 12, 5, 6}},  // ids outside 1 to 11 show no picture
    };
    // The same player goes through the cases in order, so the last one also proves clearing: slots
    // 1 and 2 held the pictures of skills 7 and 11 and must end with none for ids 0 and 12, while
    // slots 3 and 4 show 5 and 6.
    for (const Case& c : cases) {
        player->SelectedSkillFor1 = c.slots[0];
        player->SelectedSkillFor2 = c.slots[1];
        player->SelectedSkillFor3 = c.slots[2];
        player->SelectedSkillFor4 = c.slots[3];
        player->SetSkillSprites();
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("slot " + std::to_string(i + 1) + " holds " + std::to_string(c.slots[i]));
            ASSERT_TRUE(player->SkillSlotButton[i]);
            ASSERT_TRUE(player->SkillSlotMenu[i]);
            const SpritePtr expected =
                c.slots[i] >= 1 && c.slots[i] <= 11 ? picture(c.slots[i]) : nullptr;
            EXPECT_EQ(player->SkillSlotButton[i]->sprite, expected);
            EXPECT_EQ(player->SkillSlotMenu[i]->sprite, expected);
        }
    }
}

class PlayerInLevelTest : public FlowTest {
  protected:
    // Everything a level needs is in place before a scene starts: the stored user name and health,
    // the answer with the game defaults, the level and the room service. The level has its own
    // camera tagged "MainCamera", so that the test can see the player's camera replace it. The
    // factory turns a resource name received from the room into an object.
    PlayerInLevelTest() {
        ServiceWorker::setPrefString(pref_keys::Username, "deniz");
        ServiceWorker::setPrefInt(pref_keys::PlayerBaseHealth, 100);
        Serve({{"sp_PlayerGetGameDefault", testing::GameDefaults()}});
        SceneManager::Register("Arena", app::WithJoiningGame([](spire::Scene&) {
                                   GameObject* camera = GameObject::Create("LevelCamera");
                                   camera->SetTag("MainCamera");
                                   camera->AddComponent<Camera>();
                               }));
        StartRooms("deniz");
        roomClient->SetPrefabFactory(
            [](const std::string& resource, Vector3 position, float rotation) {
                return Resources::Instantiate(resource, position, rotation);
            });
    }
    // Through the connecting scene into the town.
    void EnterTown() {
        // The waits follow the order of events: the level has to be active before its bootstrap
        // can create the player. Tests may use Own() without a null check only after this has
        // succeeded.
        Start(app::kConnectingSceneName);
        ASSERT_TRUE(FramesUntil([&] { return ActiveScene() == "Arena"; }));
        ASSERT_TRUE(FramesUntil([&] { return Own() != nullptr; }));
        Frame();  // created during a frame, it starts on the next
    }
    // Finds own player and remote copies alike, in no promised order, so callers pick by IsMine().
    // Requiring a NetworkIdentity leaves out other objects that merely share the name.
    static std::vector<GameObject*> Players() {
        std::vector<GameObject*> out;
        for (GameObject* o : Engine::Current().AllObjects())
            if (o->Name() == "Player4D" && o->GetComponent<rooms::NetworkIdentity>())
                out.push_back(o);
        return out;
    }
    // Returns null until the level has created the player, which is what EnterTown polls for.
    static GameObject* Own() {
        for (GameObject* o : Players())
            if (o->GetComponent<rooms::NetworkIdentity>()->IsMine()) return o;
        return nullptr;
    }
};

TEST_F(PlayerInLevelTest, LevelCreatesTheOwnPlayerWhichTakesTheCameraAndWalksToATap) {
    EnterTown();
    GameObject* own = Own();
    EXPECT_EQ(Players().size(), 1u);
    EXPECT_TRUE(own->FindChild("MainCamera")->ActiveSelf());
    EXPECT_FALSE(GameObject::Find("LevelCamera")) << "the level's camera gives way";
    // The label shows the stored "deniz" with a dotless ı, so comparing it with the Username
    // preference itself would fail.
    EXPECT_EQ(own->FindChild<ui::Text>("Canvas/NameText")->text, "denız");
    EXPECT_FALSE(own->GetComponent<CircleCollider2D>()->IsTrigger());

    // A tap two units to the right of the player.
    Camera* camera = Camera::Main();
    ASSERT_TRUE(camera);
    // The point is converted with the camera that is active now, the player's own; input is fed in
    // screen coordinates and the controller has to find the world position again.
    const Vector2 tap = camera->WorldToScreenPoint(Vector3{2, 0, 0});
    Input::FeedPointerDown(tap);
    Frame();
    // No frame runs between the release and the checks below, so the walk must already have begun
    // in the frame that saw the press.
    Input::FeedPointerUp(tap);
    auto* controller = own->GetComponent<PlayerController>();
    EXPECT_TRUE(controller->moving);
    EXPECT_EQ(Rig4D::On(own)->Facing(), RigFacing::Right);
    EXPECT_EQ(Rig4D::On(own)->State(), RigState::Walk);
    ASSERT_TRUE(FramesUntil([&] { return !controller->moving; }, 100));
    // The two tolerances check different things: the player must stop exactly on the stored
    // target, while the target itself may be up to 0.1 off because it went to screen coordinates
    // and back.
    EXPECT_NEAR(own->GetTransform()->Position().x, controller->lastClickPos.x, 1e-4f);
    EXPECT_NEAR(controller->lastClickPos.x, 2, 0.1f);
    // The walk ends within a frame, and the rig is expected back in Ready after one more.
    Frame();
    EXPECT_EQ(Rig4D::On(own)->State(), RigState::Ready);
}

TEST_F(PlayerInLevelTest, AnotherPlayerSeesTheCreationAndItsCopyWalksWhereItsOwnerSends) {
    EnterTown();
    TestPeer peer;
    ASSERT_TRUE(peer.SignIn(roomServer->RoomAddress(), "ayse"));
    // The room's name is the region followed by the field, so this is the room that the own player
    // entered.
    auto joined = peer.Join("S1Town");
    ASSERT_TRUE(joined);
    // The room's cache gives the newcomer our player object.
    auto created = peer.WaitFor<rooms::Instantiated>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->resource, "Player4D");

    // The peer's own player arrives here as a remote copy, named by its owner's properties.
    peer.Send(rooms::SetProperties{{{"Username", "ayse"}}});
    // Object ids are grouped by actor: multiplying the peer's actor number by the group size keeps
    // its first object clear of the ids of other players.
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Players().size() == 2; }));
    GameObject* copy = nullptr;
    for (GameObject* p : Players())
        if (!p->GetComponent<rooms::NetworkIdentity>()->IsMine()) copy = p;
    ASSERT_TRUE(copy);
    Frame();
    EXPECT_FALSE(copy->FindChild("MainCamera")->ActiveSelf());
    EXPECT_TRUE(copy->GetComponent<CircleCollider2D>()->IsTrigger())
        << "players walk through each other";
    EXPECT_EQ(copy->FindChild<ui::Text>("Canvas/NameText")->text, "ayse");

    // Its owner walks it left; the copy follows the positions and shows what the owner sends.
    peer.Send(rooms::Rpc{object, "RPCSetAni", {rooms::Value(int32_t{2})}, true});
    peer.Send(rooms::Rpc{object, "RPCSetDir", {rooms::Value(rooms::Vec2{-1, 0})}, true});
    for (int step = 1; step <= 20; ++step) {
        // The owner walks from x = 2.9 down to 1.0 in steps of 0.1. The short sleep gives the
        // messages real time to cross the loopback connection, because the frames alone run faster
        // than that.
        peer.Send(rooms::Position{object, {3.f - step * 0.1f, 1, 0}, 0});
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Step 6 is the first to send a position below 2.5 (2.4), so the copy has to follow several
    // updates but needn't have reached the last one.
    ASSERT_TRUE(FramesUntil([&] { return copy->GetTransform()->Position().x < 2.5f; }));
    EXPECT_EQ(Rig4D::On(copy)->Facing(), RigFacing::Left);
    EXPECT_EQ(Rig4D::On(copy)->State(), RigState::Walk);
}

}  // namespace
}  // namespace spire
