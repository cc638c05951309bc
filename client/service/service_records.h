#pragma once
// The reply records of the game service (plain data, created with empty fields). ServiceWorker
// names them as its nested types: ServiceWorker::LoginToGame_Return and so on. Their reply
// columns are tabled in record_columns.h.
#include <cstdint>
#include <string>

namespace spire {

struct GetGameDefault_Return {
    std::string VersionCode;         // lowest client version allowed, "1.2.3"
    std::string VersionDescription;  // caption shown before the client's own version
    std::string Status;              // "x" when open, else the maintenance message
};

struct CreateAccount_Return {
    std::string Result;  // "Successfully created!" when the account was made
};

// The character record, every field text as it came in the reply; the record copy converts.
struct LoginToGame_Return {
    std::string LastField, LastPosX, LastPosY, LastPosZ, LastClass, TotalPower, WalkSpeed;
    std::string SkillSlot1, SkillSlot2, SkillSlot3, SkillSlot4;
    std::string PlayerGold, PlayerSoul, PlayerRuby;
    std::string PlayerBaseHealth, PlayerCurrentHealth, PlayerBaseMana, PlayerCurrentMana;
    std::string BaseInventorySlot, BaseShopSlot, CurrentShopSlot;
    std::string IsBanned, IsChatBanned;
    std::string BaseLevel, BaseLevelExp, BaseLevelExpCap;
    std::string MeleeLevel, MeleeExp, MeleeExpCap;
    std::string MagicLevel, MagicExp, MagicExpCap;
    std::string DistanceLevel, DistanceExp, DistanceExpCap;
    std::string DefenseLevel, DefenseExp, DefenseExpCap;
    std::string OnlineStatu, IsAdmin, IsVIP, IsHaveConsealPower, IsConsealPower;
    std::string ZeusBuffType, ZeusBuffTimer;
    // The signed room ticket the room service asks for at connect; not one of the 45 fields the
    // preference store copies.
    std::string RoomTicket;
};

// Levels, experience and caps; GetAllExpCaps leaves the three currencies at 0.
struct GetAllExpCaps_Return {
    int64_t PlayerGold = 0, PlayerSoul = 0, PlayerRuby = 0;
    int64_t BaseLevel = 0, BaseLevelExp = 0, BaseLevelExpCap = 0;
    int64_t MeleeLevel = 0, MeleeExp = 0, MeleeExpCap = 0;
    int64_t MagicLevel = 0, MagicExp = 0, MagicExpCap = 0;
    int64_t DistanceLevel = 0, DistanceExp = 0, DistanceExpCap = 0;
    int64_t DefenseLevel = 0, DefenseExp = 0, DefenseExpCap = 0;
};

// One attribute line of an item; the item columns repeat in every row.
struct GetItemFullInfo_Return {
    int32_t StoreTypeCode = 0;  // 1: in the inventory; anything else counts as equipped
    int32_t ItemLevel = 0;
    int32_t ItemTemplateCode = 0;
    std::string ItemTemplateName;
    std::string AttributeName;
    std::string AttributeValueType;  // "Add" or another kind
    int32_t AttributeValue = 0;
    bool IsPrimary = false;
};

}  // namespace spire
