// The game's sounds at the events they belong to, driven through the local player in the town
// against a room service and a game-service stand-in on loopback: each event is heard once, in
// its own clip, on the sound bus; a refused or failed action is not heard at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "model/equipped_attributes.h"
#include "model/game_data.h"
#include "player/item_window.h"
#include "player_fixture.h"
#include "world/gold_drop.h"
#include "world/item_drop.h"
#include "world/mob_controller.h"
#include "world/teleporter.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;
using testing::Reply;
using testing::Row;

constexpr Vector3 kAway{30, 30, 0};  // far from the player at (12, 7)
// Three volumes can be told apart in the recorder: 0.5 means the sound bus, 0.25 the music bus and
// 1 no bus scaling. The two must stay different from each other and from 1, or the volume check
// would no longer show which bus a clip used.
constexpr float kSoundBus = 0.5f, kMusicBus = 0.25f;

// Every one-shot the device is handed: the clip's name and the volume it came at.
class Recorder : public AudioDevice {
  public:
    struct Played {
        std::string clip;
        float volume;
    };
    std::vector<Played> played;
    // Keeps each one-shot in the order it came, repeats included, so a clip played twice counts as
    // two entries. The clip must not be null, as its name is read here.
    void PlayOneShot(const AudioClipPtr& clip, float volume) override {
        played.push_back({clip->name, volume});
    }
    // Loops are accepted but not recorded, so music or ambience running in the scene never counts
    // as something heard.
    uint64_t StartLoop(const AudioClipPtr&, float) override { return 0; }
    void SetLoopVolume(uint64_t, float) override {}
    void StopLoop(uint64_t) override {}
};

// A shop reply of one row. Soul and ruby prices are zero, so gold alone decides whether a purchase
// goes through.
std::string Offers(int templateCode, int gold) {
    return Reply({Row({{"ItemTemplateName", "Offer"},
                       {"ItemTemplateCode", std::to_string(templateCode)},
                       {"ItemLevel", "1"},
                       {"IsBuy", "true"},
                       {"GoldPrice", std::to_string(gold)},
                       {"SoulPrice", "0"},
                       {"RubyPrice", "0"}})});
}

// Breaks a cycle: a step takes the fixture by reference, while the fixture takes SoundCase, which
// holds steps, as its parameter type.
class SoundHooksTest;
using Step = std::function<void(SoundHooksTest&, PlayerController*)>;

// One row of the table. `prepare` may be null and is then skipped; `act` is called unchecked and
// must be set. The name also becomes the test's name with all but letters and digits dropped, so
// two names must differ in more than spaces or punctuation.
struct SoundCase {
    const char* name;
    Step prepare;       // not listened to
    Step act;           // what is listened to
    const char* heard;  // the clip's name, "" when nothing is to be heard
};
// GoogleTest picks this up by its name and signature and prints the case's name in its output
// instead of the struct's raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundHooksTest : public testing::PlayerRoomTest,
                       public ::testing::WithParamInterface<SoundCase> {
  public:
    SoundHooksTest() {
        Audio::SetDevice(&device);
        Audio::SetBusVolume(AudioBus::Sound, kSoundBus);
        Audio::SetBusVolume(AudioBus::Music, kMusicBus);
    }
    // This body runs before the members are destroyed, so the audio system lets go of `device`
    // while it still exists. The bus volumes outlive the test as well and go back to 1 for
    // whichever test runs next in the process.
    ~SoundHooksTest() override {
        Audio::SetDevice(nullptr);
        Audio::SetBusVolume(AudioBus::Sound, 1);
        Audio::SetBusVolume(AudioBus::Music, 1);
    }
    // The handler looks into `replies` at each request, so a reply set later, in a case's
    // `prepare`, still takes effect. A procedure nobody set gets an empty body, apart from the
    // game defaults.
    void Serve() {
        // The stand-in may still answer a request of the case while the fixture is taken down:
        // the replies live as long as its handler.
        server.SetHandler([replies = replies](const std::string& target) {
            testing::CannedReply reply;
            reply.body = replies->Answer(target);
            return reply;
        });
    }
    // What was heard, button clicks (the presses of the cases' buttons) left out.
    std::vector<Recorder::Played> Heard() const {
        // Filters a copy and leaves the device's own list alone; the order of the remaining clips
        // is kept.
        std::vector<Recorder::Played> out;
        for (const Recorder::Played& p : device.played)
            if (p.clip != "Blip") out.push_back(p);
        return out;
    }

    // ---- what the cases do ----
    void Run(int frames) { Frames(frames); }
    static std::string Scene() { return ActiveScene(); }
    // Gives the sign-in that a change of field needs a record to return. Without it the login
    // procedure is answered with an empty body and the move ends in the login scene. The record
    // names Town even for a tower move; the cases check the destination through
    // LobbySceneStatics::Server.
    void SignInOnMoves() { replies->Set("sp_PlayerLogin", {testing::LoginReply("0", "Town")}); }
    // Kills the player and waits until revival is allowed: at most 60 frames of 0.25 s, or 15 s of
    // game time, then one frame more. Call it in `prepare`, so that the death's own clip is
    // cleared before listening starts.
    void Die(PlayerController* p) {
        p->takeNPCDamage(1000000, 0);
        ASSERT_TRUE(p->isDead);
        ASSERT_TRUE(FramesUntil([&] { return p->reviveTimer <= 0; }, 60));
        Frame();
    }
    // A monster beside the player that outlives any hit, with the class's weapon on.
    void Armed(PlayerController* p, const char* cls) {
        GameObject* monster = roomClient->InstantiateRoomObject("Kubby", {14, 7, 0});
        ASSERT_TRUE(monster);
        Frame();
        auto* mob = monster->GetComponent<world::MobController>();
        // Set after the monster's first frame, so these values replace whatever its start gave it.
        // With a million health a single hit cannot kill it and bring other events into the
        // recording.
        mob->MaxHealth = mob->CurrentHealth = 1e6f;
        mob->Armor = 0;
        Arm(p, cls, monster);
    }
    static void Arm(PlayerController* p, const char* cls, GameObject* target) {
        p->selectedClass = cls;
        // The attack power entry under the class's key is what stands for a weapon here; the "no
        // weapon" case removes it again and expects silence.
        p->EquippedItemsAttributes[EquippedAttributeKey(cls, "Attack Power")] = 10;
        p->target = target->SelfRef();
        p->AutoAttackTimer = 1e9f;  // the frames' own attacks out of the way
    }
    // The peer's player beside ours, as our copy of it.
    void PeerBeside(PlayerController* p) {
        auto joined = JoinPeer(peer);
        ASSERT_TRUE(joined);
        peer.Send(rooms::SetProperties{{{"Username", "ayse"}}});
        peer.Send(rooms::Instantiate{
            joined->actor * rooms::kObjectsPerActor + 1, "Player4D", {14, 7, 0}, 0, false});
        // The copy is null until the peer's object arrives, hence the check before its name is
        // read. Waiting for the name as well makes sure the peer's properties have come through
        // before the attack.
        ASSERT_TRUE(FramesUntil([&] { return Copy() && Copy()->Username == "ayse"; }));
        Frame();
        Arm(p, "Distance", Copy()->GetGameObject());
    }
    // `entries` decides whether an item fits: the bag has 24 slots, so 3 entries leave room and 24
    // leave none. The drop is created far away so that nothing is picked up before listening
    // starts.
    void MakeDrop(bool gold, int entries) {
        GameDataStatics::ItemsList = {{5, "Short Sword", 2, "Sword", false}};
        Own()->BaseInventorySlot = 24;
        Own()->myInventory.assign(entries, InventoryModel{50, 77, 1, false, "Ring", 14});
        drop = gold ? world::GoldDrop::Create(kAway, 40, world::kGoldDropResource)
                    : world::ItemDrop::Create(kAway, 5, world::kItemDropResource, 1, 12);
        ASSERT_TRUE(drop);
        Frames(2);
    }
    // Puts the drop under the player's feet and waits for the room service's grant, or lets a
    // few frames pass when the drop is to stay (nothing is claimed then).
    void WalkOverDrop(PlayerController* p, bool stays = false) {
        drop->GetTransform()->SetPosition(p->GetGameObject()->GetTransform()->Position());
        // Taken before the next frame, so the grant shows as a difference. Only gold and the
        // number of entries are compared; an item that merely raised an existing stack would go
        // unnoticed.
        const int64_t gold = p->PlayerGold;
        const size_t entries = p->myInventory.size();
        const bool taken =
            FramesUntil([&] { return p->PlayerGold != gold || p->myInventory.size() != entries; },
                        stays ? 6 : 3000);
        // Checks both ways: an expected grant must arrive within 3000 frames, and a drop that is
        // to stay must still be unclaimed after 6.
        EXPECT_NE(taken, stays);
        // Time for a late second clip from the same pickup, which the count in the test body would
        // then catch.
        Frames(2);
    }
    // The potion stacks in the bag, the health and mana potions chosen, no cooldown.
    static void Potions(PlayerController* p, int32_t stack) {
        // Only a health potion goes into the bag, and nothing at all when `stack` is 0. That is
        // why drinking mana ends in "Out of potions!" although a mana potion is selected.
        p->myInventory.clear();
        if (stack > 0) p->myInventory.push_back({72, 1, stack, true, "Health Potion", 5});
        p->SelectPotion(1);
        p->SelectPotion(2);
        p->UsePotionCooldown = 0;
    }
    // The gear merchant's buy grid with one offer, its item window open on it.
    void OpenOffer(PlayerController* p, int templateCode, int gold) {
        // Both replies must be in place before the grid is refreshed and entry 0 pressed. The
        // count slider is set to 2: potions at 25 then cost 50, while the sword at 100 is still
        // charged once.
        replies->Set("sp_PlayerGetInventory", {testing::HatsInventory(2)});
        replies->Set("sp_PlayerGetShopItems", {Offers(templateCode, gold)});
        p->BaseInventorySlot = 40;
        p->RefreshInventoryOnGearMerchant(p->GearMerchantMenu);
        p->GearMerchantMenu->SetActive(true);
        Frame();
        Press("PlayerController.ItemsParentGearMerchantBuy.0");
        Window(p)->countSlider->SetValue(2);
    }
    // An item of the bag open in the item window, from the sell grid or the blacksmith's.
    void OpenOwnItem(PlayerController* p, bool blacksmith) {
        replies->Set("sp_PlayerGetInventory", {testing::HatsInventory(2)});
        replies->Set("sp_PlayerGetItemFullInfo", {Reply({Row({{"StoreTypeCode", "1"},
                                                              {"ItemLevel", "20"},
                                                              {"ItemTemplateCode", "13"},
                                                              {"ItemTemplateName", "Leather Hat"},
                                                              {"AttributeName", "Speed"},
                                                              {"AttributeValueType", "Add"},
                                                              {"AttributeValue", "1"},
                                                              {"IsPrimary", "false"}})})});
        p->BaseInventorySlot = 40;
        // The grid the item is opened from decides what the window's one action button does:
        // "Sell" from the merchant's, "Reroll" from the blacksmith's.
        if (blacksmith) {
            p->BlacksmithMenu->SetActive(true);
            p->RefreshInventoryOnBlacksmith(p->BlacksmithMenu);
            Press("PlayerController.ItemsParentBlacksmith.0");
        } else {
            p->RefreshInventoryOnGearMerchant(p->GearMerchantMenu);
            p->OpenGearMerchantSellMenu();
            p->GearMerchantMenu->SetActive(true);
            Press("PlayerController.ItemsParentGearMerchantSell.0");
        }
    }
    // The player's ItemWindow field is the window's object; the template argument of the same name
    // is the component type on it.
    static ItemWindow* Window(PlayerController* p) {
        return p->ItemWindow->GetComponent<ItemWindow>();
    }
    // One button serves buying, selling and rerolling, depending on where the window was opened.
    static void PressRecycle() { Press("ItemWindow.RecycleItem"); }

    Recorder device;
    std::shared_ptr<testing::ProcedureReplies> replies =
        std::make_shared<testing::ProcedureReplies>();
    TestPeer peer;
    // Null until a case's `prepare` creates it. The lambdas capture nothing, so the fixture is how
    // `prepare` hands an object to `act`.
    GameObject* drop = nullptr;
    world::Teleporter* teleporter = nullptr;
};

TEST_P(SoundHooksTest, EachEventIsHeardOnceInItsClipOnTheSoundBus) {
    const SoundCase& c = GetParam();
    // Entering comes before Serve, so it does not draw on `replies`, and each case starts with no
    // replies beyond those it sets itself.
    Enter();
    Serve();
    PlayerController* p = Own();
    p->eachSeconds = 1e6f;  // no one-second tick between the steps
    if (c.prepare) c.prepare(*this, p);
    // A failed ASSERT inside a helper returns from that helper only. Stopping here keeps `act`
    // from running on a half-built case, such as one with a null drop.
    if (HasFatalFailure()) return;
    device.played.clear();

    c.act(*this, p);
    const std::vector<Recorder::Played> heard = Heard();
    if (std::string(c.heard).empty()) {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(heard.empty()) << "heard " << heard.front().clip;
        return;
    }
    ASSERT_EQ(heard.size(), 1u) << (heard.empty() ? "nothing heard" : "heard more than once");
    EXPECT_EQ(heard[0].clip, c.heard);
    EXPECT_FLOAT_EQ(heard[0].volume, kSoundBus) << "on the sound bus, at full volume";
}

using T = SoundHooksTest;
using P = PlayerController*;

// Many `act` steps also check the event's result. That proves the event, or its refusal, really
// happened, so a silent case cannot pass merely because nothing was tried.
const SoundCase kCases[] = {
    // Levels: the service's answer raises the level, once or twice in one gain.
    {"a level-up",
     [](T& t, P) { t.replies->Set("sp_PlayerGetAllStats", {testing::StatsRow(8, 10, 120)}); },
     [](T&, P p) { p->GainLevelExp(10); }, "LevelUp"},
    {"two levels in one gain: one fanfare",
     [](T& t, P) {
         // The first answer still has 130 experience against a cap of 120, so a second level
         // follows: level 9 with the remaining 10 of 150, which ends the climb.
         t.replies->SetInTurn("sp_PlayerGetAllStats",
                              {testing::StatsRow(8, 130, 120), testing::StatsRow(9, 10, 150)});
     },
     [](T&, P p) {
         p->GainLevelExp(200);
         EXPECT_EQ(p->BaseLevel, 9);
     },
     "LevelUp"},
    {"experience below the cap", nullptr, [](T&, P p) { p->GainLevelExp(3); }, ""},

    // Death and revival.
    {"a death", nullptr, [](T&, P p) { p->takeNPCDamage(1000000, 0); }, "Death"},
    {"a revival on the spot",
     [](T& t, P p) {
         t.Die(p);
         p->PlayerSoul = p->PlayerRuby = 1000;
     },
     [](T&, P p) {
         p->ReviveHere();
         EXPECT_FALSE(p->isDead);
     },
     "Revive"},
    {"a revival on the spot short of rubies",
     [](T& t, P p) {
         t.Die(p);
         p->PlayerSoul = 1000;
         // Soul stays plentiful, so rubies are the only thing that can stop the revival.
         p->PlayerRuby = 99;
     },
     [](T&, P p) { p->ReviveHere(); }, ""},
    {"a revival in the town: no teleport besides",
     [](T& t, P p) {
         t.Die(p);
         t.SignInOnMoves();
     },
     [](T& t, P p) {
         p->Revive();
         t.Run(1);
         EXPECT_EQ(LobbySceneStatics::Server, "Town");
     },
     "Revive"},

    // Teleports: inside the field, and to another field.
    {"the channel to the safe point", nullptr,
     [](T& t, P p) {
         p->TeleportToSafe();
         t.Run(21);  // 5 s and a frame
         EXPECT_EQ(p->GetGameObject()->GetTransform()->Position().x, 61);
     },
     "Teleport"},
    {"a channel broken by walking away", nullptr,
     [](T& t, P p) {
         p->TeleportToSafe();
         t.Run(4);
         p->GetGameObject()->GetTransform()->SetPosition({20, 20, 0});
         // 4 frames before the move and 18 after make 22, or 5.5 s. An unbroken channel would have
         // finished at 5 s, so the silence shows that it was cancelled.
         t.Run(18);
     },
     ""},
    {"a teleporter inside the field",
     [](T& t, P) {
         GameObject* object = GameObject::Create("Teleporter");
         t.teleporter = object->AddComponent<world::Teleporter>();
         GameObject::Create("DestinationPosition", object->GetTransform())
             ->GetTransform()
             ->SetPosition({30, 4, 0});
     },
     [](T& t, P p) { t.teleporter->Travel(*p, "S1Town"); }, "Teleport"},
    {"a teleporter one floor up",
     [](T& t, P) {
         t.SignInOnMoves();
         t.teleporter = GameObject::Create("Teleporter")->AddComponent<world::Teleporter>();
         t.teleporter->FloorTeleporter = t.teleporter->Upstairs = true;
     },
     [](T& t, P p) {
         // Going upstairs adds one to the floor in the field's name: 7 becomes 8. The "S1" in
         // front does not appear in the destination that is checked.
         t.teleporter->Travel(*p, "S1Tower_Floor_7");
         t.Run(1);
         EXPECT_EQ(LobbySceneStatics::Server, "Tower_Floor_8");
     },
     "Teleport"},
    {"the dungeon's exit", [](T& t, P) { t.SignInOnMoves(); },
     [](T& t, P p) {
         p->Server1();
         t.Run(1);
     },
     "Teleport"},
    {"a move the service signs no record in for", nullptr,
     [](T& t, P p) {
         // No login reply is set here, so the service answers with an empty body, the player lands
         // in the login scene and no teleport is heard.
         p->GoTower(7);
         t.Run(1);
         EXPECT_EQ(T::Scene(), "LoginScene");
     },
     ""},

    // Potions: heard when drunk, never when refused.
    {"a health potion drunk", [](T&, P p) { T::Potions(p, 2); }, [](T&, P p) { p->UseHP(); },
     "Potion"},
    {"a potion in cooldown",
     [](T&, P p) {
         T::Potions(p, 2);
         // Must follow Potions, which resets the cooldown to 0.
         p->UsePotionCooldown = 1;
     },
     [](T&, P p) {
         p->UseHP();
         EXPECT_EQ(p->myInventory[0].Stack, 2);
     },
     ""},
    {"no mana potion left", [](T&, P p) { T::Potions(p, 2); },
     [](T&, P p) {
         p->UseMP();
         EXPECT_EQ(p->WarningMessage->text, "Out of potions!");
     },
     ""},

    // Pickups: what the room service grants.
    {"gold walked over", [](T& t, P) { t.MakeDrop(true, 3); },
     [](T& t, P p) {
         t.WalkOverDrop(p);
         EXPECT_EQ(p->PlayerGold, 540);
     },
     "Coin"},
    {"an item walked over", [](T& t, P) { t.MakeDrop(false, 3); },
     [](T& t, P p) {
         t.WalkOverDrop(p);
         EXPECT_EQ(p->myInventory.size(), 4u);
     },
     "Pickup"},
    {"an item that does not fit", [](T& t, P) { t.MakeDrop(false, 24); },
     [](T& t, P p) { t.WalkOverDrop(p, true); }, ""},

    // The auto-attack's hits, in each class's sound.
    {"a melee hit on a monster", [](T& t, P p) { t.Armed(p, "Melee"); },
     [](T&, P p) { p->AttackWithDamege(10, "Melee", false); }, "Hit"},
    {"a distance hit on a monster", [](T& t, P p) { t.Armed(p, "Distance"); },
     [](T&, P p) { p->AttackWithDamege(10, "Distance", false); }, "Swish"},
    {"a magic hit on a monster", [](T& t, P p) { t.Armed(p, "Magic"); },
     [](T&, P p) { p->AttackWithDamege(10, "Magic", true); }, "MagicZap"},
    {"a distance hit on another player", [](T& t, P p) { t.PeerBeside(p); },
     [](T&, P p) { p->AttackWithDamege(10, "Distance", false); }, "Swish"},
    {"no weapon, no hit",
     [](T& t, P p) {
         t.Armed(p, "Melee");
         // Must follow Armed, which puts the attack power in; the target stays, so only the weapon
         // is lacking.
         p->EquippedItemsAttributes.clear();
     },
     [](T&, P p) { p->AttackWithDamege(10, "Melee", false); }, ""},

    // Trades and the blacksmith.
    {"potions bought from the merchant", [](T& t, P p) { t.OpenOffer(p, 46, 25); },
     [](T&, P p) {
         p->PlayerGold = 1000;
         T::PressRecycle();
         EXPECT_EQ(p->PlayerGold, 950);
     },
     "Coin"},
    {"a sword bought from the merchant", [](T& t, P p) { t.OpenOffer(p, 3, 100); },
     [](T&, P p) {
         p->PlayerGold = 1000;
         T::PressRecycle();
         EXPECT_EQ(p->PlayerGold, 900);
     },
     "Coin"},
    {"a purchase short of gold", [](T& t, P p) { t.OpenOffer(p, 3, 100); },
     [](T&, P p) {
         p->PlayerGold = 99;
         T::PressRecycle();
         EXPECT_EQ(p->PlayerGold, 99);
     },
     ""},
    {"an item sold to the merchant", [](T& t, P p) { t.OpenOwnItem(p, false); },
     [](T& t, P p) {
         EXPECT_EQ(T::Window(p)->recycle->text, "Sell");
         T::PressRecycle();
         t.Run(1);
     },
     "Coin"},
    {"a reroll at the blacksmith", [](T& t, P p) { t.OpenOwnItem(p, true); },
     [](T&, P p) {
         // Finding the text at position 0 is a prefix test, so whatever follows "Reroll" on the
         // button does not matter.
         EXPECT_EQ(T::Window(p)->recycle->text.rfind("Reroll", 0), 0u);
         T::PressRecycle();
     },
     "Anvil"},
};

INSTANTIATE_TEST_SUITE_P(Events, SoundHooksTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                             std::string name;
                             // GoogleTest does not accept spaces or punctuation in test names: "a
                             // level-up" becomes "alevelup". The cast matters because isalnum is
                             // undefined for negative char values.
                             for (char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

}  // namespace
}  // namespace spire
