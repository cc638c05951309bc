/*
 * Turns one macro list of operations into a constant array that can be searched both by the
 * compiler and at run time. Expanding the list makes an OperationInfo of each entry, whose
 * constructor separates the player lists from the arguments proper. Operation<"Name"> resolves a
 * name while compiling and refuses an unknown one, while FindOperation takes a name known only at
 * run time and answers null. Both lead to the same array entries.
 */
#pragma once
// The index of the game-service operations, the one place that names each operation's stored
// procedure, waiting mode and arguments. The operations (ServiceWorker's members) build their
// requests from it with Request<"Name">(…), which checks number and kinds of the arguments at
// compile time; spire-call and the tests generate their dispatch from the same list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

namespace spire {

// The mode must fit the member's result: a blocking operation returns anything but a Routine, the
// other two return a Routine. The awaiting members call Fetch and may use the reply; the unawaited
// ones call Send.
enum class WaitMode { Blocking, Awaiting, Unawaited };

// Player: the player item lists that receive the result, always the last argument; it is not
// one of the arguments of args() (neither sent nor typed on a command line).
enum class ArgKind { Text, Int32, Int64, Player };

// An aggregate, so a list entry such as {"email", T} sets name and kind and leaves `sent` true.
// The name is a view and needs text that outlives it, which string literals do.
struct OperationArg {
    std::string_view name;
    ArgKind kind;
    bool sent = true;  // false: the caller passes it, the request does not carry it
};

// Keeps its arguments in a fixed array rather than a vector, so that whole entries can be
// compile-time constants. The views refer to literals, and nothing is allocated.
class OperationInfo {
  public:
    // Room for the arguments without the player. The longest entry, SyncronizeStats, has 11, which
    // leaves one slot free; a longer operation needs a larger limit.
    static constexpr size_t kMaxArgs = 12;

    // A throw can't be part of a constant expression, so in a constexpr entry each broken rule
    // below stops the build. An OperationInfo built at run time would throw the text instead.
    constexpr OperationInfo(std::string_view name, std::string_view procedure, WaitMode mode,
                            std::initializer_list<OperationArg> args)
        : name(name), procedure(procedure), mode(mode) {
        // Copies the arguments in order and turns the player into a flag. For {"username", T},
        // {"curr", P} the first goes into slot 0 and the second only sets takesPlayer, so args()
        // has one element.
        for (const OperationArg& arg : args) {
            // Tested before the argument is looked at: anything after the player, even a second
            // player, is refused. Dispatch relies on this, as it expects the lists as the member's
            // last parameter.
            if (takesPlayer) throw "the player comes last";
            if (arg.kind == ArgKind::Player)
                takesPlayer = true;
            else if (m_count == kMaxArgs)
                throw "more arguments than kMaxArgs";
            else
                m_args[m_count++] = arg;
        }
    }

    std::string_view name;       // ServiceWorker's member, "ChangeField"
    std::string_view procedure;  // "sp_PlayerChangeField"
    WaitMode mode;
    bool takesPlayer = false;  // also takes the player item lists that receive the result

    // The caller's arguments in order, without the player.
    constexpr std::span<const OperationArg> args() const { return {m_args.data(), m_count}; }

  private:
    // Slots from m_count on hold empty defaults that look like text arguments without a name;
    // args() cuts them off.
    std::array<OperationArg, kMaxArgs> m_args{};
    size_t m_count = 0;
};

// clang-format off
// Every operation, one line: the member, its procedure, its mode (B blocking, A awaiting routine,
// U unawaited routine), then its arguments in order as {name, kind}: T text, I 32-bit and L 64-bit
// whole number, P the player; NotSent marks one the request leaves out.
#define SPIRE_SERVICE_OPERATIONS(OP)                                                              \
    /* account */                                                                                 \
    OP(GetGameDefault,             "sp_PlayerGetGameDefault",          B)                         \
    OP(CreateAccount,              "sp_CreateAccount",                 B, {"email", T},           \
       {"username", T}, {"password", T})                                                          \
    OP(LoginToGame,                "sp_PlayerLogin",                   B, {"username", T},        \
       {"password", T})                                                                           \
    /* character persistence */                                                                   \
    OP(SetLastOnlineByName,        "sp_PlayerSetLastOnlineByName",     A, {"username", T})        \
    OP(ChangeField,                "sp_PlayerChangeField",             A, {"username", T},        \
       {"field", T})                                                                              \
    OP(SyncronizeStats,            "sp_PlayerSyncronizeWithField",     B, {"username", T},        \
       {"field", T}, {"HP", L}, {"MP", L}, {"MeleeExp", L}, {"DistanceExp", L}, {"MagicExp", L},  \
       {"DefenseExp", L}, {"x", L}, {"y", L}, {"z", L})                                           \
    OP(SyncronizeStats_SetPos,     "sp_PlayerSyncronize",              A, {"username", T},        \
       {"HP", L}, {"MP", L}, {"MeleeExp", L}, {"DistanceExp", L}, {"MagicExp", L},                \
       {"DefenseExp", L}, {"x", L}, {"y", L}, {"z", L})                                           \
    OP(GetAllExpCaps,              "sp_PlayerGetAllStats",             B, {"username", T})        \
    OP(PlayerGetBaseExp,           "sp_PlayerGetBaseExp",              B, {"username", T},        \
       {"amount", L})                                                                             \
    OP(SwitchClass,                "sp_PlayerSwitched",                B, {"username", T},        \
       {"Class", I})                                                                              \
    OP(PlayerChangeSkills,         "sp_PlayerChangeSkills",            B, {"username", T},        \
       {"s1", I}, {"s2", I}, {"s3", I}, {"s4", I})                                                \
    /* economy */                                                                                 \
    OP(GainGold,                   "sp_PlayerGainGold",                A, {"username", T},        \
       {"Amount", I})                                                                             \
    OP(GainMoney,                  "sp_PlayerGainMoney",               B, {"username", T},        \
       {"GAmount", I}, {"SAmount", I}, {"RAmount", I})                                            \
    OP(GainMoney_MT,               "sp_PlayerGainMoney",               A, {"username", T},        \
       {"GAmount", I}, {"SAmount", I}, {"RAmount", I})                                            \
    OP(BuyInventorySlot,           "sp_PlayerBuyInventorySlot",        B, {"username", T})        \
    OP(BuyShopSlot,                "sp_PlayerBuyShopSlot",             B, {"username", T})        \
    OP(PlayerBuyVIP,               "sp_PlayerBuyVIP",                  B, {"username", T})        \
    OP(PlayerBuyConsealPower,      "sp_PlayerBuyConsealPower",         B, {"username", T})        \
    OP(PlayerToggleConsealPower,   "sp_PlayerToggleConsealPower",      B, {"username", T},        \
       {"state", T})                                                                              \
    OP(PlayerBlessedByZeus,        "sp_PlayerBlessedByZeus",           A, {"username", T},        \
       {"type", I})                                                                               \
    OP(ChatCommand,                "sp_PlayerChatCommand",             B, {"username", T},        \
       {"Val", T}, {"Amount", I})                                                                 \
    /* items */                                                                                   \
    OP(GetItemFullInfo,            "sp_PlayerGetItemFullInfo",         B, {"ItemCode", I})        \
    OP(GetAllItemsTemplate,        "sp_PlayerGetAllItemTemplates",     B)                         \
    OP(GetShopItemsPersonal_Count, "sp_PlayerGetShopItemsPersonal",    B, {"username", T},        \
       {"curr", P})                                                                               \
    OP(GetShopItemsPersonal,       "sp_PlayerGetShopItemsPersonal",    A, {"username", T},        \
       {"curr", P})                                                                               \
    OP(GetShopItemsInventory,      "sp_PlayerGetShopItems",            A, {"username", T, NotSent},\
       {"ShopID", I}, {"curr", P})                                                                \
    OP(GetPlayerInventory,         "sp_PlayerGetInventory",            A, {"username", T},        \
       {"curr", P})                                                                               \
    OP(GetPlayerEquips,            "sp_PlayerGetEquips",               A, {"username", T},        \
       {"curr", P})                                                                               \
    OP(GetEquippedItemsAttributes, "sp_PlayerGetEquipItemsAttributes", A, {"username", T},        \
       {"curr", P})                                                                               \
    OP(EquipItem,                  "sp_PlayerEquipItem",               B, {"ItemCode", I})        \
    OP(UnequipItem,                "sp_PlayerUnequipItem",             B, {"ItemCode", I})        \
    OP(ConsumeItem,                "sp_ConsumeItem",                   B, {"ItemCode", I})        \
    OP(DestroyItem,                "sp_DestroyItem",                   B, {"ItemCode", I})        \
    OP(DestroyItem_MT,             "sp_DestroyItem",                   A, {"ItemCode", I})        \
    OP(RecycleItem,                "sp_RecycleItem",                   B, {"ItemCode", I})        \
    OP(PlayerStoreItem,            "sp_PlayerStoreItem",               B, {"ItemCode", I},        \
       {"gold", I}, {"soul", I}, {"ruby", I})                                                     \
    OP(PlayerDropNewItemFromMob,   "sp_PlayerDropNewItemFromMob",      U, {"username", T},        \
       {"ItemLevel", I}, {"ItemTemplateCode", I})                                                 \
    OP(PlayerPickExistingItme,     "sp_PlayerPickExistingItme",        U, {"username", T},        \
       {"ItemCode", I})                                                                           \
    OP(PlayerCreateNewItem,        "sp_PlayerCreateNewItem",           U, {"username", T},        \
       {"ItemLevel", I}, {"ItemTemplateCode", I})                                                 \
    OP(PlayerBuyStackables,        "sp_PlayerBuyStackables",           U, {"username", T},        \
       {"ItemLevel", I}, {"ItemTemplateCode", I}, {"count", I})                                   \
    OP(PlayerCollectItem,          "sp_PlayerCollectItem",             U, {"username", T},        \
       {"ItemCode", I}, {"ItemTemplateCode", I}, {"newStack", I})
// clang-format on

namespace operation_index_detail {

// The list above is only tokens until it is expanded, so these short names must be visible at the
// place of expansion. Any other macro that uses the modes or arguments of the list has to provide
// them too.
constexpr WaitMode B = WaitMode::Blocking, A = WaitMode::Awaiting, U = WaitMode::Unawaited;
constexpr ArgKind T = ArgKind::Text, I = ArgKind::Int32, L = ArgKind::Int64, P = ArgKind::Player;
// Third value of an argument, which sets `sent` to false. In GetShopItemsInventory it marks the
// user name: callers still pass it, but the request carries only ShopID.
constexpr bool NotSent = false;

// The preprocessor splits at commas inside braces, so the arguments arrive in pieces and
// __VA_ARGS__ joins them again. EquipItem becomes OperationInfo{"EquipItem", "sp_PlayerEquipItem",
// B, {{"ItemCode", I}}}, and GetGameDefault, which has no arguments, ends in an empty list.
#define SPIRE_OPERATION_INFO(member, procedure, mode, ...) \
    OperationInfo{#member, procedure, mode, {__VA_ARGS__}},
// constexpr makes the compiler run every constructor and so check every entry. inline gives the
// program one array however many sources include this header, so addresses of entries agree
// everywhere. The comma after the last entry is allowed in a braced list.
inline constexpr OperationInfo kIndex[] = {SPIRE_SERVICE_OPERATIONS(SPIRE_OPERATION_INFO)};
#undef SPIRE_OPERATION_INFO

}  // namespace operation_index_detail

// A view of the static array, cheap to copy and valid for the whole run.
constexpr std::span<const OperationInfo> OperationIndex() {
    return operation_index_detail::kIndex;
}

// The position of the entry named `name` in OperationIndex(), or OperationIndex().size().
constexpr size_t OperationPosition(std::string_view name) {
    // A plain scan that also works in constant expressions: "GetGameDefault" gives 0,
    // "CreateAccount" 1. The size test comes first in the loop, so an unknown name never reads
    // past the end.
    size_t at = 0;
    while (at < OperationIndex().size() && OperationIndex()[at].name != name) ++at;
    return at;
}

// The entry named `name`, or null.
constexpr const OperationInfo* FindOperation(std::string_view name) {
    // The position equals the size when nothing matched, so it has to be compared before it is
    // used as an index.
    const size_t at = OperationPosition(name);
    return at < OperationIndex().size() ? &OperationIndex()[at] : nullptr;
}

// An operation's name as a template argument: Request<"ChangeField">.
template <size_t N>
struct OperationName {
    // N counts the closing zero of the literal: "ChangeField" has 11 characters and N is 12. The
    // copy includes the zero, and View drops it so that the text compares equal to the names in
    // the index.
    consteval OperationName(const char (&text)[N]) { std::copy_n(text, N, this->text); }
    constexpr std::string_view View() const { return {text, N - 1}; }
    // The characters themselves are stored because a pointer to a string literal can't be part of
    // a template argument. The array must stay public, as a class used as a template parameter may
    // have no private members.
    char text[N];
};

// The entry named `Name`; a name the index lacks does not compile.
template <OperationName Name>
consteval const OperationInfo& Operation() {
    // Must be constexpr, or the assertion on it could not be evaluated.
    constexpr size_t at = OperationPosition(Name.View());
    // For a misspelt name `at` equals the array size, and this stops the build with a readable
    // message before the element is read.
    static_assert(at < std::size(operation_index_detail::kIndex), "no such operation in the index");
    // Refers to the array entry itself, so Request and the dispatch checks see the same data as a
    // search at run time.
    return operation_index_detail::kIndex[at];
}

// Gives the mode as a lower-case word. A new mode needs its own case here, otherwise it comes out
// as empty text.
constexpr std::string_view WaitModeName(WaitMode mode) {
    switch (mode) {
        case WaitMode::Blocking:
            return "blocking";
        case WaitMode::Awaiting:
            return "awaiting";
        case WaitMode::Unawaited:
            return "unawaited";
    }
    // Only for values that are not enumerators; in a constant expression it also gives the
    // function a defined end.
    return "";
}

// Covers Player too, although args() never holds that kind, so each enumerator has a word.
constexpr std::string_view ArgKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text:
            return "text";
        case ArgKind::Int32:
            return "int32";
        case ArgKind::Int64:
            return "int64";
        case ArgKind::Player:
            return "player";
    }
    // As in WaitModeName, an empty text for a value outside the enumeration.
    return "";
}

}  // namespace spire
