// The local player's screen: the menu toggles and pages, the warning and notice lines on the game
// clock, the two popups, the exit, and the pointer handlers that pick targets, open service panels
// and set walking goals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/physics/collider2d.h"
#include "flow_fixture.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "player/player_prefab.h"
#include "player/popup_controller.h"
#include "player_fixture.h"
#include "service/pref_keys.h"

namespace spire {
namespace {

using testing::FlowTest;

// A local player in a bare level, its screen switched on as the owner's spawn does.
class PlayerScreenTest : public FlowTest {
  protected:
    // The served answer for the game defaults is in place before the level starts and the player
    // is built. No spawn runs here, so staticMe is set by hand; the toggles ignore a player that
    // is not staticMe. The camera object has to be active because the menu hangs below it: under
    // an inactive parent the menu would read as hidden whatever the toggles did.
    PlayerScreenTest() {
        Serve({{"sp_PlayerGetGameDefault", testing::GameDefaults()}});
        Start("Arena");
        object = BuildPlayer4D();
        player = object->GetComponent<PlayerController>();
        PlayerController::staticMe = player;
        object->FindChild("MainCamera")->SetActive(true);
        Frame();
    }

    GameObject* Menu() const { return object->FindChild("MainCamera/CanvasPriv/Menu"); }
    // Null counts as not shown, so a missing part simply stays out of the description. The test is
    // on the hierarchy: a panel whose own flag is on under a hidden parent is not shown. Where a
    // test wants the object's own flag alone, it reads ActiveSelf instead.
    static bool Shown(const GameObject* o) { return o && o->ActiveInHierarchy(); }

    // What the toggles decide, in one line: which of the screen's parts show and the two flags.
    std::string Screen() const {
        // Gives, for example, "main menubutton chatbutton pvp |" for the starting screen. The
        // parts appear in the fixed order of the calls below, so the expected strings in the
        // tables have to follow the same order.
        std::string s;
        // Puts a space before a name unless it is the first one, so the list has no leading blank.
        auto part = [&](const char* name, const GameObject* o) {
            if (Shown(o)) s += std::string(s.empty() ? "" : " ") + name;
        };
        part("menu", Menu());
        part("main", player->MainUI);
        part("menubutton", player->MenuButton);
        part("chatbutton", player->ChatButton);
        // This field is a component and not a game object, so it needs its own null check before
        // its object can be asked for.
        part("pvp", player->PvpToggleButton ? player->PvpToggleButton->GetGameObject() : nullptr);
        part("chat", player->ChatUI);
        // The bar is written even when no flag is set. It keeps the visible parts apart from the
        // flags, which matters because the two can disagree: after "cmc" the menu is hidden while
        // menuactive is still true.
        s += player->menuactive ? " | menuactive" : " |";
        s += player->chatactive ? " chatactive" : "";
        return s;
    }

    GameObject* object = nullptr;
    PlayerController* player = nullptr;
};

// Each case replays a string of toggles from the same starting screen and compares the whole
// screen, so a toggle that shows its own panel but forgets to hide another one fails.
TEST_F(PlayerScreenTest, TogglesShowTheirPanelsTogether) {
    struct Case {
        const char* name;
        std::string toggles;  // m: MenuToggle, c: ChatToggle
        std::string screen;
    } cases[] = {
        {"at start", "", "main menubutton chatbutton pvp |"},
        {"menu opened", "m", "menu menubutton | menuactive"},
        {"menu closed again", "mm", "main menubutton chatbutton pvp |"},
        {"chat opened", "c", "chatbutton chat | chatactive"},
        // The menu hides the chat panel but leaves the flag on: the next chat toggle only closes
        // the menu, and a second one shows the chat panel.
        {"menu over chat", "cm", "menu menubutton | menuactive chatactive"},
        {"menu over chat, chat", "cmc", "main menubutton chatbutton pvp | menuactive"},
        {"menu over chat, chat twice", "cmcc", "chatbutton chat | menuactive chatactive"},
    };
    for (const Case& c : cases) {
        // A case can end with flags and panels out of step, as "cmc" does, so the flags are
        // cleared first. From two false flags, one toggle opens the menu and hides the rest, and
        // the second brings back the main screen with both flags false, whatever the previous case
        // left.
        player->menuactive = player->chatactive = false;
        player->MenuToggle();
        player->MenuToggle();  // back to the starting screen
        for (char toggle : c.toggles) toggle == 'm' ? player->MenuToggle() : player->ChatToggle();
        EXPECT_EQ(Screen(), c.screen) << c.name;
    }
}

// With staticMe cleared, this player is no longer the owned one. The comparison covers the flags
// as well as the panels, so a toggle that changed nothing visible but flipped its flag would fail
// too.
TEST_F(PlayerScreenTest, TogglesActOnlyOnTheOwnedPlayer) {
    PlayerController::staticMe = nullptr;
    const std::string before = Screen();
    player->MenuToggle();
    player->ChatToggle();
    player->InvToggle();
    EXPECT_EQ(Screen(), before);
}

TEST_F(PlayerScreenTest, EachPageShowsAloneAndClosesTheItemWindowAndTheOkPopup) {
    // A bare object takes the window's place, so its active flag shows just what the page openers
    // do to it.
    GameObject* itemWindow = GameObject::Create("ItemWindow");
    player->ItemWindow = itemWindow;
    // The page pointers are read while the table is built, so the player's panels have to exist by
    // then. The name serves twice: it must equal the page object's own name, and behind
    // "PlayerController." it is the binding key.
    struct Case {
        std::function<void()> open;
        GameObject* page;
        const char* name;
    } cases[] = {
        {[this] { player->OpenInventoryMenu(); }, player->InventoryMenu, "InventoryMenu"},
        {[this] { player->OpenStatsMenu(); }, player->StatsMenu, "StatsMenu"},
        {[this] { player->OpenDetailsMenu(); }, player->DetailsMenu, "DetailsMenu"},
        {[this] { player->OpenSkillsMenu(); }, player->SkillsMenu, "SkillsMenu"},
        {[this] { player->OpenShopMenu(); }, player->ShopMenu, "ShopMenu"},
        {[this] { player->OpenServersMenu(); }, player->ServersMenu, "ServersMenu"},
        {[this] { player->OpenCreditsMenu(); }, player->CreditsMenu, "CreditsMenu"},
        {[this] { player->OpenComingSoon(); }, player->ComingSoonMenu, "ComingSoonMenu"},
    };
    // The menu is opened once for the whole loop; the openers then switch pages inside an open
    // menu.
    player->MenuToggle();
    for (const Case& c : cases) {
        ASSERT_TRUE(c.page) << c.name;
        // The window and the popup are shown again for each page, since the page before has closed
        // both. Without this, only the first case would check that a page closes them.
        itemWindow->SetActive(true);
        OKPopupController::current->Show("sold");
        c.open();
        // Comparing with the one page reported as shown also catches an opener that leaves the
        // previous page in front.
        EXPECT_EQ(player->ShownMenuPage(), c.page) << c.name;
        EXPECT_EQ(c.page->Name(), c.name);
        EXPECT_FALSE(itemWindow->ActiveSelf()) << c.name;
        EXPECT_FALSE(Shown(OKPopupController::current->GetGameObject())) << c.name;
        EXPECT_EQ(OKPopupController::current->descriptionText->text, "") << c.name;
    }
    // The driver reaches every page and tab by its name.
    for (const Case& c : cases)
        EXPECT_EQ(Bindings::Resolve(std::string("PlayerController.") + c.name), c.page);
    // The loop ended on ComingSoonMenu, so the stats page can be the shown one only if the bound
    // button really ran its opener.
    Press("PlayerController.OpenStatsMenu");
    EXPECT_EQ(player->ShownMenuPage(), player->StatsMenu);
}

// The credits page is chosen beforehand, while the menu is still closed. The inventory at the end
// therefore comes from InvToggle and is not just the page that was already selected.
TEST_F(PlayerScreenTest, InvToggleOpensAClosedMenuOnTheInventory) {
    player->OpenCreditsMenu();
    Press("PlayerController.InvToggle");
    EXPECT_TRUE(player->menuactive);
    EXPECT_TRUE(Shown(Menu()));
    EXPECT_EQ(player->ShownMenuPage(), player->InventoryMenu);
}

// The lines on the game clock: FlowTest's step of 0.25 s makes 2 s eight frames, 10 s forty.
TEST_F(PlayerScreenTest, WarningAndNoticeLinesHideOnTheirOwnTimeAndTheLastTextWins) {
    // One message started at a given frame; notify picks the Notify routine, otherwise it is
    // Warning.
    struct Call {
        int frame;  // frames after the first call
        bool notify;
        const char* message;
    };
    // What both lines must show at one frame, after the calls of that frame and before the clock
    // moves on. An empty string is not the same as nullptr: it means a visible line without text.
    struct Check {
        int frame;
        const char* warning;  // nullptr: the line is hidden (and empty)
        const char* notice;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<Check> checks;
    } cases[] = {
        {"a warning lasts two seconds",
         {{0, false, "Not enough mana!"}},
         {{0, "Not enough mana!", nullptr},
          {7, "Not enough mana!", nullptr},
          {8, nullptr, nullptr}}},
        {"a notice lasts ten seconds",
         {{0, true, "Server restarts soon"}},
         {{8, nullptr, "Server restarts soon"},
          {39, nullptr, "Server restarts soon"},
          {40, nullptr, nullptr}}},
        // The second text shows at once, and the first routine still hides the line one second
        // after the second warning started.
        {"two warnings a second apart",
         {{0, false, "first"}, {4, false, "second"}},
         {{3, "first", nullptr},
          {4, "second", nullptr},
          {7, "second", nullptr},
          {8, nullptr, nullptr},
          {12, nullptr, nullptr}}},
        {"the two lines are independent",
         {{0, true, "notice"}, {2, false, "warning"}},
         {{2, "warning", "notice"}, {10, nullptr, "notice"}, {40, nullptr, nullptr}}},
        {"an empty message shows an empty line",
         {{0, false, ""}},
         {{0, "", nullptr}, {8, nullptr, nullptr}}},
    };
    // Folds visibility and text into one string to compare. A hidden line that kept its text gives
    // "<hidden, not empty>", which matches no expectation, so hiding without emptying fails. A
    // visible empty line gives "", which differs from "<hidden>".
    auto line = [](const ui::Text* label) -> std::string {
        if (!label->GetGameObject()->ActiveSelf())
            return label->text.empty() ? "<hidden>" : "<hidden, not empty>";
        return label->text;
    };
    for (const Case& c : cases) {
        // The case runs just as far as its latest check, for example to frame 12 for the two
        // warnings.
        int last = 0;
        for (const Check& check : c.checks) last = std::max(last, check.frame);
        // Within a frame the order is calls, checks, clock. A check at frame 0 thus sees a message
        // before any time has passed, which needs StartRoutine to run the routine up to its first
        // wait at once. A check at frame 8 comes after eight steps, 8 x 0.25 = 2 s, when the
        // warning must be gone.
        for (int frame = 0; frame <= last; ++frame) {
            for (const Call& call : c.calls)
                if (call.frame == frame)
                    player->StartRoutine(call.notify ? player->Notify(call.message)
                                                     : player->Warning(call.message));
            for (const Check& check : c.checks) {
                if (check.frame != frame) continue;
                EXPECT_EQ(line(player->WarningMessage), check.warning ? check.warning : "<hidden>")
                    << c.name << ", frame " << frame;
                EXPECT_EQ(line(player->NotifyMessage), check.notice ? check.notice : "<hidden>")
                    << c.name << ", frame " << frame;
            }
            Frame();
        }
        // A notice needs 40 frames, so 41 outlast even one started at the last checked frame. A
        // routine left running would hide a line of the next case too early, just as the first
        // warning cuts the second one short.
        Frames(41);  // every routine of the case has ended
    }
}

// The callbacks write their labels to a list and the whole list is compared, so a callback that
// runs twice, or a yes that also runs the no, fails as surely as one that does not run.
TEST_F(PlayerScreenTest, TheYesNoPopupRunsTheLatestCallbacksOnce) {
    PopUpController* popup = PopUpController::current;
    ASSERT_TRUE(popup);
    EXPECT_FALSE(Shown(popup->GetGameObject())) << "hidden from its creation";
    std::vector<std::string> ran;
    // Makes a callback that records its label. The label is captured by value because the
    // parameter ends with the call to note, while the callback runs later; the list is captured by
    // reference so that all callbacks share it.
    auto note = [&](std::string what) { return [&ran, what] { ran.push_back(what); }; };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> ran;
        bool shownAfter;
        // The text expected after the answer. Yes and no hide this popup but leave the question in
        // the label; Clear is what empties it. The OK popup differs: its button empties the text
        // as well.
        std::string description;
    } cases[] = {
        {"yes",
         [&] {
             popup->Show("Buy?", note("yes"), note("no"));
             Press("PopUpController.yesButton");
         },
         {"yes"},
         false,
         "Buy?"},
        {"no",
         [&] {
             popup->Show("Buy?", note("yes"), note("no"));
             Press("PopUpController.noButton");
         },
         {"no"},
         false,
         "Buy?"},
        {"a second question replaces the first",
         [&] {
             // The second question arrives before the first is answered. Neither callback of the
             // first pair may run, so the list holds just "yes 2".
             popup->Show("first?", note("yes 1"), note("no 1"));
             popup->Show("second?", note("yes 2"), note("no 2"));
             Press("PopUpController.yesButton");
         },
         {"yes 2"},
         false,
         "second?"},
        {"shown until answered",
         [&] { popup->Show("Sure?", note("yes"), note("no")); },
         {},
         true,
         "Sure?"},
        {"no callbacks: an answer only hides",
         [&] {
             popup->Show("Sure?", nullptr, nullptr);
             Press("PopUpController.noButton");
         },
         {},
         false,
         "Sure?"},
        {"cleared: hidden, empty, the buttons do nothing",
         [&] {
             popup->Show("Sure?", note("yes"), note("no"));
             PopUpController::Clear();
             // The handlers are invoked directly, although the popup is hidden by now. An empty
             // list then proves that nothing is left to run, and not merely that the buttons are
             // out of sight.
             popup->yesButton->onClick.Invoke();
             popup->noButton->onClick.Invoke();
         },
         {},
         false,
         ""},
    };
    for (const Case& c : cases) {
        ran.clear();
        c.act();
        EXPECT_EQ(ran, c.ran) << c.name;
        EXPECT_EQ(Shown(popup->GetGameObject()), c.shownAfter) << c.name;
        EXPECT_EQ(TextOf("PopUpController.descriptionText"), c.description) << c.name;
        // The case that is left unanswered ends with the popup open and its callbacks set, so each
        // case is cleared before the next one starts.
        PopUpController::Clear();
    }
}

TEST_F(PlayerScreenTest, TheOkPopupShowsTheLatestMessageUntilOk) {
    OKPopupController* popup = OKPopupController::current;
    ASSERT_TRUE(popup);
    EXPECT_FALSE(Shown(popup->GetGameObject()));
    // Two messages without an OK between them: the later one replaces the first and is not queued,
    // so a single press closes the popup.
    popup->Show("first");
    popup->Show("Item sold!");
    EXPECT_TRUE(Shown(popup->GetGameObject()));
    EXPECT_EQ(TextOf("OKPopupController.descriptionText"), "Item sold!");
    Press("OKPopupController.OoooKaaay");
    EXPECT_FALSE(Shown(popup->GetGameObject()));
    EXPECT_EQ(TextOf("OKPopupController.descriptionText"), "");

    popup->Show("again");
    player->ChatToggle();  // the chat toggle empties the OK popup too
    EXPECT_FALSE(Shown(popup->GetGameObject()));
    EXPECT_EQ(popup->descriptionText->text, "");
}

// Both answers are tried in one run: no first, which has to leave the scene, the screen and the
// stored password alone, then yes on the same screen.
TEST_F(PlayerScreenTest, ExitAnsweredNoLeavesEverythingAndYesGoesToTheLogin) {
    // A stored password tells the answers apart: it must survive a no and be empty after a yes.
    ServiceWorker::setPrefString(pref_keys::Password, "secret");
    Press("PlayerController.MenuToggle");
    Press("PlayerController.ExitMenu");
    EXPECT_EQ(TextOf("PopUpController.descriptionText"), "Are you sure to Exit?");
    // Taken while the question is open. The popup is not among the parts Screen lists, so the same
    // string, with the open menu and its flag, must still hold after the answer.
    const std::string screen = Screen();
    Press("PopUpController.noButton");
    // The same wait as after the yes below, where two frames are enough for the scene to change.
    // Checking at once would miss a change that was already under way.
    Frames(2);
    EXPECT_EQ(ActiveScene(), "Arena");
    EXPECT_EQ(Screen(), screen);
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "secret");

    Press("PlayerController.ExitMenu");
    Press("PopUpController.yesButton");
    Frames(2);
    EXPECT_EQ(ActiveScene(), "LoginScene");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "");
}

// A town square around the local player at the origin: a monster and another player to the
// east and west, a blacksmith in reach and one out of it, a wall to the north with open ground
// behind it, and open ground to the south.
class PlayerInputTest : public PlayerScreenTest {
  protected:
    // The base constructor has already run, so the local player stands at the origin and is
    // staticMe; the second player built below does not take that over.
    PlayerInputTest() {
        mob = Thing("Kubby", "Mob", {4, 0}, 0.4f);
        // The target marker is looked up under the path Canvas/Targetting, so the names and the
        // nesting matter here. It starts hidden, and being visible is what counts as marked.
        GameObject* canvas = GameObject::Create("Canvas", mob->GetTransform());
        GameObject::Create("Targetting", canvas->GetTransform())->SetActive(false);
        // Same tag and size as the monster but without the marker child, so a refusal can only
        // come from the missing marker.
        markerless = Thing("Stump", "Mob", {6, 0}, 0.4f);

        otherObject = BuildPlayer4D();
        otherObject->GetTransform()->SetPosition({-4, 0, 0});
        other = otherObject->GetComponent<PlayerController>();
        other->isInSafe = false;

        // The two smiths bracket the reach: 2.9 from the player opens the panel and 3.0 does not.
        // With radius 0.3 this one ends at x = 3.2, short of the monster's edge at 4 - 0.4 = 3.6,
        // so a press at either centre meets one collider.
        smith = Thing("Blacksmith", "Blacksmith", {2.9f, 0}, 0.3f);
        farSmith = Thing("FarBlacksmith", "Blacksmith", {0, -3.0f}, 0.3f);
        // The wall is wide in x and lies at y = 3, so the straight way from the origin to the open
        // ground at y = 6 has to cross it.
        Thing("Wall", "Wall", {0, 3}, 0, {20, 0.5f});
        Thing("North", "TownField", {0, 6}, 0, {20, 4});
        Thing("South", "TownField", {0, -7}, 0, {20, 4});
        Thing("Coins", "Gold", {-2, -2}, 0.2f);
        Thing("Statue", "Decoration", {2, -2}, 0.2f);

        // About 7.3 away (7 across, 2 up), more than twice the distance at which a blacksmith no
        // longer answers.
        Thing("Zeus", "Zeus", {-7, 2}, 0.3f);
        // Bare hidden panels take the place of the real ones, so an active one means that a press
        // opened it.
        player->BlacksmithMenu = Panel("BlacksmithMenu");
        player->ZeusMenu = Panel("ZeusMenu");
        player->isInSafe = false;
        Frame();
    }

    // A positive radius gives a circle and the box is ignored; radius 0 gives a box of the given
    // size. A box thing therefore has to pass both the 0 and a size.
    GameObject* Thing(const char* name, const char* tag, Vector2 at, float radius,
                      Vector2 box = {}) {
        GameObject* thing = GameObject::Create(name);
        thing->SetTag(tag);
        thing->GetTransform()->SetPosition({at.x, at.y, 0});
        if (radius > 0)
            thing->AddComponent<CircleCollider2D>()->SetRadius(radius);
        else
            thing->AddComponent<BoxCollider2D>()->SetSize(box);
        return thing;
    }
    static GameObject* Panel(const char* name) {
        GameObject* panel = GameObject::Create(name);
        panel->SetActive(false);
        return panel;
    }
    static bool Marked(GameObject* o) { return Shown(o->FindChild("Canvas/Targetting")); }

  public:  // the cases name the objects by member
    // The table of the target test takes pointers to these members. C++ lets a derived class form
    // a pointer to a protected base member only through its own name, so &PlayerInputTest::mob in
    // a test body would not compile if they were protected.
    GameObject* mob = nullptr;
    GameObject* markerless = nullptr;
    GameObject* otherObject = nullptr;
    PlayerController* other = nullptr;
    GameObject* smith = nullptr;
    GameObject* farSmith = nullptr;
};

// Each case sets the mode, souls, level and safe flag, plays its presses and then checks three
// things together: the target, both markers and the warning text.
TEST_F(PlayerInputTest, PressesChooseAndDropTargets) {
    const Vector2 onMob{4, 0}, onOther{-4, 0.6f}, onSelf{0, 0.7f}, onMarkerless{6, 0};
    struct Case {
        const char* name;
        bool pk;
        // The souls needed equal the level: 5 souls at level 5 are enough, while 11 at level 12
        // are refused with a warning that names 12.
        int64_t souls, level;
        bool otherSafe;
        std::vector<Vector2> presses;
        // A pointer to a member, so that the table can name an object of the fixture; it is
        // resolved through this in the loop.
        GameObject* PlayerInputTest::*target;  // nullptr member: no target
        const char* warning;
    } cases[] = {
        {"a monster becomes the target", false, 0, 5, false, {onMob}, &PlayerInputTest::mob, ""},
        {"pressing the target again drops it", false, 0, 5, false, {onMob, onMob}, nullptr, ""},
        {"a monster without a marker is not taken",
         false,
         0,
         5,
         false,
         {onMarkerless},
         nullptr,
         ""},
        {"pk: a player becomes the target",
         true,
         5,
         5,
         false,
         {onOther},
         &PlayerInputTest::otherObject,
         ""},
        {"pk: another player replaces the monster",
         true,
         5,
         5,
         false,
         {onMob, onOther},
         &PlayerInputTest::otherObject,
         ""},
        {"pk: pressing oneself drops the target", true, 5, 5, false, {onMob, onSelf}, nullptr, ""},
        {"pk: oneself is never the target", true, 5, 5, false, {onSelf}, nullptr, ""},
        {"pk: a player in a safe zone keeps the old target",
         true,
         5,
         5,
         true,
         {onMob, onOther},
         &PlayerInputTest::mob,
         "Target is in safe zone"},
        {"pk: too few souls keeps the old target",
         true,
         11,
         12,
         false,
         {onMob, onOther},
         &PlayerInputTest::mob,
         "You need 12 souls to kill a player."},
        {"pk off: a player is not a target", false, 5, 5, false, {onOther}, nullptr, ""},
    };
    for (const Case& c : cases) {
        player->isPkMode = c.pk;
        player->PlayerSoul = c.souls;
        player->BaseLevel = c.level;
        other->isInSafe = c.otherSafe;
        for (const Vector2& press : c.presses) player->InteractionClick(press);
        GameObject* expected = c.target ? this->*c.target : nullptr;
        EXPECT_EQ(player->target.Get(), expected) << c.name;
        // Both candidates are checked, so replacing a target must also take the marker off the old
        // one.
        for (GameObject* candidate : {mob, otherObject})
            EXPECT_EQ(Marked(candidate), candidate == expected)
                << c.name << ": " << candidate->Name();
        EXPECT_EQ(player->WarningMessage->text, c.warning) << c.name;
        // Next case from scratch.
        if (player->target) player->InteractionClick(expected == mob ? onMob : onOther);
        // The press above drops the target that is left, since pressing the current target again
        // clears it. Eight frames are the 2 s a warning lasts, so the text is empty before the
        // next case compares it.
        Frames(8);
    }
}

TEST_F(PlayerInputTest, ServiceCharactersOpenInReachWhileTheMenuIsClosed) {
    struct Case {
        const char* name;
        Vector2 press;
        bool menuOpen;
        GameObject* PlayerController::*panel;
        bool opened;
    } cases[] = {
        {"2.9 away opens", {2.9f, 0}, false, &PlayerController::BlacksmithMenu, true},
        {"3.0 away does not", {0, -3.0f}, false, &PlayerController::BlacksmithMenu, false},
        {"not while the main menu is shown",
         {2.9f, 0},
         true,
         &PlayerController::BlacksmithMenu,
         false},
        {"Zeus opens at any distance", {-7, 2}, false, &PlayerController::ZeusMenu, true},
        {"Zeus neither, while the menu is shown",
         {-7, 2},
         true,
         &PlayerController::ZeusMenu,
         false},
    };
    for (const Case& c : cases) {
        // The menu is toggled only when its state differs from what the case wants, so the cases
        // do not depend on their order.
        if (c.menuOpen != player->menuactive) player->MenuToggle();
        player->BlacksmithMenu->SetActive(false);
        player->ZeusMenu->SetActive(false);
        player->InteractionClick(c.press);
        EXPECT_EQ((player->*c.panel)->ActiveSelf(), c.opened) << c.name;
        // Adding the two flags counts the open panels. Together with the check above, a count of 1
        // means that the pressed character's panel is open and the other is not.
        EXPECT_EQ(player->BlacksmithMenu->ActiveSelf() + player->ZeusMenu->ActiveSelf(),
                  c.opened ? 1 : 0)
            << c.name << ": only the pressed character's panel";
    }
}

// The ground behind the wall has the same tag as the southern ground, which is accepted, so its
// refusal comes from the wall in between. The way to {1, -7} passes about 0.42 from the far
// blacksmith's centre, outside its 0.3 radius, so that smith does not interfere.
TEST_F(PlayerInputTest, PressesSetWalkingGoalsOnlyWhereTheCharacterCanGo) {
    struct Case {
        const char* name;
        Vector2 press;
        bool goal;
    } cases[] = {
        {"open ground", {1, -7}, true},
        {"empty space", {-6, -2}, true},
        {"a drop is walked onto", {-2, -2}, true},
        {"behind a wall, though the goal is open ground", {0, 6}, false},
        {"on the wall", {0, 3}, false},
        {"a monster sets no goal", {4, 0}, false},
        {"a service character sets no goal", {2.9f, 0}, false},
        {"another tag sets no goal", {2, -2}, false},
    };
    for (const Case& c : cases) {
        // Both fields are reset for each press. Every point in the table has a coordinate other
        // than 0, so a stored goal cannot be mistaken for the reset value, and a refused press
        // must leave the position untouched as well as the flag.
        player->moving = false;
        player->lastClickPos = {};
        player->MovementClick(c.press);
        EXPECT_EQ(player->moving, c.goal) << c.name;
        EXPECT_EQ(player->lastClickPos.x, c.goal ? c.press.x : 0) << c.name;
        EXPECT_EQ(player->lastClickPos.y, c.goal ? c.press.y : 0) << c.name;
    }
}

// {-6, -2} is the empty space that the walking test accepts as a goal. The press there clears the
// target and its marker for Melee, while Distance and Magic keep both.
TEST_F(PlayerInputTest, EmptySpaceDropsTheTargetOfAMeleePlayerOnly) {
    for (const char* selectedClass : {"Melee", "Distance", "Magic"}) {
        player->selectedClass = selectedClass;
        player->InteractionClick({4, 0});
        // Without a target to begin with, the check for a dropped one would pass for no reason.
        ASSERT_EQ(player->target.Get(), mob);
        player->MovementClick({-6, -2});
        const bool melee = std::string(selectedClass) == "Melee";
        EXPECT_EQ(player->target.Get(), melee ? nullptr : mob) << selectedClass;
        EXPECT_EQ(Marked(mob), !melee) << selectedClass;
        // Distance and Magic still hold the monster here. Pressing it again lets it go; otherwise
        // the first press of the next round would drop the target instead of choosing it.
        if (player->target) player->InteractionClick({4, 0});
    }
}

TEST_F(PlayerInputTest, APressOnTheScreenDoesNotReachTheWorld) {
    // The menu button in the top right corner against the open screen (canvas pixels, y down).
    struct Case {
        const char* name;
        Vector2 at;
        bool world;
    } cases[] = {
        {"on the menu button", {2960 - 180, 100}, false},
        {"on open ground", {1480, 1000}, true},
    };
    for (const Case& c : cases) {
        // The press is only fed in, and PressedOnWorld is asked directly, so the answer depends on
        // what lies under the pointer and not on any handler having run.
        Input::FeedPointerDown(c.at);
        EXPECT_EQ(player->PressedOnWorld(), c.world) << c.name;
        Input::Reset();  // no release: the button must not run
    }
}

// The buttons of the local player's screen in the town, pressed as the driver presses them: each
// runs its own operation and nothing else. What the operations do in full is theirs to test;
// here a line of the player's state shows which one ran.
class PlayerScreenButtonsTest : public testing::PlayerRoomTest {
  protected:
    // The state the pressed operations change, in one line.
    static std::string State(PlayerController* p) {
        // Each operation leaves its mark in a different part of the string, so one comparison
        // shows both that the right one ran and that the others did not. An untouched player reads
        // "- 1x3 2x3 warning='' changing=0 ok='' tower".
        std::string s = p->isPkMode ? "pk" : "-";
        for (const InventoryModel& stack : p->myInventory)
            s += " " + std::to_string(stack.ItemTemplateCode) + "x" + std::to_string(stack.Stack);
        s += " warning='" + p->WarningMessage->text + "'";
        s += " changing=" + std::to_string(p->skillChanger_index);
        const std::string ok = OKPopupController::current->descriptionText->text;
        // Only the first line of the popup text is kept. Without a line break, find returns npos
        // and substr gives the whole text.
        s += " ok='" + ok.substr(0, ok.find('\n')) + "'";
        s += p->TowerMenu->ActiveSelf() ? " tower" : "";
        return s;
    }
    // A stack of three, so that using one potion leaves "x2" in the state and the stack does not
    // run out. The state prints the template code, not the item code.
    static InventoryModel Potions(int32_t code, int32_t itemTemplate) {
        InventoryModel m;
        m.ItemCode = code;
        m.ItemTemplateCode = itemTemplate;
        m.Stack = 3;
        m.Stackable = true;
        return m;
    }
};

TEST_F(PlayerScreenButtonsTest, EachBoundButtonRunsItsOperation) {
    Enter();
    PlayerController* p = Own();
    // What the reset in the loop must produce. Each expected state below differs from it in one
    // place.
    const std::string idle = "- 1x3 2x3 warning='' changing=0 ok='' tower";
    // The expected text is read from the player's own skill descriptions and cut at the first line
    // break, the same way State cuts the popup text.
    const std::string skill9 = p->skillDescs[9].substr(0, p->skillDescs[9].find('\n'));
    struct Case {
        const char* button;
        bool skillsPage;  // on the skills page of the menu, else around the world
        int slot;         // SkillSlotN: the one slot holding a skill of another class
        std::string state;
    } cases[] = {
        {"PvPToggle", false, 0, "pk 1x3 2x3 warning='' changing=0 ok='' tower"},
        {"UseHP", false, 0, "- 1x2 2x3 warning='' changing=0 ok='' tower"},
        {"UseMP", false, 0, "- 1x3 2x2 warning='' changing=0 ok='' tower"},
        {"SkillSlot1", false, 1,
         "- 1x3 2x3 warning='This skill is for Distance!' changing=0 ok='' tower"},
        {"SkillSlot2", false, 2,
         "- 1x3 2x3 warning='This skill is for Distance!' changing=0 ok='' tower"},
        {"SkillSlot3", false, 3,
         "- 1x3 2x3 warning='This skill is for Distance!' changing=0 ok='' tower"},
        {"SkillSlot4", false, 4,
         "- 1x3 2x3 warning='This skill is for Distance!' changing=0 ok='' tower"},
        {"CloseTowerMenu", false, 0, "- 1x3 2x3 warning='' changing=0 ok=''"},
        {"skillChangeMode1", true, 0, "- 1x3 2x3 warning='' changing=1 ok='' tower"},
        {"skillChangeMode4", true, 0, "- 1x3 2x3 warning='' changing=4 ok='' tower"},
        {"newSkillSelected9", true, 0, "- 1x3 2x3 warning='' changing=0 ok='" + skill9 + "' tower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Brings the menu to the state the case needs, toggling only on a difference. The frame
        // runs before the fields are reset, so whatever it changes, such as a warning from an
        // earlier case running out, is overwritten.
        if (p->menuactive != c.skillsPage) p->MenuToggle();
        if (c.skillsPage) p->OpenSkillsMenu();
        Frame();
        p->isInSafe = false;
        p->isPkMode = false;
        p->myInventory = {Potions(71, 1), Potions(72, 2)};
        // The selections are template codes: 1 matches the first stack and 2 the second, so UseHP
        // turns "1x3" into "1x2" and UseMP "2x3" into "2x2".
        p->SelectedHPPotion = 1;
        p->SelectedMPPotion = 2;
        // Set to zero so that a potion used in one case cannot hold back the one in the next.
        p->UsePotionCooldown = 0;
        int32_t* slots[] = {&p->SelectedSkillFor1, &p->SelectedSkillFor2, &p->SelectedSkillFor3,
                            &p->SelectedSkillFor4};
        // The four slots give the same warning, so the text cannot tell them apart. Only the slot
        // under test holds skill 7 and the others hold 0: for slot 2 the button has to read
        // SelectedSkillFor2 to meet it.
        for (int i = 0; i < 4; ++i) *slots[i] = i + 1 == c.slot ? 7 : 0;
        p->skillChanger_index = 0;
        p->WarningMessage->text = "";
        OKPopupController::Clear();
        // Shown before each press, so that CloseTowerMenu has something to close and a missing
        // "tower" can be put down to that button.
        p->TowerMenu->SetActive(true);
        // Stops the test if the reset missed something; after this, any difference from the idle
        // state is the work of the press.
        ASSERT_EQ(State(p), idle);

        testing::PressBound(std::string("PlayerController.") + c.button);
        EXPECT_EQ(State(p), c.state);
    }
}

}  // namespace
}  // namespace spire
