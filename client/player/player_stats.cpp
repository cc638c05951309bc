// Experience and levels, the periodic persistence at the game service, and the displays of
// health, mana and the stats and details menus. The game service owns levels and caps: the
// client adds experience between its answers and takes every figure back from them.
#include <algorithm>
#include <cmath>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/ui/ui.h"
#include "model/cross_scene.h"
#include "net/player_properties.h"
#include "net/room_names.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/game_sounds.h"

namespace spire {
namespace {

namespace keys = net::player_keys;

// GainLevelExp applies this before it reports the gain, so the service and the client count the
// same figure: a gain of 7 becomes 8.4 and is rounded to 8.
constexpr double kVipExpFactor = 1.2;

// Flags such as IsVIP are strings, and the match is exact: "true", "1" or an empty string all
// count as off.
bool IsOn(const std::string& status) {
    return status == "True";
}

void ScaleX(ui::Image* bar, float x, float depth = 1) {
    if (bar) bar->GetTransform()->SetLocalScale({x, 1, depth});
}

void Show(ui::Text* label, const std::string& text) {
    if (label) label->text = text;
}

// The casts come before the division: 30 of 40 gives 0.75, where integers would give 0. A cap of 0
// doesn't trap either but yields NaN or infinity, which the callers filter before they draw a
// width.
float Ratio(int64_t value, int64_t cap) {
    return static_cast<float>(value) / static_cast<float>(cap);
}

// A ratio drawn as a bar width: at most 1, and 0 where it is undefined (0 / 0).
float BarWidth(float ratio) {
    // NaN has to be tested first, because std::min(NaN, 1) hands the NaN back. Infinity needs no
    // test: it is cut to 1, a full bar.
    return std::isnan(ratio) ? 0 : std::min(ratio, 1.f);
}

}  // namespace

// Both limits are inclusive, and the tests run from the highest down: 50 of 100 fails 0.66, passes
// 0.33 and gives the middle colour. NaN fails both comparisons and ends in the last one.
Color PlayerController::HealthColor(float ratio) {
    if (ratio >= 0.66f) return {8 / 255.f, 217 / 255.f, 0, 1};
    if (ratio >= 0.33f) return {251 / 255.f, 142 / 255.f, 35 / 255.f, 1};
    return {248 / 255.f, 36 / 255.f, 13 / 255.f, 1};
}

// Adds a gain locally and at the service, then lets the service's answers decide how many levels
// it crosses.
void PlayerController::GainLevelExp(int64_t amount) {
    if (IsOn(IsVIP)) amount = RoundHalfEven(static_cast<double>(amount) * kVipExpFactor);
    const std::string user = ServiceWorker::getPrefString(pref_keys::Username);
    // Reported before the loop, so that the caps asked for there are requested only after the
    // service has been told of the gain.
    ServiceWorker::PlayerGetBaseExp(user, amount);
    BaseLevelExp += amount;

    // Every pass overwrites both sides of the condition with the service's answer, which is what
    // ends the loop. With 95 of 100 and a gain of 10, the client holds 105 and enters; an answer
    // of 5 of 150 stops it after one pass.
    for (int pass = 0; BaseLevelExp >= BaseLevelExpCap; ++pass) {
        if (pass == maxLevelUpsPerGain) {
            Debug::LogWarning("level-ups stopped after " + std::to_string(pass) +
                              " in one gain: the service keeps the experience at its cap");
            break;
        }
        // The service's level, experience and cap.
        const auto caps = ServiceWorker::GetAllExpCaps(user);
        // Without an answer the level, health and mana stay as they are, and the local experience
        // remains at or above its old cap.
        if (caps.empty()) return;
        BaseLevelExp = caps[0].BaseLevelExp;
        BaseLevel = caps[0].BaseLevel;
        BaseLevelExpCap = caps[0].BaseLevelExpCap;

        // Every level adds 40 health and 50 mana.
        PlayerBaseHealthX = PlayerBaseHealth() + 40;
        PlayerBaseMana += 50;

        const std::string level = "Lv." + std::to_string(BaseLevel);
        // Concealment masks LevelText alone; BarLevelText gets the real level. lvlUp applies the
        // same mask on the other clients.
        Show(LevelText, IsOn(IsConsealPower) ? "???" : level);
        Show(BarLevelText, level);

        // A new level refills health and mana.
        PlayerCurrentHealth = PlayerBaseHealth();
        // Filled after the cap has grown: 120 of 200 becomes 250 of 250, while the reverse order
        // would stop at 200.
        PlayerCurrentMana = PlayerBaseMana;
        RefreshHealthUI();
        RefreshMana();

        // These are the keys that lvlUp reads back on the other clients, so a figure it should
        // show there has to be added here too.
        rooms::PropertyTable table;
        table[keys::Username] = Username;
        table[keys::BaseLevel] = BaseLevel;
        table[keys::MaxHealth] = PlayerBaseHealth();
        table[keys::CurrentHealth] = PlayerCurrentHealth;
        playerData = table;
        if (rooms::RoomClient* client = rooms::RoomClient::Current())
            client->SetLocalPlayerProperties(table);
        // The owner is among the receivers, but lvlUp returns at once there: its figures were
        // already set above.
        if (pv) pv->RPC("lvlUp", rooms::RpcTarget::All);
        // One fanfare however many levels the gain crosses.
        if (pass == 0) kit::PlayGameSound(kit::GameSound::LevelUp);
    }
    // Runs for a gain that crosses no level too, so the experience bar moves each time, and also
    // after the loop has been cut short.
    refreshStats();
}

// Brings another player's copy up to date from its owner's properties. A key that is absent leaves
// the old value of its field standing.
void PlayerController::lvlUp() {
    if (!pv || pv->IsMine()) return;
    const rooms::PropertyTable props = OwnerProperties();
    if (auto v = keys::ReadLong(props, keys::BaseLevel)) BaseLevel = *v;
    if (auto v = keys::ReadLong(props, keys::MaxHealth)) PlayerBaseHealthX = *v;
    if (auto v = keys::ReadLong(props, keys::CurrentHealth)) PlayerCurrentHealth = *v;
    // The owner publishes its properties before it sends the call, and the room service
    // relays one client's messages in order: the level read here is already the new one.
    Show(LevelText, IsOn(IsConsealPower) ? "???" : "Lv." + std::to_string(BaseLevel));
    RefreshHealthUI();
}

// Sends the state to the service and takes its figures back. Base experience is not among the
// arguments, since GainLevelExp reports it gain by gain; the four skill tracks go out here as
// totals.
Routine PlayerController::SyncronizeStats() {
    // Waits a single frame, not until the flag falls.
    if (isTeleporting) co_await WaitNextFrame();

    // A dungeon position is never stored: there the position from before the dungeon goes.
    int64_t x = LastPosX, y = LastPosY, z = LastPosZ;
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    const rooms::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
    if (!net::IsDungeonRoom(room ? room->name : std::string())) {
        const Vector3 at = GetGameObject()->GetTransform()->Position();
        // Halves go to the even neighbour: 12.5 is stored as 12 and 13.5 as 14.
        x = RoundHalfEvenF(at.x);
        y = RoundHalfEvenF(at.y);
        z = RoundHalfEvenF(at.z);
    }
    const auto reply = ServiceWorker::SyncronizeStats(
        ServiceWorker::getPrefString(pref_keys::Username), LobbySceneStatics::Server,
        PlayerCurrentHealth, PlayerCurrentMana, MeleeExp, DistanceExp, MagicExp, DefenseExp, x, y,
        z);
    // An empty reply changes nothing: the client keeps its own figures.
    if (reply.empty()) co_return;

    const GetAllExpCaps_Return& r = reply[0];
    // Currencies, levels, experience and caps are replaced by the reply, whatever the client had
    // counted. Health, mana and position are only sent, never taken back.
    PlayerGold = r.PlayerGold;
    PlayerSoul = r.PlayerSoul;
    PlayerRuby = r.PlayerRuby;
    BaseLevel = r.BaseLevel;
    BaseLevelExp = r.BaseLevelExp;
    BaseLevelExpCap = r.BaseLevelExpCap;
    MeleeLevel = r.MeleeLevel;
    MeleeExp = r.MeleeExp;
    MeleeExpCap = r.MeleeExpCap;
    MagicLevel = r.MagicLevel;
    MagicExp = r.MagicExp;
    MagicExpCap = r.MagicExpCap;
    DistanceLevel = r.DistanceLevel;
    DistanceExp = r.DistanceExp;
    DistanceExpCap = r.DistanceExpCap;
    DefenseLevel = r.DefenseLevel;
    DefenseExp = r.DefenseExp;
    DefenseExpCap = r.DefenseExpCap;
    refreshStats();
    co_await WaitNextFrame();
}

// Redraws another player's bar straight from the owner's properties without storing them in this
// object's fields. If both keys are missing, 0 / 0 gives a bar of width 0 in the lowest colour.
void PlayerController::SyncronizeMe() {
    if (!pv || pv->IsMine()) return;
    const rooms::PropertyTable props = OwnerProperties();
    const int64_t maximum = keys::ReadLong(props, keys::MaxHealth).value_or(0);
    const int64_t current = keys::ReadLong(props, keys::CurrentHealth).value_or(0);
    const float ratio = Ratio(current, maximum);
    // Unclamped, as the owner's figures say; only an undefined or infinite width is not drawn.
    ScaleX(HealthBar, std::isfinite(ratio) ? ratio : 0);
    if (HealthBar) HealthBar->color = HealthColor(ratio);
}

// Only the bars are clamped; the text shows the raw figures. Health of 120 with a maximum of 100
// draws full bars and reads "120/100".
void PlayerController::RefreshHealthUI() {
    const int64_t maximum = PlayerBaseHealth();
    const float ratio = Ratio(PlayerCurrentHealth, maximum);
    const float width = BarWidth(ratio);
    ScaleX(HealthBar, width);
    ScaleX(Main_HealthBar, width);
    const Color colour = HealthColor(ratio);
    if (HealthBar) HealthBar->color = colour;
    if (Main_HealthBar) Main_HealthBar->color = colour;
    Show(HealthText, std::to_string(PlayerCurrentHealth) + "/" + std::to_string(maximum));
}

// Unlike the health refresh, this one corrects the value itself: 150 mana with a base of 100 is
// stored as 100 before it is drawn.
void PlayerController::RefreshMana() {
    if (PlayerCurrentMana > PlayerBaseMana) PlayerCurrentMana = PlayerBaseMana;
    ScaleX(Main_ManaBar, BarWidth(Ratio(PlayerCurrentMana, PlayerBaseMana)));
    Show(ManaText, std::to_string(PlayerCurrentMana) + "/" + std::to_string(PlayerBaseMana));
}

void PlayerController::refreshStats() {
    // Values are copied when the table is built, so the rows show the fields as they stand at this
    // call. Widgets may be null, as Show and ScaleX skip them.
    struct Track {
        ui::Text* level;
        ui::Text* perc;
        ui::Image* bar;
        const char* caption;
        int64_t levelValue, exp, cap;
    } tracks[] = {
        {StatsMenu_BaseLevel, StatsMenu_BasePerc, StatsMenu_BaseBar, "Level ", BaseLevel,
         BaseLevelExp, BaseLevelExpCap},
        {StatsMenu_MeleeLevel, StatsMenu_MeleePerc, StatsMenu_MeleeBar, "Melee ", MeleeLevel,
         MeleeExp, MeleeExpCap},
        {StatsMenu_DistanceLevel, StatsMenu_DistancePerc, StatsMenu_DistanceBar, "Distance ",
         DistanceLevel, DistanceExp, DistanceExpCap},
        {StatsMenu_MagicLevel, StatsMenu_MagicPerc, StatsMenu_MagicBar, "Magic ", MagicLevel,
         MagicExp, MagicExpCap},
        {StatsMenu_DefenseLevel, StatsMenu_DefensePerc, StatsMenu_DefenseBar, "Defense ",
         DefenseLevel, DefenseExp, DefenseExpCap},
    };
    for (const Track& t : tracks) {
        Show(t.level, t.caption + std::to_string(t.levelValue));
        Show(t.perc, FormatProgressPercent(t.exp, t.cap));
        const float ratio = Ratio(t.exp, t.cap);
        // A cap of 0 is drawn as an empty bar, where BarWidth would turn infinity into a full one.
        ScaleX(t.bar, std::isfinite(ratio) ? ratio : 0, 0);
    }
    Show(StatsMenu_CurrExp, std::to_string(BaseLevelExp));
    Show(StatsMenu_NextExp, std::to_string(BaseLevelExpCap));
    // Derived from the level for display: level 10 reads 205.
    Show(StatsMenu_Speed, FormatNumber(static_cast<float>(BaseLevel) * 0.5f + 200));
    Show(StatsMenu_Gold, std::to_string(PlayerGold));
    Show(StatsMenu_Soul, std::to_string(PlayerSoul));
    Show(StatsMenu_Ruby, std::to_string(PlayerRuby));
}

void PlayerController::RefreshDetails() {
    // Names pair with DetailsMenuLabels by position, so the order here must follow the labels, and
    // there may be at most 15 of them.
    static constexpr const char* kAttributes[15] = {
        "Armor",      "Attack Power", "Resist",   "Reflection", "Exp On Kill",
        "HP On Kill", "MP On Kill",   "Max HP",   "Max MP",     "Speed",
        "Damage",     "Melee",        "Distance", "Magic",      "Defense"};
    for (size_t i = 0; i < DetailsMenuLabels.size(); ++i)
        Show(DetailsMenuLabels[i],
             std::to_string(getValueFromEquippedItemsAttributes(kAttributes[i])));
    Show(DetailsMenu_TD, FormatNumber(TrueDamage()));
}

}  // namespace spire
