#include "player/player_screen.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/pixel_art.h"
#include "engine/ui/ui.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "player/player_icons.h"
#include "player/popup_controller.h"
#include "player/premium_screen.h"
#include "settings/settings_panel.h"
#include "ui/ui_kit.h"

namespace spire {
namespace {

// The client's look, shared with the flow scenes.
using kit::palette::kAccent;
using kit::palette::kBad;
using kit::palette::kPage;
using kit::palette::kPanel;
using kit::palette::kPanelEdge;
using kit::palette::kTabOn;
using kit::palette::kText;
using kit::palette::kTextDim;

using ButtonLook = kit::ButtonStyle;
constexpr ButtonLook kPrimary = ButtonLook::Primary;
constexpr ButtonLook kSecondary = ButtonLook::Secondary;
constexpr ButtonLook kDanger = ButtonLook::Danger;
constexpr ButtonLook kQuiet = ButtonLook::Quiet;

GameObject* Child(GameObject* parent, const std::string& name) {
    return kit::MakeChild(parent, name);
}

// Point anchor and pivot at `anchor` (0..1 of the parent), offset in canvas units (y up), size.
GameObject* Placed(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position,
                   Vector2 size) {
    return kit::MakePlaced(parent, name, {anchor, position, size});
}

GameObject* Face(GameObject* parent, Color color, float inset) {
    return kit::MakeFace(parent, color, inset);
}

// A framed panel; it takes the pointer, so presses on it do not reach the world behind.
GameObject* Panel(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position,
                  Vector2 size, Color face = kPanel) {
    return kit::MakePanel(parent, name, {anchor, position, size}, face);
}

ui::Text* Label(GameObject* parent, const std::string& name, const std::string& text,
                Vector2 anchor, Vector2 position, Vector2 size, float fontSize, Color color = kText,
                TextAnchor alignment = TextAnchor::MiddleCenter) {
    return kit::MakeLabel(parent, name, text, {anchor, position, size}, fontSize, alignment, color);
}

ui::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption,
                       Vector2 anchor, Vector2 position, Vector2 size, ButtonLook look,
                       float fontSize = 48) {
    return kit::MakeButton(parent, name, caption, {anchor, position, size}, fontSize, look);
}

// A menu page: a panel filling the page area of the menu with its title across the top.
GameObject* Page(GameObject* menu, const std::string& name, const std::string& title) {
    GameObject* page = Child(menu, name);
    ui::RectTransform::Of(page)->SetStretch({470, 40}, {-40, -40});
    page->AddComponent<ui::Image>()->color = kPanelEdge;
    Face(page, kPage, 5);
    Label(page, "Title", title, {0.5f, 1}, {0, -20}, {1600, 90}, 64, kAccent)->bold = true;
    GameObject* rule = Placed(page, "Rule", {0.5f, 1}, {0, -118}, {1700, 4});
    auto* image = rule->AddComponent<ui::Image>();
    image->color = kAccent;
    image->raycastTarget = false;
    page->SetActive(false);
    return page;
}

// A framed bar filling from the left: its horizontal scale is the share it shows.
ui::Image* PageBar(GameObject* parent, const std::string& name, Vector2 position, Vector2 size,
                   Color fill) {
    GameObject* frame = Placed(parent, name, {0, 1}, position, size);
    auto* back = frame->AddComponent<ui::Image>();
    back->color = kPanelEdge;
    back->raycastTarget = false;
    GameObject* bar = Child(frame, "Bar");
    auto* rect = ui::RectTransform::Of(bar);
    rect->SetStretch({5, 5}, {-5, -5});
    rect->pivot = {0, 0.5f};
    rect->anchoredPosition = {5, 0};
    auto* image = bar->AddComponent<ui::Image>();
    image->color = fill;
    image->raycastTarget = false;
    bar->GetTransform()->SetLocalScale({0, 1, 0});
    return image;
}

// The stats page: each level with its progress bar and percentage, then the experience, speed
// and currencies. refreshStats fills them.
void BuildStatsPage(PlayerController* p, GameObject* page) {
    struct Track {
        const char* name;
        ui::Text** level;
        ui::Text** perc;
        ui::Image** bar;
        Color fill;
    } tracks[] = {
        {"Base", &p->StatsMenu_BaseLevel, &p->StatsMenu_BasePerc, &p->StatsMenu_BaseBar,
         Color::FromRgb(0xe8c440)},
        {"Melee", &p->StatsMenu_MeleeLevel, &p->StatsMenu_MeleePerc, &p->StatsMenu_MeleeBar,
         Color::FromRgb(0xd0603f)},
        {"Distance", &p->StatsMenu_DistanceLevel, &p->StatsMenu_DistancePerc,
         &p->StatsMenu_DistanceBar, Color::FromRgb(0x5fb85a)},
        {"Magic", &p->StatsMenu_MagicLevel, &p->StatsMenu_MagicPerc, &p->StatsMenu_MagicBar,
         Color::FromRgb(0x7a6ee0)},
        {"Defense", &p->StatsMenu_DefenseLevel, &p->StatsMenu_DefensePerc, &p->StatsMenu_DefenseBar,
         Color::FromRgb(0x4f9fd8)},
    };
    float y = -180;
    for (const Track& t : tracks) {
        const std::string name = t.name;
        *t.level = Label(page, name + "Level", "", {0, 1}, {60, y}, {420, 110}, 54, kText,
                         TextAnchor::MiddleLeft);
        (*t.level)->bold = true;
        *t.bar = PageBar(page, name + "Bar", {500, y - 15}, {680, 80}, t.fill);
        *t.perc = Label(page, name + "Perc", "", {0, 1}, {500, y - 15}, {680, 80}, 44, kText);
        (*t.perc)->bold = true;
        y -= 170;
    }

    struct Figure {
        const char* name;
        const char* caption;
        ui::Text** value;
    } figures[] = {
        {"CurrExp", "Experience", &p->StatsMenu_CurrExp},
        {"NextExp", "Next level", &p->StatsMenu_NextExp},
        {"Speed", "Speed", &p->StatsMenu_Speed},
        {"Gold", "Gold", &p->StatsMenu_Gold},
        {"Soul", "Soul", &p->StatsMenu_Soul},
        {"Ruby", "Ruby", &p->StatsMenu_Ruby},
    };
    GameObject* box = Panel(page, "Figures", {1, 1}, {-50, -170}, {600, 860}, kPanel);
    y = -30;
    for (const Figure& f : figures) {
        const std::string name = f.name;
        Label(box, name + "Caption", f.caption, {0, 1}, {40, y}, {280, 110}, 44, kTextDim,
              TextAnchor::MiddleLeft);
        *f.value = Label(box, name, "", {1, 1}, {-40, y}, {260, 110}, 50, kAccent,
                         TextAnchor::MiddleRight);
        (*f.value)->bold = true;
        y -= 135;
    }
}

// The details page: the fifteen equipped totals in three columns. RefreshDetails fills them.
void BuildDetailsPage(PlayerController* p, GameObject* page) {
    static constexpr const char* kCaptions[15] = {
        "Armor",      "Attack Power", "Resist",   "Reflection", "Exp On Kill",
        "HP On Kill", "MP On Kill",   "Max HP",   "Max MP",     "Speed",
        "Damage",     "Melee",        "Distance", "Magic",      "Defense"};
    for (size_t i = 0; i < p->DetailsMenuLabels.size(); ++i) {
        const float x = 60 + static_cast<float>(i % 3) * 605;
        const float y = -180 - static_cast<float>(i / 3) * 180;
        GameObject* cell = Panel(page, "DetailsMenu_" + std::to_string(i + 1) + "Cell", {0, 1},
                                 {x, y}, {560, 150}, kPanel);
        Label(cell, "Caption", kCaptions[i], {0, 1}, {30, -10}, {500, 60}, 40, kTextDim,
              TextAnchor::MiddleLeft);
        ui::Text* value = Label(cell, "DetailsMenu_" + std::to_string(i + 1), "", {0, 0}, {30, 10},
                                {500, 70}, 54, kText, TextAnchor::MiddleLeft);
        value->bold = true;
        p->DetailsMenuLabels[i] = value;
    }
}

using Operation = void (PlayerController::*)();

ui::Button* OperationButton(PlayerController* player, GameObject* parent, const char* operation,
                            const std::string& caption, Vector2 anchor, Vector2 position,
                            Vector2 size, ButtonLook look, Operation op, float fontSize = 48) {
    ui::Button* button =
        MakeButton(parent, operation, caption, anchor, position, size, look, fontSize);
    button->onClick.AddListener(player, [player, op] { (player->*op)(); });
    return button;
}

// A button that runs an operation taking a number; bound for the driver as the operation's name
// followed by the number ("GoTower25").
ui::Button* NumberButton(PlayerController* player, GameObject* parent, const std::string& operation,
                         int32_t number, const std::string& caption, Vector2 anchor,
                         Vector2 position, Vector2 size, ButtonLook look,
                         void (PlayerController::*op)(int32_t), float fontSize = 48) {
    ui::Button* button = MakeButton(parent, operation + std::to_string(number), caption, anchor,
                                    position, size, look, fontSize);
    button->onClick.AddListener(player, [player, op, number] { (player->*op)(number); });
    return button;
}

// Binds the local player's screen for the scripted driver when the screen first shows (its
// camera is switched on only on the owner's copy).
class PlayerScreenBindings : public Component {
  public:
    SPIRE_COMPONENT(PlayerScreenBindings)

    PlayerController* player = nullptr;
    // Buttons bound by the operation they run.
    std::vector<std::pair<std::string, GameObject*>> operations;
    // Widgets bound by the field that holds them, beyond the fixed list below.
    std::vector<std::pair<std::string, GameObject*>> widgets;

    void Awake() override {
        if (!player) return;
        const std::pair<const char*, GameObject*> fields[] = {
            {"MainUI", player->MainUI},
            {"MenuButton", player->MenuButton},
            {"ChatButton", player->ChatButton},
            {"ChatUI", player->ChatUI},
            {"InventoryMenu", player->InventoryMenu},
            {"StatsMenu", player->StatsMenu},
            {"DetailsMenu", player->DetailsMenu},
            {"SkillsMenu", player->SkillsMenu},
            {"ShopMenu", player->ShopMenu},
            {"ServersMenu", player->ServersMenu},
            {"CreditsMenu", player->CreditsMenu},
            {"ComingSoonMenu", player->ComingSoonMenu},
            {"SettingsMenu", player->SettingsMenu},
            {"TowerMenu", player->TowerMenu},
            {"PvpToggleButton",
             player->PvpToggleButton ? player->PvpToggleButton->GetGameObject() : nullptr},
            {"Menu", player->GetGameObject()->FindChild("MainCamera/CanvasPriv/Menu")},
        };
        for (const auto& [name, object] : fields)
            Bind(std::string("PlayerController.") + name, object);
        Bind("PlayerController.WarningMessage", player->WarningMessage);
        Bind("PlayerController.NotifyMessage", player->NotifyMessage);
        for (const auto& [name, object] : operations) Bind("PlayerController." + name, object);
        for (const auto& [name, object] : widgets) Bind("PlayerController." + name, object);
    }
};

// Marks the tab of the page the menu shows. Runs only while the menu is open.
class MenuTabs : public Component {
  public:
    SPIRE_COMPONENT(MenuTabs)

    std::vector<std::pair<ui::Image*, GameObject*>> tabs;  // a tab's face and its page

    void LateUpdate() override {
        for (const auto& [face, page] : tabs)
            face->color = page && page->ActiveSelf() ? kTabOn : kit::palette::kQuiet;
    }
};

// ---- the buttons around the world: skills, potions, level concealing, player killing ----
// What the buttons run comes with the skills, potions, premium services and death; here they get
// their place, their pictures and their names for the driver.

constexpr Color kWell = Color::FromRgb(0x0b0f14);  // behind a picture that fills as it recovers

constexpr Operation kSkillSlots[4] = {&PlayerController::SkillSlot1, &PlayerController::SkillSlot2,
                                      &PlayerController::SkillSlot3, &PlayerController::SkillSlot4};

// A framed square button with a picture over a dark well: the frame object takes the pointer,
// the returned picture (named `pictureName`) does not. `frame` receives the framing object.
ui::Image* PictureButton(GameObject* parent, const std::string& frameName,
                         const std::string& pictureName, Vector2 anchor, Vector2 position,
                         float size, GameObject** frame = nullptr) {
    GameObject* root = Placed(parent, frameName, anchor, position, {size, size});
    root->AddComponent<ui::Image>()->color = kPanelEdge;
    root->AddComponent<ui::Button>();
    Face(root, kWell, 6);
    GameObject* pictureObject = Child(root, pictureName);
    ui::RectTransform::Of(pictureObject)->SetStretch({6, 6}, {-6, -6});
    auto* picture = pictureObject->AddComponent<ui::Image>();
    picture->raycastTarget = false;
    picture->fillMethod = FillMethod::Radial360;
    if (frame) *frame = root;
    return picture;
}

// A small caption in a corner of a button (the slot number, the potion's kind).
void CornerCaption(GameObject* button, const std::string& text, float size) {
    ui::Text* caption = Label(button, "Caption", text, {1, 0}, {-10, 4}, {size, size * 0.35f},
                              size * 0.26f, kText, TextAnchor::LowerRight);
    caption->bold = true;
}

// The player-killing button: one of its three pictures, set at spawn and by the switch.
void BuildPvpButton(PlayerController* player, GameObject* priv, Vector2 anchor, Vector2 position) {
    const PvpPictures pictures = PaintPvpPictures();
    player->PvpButtonSprite_Protected = pictures.protectedZone;
    player->PvpButtonSprite_PkOn = pictures.pkOn;
    player->PvpButtonSprite_PkOff = pictures.pkOff;
    GameObject* object = Placed(priv, "PvpToggleButton", anchor, position, {130, 130});
    auto* image = object->AddComponent<ui::Image>();
    image->sprite = pictures.protectedZone;
    object->AddComponent<ui::Button>();
    player->PvpToggleButton = image;
}

// The four skill buttons in a row at the lower right, the two potion buttons over its right end
// and the level-concealing toggle under the status bar; all in MainUI, so the menu and the chat
// hide them.
void BuildActionButtons(PlayerController* player, GameObject* mainUi,
                        PlayerScreenBindings* bindings) {
    constexpr float kSkill = 220, kSkillGap = 30, kMargin = 60;
    for (int i = 0; i < 4; ++i) {
        const std::string slot = "SkillSlot" + std::to_string(i + 1);
        GameObject* frame = nullptr;
        const float x = -kMargin - static_cast<float>(3 - i) * (kSkill + kSkillGap);
        player->SkillSlotButton[i] =
            PictureButton(mainUi, slot, slot + "Button", {1, 0}, {x, kMargin}, kSkill, &frame);
        CornerCaption(frame, std::to_string(i + 1), kSkill);
        frame->GetComponent<ui::Button>()->onClick.AddListener(
            player, [player, op = kSkillSlots[i]] { (player->*op)(); });
        bindings->widgets.emplace_back(slot + "Button", frame);
        bindings->operations.emplace_back(slot, frame);
    }

    constexpr float kPotion = 170;
    const float potionY = kMargin + kSkill + 40;
    struct Potion {
        const char* name;
        const char* caption;
        bool health;
        ui::Image** field;
        const char* operation;
        Operation op;
    } potions[] = {
        {"_HPPotion", "HP", true, &player->_HPPotion, "UseHP", &PlayerController::UseHP},
        {"_MPPotion", "MP", false, &player->_MPPotion, "UseMP", &PlayerController::UseMP},
    };
    float x = -kMargin - kPotion - 30;
    for (const Potion& potion : potions) {
        GameObject* frame = nullptr;
        ui::Image* picture = PictureButton(mainUi, std::string(potion.name) + "Button", potion.name,
                                           {1, 0}, {x, potionY}, kPotion, &frame);
        picture->sprite = PaintPotionFlask(potion.health);
        CornerCaption(frame, potion.caption, kPotion);
        *potion.field = picture;
        frame->GetComponent<ui::Button>()->onClick.AddListener(
            player, [player, op = potion.op] { (player->*op)(); });
        bindings->widgets.emplace_back(potion.name, frame);
        bindings->operations.emplace_back(potion.operation, frame);
        x += kPotion + 30;
    }

    // The class buttons in a row at the potions' height, left of them.
    struct ClassButton {
        const char* operation;
        const char* caption;
        Operation op;
    } classes[] = {
        {"switchToMelee", "Melee", &PlayerController::switchToMelee},
        {"switchToDistance", "Distance", &PlayerController::switchToDistance},
        {"switchToMagic", "Magic", &PlayerController::switchToMagic},
    };
    float classX = -kMargin - 4 * (kSkill + kSkillGap);
    for (const ClassButton& c : classes) {
        ui::Button* button = OperationButton(player, mainUi, c.operation, c.caption, {1, 0},
                                             {classX, potionY}, {220, 110}, kQuiet, c.op, 40);
        bindings->operations.emplace_back(c.operation, button->GetGameObject());
        classX += kSkill + kSkillGap;
    }

    // Level concealing: a check box with its caption; the spawn shows it.
    GameObject* conceal = Placed(mainUi, "ConsealPower_Toggle", {0, 1}, {30, -300}, {470, 96});
    conceal->AddComponent<ui::Image>()->color = Color{0, 0, 0, 0.45f};
    auto* toggle = conceal->AddComponent<ui::Toggle>();
    GameObject* box = Placed(conceal, "Box", {0, 0.5f}, {20, 0}, {64, 64});
    box->AddComponent<ui::Image>()->color = kPanelEdge;
    Face(box, kit::palette::kField, 6);
    GameObject* check = Placed(box, "Checkmark", {0.5f, 0.5f}, {0, 0}, {36, 36});
    auto* mark = check->AddComponent<ui::Image>();
    mark->color = kit::palette::kGood;
    mark->raycastTarget = false;
    toggle->graphic = mark->SelfRef<ui::Graphic>();
    Label(conceal, "Caption", "Hide level", {0, 0.5f}, {104, 0}, {250, 80}, 40, kText,
          TextAnchor::MiddleLeft);
    player->ConsealPower_Toggle_Text =
        Label(conceal, "ConsealPower_Toggle_Text", "Off", {1, 0.5f}, {-20, 0}, {90, 80}, 40,
              kAccent, TextAnchor::MiddleRight);
    player->ConsealPower_Toggle_Text->bold = true;
    player->ConsealPower_Toggle = toggle;
    bindings->widgets.emplace_back("ConsealPower_Toggle", conceal);
    bindings->widgets.emplace_back("ConsealPower_Toggle_Text",
                                   player->ConsealPower_Toggle_Text->GetGameObject());
    conceal->SetActive(false);
}

// The servers page: one button a region; a region change returns the character to the field
// last recorded for it.
void BuildServersPage(PlayerController* player, GameObject* page, PlayerScreenBindings* bindings) {
    Label(page, "Hint", "Choose a region. You arrive where you last stood there.", {0.5f, 1},
          {0, -170}, {1700, 90}, 48, kTextDim);
    constexpr int kRegions = 5;
    constexpr float kWidth = 300, kGap = 40;
    float x = -(kRegions - 1) * (kWidth + kGap) / 2;
    for (int region = 1; region <= kRegions; ++region) {
        ui::Button* button = NumberButton(
            player, page, "ServerGo", region, "S" + std::to_string(region), {0.5f, 0.5f}, {x, 0},
            {kWidth, 200}, kSecondary, &PlayerController::ServerGo, 64);
        bindings->operations.emplace_back("ServerGo" + std::to_string(region),
                                          button->GetGameObject());
        x += kWidth + kGap;
    }
}

// The tower keeper's menu: a button a floor that the tower's maps offer, and a close button.
// Over the world and the menu, under the message lines; hidden until the keeper is tapped.
void BuildTowerMenu(PlayerController* player, GameObject* priv, PlayerScreenBindings* bindings) {
    static constexpr int32_t kFloors[] = {1, 5, 10, 25, 40, 65, 75, 100, 140};
    constexpr int kColumns = 3;
    constexpr Vector2 kFloor{320, 140};
    constexpr float kGap = 40;
    GameObject* panel =
        kit::MakeTitledPanel(priv, "TowerMenu", "Tower", {{0.5f, 0.5f}, {0, 80}, {1240, 940}});
    const size_t rows = (std::size(kFloors) + kColumns - 1) / kColumns;
    for (size_t i = 0; i < std::size(kFloors); ++i) {
        const float x =
            (static_cast<float>(i % kColumns) - (kColumns - 1) / 2.f) * (kFloor.x + kGap);
        const float y = ((static_cast<float>(rows) - 1) / 2.f - static_cast<float>(i / kColumns)) *
                            (kFloor.y + kGap) +
                        10;
        ui::Button* button = NumberButton(player, panel, "GoTower", kFloors[i],
                                          "Floor " + std::to_string(kFloors[i]), {0.5f, 0.5f},
                                          {x, y}, kFloor, kPrimary, &PlayerController::GoTower, 50);
        bindings->operations.emplace_back("GoTower" + std::to_string(kFloors[i]),
                                          button->GetGameObject());
    }
    ui::Button* close =
        OperationButton(player, panel, "CloseTowerMenu", "Close", {0.5f, 0}, {0, 40}, {360, 120},
                        kQuiet, &PlayerController::CloseTowerMenu, 48);
    bindings->operations.emplace_back("CloseTowerMenu", close->GetGameObject());
    panel->SetActive(false);
    player->TowerMenu = panel;
}

// The skills page: the four slots (press one to change its skill) over the eleven skills by
// class, each icon with its name.
void BuildSkillsPage(PlayerController* player, GameObject* page, PlayerScreenBindings* bindings) {
    Label(page, "SlotsCaption", "Your slots", {0, 1}, {60, -150}, {300, 190}, 46, kTextDim,
          TextAnchor::MiddleLeft);
    const SpritePtr slotFrame = PaintSlotFrame();
    for (int i = 0; i < 4; ++i) {
        const std::string slot = "SkillSlot" + std::to_string(i + 1);
        GameObject* root = Placed(page, slot + "ButtonBG", {0, 1},
                                  {380 + static_cast<float>(i) * 240, -150}, {190, 190});
        auto* background = root->AddComponent<ui::Image>();
        background->sprite = slotFrame;
        root->AddComponent<ui::Button>()->onClick.AddListener(
            player, [player, mode = i + 1] { player->skillChangeMode(mode); });
        GameObject* iconObject = Child(root, slot + "Menu");
        ui::RectTransform::Of(iconObject)->SetStretch({22, 22}, {-22, -22});
        auto* icon = iconObject->AddComponent<ui::Image>();
        icon->raycastTarget = false;
        CornerCaption(root, std::to_string(i + 1), 190);
        player->SkillSlotButtonBG[i] = background;
        player->SkillSlotMenu[i] = icon;
        bindings->widgets.emplace_back(slot + "Menu", root);
        bindings->widgets.emplace_back(slot + "ButtonBG", root);
        bindings->operations.emplace_back("skillChangeMode" + std::to_string(i + 1), root);
    }
    Label(page, "Hint", "Press a slot, then a skill, to change it.", {0, 1}, {1360, -150},
          {500, 190}, 38, kTextDim, TextAnchor::MiddleLeft);

    struct Row {
        const char* caption;
        std::vector<int> skills;
    } rows[] = {
        {"Melee", {1, 2, 3}},
        {"Distance", {4, 7, 8}},
        {"Magic", {9, 10, 11}},
        {"All classes", {5, 6}},
    };
    float y = -390;
    for (const Row& row : rows) {
        Label(page, std::string(row.caption) + "Caption", row.caption, {0, 1}, {60, y}, {300, 150},
              46, kAccent, TextAnchor::MiddleLeft)
            ->bold = true;
        float x = 380;
        for (int id : row.skills) {
            const std::string name = "SkillIcon_" + std::to_string(id);
            GameObject* cell = Placed(page, name, {0, 1}, {x, y}, {150, 150});
            cell->AddComponent<ui::Image>()->sprite = PaintSkillIcon(id);
            cell->AddComponent<ui::Button>()->onClick.AddListener(
                player, [player, id] { player->newSkillSelected(id); });
            bindings->operations.emplace_back("newSkillSelected" + std::to_string(id), cell);
            // The skill's name: the first line of its description, without the brackets.
            std::string title = player->skillDescs[static_cast<size_t>(id)];
            title = title.substr(0, title.find('\n'));
            if (title.size() > 2 && title.front() == '[' && title.back() == ']')
                title = title.substr(1, title.size() - 2);
            Label(page, name + "Name", title, {0, 1}, {x + 165, y}, {290, 150}, 40, kText,
                  TextAnchor::MiddleLeft);
            x += 470;
        }
        y -= 175;
    }
}

void BuildHud(PlayerController* player, GameObject* priv, PlayerScreenBindings* bindings) {
    // The in-world layer the menu and the chat replace; the status bar lives in it too.
    GameObject* mainUi = Child(priv, "MainUI");
    ui::RectTransform::Of(mainUi)->SetStretch();
    player->MainUI = mainUi;

    const Vector2 corner{1, 1};
    ui::Button* menu = OperationButton(player, priv, "MenuButton", "Menu", corner, {-40, -40},
                                       {280, 130}, kPrimary, &PlayerController::MenuToggle, 54);
    player->MenuButton = menu->GetGameObject();
    bindings->operations.emplace_back("MenuToggle", player->MenuButton);
    ui::Button* bag = OperationButton(player, mainUi, "InvToggle", "Bag", corner, {-350, -40},
                                      {240, 130}, kSecondary, &PlayerController::InvToggle, 54);
    bindings->operations.emplace_back("InvToggle", bag->GetGameObject());
    // The channelled return to the field's safe point, over the chat button (the top right
    // corner's lines under the buttons grow with the room's name).
    ui::Button* safe =
        OperationButton(player, mainUi, "TeleportToSafe", "Safe", {0, 0}, {40, 200}, {280, 110},
                        kSecondary, &PlayerController::TeleportToSafe, 50);
    bindings->operations.emplace_back("TeleportToSafe", safe->GetGameObject());
    // The switch of player killing comes with death and revival; its pictures are painted here.
    BuildPvpButton(player, priv, corner, {-620, -40});

    ui::Button* chat = OperationButton(player, priv, "ChatButton", "Chat", {0, 0}, {40, 40},
                                       {280, 130}, kSecondary, &PlayerController::ChatToggle, 54);
    player->ChatButton = chat->GetGameObject();
    bindings->operations.emplace_back("ChatToggle", player->ChatButton);
    // The chat component fills this panel with the channel and the message field.
    GameObject* chatUi = Panel(priv, "ChatUI", {0, 0}, {40, 200}, {1200, 900});
    Label(chatUi, "Title", "Global chat", {0.5f, 1}, {0, -20}, {1100, 80}, 56, kAccent)->bold =
        true;
    chatUi->SetActive(false);
    player->ChatUI = chatUi;
}

void BuildMenu(PlayerController* player, GameObject* menu, PlayerScreenBindings* bindings) {
    ui::RectTransform::Of(menu)->SetPoint({0.5f, 0.5f}, {0, -60}, {2400, 1220});
    if (auto* back = menu->GetComponent<ui::Image>()) back->color = kPanelEdge;
    Face(menu, kPanel, 6);

    // The tabs down the left side, the exit at their foot.
    struct Tab {
        const char* operation;
        const char* caption;
        Operation op;
    };
    const Tab tabs[] = {
        {"OpenInventoryMenu", "Inventory", &PlayerController::OpenInventoryMenu},
        {"OpenStatsMenu", "Stats", &PlayerController::OpenStatsMenu},
        {"OpenDetailsMenu", "Details", &PlayerController::OpenDetailsMenu},
        {"OpenSkillsMenu", "Skills", &PlayerController::OpenSkillsMenu},
        {"OpenShopMenu", "Shop", &PlayerController::OpenShopMenu},
        {"OpenServersMenu", "Servers", &PlayerController::OpenServersMenu},
        {"OpenCreditsMenu", "Credits", &PlayerController::OpenCreditsMenu},
        {"OpenComingSoon", "Coming soon", &PlayerController::OpenComingSoon},
        {"OpenSettingsMenu", "Settings", &PlayerController::OpenSettingsMenu},
    };
    std::vector<GameObject*> tabButtons;
    float y = -40;
    for (const Tab& tab : tabs) {
        ui::Button* button = OperationButton(player, menu, tab.operation, tab.caption, {0, 1},
                                             {40, y}, {390, 104}, kQuiet, tab.op, 46);
        bindings->operations.emplace_back(tab.operation, button->GetGameObject());
        tabButtons.push_back(button->GetGameObject());
        y -= 114;  // nine tabs above the exit
    }
    ui::Button* exit = OperationButton(player, menu, "ExitMenu", "Exit", {0, 0}, {40, 40},
                                       {390, 112}, kDanger, &PlayerController::ExitMenu, 46);
    bindings->operations.emplace_back("ExitMenu", exit->GetGameObject());

    // The content of the inventory, skills, shop and servers pages comes with their own
    // concerns; each page here is the frame they fill.
    player->InventoryMenu = Page(menu, "InventoryMenu", "Inventory");
    player->InventoryMenu->SetActive(true);  // the page a first opening shows
    player->StatsMenu = Page(menu, "StatsMenu", "Stats");
    BuildStatsPage(player, player->StatsMenu);
    player->DetailsMenu = Page(menu, "DetailsMenu", "Details");
    BuildDetailsPage(player, player->DetailsMenu);
    player->SkillsMenu = Page(menu, "SkillsMenu", "Skills");
    player->ShopMenu = Page(menu, "ShopMenu", "Shop");
    player->ServersMenu = Page(menu, "ServersMenu", "Servers");
    BuildServersPage(player, player->ServersMenu, bindings);

    GameObject* credits = Page(menu, "CreditsMenu", "Credits");
    Label(credits, "Lines",
          "Spire is made by a small team of players for players.\n"
          "Thanks to everyone who climbed the first floors with us.",
          {0.5f, 1}, {0, -180}, {1700, 220}, 50, kText);
    Label(credits, "Follow", "Follow us", {0.5f, 0}, {0, 250}, {1700, 70}, 48, kTextDim);
    const Tab links[] = {
        {"Youtube", "YouTube", &PlayerController::Youtube},
        {"Facebook", "Facebook", &PlayerController::Facebook},
        {"Twitter", "Twitter", &PlayerController::Twitter},
        {"Instagram", "Instagram", &PlayerController::Instagram},
        {"Discord", "Discord", &PlayerController::Discord},
    };
    float x = -2 * 340;
    for (const Tab& link : links) {
        ui::Button* button =
            OperationButton(player, credits, link.operation, link.caption, {0.5f, 0}, {x, 110},
                            {310, 110}, kSecondary, link.op, 42);
        bindings->operations.emplace_back(link.operation, button->GetGameObject());
        x += 340;
    }
    player->CreditsMenu = credits;

    GameObject* soon = Page(menu, "ComingSoonMenu", "Coming soon");
    Label(soon, "Lines",
          "New floors, guild halls and seasonal events are on their way.\n"
          "Keep climbing!",
          {0.5f, 0.5f}, {0, 0}, {1700, 260}, 54, kText);
    player->ComingSoonMenu = soon;

    player->SettingsMenu = Page(menu, "SettingsMenu", "Settings");
    BuildSettingsPanel(player->SettingsMenu, {60, 40}, {-60, -150});

    auto* marks = menu->AddComponent<MenuTabs>();
    GameObject* pages[] = {player->InventoryMenu, player->StatsMenu,      player->DetailsMenu,
                           player->SkillsMenu,    player->ShopMenu,       player->ServersMenu,
                           player->CreditsMenu,   player->ComingSoonMenu, player->SettingsMenu};
    for (size_t i = 0; i < tabButtons.size(); ++i)
        marks->tabs.emplace_back(tabButtons[i]->FindChild<ui::Image>("Face"), pages[i]);
}

// The two message lines, over the menu; they take no pointer, so the world behind them stays
// playable.
void BuildLines(PlayerController* player, GameObject* priv) {
    // Each line is a text over a translucent band, so it reads over bright ground as well.
    auto line = [priv](const char* name, float y, Vector2 anchor, float height, float fontSize,
                       Color color) {
        GameObject* object = Placed(priv, name, anchor, {0, y}, {2400, height});
        auto* band = object->AddComponent<ui::Image>();
        band->color = Color{0, 0, 0, 0.45f};
        band->raycastTarget = false;
        auto* text = object->AddComponent<ui::Text>();
        text->fontSize = fontSize;
        text->color = color;
        text->bold = true;
        text->raycastTarget = false;
        object->SetActive(false);
        return text;
    };
    player->NotifyMessage = line("NotifyMessage", -190, {0.5f, 1}, 110, 60, kAccent);
    player->WarningMessage = line("WarningMessage", 300, {0.5f, 0.5f}, 120, 68, kBad);
}

// A popup: a shade over the whole screen, which keeps presses from everything behind it, and the
// framed box in its middle, returned in `box`. Built inactive, so its controller wakes (and takes
// `current`) once its fields are set, when the screen first shows.
GameObject* PopupFrame(GameObject* canvas, const std::string& name, GameObject*& box,
                       ui::Text*& description) {
    GameObject* popup = Child(canvas, name);
    popup->SetActive(false);
    ui::RectTransform::Of(popup)->SetStretch();
    popup->AddComponent<ui::Image>()->color = Color{0, 0, 0, 0.55f};
    box = Placed(popup, "Box", {0.5f, 0.5f}, {0, 0}, {1500, 640});
    box->AddComponent<ui::Image>()->color = kAccent;
    Face(box, kPanel, 6);
    description = Label(box, "Description", "", {0.5f, 1}, {0, -60}, {1340, 330}, 58, kText);
    return popup;
}

void BuildPopups(GameObject* camera) {
    // Over everything else of the player's screen.
    GameObject* canvas = Child(camera, "CanvasPopup");
    canvas->AddComponent<ui::Canvas>()->sortingOrder = 30;

    GameObject* box = nullptr;
    ui::Text* question = nullptr;
    GameObject* yesNo = PopupFrame(canvas, "PopUp", box, question);
    ui::Button* yes =
        MakeButton(box, "Yes", "Yes", {0.5f, 0}, {-300, 60}, {520, 140}, kPrimary, 58);
    ui::Button* no = MakeButton(box, "No", "No", {0.5f, 0}, {300, 60}, {520, 140}, kQuiet, 58);
    auto* popup = yesNo->AddComponent<PopUpController>();
    popup->yesButton = yes;
    popup->noButton = no;
    popup->descriptionText = question;
    yesNo->SetActive(true);

    ui::Text* message = nullptr;
    GameObject* okFrame = PopupFrame(canvas, "OKPopup", box, message);
    ui::Button* ok = MakeButton(box, "Ok", "OK", {0.5f, 0}, {0, 60}, {520, 140}, kPrimary, 58);
    auto* okPopup = okFrame->AddComponent<OKPopupController>();
    okPopup->yesButton = ok;
    okPopup->descriptionText = message;
    okFrame->SetActive(true);
}

// ---- the death screen and the player-killing button ----

// The revival choices rest at a local scale of 0.01 and grow to 0.012 when they can be pressed
// (the frame loop's countdown). Their content is laid out in screen pixels: each choice's
// rectangle is 100 times its size on the screen, and every child is scaled back by 100, placed
// `offset` pixels from the point `anchor` of the choice.
constexpr float kChoiceRest = 0.01f;
constexpr float kChoiceUnits = 1 / kChoiceRest;

GameObject* ChoicePart(GameObject* choice, const std::string& name, Vector2 anchor, Vector2 pivot,
                       Vector2 offset, Vector2 size) {
    GameObject* part = Child(choice, name);
    auto* rect = ui::RectTransform::Of(part);
    rect->anchorMin = rect->anchorMax = anchor;
    rect->pivot = pivot;
    rect->anchoredPosition = offset * kChoiceUnits;
    rect->sizeDelta = size;
    part->GetTransform()->SetLocalScale({kChoiceUnits, kChoiceUnits, 1});
    return part;
}

ui::Text* ChoiceLabel(GameObject* choice, const std::string& name, const std::string& text,
                      Vector2 offset, Vector2 size, float fontSize, Color color,
                      TextAnchor alignment = TextAnchor::MiddleCenter) {
    auto* label =
        ChoicePart(choice, name, {0.5f, 1}, {0.5f, 1}, offset, size)->AddComponent<ui::Text>(text);
    label->fontSize = fontSize;
    label->color = color;
    label->alignment = alignment;
    label->raycastTarget = false;
    return label;
}

// The colours of a revival choice: its frame, its face and its writing.
struct ChoiceLook {
    Color edge, face, ink;
};
const ChoiceLook kTownChoice{kit::palette::kSecondaryEdge, kit::palette::kSecondary,
                             kit::palette::kText};
const ChoiceLook kHereChoice{kit::palette::kButtonEdge, kit::palette::kButton,
                             kit::palette::kButtonText};

// A revival choice: a framed button with its caption, a line under it and the countdown bar
// "Bar" along its foot, 500 by 100 pixels when full (the frame loop sets its size).
GameObject* ReviveChoice(PlayerController* player, GameObject* canvas, const char* name,
                         const std::string& caption, const std::string& hint, Vector2 position,
                         const ChoiceLook& look, Operation op) {
    const Vector2 size{760, 470};
    GameObject* choice = Placed(canvas, name, {0.5f, 0.5f}, position, size * kChoiceUnits);
    choice->GetTransform()->SetLocalScale({kChoiceRest, kChoiceRest, kChoiceRest});
    choice->AddComponent<ui::Image>()->color = look.edge;
    auto* button = choice->AddComponent<ui::Button>();
    button->onClick.AddListener(player, [player, op] { (player->*op)(); });

    auto* face = ChoicePart(choice, "Face", {0.5f, 0.5f}, {0.5f, 0.5f}, {}, size - Vector2{16, 16})
                     ->AddComponent<ui::Image>();
    face->color = look.face;
    face->raycastTarget = false;
    ChoiceLabel(choice, "Caption", caption, {0, -22}, {720, 100}, 72, look.ink)->bold = true;
    ChoiceLabel(choice, "Hint", hint, {0, -124}, {720, 60}, 44, look.ink);

    auto* track = ChoicePart(choice, "Track", {0.5f, 0}, {0.5f, 0}, {0, 30}, {524, 124})
                      ->AddComponent<ui::Image>();
    track->color = kPanelEdge;
    track->raycastTarget = false;
    auto* bar = ChoicePart(choice, "Bar", {0.5f, 0}, {0, 0.5f}, {-250, 92}, {0, 100})
                    ->AddComponent<ui::Image>();
    bar->color = kAccent;
    bar->raycastTarget = false;
    return choice;
}

void BuildDeathScreen(PlayerController* player, GameObject* dead, PlayerScreenBindings* bindings) {
    // A dark veil over the world; it takes the pointer, so nothing behind it can be pressed.
    GameObject* veil = Child(dead, "Veil");
    ui::RectTransform::Of(veil)->SetStretch();
    veil->AddComponent<ui::Image>()->color = Color{0.09f, 0.02f, 0.03f, 0.8f};
    Label(dead, "Title", "You died", {0.5f, 1}, {0, -150}, {2000, 220}, 170, kBad)->bold = true;
    Label(dead, "Subtitle", "Some of your souls were lost. Rise again when a bar is full.",
          {0.5f, 1}, {0, -380}, {2400, 90}, 58, kTextDim);

    GameObject* town = ReviveChoice(player, dead, "ReviveLoadBar", "Return to town",
                                    "Full health on the town square", {-500, -190}, kTownChoice,
                                    &PlayerController::Revive);
    GameObject* here =
        ReviveChoice(player, dead, "ReviveHere", "Revive here", "With a tenth of your health",
                     {500, -190}, kHereChoice, &PlayerController::ReviveHere);
    // The price: half the level in souls, and 100 rubies.
    ChoiceLabel(here, "PriceCaption", "Cost", {-290, -200}, {110, 70}, 46, kHereChoice.ink,
                TextAnchor::MiddleLeft);
    player->ReviveHereBonePrice =
        ChoiceLabel(here, "ReviveHereBonePrice", "", {-185, -200}, {90, 70}, 56, kHereChoice.ink,
                    TextAnchor::MiddleRight);
    player->ReviveHereBonePrice->bold = true;
    ChoiceLabel(here, "PriceUnit", "souls + 100 rubies", {125, -200}, {500, 70}, 46,
                kHereChoice.ink, TextAnchor::MiddleLeft);
    bindings->operations.emplace_back("Revive", town);
    bindings->operations.emplace_back("ReviveHere", here);
    bindings->operations.emplace_back("ReviveHereBonePrice",
                                      player->ReviveHereBonePrice->GetGameObject());
}

// The three pictures of the player-killing button, 40 by 26 pixels drawn 5 times larger: a
// shield in a safe zone, bright crossed swords while player killing is on, grey ones while off.
enum class PvpLook { Protected, PkOn, PkOff };

SpritePtr PvpPicture(PvpLook look) {
    constexpr int kW = 40, kH = 26;
    PixelCanvas canvas(kW, kH);
    const Rgba8 plate = look == PvpLook::Protected ? Rgba8::Hex(0x1f5b4f)
                        : look == PvpLook::PkOn    ? Rgba8::Hex(0x8a1c14)
                                                   : Rgba8::Hex(0x3a4450);
    canvas.FillRect(1, 0, kW - 2, kH, plate);
    canvas.FillRect(0, 1, kW, kH - 2, plate);
    canvas.ShadeEdges(plate, ColorRamp::From(plate));
    if (look == PvpLook::Protected) {
        // A shield with a white cross.
        const Rgba8 shield = Rgba8::Hex(0x6fd6b8);
        for (int y = 3; y < 23; ++y) {
            const int half = y < 14 ? 8 : 8 - (y - 14);
            canvas.FillRect(kW / 2 - half, y, 2 * half, 1, shield);
        }
        canvas.ShadeEdges(shield, ColorRamp::From(shield));
        canvas.FillRect(kW / 2 - 1, 6, 2, 12, Rgba8::Hex(0xffffff));
        canvas.FillRect(kW / 2 - 5, 10, 10, 2, Rgba8::Hex(0xffffff));
    } else {
        const bool on = look == PvpLook::PkOn;
        const Rgba8 blade = on ? Rgba8::Hex(0xfff1c8) : Rgba8::Hex(0x8c96a3);
        const Rgba8 hilt = on ? Rgba8::Hex(0xf0c05a) : Rgba8::Hex(0x5d6773);
        // Two crossed swords, points up.
        canvas.ThickLine(11, 21, 28, 4, 2, blade);
        canvas.ThickLine(28, 21, 11, 4, 2, blade);
        canvas.ThickLine(10, 18, 15, 23, 2, hilt);
        canvas.ThickLine(29, 18, 24, 23, 2, hilt);
        if (on) canvas.Outline(Rgba8::Hex(0xff5a3a));
    }
    static const char* const kNames[] = {"PvpButtonSprite_Protected", "PvpButtonSprite_PkOn",
                                         "PvpButtonSprite_PkOff"};
    const char* name = kNames[static_cast<int>(look)];
    return Sprite::Whole(canvas.Upscaled(5).ToImage(name), 100, name);
}

// The player-killing button shows its pictures instead of a caption and switches on a press.
void WirePvpButton(PlayerController* player, PlayerScreenBindings* bindings) {
    if (!player->PvpToggleButton) return;
    player->PvpButtonSprite_Protected = PvpPicture(PvpLook::Protected);
    player->PvpButtonSprite_PkOn = PvpPicture(PvpLook::PkOn);
    player->PvpButtonSprite_PkOff = PvpPicture(PvpLook::PkOff);
    GameObject* object = player->PvpToggleButton->GetGameObject();
    for (Transform* child : object->GetTransform()->Children())
        child->GetGameObject()->SetActive(false);
    player->PvpToggleButton->color = Color::White();
    player->PvpToggleButton->sprite = player->PvpButtonSprite_Protected;
    if (auto* button = object->GetComponent<ui::Button>())
        button->onClick.AddListener(player, [player] { player->PvPToggle(); });
    bindings->operations.emplace_back("PvPToggle", object);
}

}  // namespace

void BuildPlayerScreen(GameObject* player) {
    auto* controller = player->GetComponent<PlayerController>();
    GameObject* camera = player->FindChild("MainCamera");
    GameObject* priv = player->FindChild("MainCamera/CanvasPriv");
    GameObject* menu = player->FindChild("MainCamera/CanvasPriv/Menu");
    if (!controller || !camera || !priv || !menu) return;
    auto* bindings = priv->AddComponent<PlayerScreenBindings>();
    bindings->player = controller;
    BuildHud(controller, priv, bindings);
    BuildActionButtons(controller, controller->MainUI, bindings);
    BuildMenu(controller, menu, bindings);
    BuildSkillsPage(controller, controller->SkillsMenu, bindings);
    // The menu draws over the buttons around it, the message lines over the menu.
    menu->GetTransform()->SetParent(camera->GetTransform(), Transform::KeepWorld::No);
    menu->GetTransform()->SetParent(priv->GetTransform(), Transform::KeepWorld::No);
    BuildTowerMenu(controller, priv, bindings);
    for (auto& named : BuildPremiumScreens(controller, priv)) bindings->widgets.push_back(named);
    controller->BuildShopScreens();
    BuildLines(controller, priv);
    BuildPopups(camera);
    if (GameObject* dead = player->FindChild("MainCamera/CanvasDead"))
        BuildDeathScreen(controller, dead, bindings);
    WirePvpButton(controller, bindings);
}

}  // namespace spire
