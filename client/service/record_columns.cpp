/*
 * Defines, for each reply record, the table that pairs a column's element name with the member it
 * fills. ReadRow and ReadRows in the header fetch a table through Columns and let each entry read
 * itself from the row text, so the order of the lines here is the order of reading. Each table is
 * a constant array with static lifetime, and callers get a span over it rather than a copy. The
 * pairing of name and member is written by hand: the compiler checks that the member exists and
 * has a supported type, not that it belongs to the name.
 */
#include "service/record_columns.h"

// One column a line, as the tables are read.
// clang-format off
namespace spire {
namespace {

// Short names for the kinds given to text members that hold numbers. Integer and bool members need
// none, since their Column constructors set the kind from the member's type.
constexpr ColumnKind I = ColumnKind::Int32, L = ColumnKind::Int64;

}  // namespace

// Columns has only a declaration for the general case, so a new record needs both a specialisation
// here and its declaration in the header, where it must be seen before ReadRow uses it.
template <>
std::span<const Column<GetGameDefault_Return>> Columns() {
    using R = GetGameDefault_Return;
    static constexpr Column<R> columns[] = {
        {"VersionCode", &R::VersionCode},
        {"VersionDescription", &R::VersionDescription},
        {"Status", &R::Status},
    };
    // The array converts to a span that takes its length from the array, so adding a line needs no
    // count changed. The span stays valid after the return only because the array is static.
    return columns;
}

template <>
std::span<const Column<CreateAccount_Return>> Columns() {
    using R = CreateAccount_Return;
    static constexpr Column<R> columns[] = {
        {"Result", &R::Result},
    };
    return columns;
}

// Every field is kept as text; the kind is what the text holds, which the record copy converts to.
template <>
std::span<const Column<LoginToGame_Return>> Columns() {
    using R = LoginToGame_Return;
    static constexpr Column<R> columns[] = {
        {"LastField", &R::LastField},
        {"LastPosX", &R::LastPosX, L},
        {"LastPosY", &R::LastPosY, L},
        {"LastPosZ", &R::LastPosZ, L},
        {"LastClass", &R::LastClass, L},
        {"TotalPower", &R::TotalPower, L},
        {"WalkSpeed", &R::WalkSpeed, L},
        {"SkillSlot1", &R::SkillSlot1, L},
        {"SkillSlot2", &R::SkillSlot2, L},
        {"SkillSlot3", &R::SkillSlot3, L},
        {"SkillSlot4", &R::SkillSlot4, L},
        {"PlayerGold", &R::PlayerGold, L},
        {"PlayerSoul", &R::PlayerSoul, L},
        {"PlayerRuby", &R::PlayerRuby, L},
        {"PlayerBaseHealth", &R::PlayerBaseHealth, L},
        {"PlayerCurrentHealth", &R::PlayerCurrentHealth, L},
        {"PlayerBaseMana", &R::PlayerBaseMana, L},
        {"PlayerCurrentMana", &R::PlayerCurrentMana, L},
        {"BaseInventorySlot", &R::BaseInventorySlot, I},
        {"BaseShopSlot", &R::BaseShopSlot, I},
        {"CurrentShopSlot", &R::CurrentShopSlot, I},
        {"IsBanned", &R::IsBanned},
        {"IsChatBanned", &R::IsChatBanned},
        {"BaseLevel", &R::BaseLevel, L},
        {"BaseLevelExp", &R::BaseLevelExp, L},
        {"BaseLevelExpCap", &R::BaseLevelExpCap, L},
        {"MeleeLevel", &R::MeleeLevel, L},
        {"MeleeExp", &R::MeleeExp, L},
        {"MeleeExpCap", &R::MeleeExpCap, L},
        {"MagicLevel", &R::MagicLevel, L},
        {"MagicExp", &R::MagicExp, L},
        {"MagicExpCap", &R::MagicExpCap, L},
        {"DistanceLevel", &R::DistanceLevel, L},
        {"DistanceExp", &R::DistanceExp, L},
        {"DistanceExpCap", &R::DistanceExpCap, L},
        {"DefenseLevel", &R::DefenseLevel, L},
        {"DefenseExp", &R::DefenseExp, L},
        {"DefenseExpCap", &R::DefenseExpCap, L},
        {"OnlineStatu", &R::OnlineStatu},
        {"IsAdmin", &R::IsAdmin},
        {"IsVIP", &R::IsVIP},
        {"IsHaveConsealPower", &R::IsHaveConsealPower},
        {"IsConsealPower", &R::IsConsealPower},
        {"ZeusBuffType", &R::ZeusBuffType, L},
        {"ZeusBuffTimer", &R::ZeusBuffTimer, L},
    };
    // The span covers the 45 lines above, from LastField to ZeusBuffTimer; a field left out of the
    // table is not filled by ReadRow.
    return columns;
}

template <>
std::span<const Column<GetAllExpCaps_Return>> Columns() {
    using R = GetAllExpCaps_Return;
    // Keep the three currencies on top, since the header promises that position to users of the
    // table. The level, exp and cap lines of a skill look alike, and pairing "MeleeExp" with
    // &R::MeleeExpCap would still compile if both members have the same type, so check both halves
    // of a line when editing.
    static constexpr Column<R> columns[] = {
        {"PlayerGold", &R::PlayerGold},
        {"PlayerSoul", &R::PlayerSoul},
        {"PlayerRuby", &R::PlayerRuby},
        {"BaseLevel", &R::BaseLevel},
        {"BaseLevelExp", &R::BaseLevelExp},
        {"BaseLevelExpCap", &R::BaseLevelExpCap},
        {"MeleeLevel", &R::MeleeLevel},
        {"MeleeExp", &R::MeleeExp},
        {"MeleeExpCap", &R::MeleeExpCap},
        {"MagicLevel", &R::MagicLevel},
        {"MagicExp", &R::MagicExp},
        {"MagicExpCap", &R::MagicExpCap},
        {"DistanceLevel", &R::DistanceLevel},
        {"DistanceExp", &R::DistanceExp},
        {"DistanceExpCap", &R::DistanceExpCap},
        {"DefenseLevel", &R::DefenseLevel},
        {"DefenseExp", &R::DefenseExp},
        {"DefenseExpCap", &R::DefenseExpCap},
    };
    return columns;
}

template <>
std::span<const Column<GetItemFullInfo_Return>> Columns() {
    using R = GetItemFullInfo_Return;
    // No line names a kind, so each one follows from the member's type: a string gives Text, a
    // bool gives Flag, and the integers give Int32 or Int64. Changing a member's type in the
    // record therefore also changes how its column is parsed.
    static constexpr Column<R> columns[] = {
        {"StoreTypeCode", &R::StoreTypeCode},
        {"ItemLevel", &R::ItemLevel},
        {"ItemTemplateCode", &R::ItemTemplateCode},
        {"ItemTemplateName", &R::ItemTemplateName},
        {"AttributeName", &R::AttributeName},
        {"AttributeValueType", &R::AttributeValueType},
        {"AttributeValue", &R::AttributeValue},
        {"IsPrimary", &R::IsPrimary},
    };
    return columns;
}

template <>
std::span<const Column<ItemsList_Model>> Columns() {
    using R = ItemsList_Model;
    // ReadRows builds one of these records per row of the reply, so a reply without rows gives an
    // empty list rather than an error.
    static constexpr Column<R> columns[] = {
        {"ItemTemplateCode", &R::ItemTemplateCode},
        {"ItemTemplateName", &R::ItemTemplateName},
        {"ItemTypeCode", &R::ItemTypeCode},
        {"ItemTypeDescription", &R::ItemTypeDescription},
        {"Stackable", &R::Stackable},
    };
    return columns;
}

template <>
std::span<const Column<InventoryModel>> Columns() {
    using R = InventoryModel;
    // Several names here recur in other tables, but each table binds them to its own record's
    // members, so a column renamed in the replies has to be changed in each table that reads it.
    static constexpr Column<R> columns[] = {
        {"ItemCode", &R::ItemCode},
        {"ItemTemplateCode", &R::ItemTemplateCode},
        {"Stack", &R::Stack},
        {"Stackable", &R::Stackable},
        {"ItemTemplateName", &R::ItemTemplateName},
        {"ItemTypeCode", &R::ItemTypeCode},
    };
    return columns;
}

template <>
std::span<const Column<EquippedInventoryModel>> Columns() {
    using R = EquippedInventoryModel;
    // Has only three of the inventory columns; Stack and the item's name are not read for this
    // record.
    static constexpr Column<R> columns[] = {
        {"ItemCode", &R::ItemCode},
        {"ItemTemplateCode", &R::ItemTemplateCode},
        {"ItemTypeCode", &R::ItemTypeCode},
    };
    return columns;
}

// Merchant offers carry no ItemCode column; their reader leaves it out.
template <>
std::span<const Column<ShopItemModel>> Columns() {
    using R = ShopItemModel;
    // A reader leaves ItemCode out by passing its name in skipped, which ReadRow compares exactly
    // with the text here. The other seven columns are then read as usual and ItemCode keeps the
    // value it had. Renaming the column only here would make that skip stop matching, without a
    // compile error.
    static constexpr Column<R> columns[] = {
        {"ItemTemplateName", &R::ItemTemplateName},
        {"ItemCode", &R::ItemCode},
        {"ItemTemplateCode", &R::ItemTemplateCode},
        {"ItemLevel", &R::ItemLevel},
        {"IsBuy", &R::IsBuy},
        {"GoldPrice", &R::GoldPrice},
        {"SoulPrice", &R::SoulPrice},
        {"RubyPrice", &R::RubyPrice},
    };
    return columns;
}

}  // namespace spire
// clang-format on
