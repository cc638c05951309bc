/*
 * Builds the two tables that pair a reply column's name with a pointer to the record member that
 * holds it, so that code can walk a record by name without spelling out its members. Each table is
 * made on the first call of its Fields() and shared by reference from then on. It holds no record
 * data, only where the data goes.
 */
#include "service/service_records.h"

namespace spire {

// RoomTicket is not in this table: LoginToGame reads that column on its own.
const std::array<LoginToGame_Return::Field, 45>& LoginToGame_Return::Fields() {
    using R = LoginToGame_Return;
    // Name and member are paired by hand, and since all 45 members are std::string the compiler
    // accepts a mismatched pair. An entry too many does not compile, but one too few leaves a
    // value-initialized entry at the end, so change the 45 here and in the return type together
    // with the list.
    static const std::array<Field, 45> fields = {{
        {"LastField", &R::LastField},
        {"LastPosX", &R::LastPosX},
        {"LastPosY", &R::LastPosY},
        {"LastPosZ", &R::LastPosZ},
        {"LastClass", &R::LastClass},
        {"TotalPower", &R::TotalPower},
        {"WalkSpeed", &R::WalkSpeed},
        {"SkillSlot1", &R::SkillSlot1},
        {"SkillSlot2", &R::SkillSlot2},
        {"SkillSlot3", &R::SkillSlot3},
        {"SkillSlot4", &R::SkillSlot4},
        {"PlayerGold", &R::PlayerGold},
        {"PlayerSoul", &R::PlayerSoul},
        {"PlayerRuby", &R::PlayerRuby},
        {"PlayerBaseHealth", &R::PlayerBaseHealth},
        {"PlayerCurrentHealth", &R::PlayerCurrentHealth},
        {"PlayerBaseMana", &R::PlayerBaseMana},
        {"PlayerCurrentMana", &R::PlayerCurrentMana},
        {"BaseInventorySlot", &R::BaseInventorySlot},
        {"BaseShopSlot", &R::BaseShopSlot},
        {"CurrentShopSlot", &R::CurrentShopSlot},
        {"IsBanned", &R::IsBanned},
        {"IsChatBanned", &R::IsChatBanned},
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
        {"OnlineStatu", &R::OnlineStatu},
        {"IsAdmin", &R::IsAdmin},
        {"IsVIP", &R::IsVIP},
        {"IsHaveConsealPower", &R::IsHaveConsealPower},
        {"IsConsealPower", &R::IsConsealPower},
        {"ZeusBuffType", &R::ZeusBuffType},
        {"ZeusBuffTimer", &R::ZeusBuffTimer},
    }};
    return fields;
}

// The same scheme for whole numbers: these members are int64_t, so a column's text has to be
// parsed before it can be stored through the pointer.
const std::array<GetAllExpCaps_Return::Field, 18>& GetAllExpCaps_Return::Fields() {
    using R = GetAllExpCaps_Return;
    static const std::array<Field, 18> fields = {{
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
    }};
    return fields;
}

}  // namespace spire
