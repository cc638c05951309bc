/*
 * Builds the ruby shop page and the Zeus menu in code, from small tables of cards whose buttons
 * call operations of the player controller. Purchases and exchanges are carried out there, not
 * here. Each button, both exchange fields and the Zeus panel are also collected in a list under
 * their names, which is returned to the caller. Two small components copy the balances and the
 * blessing timer from the player into labels, so the operations need not refresh these texts.
 */
#include "player/premium_screen.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "player/player_controller.h"
#include "ui/ui_kit.h"

namespace spire {
namespace {

using kit::palette::kAccent;
using kit::palette::kPanel;
using kit::palette::kText;
using kit::palette::kTextDim;
using Named = std::vector<std::pair<std::string, GameObject*>>;
using Operation = void (PlayerController::*)();

const Color kRuby = Color::FromRgb(0xff6f8e);
const Color kCard = Color::FromRgb(0x2f3d4d);

// 3490 as "3.490": the way the questions write prices.
std::string Grouped(int64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so an insertion never shifts the places still to come: 1234567 becomes
    // 1234.567 at index 4, then 1.234.567 at index 1. Stopping above 0 keeps 100 from becoming
    // ".100". Meant for amounts of zero or more, since a minus sign would be counted as a digit.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ".");
    return digits;
}

ui::Text* Label(GameObject* parent, const std::string& name, const std::string& text,
                const kit::Place& place, float fontSize, Color color = kText,
                TextAnchor alignment = TextAnchor::MiddleCenter) {
    return kit::MakeLabel(parent, name, text, place, fontSize, alignment, color);
}

// The operation string serves both as the object's name and as its key in the list, so it has to
// be distinct for each button. The player must not be null; BuildPremiumScreens checks that before
// anything is built.
ui::Button* OperationButton(PlayerController* player, GameObject* parent, const char* operation,
                            const std::string& caption, const kit::Place& place,
                            kit::ButtonStyle style, Operation op, Named& named) {
    ui::Button* button = kit::MakeButton(parent, operation, caption, place, 50, style);
    // The member pointer is called on the captured player, so an operation must be a method
    // without arguments or result.
    button->onClick.AddListener(player, [player, op] { (player->*op)(); });
    named.emplace_back(operation, button->GetGameObject());
    return button;
}

// The balances over the shop page, kept current while it shows.
class PremiumBalance : public Component {
  public:
    SPIRE_COMPONENT(PremiumBalance)

    PlayerController* player = nullptr;
    ui::Text* rubies = nullptr;
    ui::Text* gold = nullptr;

    void LateUpdate() override {
        // The component is attached before its fields are assigned, so null is a normal state here
        // and in BlessingStatus.
        if (!player) return;
        if (rubies) rubies->text = Grouped(player->PlayerRuby);
        if (gold) gold->text = Grouped(player->PlayerGold);
    }
};

// The line of the Zeus menu that tells whether a blessing runs or when the next one may come.
class BlessingStatus : public Component {
  public:
    SPIRE_COMPONENT(BlessingStatus)

    PlayerController* player = nullptr;
    ui::Text* line = nullptr;

    void LateUpdate() override {
        if (!player || !line) return;
        // One number carries the whole cycle: above zero it is the time the blessing has left, and
        // from zero down to kBlessingRenewal it is the wait.
        const float timer = player->Zeus_BuffTimer;
        // Rounds up, so 61 seconds read "2 min" and a running blessing shows at least "1 min".
        auto minutes = [](float seconds) {
            return std::to_string(static_cast<int64_t>(std::ceil(seconds / 60))) + " min";
        };
        // Order matters: the first test takes the running blessing, the second the finished wait,
        // and the rest is the wait itself. Were the renewal at -600, a timer of -480 would leave
        // 120 seconds, "2 min". A timer exactly at the renewal still counts as waiting and reads
        // "0 min".
        if (timer > 0)
            line->text = "Your blessing lasts " + minutes(timer) + " more.";
        else if (timer < PlayerController::kBlessingRenewal)
            line->text = "Zeus is ready to bless you.";
        else
            line->text = "Zeus blesses you again in " +
                         minutes(timer - PlayerController::kBlessingRenewal) + ".";
    }
};

// A card of the shop or the Zeus menu: its name, two lines about it, the price and the button.
struct Card {
    // Names the button and its list entry, and with "Card" appended also the frame around it.
    const char* operation;
    std::string name;
    std::string about;
    // In rubies and for display only: the operation is called without it.
    int64_t price;
    Operation op;
};

// A blessing: a tall card, everything centred down it.
void BuildTallCard(PlayerController* player, GameObject* parent, const Card& card, Vector2 position,
                   Vector2 size, Named& named) {
    GameObject* frame = kit::MakePanel(parent, std::string(card.operation) + "Card",
                                       {{0.5f, 1}, position, size}, kCard);
    // Leaves 25 on each side of the centred labels: a card 540 wide gives 490, and the button, 40
    // narrower, 450.
    const float inner = size.x - 50;
    Label(frame, "Name", card.name, {{0.5f, 1}, {0, -25}, {inner, 80}}, 46, kAccent)->bold = true;
    Label(frame, "About", card.about, {{0.5f, 1}, {0, -120}, {inner, 120}}, 42, kText);
    // Price and button hang from the bottom edge, name and description from the top. At a height
    // of 480 each group takes 240, so a lower card would make them overlap.
    Label(frame, "Price", Grouped(card.price) + " rubies", {{0.5f, 0}, {0, 170}, {inner, 70}}, 50,
          kRuby)
        ->bold = true;
    OperationButton(player, frame, card.operation, "Take", {{0.5f, 0}, {0, 30}, {inner - 40, 120}},
                    kit::ButtonStyle::Primary, card.op, named);
}

// A service: a wide card, the name and the lines on the left, the price over the button on the
// right.
void BuildWideCard(PlayerController* player, GameObject* parent, const Card& card, Vector2 position,
                   Vector2 size, Named& named) {
    GameObject* frame = kit::MakePanel(parent, std::string(card.operation) + "Card",
                                       {{0, 1}, position, size}, kCard);
    // The 420 covers the price column of 360 and a margin of 30 on either side of the card: a
    // width of 895 leaves 475 for the text.
    const float left = size.x - 420;
    Label(frame, "Name", card.name, {{0, 1}, {30, -20}, {left, 70}}, 46, kAccent,
          TextAnchor::MiddleLeft)
        ->bold = true;
    Label(frame, "About", card.about, {{0, 1}, {30, -100}, {left, 105}}, 42, kText,
          TextAnchor::UpperLeft);
    Label(frame, "Price", Grouped(card.price) + " rubies", {{1, 1}, {-30, -20}, {360, 70}}, 44,
          kRuby)
        ->bold = true;
    OperationButton(player, frame, card.operation, "Buy", {{1, 0}, {-30, 25}, {360, 110}},
                    kit::ButtonStyle::Primary, card.op, named);
}

// The shop page: the balances, the four services and the exchange.
void BuildShopPage(PlayerController* player, GameObject* page, Named& named) {
    // The page exists already and is only filled here, so its title is looked up and may be
    // absent.
    if (auto* title = page->FindChild<ui::Text>("Title")) title->text = "Ruby shop";
    auto* balance = page->AddComponent<PremiumBalance>();
    balance->player = player;
    constexpr float kLine = -126;
    Label(page, "GoldCaption", "Gold", {{0, 1}, {60, kLine}, {130, 54}}, 44, kTextDim,
          TextAnchor::MiddleLeft);
    // Created empty; PremiumBalance writes the figure.
    balance->gold = Label(page, "GoldBalance", "", {{0, 1}, {200, kLine}, {330, 54}}, 44, kAccent,
                          TextAnchor::MiddleLeft);
    balance->gold->bold = true;
    Label(page, "RubyCaption", "Rubies", {{0, 1}, {560, kLine}, {190, 54}}, 44, kTextDim,
          TextAnchor::MiddleLeft);
    balance->rubies = Label(page, "RubyBalance", "", {{0, 1}, {760, kLine}, {330, 54}}, 44, kRuby,
                            TextAnchor::MiddleLeft);
    balance->rubies->bold = true;

    const Card services[] = {
        {"buy7DaysVIP", "7 Days VIP", "Purple name, more\nXP, faster revival",
         PlayerController::kVipPrice, &PlayerController::buy7DaysVIP},
        {"buyInventorySlot", "+1 Inventory slot", "One more place\nin your bag",
         PlayerController::kInventorySlotPrice, &PlayerController::buyInventorySlot},
        {"buyShopSlot", "+1 Shop slot", "One more offer\nin your shop",
         PlayerController::kShopSlotPrice, &PlayerController::buyShopSlot},
        {"buyConsealPower", "Conceal Power", "Others see your\nlevel as \"???\"",
         PlayerController::kConsealPowerPrice, &PlayerController::buyConsealPower},
    };
    // Two by two across the page.
    constexpr Vector2 kCardSize{895, 230};
    // Two cards and the gap make 2 * 895 + 20 = 1810, the width given to the exchange panel below.
    constexpr float kGap = 20, kLeft = 40, kTop = -186;
    for (size_t i = 0; i < std::size(services); ++i) {
        // The remainder picks the column and the integer quotient the row, so the division must
        // happen before the cast. Card 3 lands at 40 + 915 = 955 and -186 - 250 = -436. That row
        // ends at -666, 20 above the exchange panel's fixed -686; a third row would need the panel
        // moved.
        const Vector2 at{kLeft + static_cast<float>(i % 2) * (kCardSize.x + kGap),
                         kTop - static_cast<float>(i / 2) * (kCardSize.y + kGap)};
        BuildWideCard(player, page, services[i], at, kCardSize, named);
    }

    // The exchange: rubies in one field, gold in the other, each rewriting the other.
    GameObject* exchange =
        kit::MakePanel(page, "Exchange", {{0, 1}, {kLeft, -686}, {1810, 370}}, kCard);
    Label(exchange, "Title", "Exchange rubies for gold", {{0.5f, 1}, {0, -25}, {1700, 80}}, 54,
          kAccent)
        ->bold = true;
    Label(exchange, "Rate", "1 ruby = 100 gold; gold is rounded down to a hundred",
          {{0.5f, 1}, {0, -105}, {1700, 60}}, 42, kTextDim);
    Label(exchange, "RubyCaption", "Rubies", {{0, 0}, {40, 60}, {200, 130}}, 46, kRuby,
          TextAnchor::MiddleLeft);
    // Both fields are stored on the player because the change handlers drop the text they receive
    // and call methods without arguments.
    player->Exchange_Ruby =
        kit::MakeInputField(exchange, "Exchange_Ruby", "0", {{0, 0}, {240, 60}, {380, 130}}, 54);
    Label(exchange, "Equals", "=", {{0, 0}, {640, 60}, {80, 130}}, 64, kText);
    Label(exchange, "GoldCaption", "Gold", {{0, 0}, {740, 60}, {150, 130}}, 46, kAccent,
          TextAnchor::MiddleLeft);
    player->Exchange_Gold =
        kit::MakeInputField(exchange, "Exchange_Gold", "0", {{0, 0}, {890, 60}, {420, 130}}, 54);
    // Twelve digits fit an int64_t with room to spare, even after multiplying by the rate of 100.
    player->Exchange_Ruby->characterLimit = player->Exchange_Gold->characterLimit = 12;
    // Rubies rewrite the gold as they are typed; gold is rounded once its edit ends, so a
    // number can be typed digit by digit.
    player->Exchange_Ruby->onValueChanged.AddListener(
        player, [player](const std::string&) { player->ExcRubyOnChange(); });
    player->Exchange_Gold->onEndEdit.AddListener(
        player, [player](const std::string&) { player->ExcGoldOnChange(); });
    named.emplace_back("Exchange_Ruby", player->Exchange_Ruby->GetGameObject());
    named.emplace_back("Exchange_Gold", player->Exchange_Gold->GetGameObject());
    OperationButton(player, exchange, "DoExchange", "Exchange", {{1, 0}, {-40, 60}, {400, 130}},
                    kit::ButtonStyle::Primary, &PlayerController::DoExchange, named);
}

// The Zeus menu: three blessings side by side, the status line and the close button; over the
// world and the main menu, hidden until Zeus is tapped.
void BuildZeusMenu(PlayerController* player, GameObject* priv, Named& named) {
    constexpr Vector2 kSize{1760, 900};
    GameObject* panel =
        kit::MakeTitledPanel(priv, "ZeusMenu", "Blessings of Zeus", {{0.5f, 0.5f}, {0, 20}, kSize});
    // Each row must keep its own index into kBlessingPrices beside its operation. The percentages
    // and the hour are plain text, so a change to the effects has to be repeated here.
    const Card blessings[] = {
        {"ZeusBuff_Strength", "Bless of Strength", "20 % more damage\nfor one hour",
         PlayerController::kBlessingPrices[0], &PlayerController::ZeusBuff_Strength},
        {"ZeusBuff_Tankness", "Bless of Tankness", "20 % more health\nfor one hour",
         PlayerController::kBlessingPrices[1], &PlayerController::ZeusBuff_Tankness},
        {"ZeusBuff_Balanced", "Bless of Balance", "15 % more damage\nand health, 1 hour",
         PlayerController::kBlessingPrices[2], &PlayerController::ZeusBuff_Balanced},
    };
    // Three cards and two gaps take 1680 of the panel's 1760. Placed at -150, they end at -630 and
    // leave 270 at the bottom for the status line, the note and the button.
    constexpr Vector2 kCardSize{540, 480};
    constexpr float kGap = 30;
    // The start suits exactly three cards, whose centres fall at -570, 0 and 570; another number
    // of blessings needs another start.
    float x = -(kCardSize.x + kGap);
    for (const Card& card : blessings) {
        BuildTallCard(player, panel, card, {x, -150}, kCardSize, named);
        x += kCardSize.x + kGap;
    }
    auto* status = panel->AddComponent<BlessingStatus>();
    status->player = player;
    status->line = Label(panel, "BlessingStatus", "", {{0.5f, 0}, {0, 175}, {1600, 60}}, 48, kText);
    // The four hours are written out here while BlessingStatus counts with kBlessingRenewal, so
    // the two must be changed together.
    Label(panel, "Wait", "A new blessing comes four hours after the last one ends.",
          {{0.5f, 0}, {0, 120}, {1600, 52}}, 42, kTextDim);
    OperationButton(player, panel, "CloseZeusMenu", "Close", {{0.5f, 0}, {0, 15}, {360, 95}},
                    kit::ButtonStyle::Quiet, &PlayerController::CloseZeusMenu, named);
    panel->SetActive(false);
    // Kept on the player because CloseZeusMenu takes no argument.
    player->ZeusMenu = panel;
    named.emplace_back("ZeusMenu", panel);
}

}  // namespace

// Call it once per player: every call builds another Zeus menu and adds the listeners again. A
// null player or parent gives an empty list and builds nothing.
Named BuildPremiumScreens(PlayerController* player, GameObject* priv) {
    Named named;
    if (!player || !priv) return named;
    // Without a shop page the exchange fields are never created, and the list holds only the Zeus
    // entries.
    if (player->ShopMenu) BuildShopPage(player, player->ShopMenu, named);
    BuildZeusMenu(player, priv, named);
    // The toggle's new state is not passed on, as Toggle_ConsealPower takes no argument.
    if (ui::Toggle* toggle = player->ConsealPower_Toggle)
        toggle->onValueChanged.AddListener(player,
                                           [player](bool) { player->Toggle_ConsealPower(); });
    return named;
}

}  // namespace spire
