// The premium services on the local player in the town, against a room service and a game-service
// stand-in on loopback: the balance checks and questions of the four services, what a yes sends,
// level concealing on every copy, the blessings' renewal wait, the exchange's fields and its
// refusals, and the two premium screens on the phone-shaped canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/screen.h"
#include "engine/ui/ui.h"
#include "player/ok_popup_controller.h"
#include "player/popup_controller.h"
#include "player_fixture.h"

namespace spire {
namespace {

using testing::TestPeer;

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

class PlayerPremiumTest : public testing::PlayerRoomTest {
  protected:
    static std::string Warning(PlayerController* p) { return p->WarningMessage->text; }
    static bool Asking() {
        return PopUpController::current && PopUpController::current->GetGameObject()->ActiveSelf();
    }
    static std::string Question() {
        return Asking() ? PopUpController::current->descriptionText->text : "";
    }
    static void Answer(bool yes) {
        auto* popup = PopUpController::current;
        ASSERT_TRUE(popup);
        (yes ? popup->yesButton : popup->noButton)->Press();
    }
    // The procedures asked for since `from` targets were counted, by name.
    std::vector<std::string> ProceduresSince(size_t from) const {
        std::vector<std::string> names;
        const auto targets = server.Targets();
        for (size_t i = from; i < targets.size(); ++i) {
            const size_t at = targets[i].find("&name=") + 6;
            names.push_back(targets[i].substr(at, targets[i].find('&', at) - at));
        }
        return names;
    }
    static void Reset(PlayerController* p) {
        p->WarningMessage->text = "";
        PopUpController::Clear();
    }
};

// The four services: the balance check (and the ownership check of the conceal power) before the
// question, the question's text, and what yes sends and changes. The service takes the price
// with the purchase, so no separate money change goes out.
TEST_F(PlayerPremiumTest, ServicesCheckTheBalanceAskAndSendOnlyThePurchase) {
    Enter();
    PlayerController* p = Own();
    using Op = void (PlayerController::*)();
    struct Case {
        const char* name;
        Op op;
        int64_t rubies;
        const char* owned;  // IsHaveConsealPower
        std::string warning;
        std::string question;
        std::string procedure;  // sent on yes
        int64_t left;
    } cases[] = {
        {"vip short", &PlayerController::buy7DaysVIP, 3489, "False", "You don't have enough ruby.",
         "", "", 3489},
        {"vip exact", &PlayerController::buy7DaysVIP, 3490, "False", "",
         "You are buying 7 Days VIP for 3.490 Ruby. Want to continue?", "sp_PlayerBuyVIP", 0},
        {"inventory short", &PlayerController::buyInventorySlot, 979, "False",
         "You don't have enough ruby.", "", "", 979},
        {"inventory exact", &PlayerController::buyInventorySlot, 980, "False", "",
         "You are buying +1 Inventory slot for 980 Ruby. Want to continue?",
         "sp_PlayerBuyInventorySlot", 0},
        {"shop short", &PlayerController::buyShopSlot, 1479, "False", "You don't have enough ruby.",
         "", "", 1479},
        {"shop", &PlayerController::buyShopSlot, 2000, "False", "",
         "You are buying +1 Shop slot for 1480 Ruby. Want to continue?", "sp_PlayerBuyShopSlot",
         520},
        {"conceal short", &PlayerController::buyConsealPower, 49999, "False",
         "You don't have enough ruby.", "", "", 49999},
        {"conceal exact", &PlayerController::buyConsealPower, 50000, "False", "",
         "You are buying Conseal Power for 50.000 Ruby. Want to continue?",
         "sp_PlayerBuyConsealPower", 0},
        {"conceal owned, rich", &PlayerController::buyConsealPower, 900000, "True",
         "You are already have this ability.", "", "", 900000},
        {"conceal owned, poor", &PlayerController::buyConsealPower, 0, "True",
         "You are already have this ability.", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(p);
        p->PlayerRuby = c.rubies;
        p->IsHaveConsealPower = c.owned;
        p->IsVIP = "False";
        const int64_t slots = p->BaseInventorySlot, shopSlots = p->BaseShopSlot;
        (p->*c.op)();
        EXPECT_EQ(Warning(p), c.warning);
        EXPECT_EQ(Question(), c.question);
        if (c.question.empty()) continue;

        // No leaves everything; the question again and yes buys.
        const size_t before = server.Targets().size();
        Answer(false);
        EXPECT_EQ(p->PlayerRuby, c.rubies);
        EXPECT_TRUE(ProceduresSince(before).empty());
        (p->*c.op)();
        Answer(true);
        EXPECT_FALSE(Asking());
        EXPECT_EQ(p->PlayerRuby, c.left);
        const auto sent = ProceduresSince(before);
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.procedure), sent.end());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "sp_PlayerGainMoney"), 0);
        EXPECT_TRUE(Asked(c.procedure, "'deniz'"));
        EXPECT_EQ(p->BaseInventorySlot, slots + (c.procedure == "sp_PlayerBuyInventorySlot"));
        EXPECT_EQ(p->BaseShopSlot, shopSlots + (c.procedure == "sp_PlayerBuyShopSlot"));
        EXPECT_EQ(p->IsVIP, c.procedure == "sp_PlayerBuyVIP" ? "True" : "False");
        if (c.procedure == "sp_PlayerBuyConsealPower") {
            EXPECT_EQ(p->IsHaveConsealPower, "True");
            EXPECT_TRUE(p->ConsealPower_Toggle->GetGameObject()->ActiveSelf());
            EXPECT_EQ(p->ConsealPower_Toggle_Text->text, "Off");
        }
    }
}

// Bought VIP and switched concealing reach the other players as calls and as properties; the
// calls from another player's owner change that player's copy here.
TEST_F(PlayerPremiumTest, VipAndConcealingShowOnEveryCopy) {
    Enter();
    PlayerController* p = Own();
    TestPeer peer;
    auto joined = JoinPeer(peer);
    ASSERT_TRUE(joined);

    p->PlayerRuby = 60000;
    p->IsVIP = "False";
    p->buy7DaysVIP();
    Answer(true);
    EXPECT_EQ(p->NameText->color, (Color{0.7490196f, 0.2509804f, 0.7490196f, 1}));
    p->IsHaveConsealPower = "False";
    p->buyConsealPower();
    Answer(true);
    // The toggle, pressed on and off as a player presses it.
    p->ConsealPower_Toggle->OnClick();
    EXPECT_EQ(p->LevelText->text, "???");
    EXPECT_EQ(p->ConsealPower_Toggle_Text->text, "On");
    EXPECT_TRUE(Asked("sp_PlayerToggleConsealPower", "'deniz','1'"));
    p->ConsealPower_Toggle->OnClick();
    EXPECT_EQ(p->LevelText->text, "Lv.7");
    EXPECT_EQ(p->ConsealPower_Toggle_Text->text, "Off");
    EXPECT_TRUE(Asked("sp_PlayerToggleConsealPower", "'deniz','0'"));
    p->ConsealPower_Toggle->OnClick();

    std::vector<std::string> calls;
    rooms::PropertyTable seen;
    ASSERT_TRUE(FramesUntil([&] {
        for (rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>()) {
            if (e.method == "buy7DaysVIPConfirmed_RPC") calls.push_back(e.method);
            if (e.method == "ConsealPowerToggled")
                calls.push_back(e.method + "(" + e.params.at(0).As<std::string>() + ")");
        }
        for (rooms::PropertiesChanged& e : peer.Drain<rooms::PropertiesChanged>())
            for (auto& [key, value] : e.changes) seen[key] = value;
        return calls.size() == 4 && seen.contains("IsConsealPower") &&
               seen["IsConsealPower"] == rooms::Value{std::string("True")};
    }));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "buy7DaysVIPConfirmed_RPC", "ConsealPowerToggled(True)",
                         "ConsealPowerToggled(False)", "ConsealPowerToggled(True)"}));
    EXPECT_EQ(seen["IsVIP"], rooms::Value{std::string("True")}) << "for players who join later";
    EXPECT_EQ(seen["IsHaveConsealPower"], rooms::Value{std::string("True")});

    // Another player's copy here, under its owner's calls.
    peer.Send(rooms::SetProperties{{{"Username", "ayse"}, {"BaseLevel", int64_t{12}}}});
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    peer.Send(rooms::Instantiate{object, "Player4D", {3, 1, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return Copy() != nullptr; }));
    Frame();
    PlayerController* copy = Copy();
    struct Call {
        std::string method;
        std::vector<rooms::Value> params;
        std::string level, concealed, vip;
    } sequence[] = {
        {"ConsealPowerToggled", {std::string("True")}, "???", "True", ""},
        {"ConsealPowerToggled", {std::string("true")}, "Lv.12", "False", ""},
        {"ConsealPowerToggled", {std::string("True")}, "???", "True", ""},
        {"ConsealPowerToggled", {std::string("False")}, "Lv.12", "False", ""},
        {"buy7DaysVIPConfirmed_RPC", {}, "Lv.12", "False", "True"},
    };
    for (const Call& c : sequence) {
        peer.Send(rooms::Rpc{object, c.method, c.params, false});
        ASSERT_TRUE(FramesUntil([&] {
            return copy->LevelText->text == c.level && copy->IsConsealPower == c.concealed &&
                   copy->IsVIP == c.vip;
        })) << c.method
            << " " << copy->LevelText->text;
    }
    EXPECT_EQ(copy->NameText->color, (Color{0.7490196f, 0.2509804f, 0.7490196f, 1}));
}

// The buttons of the two screens, pressed as the driver presses them, each ask their own
// question.
TEST_F(PlayerPremiumTest, EachPremiumButtonAsksItsOwnQuestion) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        const char* button;
        std::string question;
    } cases[] = {
        {"buy7DaysVIP", "You are buying 7 Days VIP for 3.490 Ruby. Want to continue?"},
        {"buyInventorySlot", "You are buying +1 Inventory slot for 980 Ruby. Want to continue?"},
        {"buyShopSlot", "You are buying +1 Shop slot for 1480 Ruby. Want to continue?"},
        {"buyConsealPower", "You are buying Conseal Power for 50.000 Ruby. Want to continue?"},
        {"DoExchange", "Are you sure to Exchance 4 Rubys for 400 Golds?"},
        {"ZeusBuff_Strength", "Are you sure to have Bless of Strength for 100 Ruby?"},
        {"ZeusBuff_Tankness", "Are you sure to have Bless of Tankness for 100 Ruby?"},
        {"ZeusBuff_Balanced", "Are you sure to have Bless of Balance for 200 Ruby?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const bool zeus = std::string(c.button).starts_with("Zeus");
        if (p->menuactive == zeus) p->MenuToggle();
        if (!zeus) p->OpenShopMenu();
        p->ZeusMenu->SetActive(zeus);
        Reset(p);
        p->PlayerRuby = 100000;
        p->IsHaveConsealPower = "False";
        p->Zeus_BuffTimer = -20000;
        p->Exchange_Ruby->SetText("4");
        Frame();
        testing::PressBound(std::string("PlayerController.") + c.button);
        EXPECT_EQ(Question(), c.question);
    }
}

// Without the power the toggle does nothing and springs back.
TEST_F(PlayerPremiumTest, TheConcealToggleWithoutThePowerChangesNothing) {
    Enter();
    PlayerController* p = Own();
    p->IsHaveConsealPower = "False";
    p->IsConsealPower = "False";
    const size_t before = server.Targets().size();
    p->ConsealPower_Toggle->OnClick();
    EXPECT_FALSE(p->ConsealPower_Toggle->IsOn());
    EXPECT_EQ(p->IsConsealPower, "False");
    EXPECT_EQ(p->LevelText->text, "Lv.7");
    EXPECT_TRUE(ProceduresSince(before).empty());
}

// A blessing is offered only while the timer is below -14400 (four hours after the last one ran
// out); yes sends the blessing alone and sets the timer and factors, and the frame loop ends it.
TEST_F(PlayerPremiumTest, BlessingsWaitFourHoursAfterTheLastOneAndLastAnHour) {
    Enter();
    PlayerController* p = Own();
    using Op = void (PlayerController::*)();
    struct Case {
        const char* name;
        Op op;
        float timer;
        std::string question;  // empty: refused with the wait warning
        int32_t type;
        float damage, tank;
        int64_t price;
    } cases[] = {
        {"running", &PlayerController::ZeusBuff_Strength, 30, "", 0, 0, 0, 0},
        {"just ran out", &PlayerController::ZeusBuff_Strength, -1, "", 0, 0, 0, 0},
        {"at the wait", &PlayerController::ZeusBuff_Strength, -14400, "", 0, 0, 0, 0},
        {"past the wait", &PlayerController::ZeusBuff_Strength, -14400.5f,
         "Are you sure to have Bless of Strength for 100 Ruby?", 1, 1.2f, 1, 100},
        {"tankness", &PlayerController::ZeusBuff_Tankness, -20000,
         "Are you sure to have Bless of Tankness for 100 Ruby?", 2, 1, 1.2f, 100},
        {"balance", &PlayerController::ZeusBuff_Balanced, -20000,
         "Are you sure to have Bless of Balance for 200 Ruby?", 3, 1.15f, 1.15f, 200},
        {"no balance check", &PlayerController::ZeusBuff_Balanced, -20000,
         "Are you sure to have Bless of Balance for 200 Ruby?", 3, 1.15f, 1.15f, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(p);
        p->PlayerRuby = std::string(c.name) == "no balance check" ? 50 : 1000;
        const int64_t rubies = p->PlayerRuby;
        p->Zeus_BuffTimer = c.timer;
        p->Zeus_damageBuff = p->Zeus_tankBuff = 1;
        (p->*c.op)();
        EXPECT_EQ(Question(), c.question);
        if (c.question.empty()) {
            EXPECT_EQ(Warning(p), "You must wait for a while to get another bless.");
            continue;
        }
        const size_t before = server.Targets().size();
        Answer(true);
        const std::string blessing = "'deniz','" + std::to_string(c.type) + "'";
        ASSERT_TRUE(FramesUntil([&] { return Asked("sp_PlayerBlessedByZeus", blessing); }));
        const auto sent = ProceduresSince(before);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "sp_PlayerBlessedByZeus"), 1);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "sp_PlayerGainMoney"), 0);
        EXPECT_EQ(p->PlayerRuby, rubies - c.price);
        EXPECT_FLOAT_EQ(p->Zeus_damageBuff, c.damage);
        EXPECT_FLOAT_EQ(p->Zeus_tankBuff, c.tank);
    }

    // Taken at t: the timer reads 3600, the factors hold until it passes 0, and a new blessing is
    // refused until it passes -14400, 18000 seconds after t.
    ASSERT_FLOAT_EQ(p->Zeus_BuffTimer, 3600);
    p->Zeus_BuffTimer = kDt;  // the last frame of the hour
    Frame();
    EXPECT_FLOAT_EQ(p->Zeus_tankBuff, 1.15f) << "exactly 0 is not yet over";
    Frame();
    EXPECT_FLOAT_EQ(p->Zeus_damageBuff, 1);
    EXPECT_FLOAT_EQ(p->Zeus_tankBuff, 1);
    p->Zeus_BuffTimer = -14400 + kDt;
    Reset(p);
    p->ZeusBuff_Strength();
    EXPECT_FALSE(Asking());
    Frame();
    Frame();
    p->ZeusBuff_Strength();
    EXPECT_TRUE(Asking()) << p->Zeus_BuffTimer;
}

// The two fields rewrite each other as a player types (the driver types as one: the text, then
// the end of the edit).
TEST_F(PlayerPremiumTest, TheExchangeFieldsRewriteEachOther) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        bool goldField;
        std::string typed;
        std::string rubies, gold;
    } cases[] = {
        {false, "3", "3", "300"},
        {true, "250", "2", "200"},
        {true, "99", "0", "0"},
        {false, "abc", "0", "0"},
        {true, "abc", "0", "0"},
        {false, "-5", "-5", "-500"},
        {true, "2147483647", "21474836", "2147483600"},
        {false, "2147483647", "2147483647", "214748364700"},
        {false, "99999999999", "0", "0"},  // past 32 bits: not a whole number
        {false, "", "0", "0"},
        {true, " 700 ", "7", "700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.goldField ? "gold " : "rubies ") + c.typed);
        p->Exchange_Ruby->SetTextWithoutNotify("1");
        p->Exchange_Gold->SetTextWithoutNotify("100");
        ui::InputField* field = c.goldField ? p->Exchange_Gold : p->Exchange_Ruby;
        ASSERT_TRUE(ui::EventSystem::Current());
        ui::EventSystem::Current()->SetFocus(field);
        field->SetText(c.typed);
        field->EndEdit();
        EXPECT_EQ(p->Exchange_Ruby->GetText(), c.rubies);
        EXPECT_EQ(p->Exchange_Gold->GetText(), c.gold);
    }
}

// The exchange asks with the two amounts and sends rubies for gold; nothing, less than nothing
// or more than the balance is refused with the warning, and the local figures wait for the
// synchronisation.
TEST_F(PlayerPremiumTest, TheExchangeSendsRubiesForGoldAndRefusesWhatCannotBeGiven) {
    Enter();
    PlayerController* p = Own();
    struct Case {
        std::string rubies;
        bool asks;
        std::string sent;  // the money change's parameters; empty: the warning instead
    } cases[] = {
        {"3", true, "'deniz','300','0','-3'"},
        {"10", true, "'deniz','1000','0','-10'"},
        {"11", true, ""},
        {"0", false, ""},
        {"-5", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rubies);
        Reset(p);
        p->PlayerRuby = 10;
        p->PlayerGold = 500;
        p->Exchange_Ruby->SetText(c.rubies);
        p->DoExchange();
        const size_t before = server.Targets().size();
        if (c.asks) {
            const std::string gold = p->Exchange_Gold->GetText();
            EXPECT_EQ(Question(),
                      "Are you sure to Exchance " + c.rubies + " Rubys for " + gold + " Golds?");
            Answer(true);
        } else {
            EXPECT_FALSE(Asking());
        }
        EXPECT_EQ(Warning(p), c.sent.empty() ? "You don't have enough Ruby!" : "");
        EXPECT_EQ(ProceduresSince(before).size(), c.sent.empty() ? 0u : 1u);
        if (!c.sent.empty()) {
            EXPECT_TRUE(Asked("sp_PlayerGainMoney", c.sent));
        }
        EXPECT_EQ(p->PlayerRuby, 10);
        EXPECT_EQ(p->PlayerGold, 500);
    }
}

// The shop page and the Zeus menu lie on the phone-shaped canvas, every text large enough to read
// and nothing overlapping inside a card; pictures go to SPIRE_SCREENSHOT_DIR when that is set.
TEST_F(PlayerPremiumTest, ThePremiumScreensFitTheCanvasAndCanBePhotographed) {
    Enter();
    PlayerController* p = Own();
    p->PlayerRuby = 52480;
    p->PlayerGold = 12500;
    const Rect screen{0, 0, static_cast<float>(Screen::Width()),
                      static_cast<float>(Screen::Height())};
    auto inside = [&](const Rect& r) {
        return r.x >= screen.x - 0.5f && r.y >= screen.y - 0.5f && r.x + r.w <= screen.w + 0.5f &&
               r.y + r.h <= screen.h + 0.5f;
    };
    auto check = [&](GameObject* root) {
        std::function<void(GameObject*)> visit = [&](GameObject* g) {
            // A button's insides are the kit's own.
            if (!g->ActiveSelf() || g->GetComponent<ui::Button>()) return;
            if (auto* text = g->GetComponent<ui::Text>()) {
                EXPECT_GE(text->fontSize, 42) << g->Name();
                auto r = ui::RectTransform::ScreenRect(g);
                ASSERT_TRUE(r);
                EXPECT_TRUE(inside(*r)) << g->Name();
                // Measured with the real font: every line fits without wrapping, with a margin
                // for the hinting of a smaller screen.
                const Vector2 room = ui::RectTransform::Of(g)->sizeDelta;
                const Vector2 needed = text->PreferredSize();
                EXPECT_LE(needed.x, room.x * 0.95f) << g->Name() << " \"" << text->text << "\"";
                EXPECT_LE(needed.y, room.y + 0.5f) << g->Name() << " \"" << text->text << "\"";
            }
            // The parts side by side in one parent keep apart.
            std::vector<std::pair<std::string, Rect>> parts;
            for (Transform* child : g->GetTransform()->Children()) {
                GameObject* part = child->GetGameObject();
                if (!part->ActiveSelf() || part->Name() == "Face" || part->Name() == "Rule")
                    continue;
                if (auto r = ui::RectTransform::ScreenRect(part))
                    parts.emplace_back(part->Name(), *r);
            }
            for (size_t i = 0; i < parts.size(); ++i)
                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(Overlap(parts[i].second, parts[j].second))
                        << g->Name() << ": " << parts[i].first << " and " << parts[j].first;
            for (Transform* c : g->GetTransform()->Children()) visit(c->GetGameObject());
        };
        visit(root);
    };

    std::string error;
    auto frontend = platform::CreateHeadlessFrontend({}, error);
    ASSERT_TRUE(frontend) << error;
    SetTextMeasurer(&frontend->Measurer());
    struct Unset {
        ~Unset() { SetTextMeasurer(nullptr); }
    } unset;

    testing::PressBound("PlayerController.MenuToggle");
    testing::PressBound("PlayerController.OpenShopMenu");
    p->Exchange_Ruby->SetText("25");
    Frame();
    {
        SCOPED_TRACE("shop page");
        check(p->ShopMenu);
        EXPECT_EQ(p->ShopMenu->FindChild<ui::Text>("RubyBalance")->text, "52.480");
    }
    PhotographIfAsked("Premium.png");
    testing::PressBound("PlayerController.MenuToggle");

    p->Zeus_BuffTimer = 1500;
    // Zeus, far away: the menu opens at any distance.
    GameObject* zeus = GameObject::Create("Zeus");
    zeus->SetTag("Zeus");
    zeus->GetTransform()->SetPosition({40, 30, 0});
    zeus->AddComponent<CircleCollider2D>()->SetRadius(0.5f);
    Frame();
    p->InteractionClick({40, 30});
    ASSERT_TRUE(p->ZeusMenu->ActiveInHierarchy());
    Frame();
    {
        SCOPED_TRACE("Zeus menu");
        check(p->ZeusMenu);
        EXPECT_EQ(p->ZeusMenu->FindChild<ui::Text>("BlessingStatus")->text,
                  "Your blessing lasts 25 min more.");
    }
    PhotographIfAsked("Blessings.png");
    OKPopupController::current->Show("left open");
    testing::PressBound("PlayerController.CloseZeusMenu");
    EXPECT_FALSE(p->ZeusMenu->ActiveSelf());
    EXPECT_FALSE(OKPopupController::current->GetGameObject()->ActiveSelf());
}

}  // namespace
}  // namespace spire
