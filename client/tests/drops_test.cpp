// Gold and item drops in the town against a room service and a game-service stand-in on
// loopback, with a protocol-level peer as the other player: what a pickup takes, credits and
// asks of the service, and which of two players racing for one drop gets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/ui.h"
#include "model/cross_scene.h"
#include "model/item_codes.h"
#include "player/player_controller.h"
#include "player/player_drop_collision_detector.h"
#include "player_fixture.h"
#include "rooms/client/network_identity.h"
#include "world/drop_prefabs.h"
#include "world/gold_drop.h"
#include "world/item_drop.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;

constexpr Vector3 kAway{30, 30, 0};  // far from the player at (12, 7)
constexpr int32_t kSword = 5;        // not stackable
constexpr int32_t kPotion = 1;       // stackable

int32_t PeerObject(int32_t n) {
    return 2 * rooms::kObjectsPerActor + n;  // the peer joins second: actor 2
}

class DropsTest : public testing::PlayerRoomTest {
  protected:
    // In the town with the peer; the templates as the service would list them (the connecting
    // scene fetched an empty list from the stand-in).
    void EnterWithPeer() {
        Enter();
        ASSERT_TRUE(JoinPeer(peer));
        GameDataStatics::ItemsList = {
            {kPotion, "Health Potion", 5, "Potion", true},
            {kSword, "Short Sword", 2, "Sword", false},
            {item_codes::kSoulBag, "Soul Bag", 6, "Bag", true},
        };
    }
    // Our copy of an object the peer made, once it has started here.
    template <class T>
    T* CopyOf(int32_t object) {
        T* found = nullptr;
        const bool ok = FramesUntil([&] {
            rooms::NetworkIdentity* identity = roomClient->Find(object);
            found = identity ? identity->GetComponent<T>() : nullptr;
            return found != nullptr;
        });
        EXPECT_TRUE(ok) << "no copy of object " << object;
        Frame();  // it starts on the frame after its creation
        return found;
    }
    GameObject* PeerGold(int32_t n, std::optional<int32_t> carried) {
        peer.Send(rooms::Instantiate{PeerObject(n), "Gold", {kAway.x, kAway.y, 0}, 0, false});
        if (carried)
            peer.Send(rooms::Rpc{PeerObject(n), "SetupAmount", {rooms::Value(*carried)}, true});
        auto* gold = CopyOf<world::GoldDrop>(PeerObject(n));
        if (!gold) return nullptr;
        // The amount's call may come a frame after the creation.
        if (carried &&
            !FramesUntil([&] { return Amount(gold->GetGameObject()) == std::to_string(*carried); }))
            return nullptr;
        return gold->GetGameObject();
    }
    GameObject* PeerItem(int32_t n, const std::string& setup, std::vector<rooms::Value> params) {
        peer.Send(rooms::Instantiate{PeerObject(n), "ItemDrop", {kAway.x, kAway.y, 0}, 0, false});
        peer.Send(rooms::Rpc{PeerObject(n), setup, std::move(params), true});
        auto* item = CopyOf<world::ItemDrop>(PeerObject(n));
        // The setup call may come a frame after the creation.
        if (!item || !FramesUntil([&] { return item->ItemTemplateCode != 0; })) return nullptr;
        return item->GetGameObject();
    }
    // Puts our copy of a drop under the player's feet.
    static void WalkOver(GameObject* drop) {
        drop->GetTransform()->SetPosition(Own()->GetGameObject()->GetTransform()->Position());
    }
    static std::string Amount(GameObject* drop) {
        return drop->FindChild<ui::Text>("Canvas/Amount")->text;
    }
    // Removal calls the peer received for `object`, and their senders.
    std::vector<int32_t> RemovalsSeenByPeer(int32_t object) {
        std::vector<int32_t> senders;
        for (const rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>())
            if (e.object == object && e.method == "RPCDestroy") senders.push_back(e.sender);
        return senders;
    }
    size_t PickupRequests() const {
        size_t n = 0;
        for (const char* procedure : {"sp_PlayerGainGold", "sp_PlayerCollectItem",
                                      "sp_PlayerDropNewItemFromMob", "sp_PlayerPickExistingItme"})
            n += RequestsOf(procedure);
        return n;
    }
    bool LoggedStartingWith(const std::string& prefix) const {
        for (const std::string& line : LogSinceStart())
            if (line.starts_with(prefix)) return true;
        return false;
    }

    TestPeer peer;
};

TEST_F(DropsTest, AnotherPlayersGoldShowsAndCreditsTheAmountItWasDroppedWith) {
    EnterWithPeer();
    PlayerController* p = Own();
    // The peer dropped 40, then another pile replaced its single "GoldAmount" property.
    GameObject* carried = PeerGold(1, 40);
    peer.Send(rooms::SetProperties{{{"GoldAmount", rooms::Value(int32_t{99})}}});
    ASSERT_TRUE(FramesUntil(
        [&] { return roomClient->GetPlayer(2)->customProperties.contains("GoldAmount"); }));
    ASSERT_TRUE(carried);
    EXPECT_EQ(Amount(carried), "40");
    // A pile whose amount did not come with it shows the owner's property as it is now.
    GameObject* bare = PeerGold(2, std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(Amount(bare), "99");

    WalkOver(carried);
    ASSERT_TRUE(FramesUntil([&] { return p->PlayerGold == 540; }));
    ASSERT_TRUE(FramesUntil([&] { return RequestsOf("sp_PlayerGainGold") > 0; }));
    Frames(4);
    EXPECT_EQ(p->PlayerGold, 540) << "credited once";
    EXPECT_EQ(RequestsOf("sp_PlayerGainGold"), 1u);
    EXPECT_TRUE(Asked("sp_PlayerGainGold", "'deniz','40'"));
    EXPECT_EQ(roomClient->Find(PeerObject(1)), nullptr);
    EXPECT_EQ(RemovalsSeenByPeer(PeerObject(1)), std::vector<int32_t>{1});
    // The pickup trigger met the pile too and found no item on it.
    EXPECT_TRUE(LoggedStartingWith("Collision Err:"));

    // A pile that appears under the player before its amount arrives (it shows the property's
    // 99 meanwhile) waits for the amount and credits what was dropped.
    const Vector3 feet = p->GetGameObject()->GetTransform()->Position();
    peer.Send(rooms::Instantiate{PeerObject(3), "Gold", {feet.x, feet.y, 0}, 0, false});
    ASSERT_TRUE(CopyOf<world::GoldDrop>(PeerObject(3)));
    Frames(2);
    EXPECT_EQ(p->PlayerGold, 540);
    peer.Send(rooms::Rpc{PeerObject(3), "SetupAmount", {rooms::Value(int32_t{30})}, true});
    ASSERT_TRUE(FramesUntil([&] { return p->PlayerGold == 570; }));
    EXPECT_TRUE(FramesUntil([&] { return Asked("sp_PlayerGainGold", "'deniz','30'"); }));
}

TEST_F(DropsTest, OfTwoPlayersReachingForOneDropOnlyOneTakesIt) {
    EnterWithPeer();
    PlayerController* p = Own();
    p->myInventory.clear();
    struct Case {
        const char* name;
        bool gold;
        bool peerFirst;  // the peer's claim reaches the room service first
    } cases[] = {
        {"gold, we are first", true, false},
        {"gold, the peer is first", true, true},
        {"soul bag, we are first", false, false},
        {"soul bag, the peer is first", false, true},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t object = PeerObject(++n);
        GameObject* drop = c.gold ? PeerGold(n, 25)
                                  : PeerItem(n, "Setup",
                                             {rooms::Value(item_codes::kSoulBag),
                                              rooms::Value(int32_t{1}), rooms::Value(int32_t{30})});
        ASSERT_TRUE(drop);
        const int64_t goldBefore = p->PlayerGold;
        const size_t entriesBefore = p->myInventory.size();
        const size_t gainsBefore = RequestsOf("sp_PlayerGainGold");
        const size_t collectsBefore = RequestsOf("sp_PlayerCollectItem");
        const size_t requestsBefore = PickupRequests();

        // Both claim it. Which claim reaches the room service first is made certain: the second
        // is sent only once the first has been answered (two connections' messages that arrive
        // together are served in no order a test can rely on).
        WalkOver(drop);
        std::optional<rooms::ClaimResult> peerAnswer;
        if (c.peerFirst) {
            peer.Send(rooms::ClaimDestroy{object});
            peerAnswer = peer.WaitFor<rooms::ClaimResult>();
            Frame();  // our touch claims too, and loses
        } else {
            Frame();  // our claim leaves at the end of this frame
            ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(object) == nullptr; }));
            peer.Send(rooms::ClaimDestroy{object});
            peerAnswer = peer.WaitFor<rooms::ClaimResult>();
        }
        ASSERT_TRUE(peerAnswer);
        EXPECT_EQ(peerAnswer->won, c.peerFirst);
        ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(object) == nullptr; }));
        const bool weTook = !c.peerFirst;
        // The service requests travel on their own: wait for ours, then for any stray one.
        if (weTook) {
            ASSERT_TRUE(FramesUntil([&] { return PickupRequests() > requestsBefore; }));
        }
        Frames(4);

        if (c.gold) {
            EXPECT_EQ(p->PlayerGold, goldBefore + (weTook ? 25 : 0));
            EXPECT_EQ(RequestsOf("sp_PlayerGainGold"), gainsBefore + (weTook ? 1 : 0));
        } else {
            EXPECT_EQ(p->myInventory.size(), entriesBefore + (weTook ? 2 : 0));
            EXPECT_EQ(RequestsOf("sp_PlayerCollectItem"), collectsBefore + (weTook ? 1 : 0));
        }
        // The peer hears the removal from us only when we won.
        EXPECT_EQ(RemovalsSeenByPeer(object).size(), weTook ? 1u : 0u);
    }
}

TEST_F(DropsTest, WhatThePickupTriggerTakesAndWhatItLeaves) {
    EnterWithPeer();
    PlayerController* p = Own();
    enum class Maker { Peer, Own };
    struct Case {
        const char* name;
        Maker maker;
        bool existing;
        int32_t templateCode;
        std::optional<float> lifetime;  // set on our copy before the touch
        size_t entries;                 // inventory entries before, of another template
        // The service call, or none when the drop stays.
        std::optional<std::pair<std::string, std::string>> asked;
        size_t added;  // entries the pickup appends
    } cases[] = {
        {"another player's loot in its first 40 s stays", Maker::Peer, false, kSword, std::nullopt,
         3, std::nullopt, 0},
        {"another player's loot after 40 s", Maker::Peer, false, kSword, 19.5f, 3,
         std::pair{"sp_PlayerDropNewItemFromMob", "'deniz','12','5'"}, 1},
        {"own loot at once", Maker::Own, false, kSword, std::nullopt, 3,
         std::pair{"sp_PlayerDropNewItemFromMob", "'deniz','12','5'"}, 1},
        {"a soul bag of another player at once", Maker::Peer, false, item_codes::kSoulBag,
         std::nullopt, 3, std::pair{"sp_PlayerCollectItem", "'deniz','0','109','1'"}, 2},
        {"a thrown-away item of another player at once", Maker::Peer, true, kSword, std::nullopt, 3,
         std::pair{"sp_PlayerPickExistingItme", "'deniz','777'"}, 1},
        {"a full inventory leaves a new item", Maker::Own, false, kSword, std::nullopt, 24,
         std::nullopt, 0},
        {"a full inventory leaves a thrown-away item", Maker::Peer, true, kSword, std::nullopt, 24,
         std::nullopt, 0},
        {"an unknown template is never picked", Maker::Own, false, 999, std::nullopt, 3,
         std::nullopt, 0},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->BaseInventorySlot = 24;
        p->myInventory.assign(c.entries, InventoryModel{50, 77, 1, false, "Ring", 14});
        GameObject* drop = nullptr;
        if (c.maker == Maker::Own) {
            drop = world::ItemDrop::Create(kAway, c.templateCode, world::kItemDropResource, 1, 12);
            Frames(2);
        } else if (c.existing) {
            drop = PeerItem(++n, "SetupExisting",
                            {rooms::Value(int32_t{777}), rooms::Value(c.templateCode)});
        } else {
            drop = PeerItem(++n, "Setup",
                            {rooms::Value(c.templateCode), rooms::Value(int32_t{1}),
                             rooms::Value(int32_t{12})});
        }
        ASSERT_TRUE(drop);
        auto* item = drop->GetComponent<world::ItemDrop>();
        const int32_t object = item->pv->ViewID();
        if (c.lifetime) item->lifetime = *c.lifetime;
        const size_t requestsBefore = PickupRequests();
        WalkOver(drop);

        if (c.asked) {
            ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(object) == nullptr; }));
            EXPECT_TRUE(FramesUntil([&] { return Asked(c.asked->first, c.asked->second); }));
            EXPECT_TRUE(Logged("destroyed"));
        } else {
            Frames(6);
            EXPECT_NE(roomClient->Find(object), nullptr) << "the drop stays on the ground";
            EXPECT_EQ(PickupRequests(), requestsBefore) << "nothing asked of the service";
            // Out of the way of the next case.
            drop->GetTransform()->SetPosition(kAway);
        }
        EXPECT_EQ(p->myInventory.size(), c.entries + c.added);
        EXPECT_TRUE(Logged("Collision:DroppedItem"));
    }

    // A soul bag that appears under the player before its setup call names it is taken when
    // the call arrives.
    p->myInventory.clear();
    const int32_t bag = PeerObject(++n);
    const Vector3 feet = p->GetGameObject()->GetTransform()->Position();
    peer.Send(rooms::Instantiate{bag, "ItemDrop", {feet.x, feet.y, 0}, 0, false});
    ASSERT_TRUE(CopyOf<world::ItemDrop>(bag));
    Frames(2);
    EXPECT_TRUE(p->myInventory.empty());
    peer.Send(rooms::Rpc{
        bag,
        "Setup",
        {rooms::Value(item_codes::kSoulBag), rooms::Value(int32_t{1}), rooms::Value(int32_t{8})},
        true});
    ASSERT_TRUE(FramesUntil([&] { return roomClient->Find(bag) == nullptr; }));
    EXPECT_EQ(p->myInventory.size(), 2u);
    EXPECT_TRUE(
        FramesUntil([&] { return Asked("sp_PlayerCollectItem", "'deniz','0','109','1'"); }));
}

// A press on a drop lying on the ground sets the walking goal on it, as on open ground: the
// player walks over gold and items that way, also where a drop lies under a character's overhead
// bar (the bars over heads are pictures, not buttons).
TEST_F(DropsTest, APressOnAGoldPileOrAnItemWalksOntoIt) {
    EnterWithPeer();
    PlayerController* p = Own();
    const Vector3 feet = p->GetGameObject()->GetTransform()->Position();
    GameObject* monster = roomClient->InstantiateRoomObject("Kubby", {feet.x - 3, feet.y - 2, 0});
    ASSERT_TRUE(monster);
    Frame();
    Camera* camera = Camera::Main();
    ASSERT_TRUE(camera);
    // Where each drop lies, as a point of the screen.
    const auto onScreen = [&](Vector2 world) {
        return camera->WorldToScreenPoint({world.x, world.y, 0});
    };
    const auto centreOf = [](GameObject* element) {
        const std::optional<Rect> r = ui::RectTransform::ScreenRect(element);
        EXPECT_TRUE(r);
        return r ? Vector2{r->x + r->w / 2, r->y + r->h / 2} : Vector2{};
    };
    struct Case {
        const char* name;
        bool gold;
        std::function<Vector2()> press;  // in canvas pixels of the screen
    } cases[] = {
        {"a pile on open ground", true,
         [&] {
             return onScreen({feet.x + 3, feet.y + 1});
         }},
        {"an item on open ground", false,
         [&] {
             return onScreen({feet.x - 3, feet.y + 1});
         }},
        {"a pile under the player's own bar", true,
         [&] { return centreOf(p->GetGameObject()->FindChild("Canvas/HealthBar")); }},
        {"a pile under a monster's bar", true,
         [&] { return centreOf(monster->FindChild("Canvas/HealthBar")); }},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* drop = c.gold ? PeerGold(++n, 20)
                                  : PeerItem(++n, "Setup",
                                             {rooms::Value(kSword), rooms::Value(int32_t{1}),
                                              rooms::Value(int32_t{3})});
        ASSERT_TRUE(drop);
        const Vector2 press = c.press();
        Input::FeedPointerMove(press);
        const Vector2 at = p->PointerWorldPoint();
        drop->GetTransform()->SetPosition({at.x, at.y, 0});
        Frame();
        p->moving = false;
        p->lastClickPos = {};
        Input::FeedPointerDown(press);
        Frame();
        Input::FeedPointerUp(press);
        EXPECT_TRUE(p->moving);
        EXPECT_NEAR(p->lastClickPos.x, at.x, 1e-3f);
        EXPECT_NEAR(p->lastClickPos.y, at.y, 1e-3f);
        // Back where it stood, for the next press.
        p->moving = false;
        p->GetGameObject()->GetTransform()->SetPosition(feet);
        drop->GetTransform()->SetPosition(kAway);
        Frame();
    }
}

// A dropped item takes its template's display scale (the template object's own for the templates
// of no band), shows its icon at one size before that scale, and keeps its count at one size
// just over the picture whatever the scale. A picture of the piles and items lying beside the
// player goes to SPIRE_SCREENSHOT_DIR when that is set.
TEST_F(DropsTest, DroppedItemsTakeTheirTemplatesScaleAndKeepTheirCountsOneSize) {
    EnterWithPeer();
    const Vector3 feet = Own()->GetGameObject()->GetTransform()->Position();
    struct Case {
        int32_t templateCode;
        float scale;
    } cases[] = {
        {9, 1.7f},  {34, 1.7f},  {11, 1},     {32, 1},     {10, 0.5f}, {54, 0.5f}, {90, 0.5f},
        {96, 0.5f}, {108, 0.5f}, {91, 0.25f}, {95, 0.25f}, {55, 1},    {1, 1},     {109, 1},
    };
    int32_t n = 0;
    float x = feet.x - 4.4f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateCode);
        GameObject* drop = PeerItem(
            ++n, "Setup",
            {rooms::Value(c.templateCode), rooms::Value(int32_t{1}), rooms::Value(int32_t{12})});
        ASSERT_TRUE(drop);
        // Out of the player's reach (another player's young loot would stay anyway).
        drop->GetTransform()->SetPosition({x, feet.y + (n % 2 ? 2.1f : 3.0f), 0});
        x += 0.7f;
        const Vector3 scale = drop->GetTransform()->LocalScale();
        EXPECT_FLOAT_EQ(scale.x, c.scale);
        EXPECT_FLOAT_EQ(scale.y, c.scale);
        const SpritePtr& picture = drop->FindChild<SpriteRenderer>("Square")->sprite;
        ASSERT_TRUE(picture);
        EXPECT_NE(picture->name, "ItemBag") << "every template the service knows has an icon";
        EXPECT_FLOAT_EQ(
            static_cast<float>(std::max(picture->srcW, picture->srcH)) / picture->pixelsPerUnit,
            world::kItemPictureSize);
        // The count's canvas undoes the drop's scale and sits a fixed gap over the picture.
        const Transform* canvas = drop->FindChild("Canvas")->GetTransform();
        EXPECT_FLOAT_EQ(canvas->LocalScale().x * scale.x, 1);
        EXPECT_FLOAT_EQ(canvas->LocalScale().y * scale.y, 1);
        EXPECT_NEAR(canvas->LocalPosition().y * scale.y - world::kItemPictureSize * scale.y / 2,
                    0.12f, 1e-4f);
        EXPECT_EQ(Amount(drop), "1");
    }
    // Piles of several sizes below the player, out of its reach.
    int32_t pile = 100;
    for (int32_t amount : {4, 38, 250, 1200}) {
        GameObject* gold = PeerGold(++pile, amount);
        ASSERT_TRUE(gold);
        gold->GetTransform()->SetPosition(
            {feet.x - 2.4f + static_cast<float>(pile - 101) * 1.6f, feet.y - 1.6f, 0});
    }
    Frames(2);
    EXPECT_EQ(Own()->PlayerGold, 500) << "nothing was taken";
    PhotographIfAsked("Drops.png");
}

}  // namespace
}  // namespace spire
