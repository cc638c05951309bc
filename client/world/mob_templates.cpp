/*
 * Reads the tab-separated monster table and builds monster objects from its rows.
 * RegisterMobPrefabs loads the file, ParseMobTable turns each data row into a MobTemplate through
 * the Setters map, and a factory registered under the template's name later calls BuildMob. The
 * Setters map is the single list of columns: it parses the cells and also supplies kMobColumns,
 * against which the header is checked. A bad cell surfaces as a MobTableError naming the line and
 * column, to which LoadMobTable adds the path.
 */
#include "world/mob_templates.h"

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/physics/collider2d.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "rig/character_looks.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/network_transform.h"
#include "world/content_dir.h"
#include "world/mob_controller.h"
#include "world/mob_figures.h"
#include "world/mob_looks.h"

namespace spire::world {
namespace {

struct BodyName {
    MobBody body;
    const char* name;
};
// Read in both directions, by ParseBody and MobBodyName. A body without a row here cannot be used
// in the table and prints as "?".
constexpr BodyName kBodies[] = {
    {MobBody::Rig, "rig"},         {MobBody::Slime, "slime"}, {MobBody::Beast, "beast"},
    {MobBody::Crawler, "crawler"}, {MobBody::Golem, "golem"}, {MobBody::Wisp, "wisp"},
    {MobBody::Winged, "winged"},
};

// The match is exact and case-sensitive, so "Slime" is refused; the caller trims the cell first.
MobBody ParseBody(std::string_view text) {
    for (const BodyName& b : kBodies)
        if (text == b.name) return b.body;
    throw ParseError("not a body (rig, slime, beast, crawler, golem, wisp, winged)", text);
}

// Takes exactly six hex digits of either case after the "#", so the short form "#fa0" is refused.
// "#ff8000" becomes 0xff8000, red in the highest byte.
uint32_t ParseColour(std::string_view text) {
    const std::string_view t = Trim(text);
    if (t.size() != 7 || t[0] != '#') throw ParseError("not a colour #rrggbb", text);
    uint32_t value = 0;
    for (char c : t.substr(1)) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) throw ParseError("not a colour #rrggbb", text);
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Entries are separated by ";": "10,3; 5,7" gives "10,3" and "5,7". A blank cell or "-" means that
// the monster has no drop table.
std::vector<std::string> ParseDropables(std::string_view text) {
    std::vector<std::string> out;
    if (Trim(text).empty() || Trim(text) == "-") return out;
    for (const std::string& part : Split(text, ';')) {
        const std::string entry(Trim(part));
        const DropEntry e = ParseDropEntry(entry);
        // A negative weight would make the running total in PickDrop fall and distort the shares
        // of the entries around it. Zero passes, but such an entry is never picked.
        if (e.weight < 0) throw ParseError("a drop weight must not be negative", entry);
        // Stored again from the parsed numbers, so the text that ParseDropEntry reads at each drop
        // is already in plain form.
        out.push_back(std::to_string(e.weight) + "," + std::to_string(e.itemTemplate));
    }
    return out;
}

float NonNegative(float value, std::string_view text) {
    // Written as a negated comparison so that NaN is refused too; value < 0 would let it through.
    if (!(value >= 0)) throw ParseError("must not be negative", text);
    return value;
}

using Setter = std::function<void(MobTemplate&, std::string_view)>;

// Adding a key here makes that column mandatory in the table, because kMobColumns is taken from
// this map. The map is a local static so that it is ready when kMobColumns is initialised at
// program start, whatever the order. The keys are string literals, so views of them stay valid.
const std::map<std::string_view, Setter>& Setters() {
    static const std::map<std::string_view, Setter> setters = {
        {"Name",
         [](MobTemplate& t, std::string_view v) {
             t.name = std::string(Trim(v));
             // The name becomes the prefab's resource name, the object's name and the tag of its
             // "Kind" child, so it must be usable as all three.
             if (t.name.empty() || t.name.find_first_of(" /") != std::string::npos)
                 throw ParseError("a name needs letters and no space or \"/\"", v);
         }},
        {"MobName", [](MobTemplate& t, std::string_view v) { t.MobName = std::string(Trim(v)); }},
        {"Body", [](MobTemplate& t, std::string_view v) { t.body = ParseBody(Trim(v)); }},
        {"Armour",
         [](MobTemplate& t, std::string_view v) {
             // Stored as empty for "-", which makes AddMobLook skip the slot without a warning.
             t.armour = Trim(v) == "-" ? "" : std::string(Trim(v));
         }},
        {"Weapon",
         [](MobTemplate& t, std::string_view v) {
             t.weapon = Trim(v) == "-" ? "" : std::string(Trim(v));
         }},
        {"Colour", [](MobTemplate& t, std::string_view v) { t.colour = ParseColour(v); }},
        {"Accent", [](MobTemplate& t, std::string_view v) { t.accent = ParseColour(v); }},
        {"Size",
         [](MobTemplate& t, std::string_view v) {
             t.size = ParseFloat(v);
             if (!(t.size > 0)) throw ParseError("a size must be above 0", v);
         }},
        {"Is4DPlayer", [](MobTemplate& t, std::string_view v) { t.Is4DPlayer = ParseBool(v); }},
        {"isDungeonMob", [](MobTemplate& t, std::string_view v) { t.isDungeonMob = ParseBool(v); }},
        {"isFloorMob", [](MobTemplate& t, std::string_view v) { t.isFloorMob = ParseBool(v); }},
        {"Lvl", [](MobTemplate& t, std::string_view v) { t.Lvl = ParseInt(v); }},
        {"MaxHealth",
         [](MobTemplate& t, std::string_view v) {
             t.MaxHealth = ParseFloat(v);
             if (!(t.MaxHealth > 0)) throw ParseError("health must be above 0", v);
         }},
        {"NADDamage", [](MobTemplate& t, std::string_view v) { t.NADDamage = ParseInt(v); }},
        {"Armor", [](MobTemplate& t, std::string_view v) { t.Armor = ParseInt(v); }},
        {"KillExp", [](MobTemplate& t, std::string_view v) { t.KillExp = ParseLong(v); }},
        {"GoldDropCount",
         [](MobTemplate& t, std::string_view v) { t.GoldDropCount = ParseInt(v); }},
        {"Drop1", [](MobTemplate& t, std::string_view v) { t.Drop1 = ParseInt(v); }},
        {"Drop2", [](MobTemplate& t, std::string_view v) { t.Drop2 = ParseInt(v); }},
        {"Drop3", [](MobTemplate& t, std::string_view v) { t.Drop3 = ParseInt(v); }},
        {"DropCap", [](MobTemplate& t, std::string_view v) { t.DropCap = ParseInt(v); }},
        {"deadTimerCap",
         [](MobTemplate& t, std::string_view v) {
             t.deadTimerCap = NonNegative(ParseFloat(v), v);
         }},
        {"WalkAroundRange",
         [](MobTemplate& t, std::string_view v) {
             t.WalkAroundRange = NonNegative(ParseFloat(v), v);
         }},
        {"NADCooldown",
         [](MobTemplate& t, std::string_view v) { t.NADCooldown = NonNegative(ParseFloat(v), v); }},
        {"NADRange",
         [](MobTemplate& t, std::string_view v) { t.NADRange = NonNegative(ParseFloat(v), v); }},
        {"NADTraceDistance",
         [](MobTemplate& t, std::string_view v) {
             t.NADTraceDistance = NonNegative(ParseFloat(v), v);
         }},
        {"GiveUpRange",
         [](MobTemplate& t, std::string_view v) { t.GiveUpRange = NonNegative(ParseFloat(v), v); }},
        {"BaseLeaveRange",
         [](MobTemplate& t, std::string_view v) {
             t.BaseLeaveRange = NonNegative(ParseFloat(v), v);
         }},
        {"dropables", [](MobTemplate& t, std::string_view v) { t.dropables = ParseDropables(v); }},
    };
    return setters;
}

// Removes only the carriage return that a file with Windows line ends leaves behind. Tabs at the
// ends stay, because they stand for empty cells and count towards the row's width.
std::vector<std::string> Cells(std::string_view line) {
    std::string l(line);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return Split(l, '\t');
}

// ---- the prefab -----------------------------------------------------------------------------

GameObject* Child(GameObject* parent, const char* name) {
    return GameObject::Create(name, parent->GetTransform());
}

// Builds the label, health bar and target marker above the head and hands the label and the bar's
// fill to the controller, which updates them later. The child names "Canvas" and "Targetting" are
// part of the monster's layout and must stay as they are.
void BuildOverhead(GameObject* mob, const MobTemplate& t, MobController* c) {
    GameObject* canvasObject = Child(mob, "Canvas");
    canvasObject->GetTransform()->SetLocalPosition({0, t.size + 0.35f, 0});
    auto* canvas = canvasObject->AddComponent<ui::Canvas>();
    canvas->renderMode = ui::RenderMode::WorldSpace;
    canvas->size = {420, 64};
    canvas->worldScale = 0.01f;
    canvas->sortingOrder = 40;

    GameObject* labelObject = Child(canvasObject, "LevelText");
    ui::RectTransform::Of(labelObject)->SetPoint({0.5f, 1}, {0, 0}, {420, 36});
    auto* label = labelObject->AddComponent<ui::Text>();
    label->fontSize = 26;
    label->wrap = false;
    label->bold = true;
    label->color = Color::FromRgb(0xffe0b0);
    label->raycastTarget = false;
    c->LevelText = label;

    // The bar's fill grows from the left edge: its horizontal scale is the share it shows.
    GameObject* frame = Child(canvasObject, "HealthBar");
    ui::RectTransform::Of(frame)->SetPoint({0.5f, 0}, {0, 10}, {150, 14});
    // The bar and the marker are pictures: a press on them goes to the world behind them.
    auto* back = frame->AddComponent<ui::Image>();
    back->color = Color{0, 0, 0, 0.6f};
    back->raycastTarget = false;
    GameObject* bar = Child(frame, "Bar");
    auto* rect = ui::RectTransform::Of(bar);
    rect->SetStretch({2, 2}, {-2, -2});
    // Moving the pivot to the left edge makes the fill shrink towards that side when it is scaled.
    // The position is then set to 2 to keep the frame's margin there.
    rect->pivot = {0, 0.5f};
    rect->anchoredPosition = {2, 0};
    auto* fill = bar->AddComponent<ui::Image>();
    fill->color = MobController::HealthColor(1);
    fill->raycastTarget = false;
    c->HealthBar = fill;

    GameObject* marker = Child(canvasObject, "Targetting");
    ui::RectTransform::Of(marker)->SetPoint({0.5f, 1}, {0, 26}, {36, 22});
    auto* mark = marker->AddComponent<ui::Image>();
    mark->color = Color::FromRgb(0xff5040);
    mark->raycastTarget = false;
    // Built hidden; it shows only once something activates it.
    marker->SetActive(false);
}

// Makes the template that damage popups are copied from, not a popup itself, which is why it stays
// inactive under the monster. The path "Canvas/Text" must hold the label, since the monster's
// plain popup writes the amount there.
GameObject* BuildDamagePopup(GameObject* mob) {
    GameObject* popup = Child(mob, "DamagePopup");
    GameObject* canvasObject = Child(popup, "Canvas");
    canvasObject->GetTransform()->SetLocalPosition({0, 1.1f, 0});
    auto* canvas = canvasObject->AddComponent<ui::Canvas>();
    canvas->renderMode = ui::RenderMode::WorldSpace;
    canvas->size = {160, 60};
    canvas->worldScale = 0.01f;
    canvas->sortingOrder = 60;
    GameObject* textObject = Child(canvasObject, "Text");
    ui::RectTransform::Of(textObject)->SetStretch({0, 0}, {0, 0});
    auto* text = textObject->AddComponent<ui::Text>();
    text->fontSize = 44;
    text->bold = true;
    text->color = Color::FromRgb(0xffffff);
    text->raycastTarget = false;
    popup->SetActive(false);
    return popup;
}

// Copies the row's figures to the controller, with health starting full and the death timer at its
// cap. Name, body, outfit, colours and size are left out because BuildMob and AddMobLook use them
// directly. A new figure needs a line here as well as a setter, or the controller keeps its
// default.
void ApplyFigures(const MobTemplate& t, MobController* c) {
    c->Is4DPlayer = t.Is4DPlayer;
    c->dropables = t.dropables;
    c->MobName = t.MobName;
    c->MaxHealth = c->CurrentHealth = t.MaxHealth;
    c->KillExp = t.KillExp;
    c->Lvl = t.Lvl;
    c->GoldDropCount = t.GoldDropCount;
    c->Drop1 = t.Drop1;
    c->Drop2 = t.Drop2;
    c->Drop3 = t.Drop3;
    c->DropCap = t.DropCap;
    c->isDungeonMob = t.isDungeonMob;
    c->isFloorMob = t.isFloorMob;
    c->deadTimerCap = c->deadTimer = t.deadTimerCap;
    c->WalkAroundRange = t.WalkAroundRange;
    c->NADCooldown = t.NADCooldown;
    c->NADDamage = t.NADDamage;
    c->NADRange = t.NADRange;
    c->NADTraceDistance = t.NADTraceDistance;
    c->Armor = t.Armor;
    c->GiveUpRange = t.GiveUpRange;
    c->BaseLeaveRange = t.BaseLeaveRange;
}

}  // namespace

const char* MobBodyName(MobBody body) {
    for (const BodyName& b : kBodies)
        if (b.body == body) return b.name;
    return "?";
}

// Derived from the map, so the header check cannot drift from the parser. The order is the map's
// sorted order, not the order in the file.
const std::vector<std::string_view> kMobColumns = [] {
    std::vector<std::string_view> names;
    for (const auto& [name, setter] : Setters()) names.push_back(name);
    return names;
}();

// The first line that is neither blank nor a comment is the header; its columns may come in any
// order. One bad row fails the whole table, so callers never get a partial list.
std::vector<MobTemplate> ParseMobTable(std::string_view text) {
    const std::vector<std::string> lines = Split(text, '\n');
    std::vector<std::string> header;
    std::vector<MobTemplate> out;
    std::set<std::string> names;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Counted from 1 over all lines, blank and comment lines included, to match what a text
        // editor shows.
        const std::string where = "line " + std::to_string(i + 1);
        const std::string_view line = Trim(lines[i]);
        // A comment needs a space after "#" or nothing at all. A row that begins with a colour
        // such as "#ff8000" is therefore still read as data.
        if (line.empty() || line == "#" || line.starts_with("# ")) continue;
        // Split from the raw line, not the trimmed one, so that an empty first or last cell is not
        // lost.
        std::vector<std::string> cells = Cells(lines[i]);
        if (header.empty()) {
            for (std::string& cell : cells) {
                cell = std::string(Trim(cell));
                if (!Setters().contains(cell))
                    throw MobTableError(where + ": unknown column \"" + cell + "\"");
                for (const std::string& seen : header)
                    if (seen == cell)
                        throw MobTableError(where + ": column \"" + cell + "\" twice");
                header.push_back(cell);
            }
            // Together with the checks for unknown and repeated names, this makes the header hold
            // each known column exactly once, so every setter runs for every row.
            for (std::string_view column : kMobColumns)
                if (std::find(header.begin(), header.end(), column) == header.end())
                    throw MobTableError(where + ": no column \"" + std::string(column) + "\"");
            continue;
        }
        if (cells.size() != header.size())
            throw MobTableError(where + ": " + std::to_string(cells.size()) + " cells for " +
                                std::to_string(header.size()) + " columns");
        MobTemplate t;
        for (size_t c = 0; c < cells.size(); ++c) {
            try {
                // The lookup cannot miss, because the header accepted only names found in the map.
                Setters().at(header[c])(t, cells[c]);
            } catch (const std::exception& e) {
                throw MobTableError(where + ", column \"" + header[c] + "\": " + e.what());
            }
        }
        // Names must be unique because each one registers a prefab; two rows would compete for the
        // same resource name.
        if (!names.insert(t.name).second)
            throw MobTableError(where + ": \"" + t.name + "\" is listed twice");
        out.push_back(std::move(t));
    }
    // Reached for a text of only blank and comment lines. A header without data rows is accepted
    // and gives an empty list.
    if (header.empty()) throw MobTableError("no header row");
    return out;
}

std::vector<MobTemplate> LoadMobTable(const std::string& path) {
    // Binary mode leaves line ends untouched on any platform; Cells and Trim deal with the
    // carriage returns.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MobTableError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return ParseMobTable(text.str());
    } catch (const MobTableError& e) {
        throw MobTableError(path + ": " + e.what());
    }
}

std::string MobTablePath() {
    return ContentDir() + "/monsters/monsters.tsv";
}

// Assembles a complete monster from one template. The root's tag is "Mob" for all kinds, so the
// kind's own tag sits on the child "Kind", which is what MobSpawner counts.
GameObject* BuildMob(const MobTemplate& t) {
    GameObject* mob = GameObject::Create(t.name);
    mob->SetTag("Mob");
    mob->AddComponent<rooms::NetworkIdentity>();
    mob->AddComponent<rooms::NetworkTransform>();
    auto* body = mob->AddComponent<CapsuleCollider2D>();
    // The width is 0.55 of the height but at least 0.5, so small monsters stay easy to click: size
    // 2 gives 1.1, while size 0.6 would give 0.33 and gets 0.5.
    body->SetSize({std::max(0.5f, t.size * 0.55f), t.size});
    // Raised by half its height, so the capsule stands on the object's position instead of being
    // centred on it.
    body->SetOffset({0, t.size / 2});
    body->SetTrigger(true);
    AddMobLook(mob, t);
    Child(mob, "Kind")->SetTag(t.name);

    // The controller comes last: its Awake finds the identity, its fields come from the row.
    auto* c = mob->AddComponent<MobController>();
    ApplyFigures(t, c);
    BuildOverhead(mob, t, c);
    c->_DamagePopup = BuildDamagePopup(mob);
    return mob;
}

// The whole table is parsed before the first registration, so a faulty table registers no monsters
// at all; the error is logged and the returned list is empty.
std::vector<MobTemplate> RegisterMobPrefabs() {
    std::vector<MobTemplate> templates;
    try {
        templates = LoadMobTable(MobTablePath());
    } catch (const MobTableError& e) {
        Debug::LogError(std::string("no monsters: ") + e.what());
        return {};
    }
    // The factory holds its own copy of the template, because it runs long after this loop and
    // must not depend on the returned list.
    for (const MobTemplate& t : templates)
        Resources::RegisterPrefab(t.name, [t] { return BuildMob(t); });
    return templates;
}

}  // namespace spire::world
