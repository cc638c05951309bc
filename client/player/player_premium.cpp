// The premium services bought with rubies (seven days of VIP, an inventory slot, a shop slot, the
// power to conceal the level), the three blessings of Zeus and the exchange of rubies for gold.
// Every purchase asks first and then takes its price locally; the game service takes it in the
// same step that grants the service, and the next synchronisation brings its balances.
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "net/player_properties.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "player/popup_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {

namespace keys = net::player_keys;

namespace {

// Sells services, blessings and gold for rubies through a question and a confirmation. The buy
// methods pass a price, a text and a confirming method to OfferService, which checks ownership and
// balance before Ask shows the popup. The confirming methods then change the local figures, tell
// the game service and, for a status others can see, publish it as a player property and by RPC.
// Blessings and the exchange have their own checks but ask through the same popup. Status flags
// are kept as the texts "True" and "False".
const Color kVipNameColor{0.7490196f, 0.2509804f, 0.7490196f, 1};
constexpr const char* kNotEnoughRuby = "You don't have enough ruby.";

// The match is exact: an empty text, "true" or "1" all count as off. Code that sets a status must
// write "True" in this spelling.
bool IsOn(const std::string& status) {
    return status == "True";
}

std::string User() {
    return ServiceWorker::getPrefString(pref_keys::Username);
}

// A field's text as a 32-bit whole number (spaces around it and one leading '+' allowed), or
// nothing when it does not read as one.
std::optional<int32_t> AsInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars accepts a minus sign but not a plus, so the plus has to be removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the parse to end at the end of the text refuses "12a", which would otherwise read
    // as 12. A number beyond 32 bits, such as 3000000000, comes back as an error and is refused
    // too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Runs `confirmed` on the player only after a yes; a no does nothing. Without a current popup the
// request is dropped and nothing is bought.
void Ask(const std::string& question, PlayerController* player,
         void (PlayerController::*confirmed)()) {
    if (!PopUpController::current) return;
    PopUpController::current->Show(
        question, [player, confirmed] { (player->*confirmed)(); }, [] {});
}

}  // namespace

// The names must match the strings passed to pv->RPC further down, letter for letter, spelling
// included. `pv` must be set before this is called.
void PlayerController::RegisterPremiumRpcs() {
    pv->RegisterRpc("buy7DaysVIPConfirmed_RPC", this, &PlayerController::buy7DaysVIPConfirmed_RPC);
    pv->RegisterRpc("ConsealPowerToggled", this, &PlayerController::ConsealPowerToggled);
}

// The first number multiplies damage, the second tankness: type 1 raises damage by 20 percent,
// type 2 tankness by 20 percent, type 3 both by 15 percent. Another type gets the default values
// of the struct.
PlayerController::BlessingFactor PlayerController::BlessingFactors(int64_t type) {
    switch (type) {
        case 1:
            return {1.2f, 1};
        case 2:
            return {1, 1.2f};
        case 3:
            return {1.15f, 1.15f};
        default:
            return {};
    }
}

// ---- the four services ----

void PlayerController::OfferService(int64_t price, const std::string& question,
                                    void (PlayerController::*confirmed)()) {
    if (!IsOwnedHere()) return;
    // A balance equal to the price is enough. Nothing is deducted here; the price is taken by the
    // confirming method.
    if (PlayerRuby < price) {
        StartRoutine(Warning(kNotEnoughRuby));
        return;
    }
    Ask(question, this, confirmed);
}

void PlayerController::buy7DaysVIP() {
    OfferService(kVipPrice, "You are buying 7 Days VIP for 3.490 Ruby. Want to continue?",
                 &PlayerController::buy7DaysVIPConfirmed);
}

void PlayerController::buyInventorySlot() {
    OfferService(kInventorySlotPrice,
                 "You are buying +1 Inventory slot for 980 Ruby. Want to continue?",
                 &PlayerController::buyInventorySlotConfirmed);
}

void PlayerController::buyShopSlot() {
    OfferService(kShopSlotPrice, "You are buying +1 Shop slot for 1480 Ruby. Want to continue?",
                 &PlayerController::buyShopSlotConfirmed);
}

void PlayerController::buyConsealPower() {
    if (!IsOwnedHere()) return;
    // This ability is bought once, unlike the slots, which can be bought repeatedly. Ownership of
    // the player is tested before this line as well as in OfferService, so that a copy not owned
    // here shows no warning.
    if (IsOn(IsHaveConsealPower)) {
        StartRoutine(Warning("You are already have this ability."));
        return;
    }
    OfferService(kConsealPowerPrice,
                 "You are buying Conseal Power for 50.000 Ruby. Want to continue?",
                 &PlayerController::buyConsealPowerConfirmed);
}

void PlayerController::buy7DaysVIPConfirmed() {
    PlayerRuby -= kVipPrice;
    ServiceWorker::PlayerBuyVIP(User());
    // The status goes out twice: as a property under its key, and as a call that also recolours
    // the name on the copies that receive it.
    PublishStatus(keys::IsVIP, "True");
    if (pv)
        pv->RPC("buy7DaysVIPConfirmed_RPC", rooms::RpcTarget::All);
    else
        buy7DaysVIPConfirmed_RPC();
    refreshStats();
}

void PlayerController::buy7DaysVIPConfirmed_RPC() {
    IsVIP = "True";
    if (NameText) NameText->color = kVipNameColor;
}

void PlayerController::buyInventorySlotConfirmed() {
    PlayerRuby -= kInventorySlotPrice;
    ServiceWorker::BuyInventorySlot(User());
    // The slot count must grow before RefreshInventory, so that the redraw works with the new
    // number.
    BaseInventorySlot += 1;
    refreshStats();
    RefreshInventory();
}

void PlayerController::buyShopSlotConfirmed() {
    PlayerRuby -= kShopSlotPrice;
    ServiceWorker::BuyShopSlot(User());
    BaseShopSlot += 1;
    refreshStats();
}

void PlayerController::buyConsealPowerConfirmed() {
    PlayerRuby -= kConsealPowerPrice;
    ServiceWorker::PlayerBuyConsealPower(User());
    IsHaveConsealPower = "True";
    PublishStatus(keys::IsHaveConsealPower, IsHaveConsealPower);
    // Buying only makes the switch available. The text beside it shows whether concealing is on,
    // which the purchase does not change.
    if (ConsealPower_Toggle) ConsealPower_Toggle->GetGameObject()->SetActive(true);
    if (ConsealPower_Toggle_Text)
        ConsealPower_Toggle_Text->text = IsOn(IsConsealPower) ? "On" : "Off";
    refreshStats();
}

// ---- level concealing ----

void PlayerController::Toggle_ConsealPower() {
    if (!IsOwnedHere()) return;
    if (!IsOn(IsHaveConsealPower)) {
        // Not owned: the box goes back to what holds, so it never shows a state that is not.
        if (ConsealPower_Toggle) ConsealPower_Toggle->SetIsOnWithoutNotify(IsOn(IsConsealPower));
        return;
    }
    Toggle_ConsealPower_Confirmed();
}

void PlayerController::Toggle_ConsealPower_Confirmed() {
    // The box is the input here: its state has already changed when this runs. A missing box
    // counts as off.
    const bool on = ConsealPower_Toggle && ConsealPower_Toggle->IsOn();
    IsConsealPower = on ? "True" : "False";
    if (ConsealPower_Toggle_Text) ConsealPower_Toggle_Text->text = on ? "On" : "Off";
    ShowConcealedLevel();
    // The service takes the state as "1" or "0", while the property and the RPC carry "True" or
    // "False".
    ServiceWorker::PlayerToggleConsealPower(User(), on ? "1" : "0");
    PublishStatus(keys::IsConsealPower, IsConsealPower);
    if (pv) pv->RPC("ConsealPowerToggled", rooms::RpcTarget::All, IsConsealPower);
}

void PlayerController::ConsealPowerToggled(std::string tg) {
    // Any text other than "True" is stored as "False", so the field keeps to the two known values.
    // Receiving one's own call merely sets the same state again.
    IsConsealPower = tg == "True" ? "True" : "False";
    ShowConcealedLevel();
}

void PlayerController::ShowConcealedLevel() {
    if (LevelText)
        LevelText->text = IsOn(IsConsealPower) ? "???" : "Lv." + std::to_string(BaseLevel);
}

// Writes the value to the local property table, then sends a table holding only this key, so other
// properties are not sent along. Without a room client only the local table changes.
void PlayerController::PublishStatus(const std::string& key, const std::string& value) {
    playerData[key] = value;
    rooms::PropertyTable change;
    change[key] = value;
    if (rooms::RoomClient* client = rooms::RoomClient::Current())
        client->SetLocalPlayerProperties(change);
}

// ---- the blessings of Zeus ----

void PlayerController::OfferBlessing(int32_t type, const std::string& name) {
    if (!IsOwnedHere()) return;
    // A purchase sets the timer to kBlessingSeconds, and a new blessing is refused until the timer
    // is below kBlessingRenewal.
    if (!(Zeus_BuffTimer < kBlessingRenewal)) {
        StartRoutine(Warning("You must wait for a while to get another bless."));
        return;
    }
    // Types count from 1 and the price table from 0, so type 3 reads entry 2. Callers must pass 1
    // to 3, since the index is not checked.
    const int64_t price = kBlessingPrices[static_cast<size_t>(type - 1)];
    if (!PopUpController::current) return;
    PopUpController::current->Show(
        "Are you sure to have " + name + " for " + std::to_string(price) + " Ruby?",
        [this, type, price] {
            // The service takes the price with the blessing.
            StartRoutine(ServiceWorker::PlayerBlessedByZeus(User(), type));
            PlayerRuby -= price;
            // The timer and both factors are overwritten, not added to. Taking type 1 after type 2
            // therefore sets the tank factor back to 1.
            Zeus_BuffTimer = kBlessingSeconds;
            const BlessingFactor factor = BlessingFactors(type);
            Zeus_damageBuff = factor.damage;
            Zeus_tankBuff = factor.tank;
            RefreshHealthUI();
            // Published only after the new factors are in place, so that the figures sent are
            // those that hold with the blessing.
            PublishHealth();
        },
        [] {});
}

void PlayerController::ZeusBuff_Strength() {
    OfferBlessing(1, "Bless of Strength");
}

void PlayerController::ZeusBuff_Tankness() {
    OfferBlessing(2, "Bless of Tankness");
}

void PlayerController::ZeusBuff_Balanced() {
    OfferBlessing(3, "Bless of Balance");
}

void PlayerController::CloseZeusMenu() {
    if (ZeusMenu) ZeusMenu->SetActive(false);
    OKPopupController::Clear();
}

// ---- the exchange ----

void PlayerController::ExcRubyOnChange() {
    if (!Exchange_Ruby || !Exchange_Gold) return;
    const std::optional<int32_t> rubies = AsInteger(Exchange_Ruby->GetText());
    if (!rubies) {
        // Text that is no whole number, an emptied field included, turns both fields to 0. The
        // fields are written without notifying, so the two change handlers do not set each other
        // off.
        Exchange_Ruby->SetTextWithoutNotify("0");
        Exchange_Gold->SetTextWithoutNotify("0");
        return;
    }
    // Widened to 64 bits before multiplying, because a large ruby count times the rate may not fit
    // in 32.
    Exchange_Gold->SetTextWithoutNotify(std::to_string(int64_t{*rubies} * kGoldPerRuby));
}

void PlayerController::ExcGoldOnChange() {
    if (!Exchange_Ruby || !Exchange_Gold) return;
    const std::optional<int32_t> gold = AsInteger(Exchange_Gold->GetText());
    if (!gold) {
        Exchange_Ruby->SetTextWithoutNotify("0");
        Exchange_Gold->SetTextWithoutNotify("0");
        return;
    }
    // The division drops the remainder, and the gold field is then rewritten to match whole
    // rubies. Were the rate 100, typing 250 gold would give 2 rubies and 200 gold.
    const int64_t rubies = *gold / kGoldPerRuby;
    Exchange_Ruby->SetTextWithoutNotify(std::to_string(rubies));
    Exchange_Gold->SetTextWithoutNotify(std::to_string(rubies * kGoldPerRuby));
}

void PlayerController::DoExchange() {
    if (!IsOwnedHere() || !Exchange_Ruby || !Exchange_Gold) return;
    // Nothing to give is refused before asking, as the confirmation would refuse it.
    if (const auto rubies = AsInteger(Exchange_Ruby->GetText()); rubies && *rubies <= 0) {
        StartRoutine(Warning("You don't have enough Ruby!"));
        return;
    }
    Ask("Are you sure to Exchance " + Exchange_Ruby->GetText() + " Rubys for " +
            Exchange_Gold->GetText() + " Golds?",
        this, &PlayerController::DoExchange_Confirmed);
}

void PlayerController::DoExchange_Confirmed() {
    if (!Exchange_Ruby) return;
    // The field is read again after the answer, so the checks below apply to the number that is
    // really sent, whatever it was when the question appeared.
    const std::optional<int32_t> rubies = AsInteger(Exchange_Ruby->GetText());
    if (!rubies) return;
    // Zero or fewer rubies would turn gold into rubies: refused like too many.
    if (*rubies <= 0 || PlayerRuby < *rubies) {
        StartRoutine(Warning("You don't have enough Ruby!"));
        return;
    }
    const int64_t gold = int64_t{*rubies} * kGoldPerRuby;
    // The product is held in 64 bits so that this comparison sees its true size; GainMoney is
    // handed a 32-bit figure. The warning's limit is the largest ruby count whose gold still fits.
    if (gold > std::numeric_limits<int32_t>::max()) {
        StartRoutine(Warning("At most " +
                             std::to_string(std::numeric_limits<int32_t>::max() / kGoldPerRuby) +
                             " Rubys can be exchanged at once."));
        return;
    }
    // The gold goes in as a gain and the rubies as a negative gain in the same call. The local
    // ruby balance is not changed here.
    ServiceWorker::GainMoney(User(), static_cast<int32_t>(gold), 0, -*rubies);
}

}  // namespace spire
