#include "service/record_copy.h"

#include "engine/core/numbers.h"
#include "model/item_codes.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {

bool RecordCopyWrites(RecordCopy variant, std::string_view key) {
    namespace k = pref_keys;
    const bool credential = key == k::Username || key == k::Password;
    const bool field = key == k::LastField;
    const bool shop = key == k::BaseShopSlot || key == k::CurrentShopSlot;
    const bool skills = key == k::SkillSlot1 || key == k::SkillSlot2 || key == k::SkillSlot3 ||
                        key == k::SkillSlot4;
    const bool premium =
        key == k::IsVIP || key == k::IsHaveConsealPower || key == k::IsConsealPower;
    switch (variant) {
        case RecordCopy::Login:
            return true;
        case RecordCopy::RegionRefresh:
            return !credential;
        case RecordCopy::FieldRefresh:
            return !credential && !field;
        case RecordCopy::FloorRefresh:
            return !credential && !field && !shop;
        case RecordCopy::DungeonRefresh:
            return !credential && !field && !shop && !skills;
        case RecordCopy::PrivateRefresh:
            return !credential && !field && !shop && !skills && !premium;
    }
    return false;
}

void CopyRecord(const LoginToGame_Return& r, RecordCopy variant, std::string_view typedUserName,
                std::string_view typedPassword) {
    namespace k = pref_keys;
    using W = ServiceWorker;
    const auto text = [&](std::string_view key, const std::string& value) {
        if (RecordCopyWrites(variant, key)) W::setPrefString(key, value);
    };
    // A whole number of the record; a bad one names its field.
    const auto parse = [](std::string_view key, const std::string& value, auto parseFn) -> int64_t {
        try {
            return parseFn(value);
        } catch (const ParseError& e) {
            throw ParseError("character record field \"" + std::string(key) + "\": " + e.what(),
                             value);
        }
    };
    const auto whole = [&](std::string_view key, const std::string& value) {
        if (RecordCopyWrites(variant, key))
            W::setPrefInt(key, parse(key, value, [](std::string_view v) { return ParseLong(v); }));
    };
    const auto whole32 = [&](std::string_view key, const std::string& value) {
        if (RecordCopyWrites(variant, key))
            W::setPrefInt(key, parse(key, value, [](std::string_view v) { return ParseInt(v); }));
    };

    text(k::LastField, r.LastField);
    whole(k::LastPosX, r.LastPosX);
    whole(k::LastPosY, r.LastPosY);
    whole(k::LastPosZ, r.LastPosZ);
    whole(k::LastClass, r.LastClass);
    whole(k::TotalPower, r.TotalPower);
    whole(k::WalkSpeed, r.WalkSpeed);
    whole(k::SkillSlot1, r.SkillSlot1);
    whole(k::SkillSlot2, r.SkillSlot2);
    whole(k::SkillSlot3, r.SkillSlot3);
    whole(k::SkillSlot4, r.SkillSlot4);
    whole(k::PlayerGold, r.PlayerGold);
    whole(k::PlayerSoul, r.PlayerSoul);
    whole(k::PlayerRuby, r.PlayerRuby);
    whole(k::PlayerBaseHealth, r.PlayerBaseHealth);
    whole(k::PlayerCurrentHealth, r.PlayerCurrentHealth);
    whole(k::PlayerBaseMana, r.PlayerBaseMana);
    whole(k::PlayerCurrentMana, r.PlayerCurrentMana);
    whole(k::BaseLevel, r.BaseLevel);
    // One more inventory slot per 20 base levels.
    if (RecordCopyWrites(variant, k::BaseInventorySlot))
        W::setPrefInt(k::BaseInventorySlot, parse(k::BaseInventorySlot, r.BaseInventorySlot,
                                                  [](std::string_view v) { return ParseInt(v); }) +
                                                IntDiv(W::getPrefInt(k::BaseLevel), 20));
    whole32(k::BaseShopSlot, r.BaseShopSlot);
    whole32(k::CurrentShopSlot, r.CurrentShopSlot);
    whole(k::BaseLevelExp, r.BaseLevelExp);
    whole(k::BaseLevelExpCap, r.BaseLevelExpCap);
    whole(k::MeleeLevel, r.MeleeLevel);
    whole(k::MeleeExp, r.MeleeExp);
    whole(k::MeleeExpCap, r.MeleeExpCap);
    whole(k::MagicLevel, r.MagicLevel);
    whole(k::MagicExp, r.MagicExp);
    whole(k::MagicExpCap, r.MagicExpCap);
    whole(k::DistanceLevel, r.DistanceLevel);
    whole(k::DistanceExp, r.DistanceExp);
    whole(k::DistanceExpCap, r.DistanceExpCap);
    whole(k::DefenseLevel, r.DefenseLevel);
    whole(k::DefenseExp, r.DefenseExp);
    whole(k::DefenseExpCap, r.DefenseExpCap);
    text(k::IsAdmin, r.IsAdmin);
    text(k::IsVIP, r.IsVIP);
    text(k::IsHaveConsealPower, r.IsHaveConsealPower);
    text(k::IsConsealPower, r.IsConsealPower);
    whole(k::ZeusBuffTimer, r.ZeusBuffTimer);
    whole(k::ZeusBuffType, r.ZeusBuffType);
    if (W::getPrefInt(k::SelectedHPPotion) == 0)
        W::setPrefInt(k::SelectedHPPotion, item_codes::kDefaultHealthPotion);
    if (W::getPrefInt(k::SelectedMPPotion) == 0)
        W::setPrefInt(k::SelectedMPPotion, item_codes::kDefaultManaPotion);
    text(k::IsBanned, r.IsBanned);
    text(k::IsChatBanned, r.IsChatBanned);
    if (variant == RecordCopy::Login) {
        W::setPrefString(k::Username, typedUserName);
        W::setPrefString(k::Password, typedPassword);
    }
}

bool RefreshRecord(RecordCopy variant) {
    const std::string username = ServiceWorker::getPrefString(pref_keys::Username);
    const std::string password = ServiceWorker::getPrefString(pref_keys::Password);
    const auto records = ServiceWorker::LoginToGame(username, password);
    if (records.empty()) return false;
    CopyRecord(records.front(), variant);
    return true;
}

}  // namespace spire
