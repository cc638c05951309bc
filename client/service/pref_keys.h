/*
 * Holds the names under which the game keeps values between runs, as compile-time strings shared
 * by each source file that includes them. The text of a key is what the accessors in
 * preferences.cpp look up, so changing that text leaves values already saved under the old one
 * unread, while renaming only the constant does not. Many of the texts equal column names of the
 * login record's table in record_columns.cpp.
 */
#pragma once
// Every key of the preference store, in one place. Whole numbers are kept as decimal text and
// read with getPrefInt; "Password" lives in the credential store.
#include <string_view>

namespace spire::pref_keys {

inline constexpr std::string_view Username = "Username";
// The one key that IsCredential in preferences.cpp compares against. The accessors route by this
// text, so it must stay distinct from the other keys, or their values would go to the credential
// store too.
inline constexpr std::string_view Password = "Password";
inline constexpr std::string_view LastField = "LastField";
// The login table marks the three position columns as Int64, so positions are whole numbers here.
// With getPrefInt a key that was never written reads as 0, the same as a stored 0.
inline constexpr std::string_view LastPosX = "LastPosX";
inline constexpr std::string_view LastPosY = "LastPosY";
inline constexpr std::string_view LastPosZ = "LastPosZ";
inline constexpr std::string_view LastClass = "LastClass";
inline constexpr std::string_view TotalPower = "TotalPower";
inline constexpr std::string_view WalkSpeed = "WalkSpeed";
inline constexpr std::string_view SkillSlot1 = "SkillSlot1";
inline constexpr std::string_view SkillSlot2 = "SkillSlot2";
inline constexpr std::string_view SkillSlot3 = "SkillSlot3";
inline constexpr std::string_view SkillSlot4 = "SkillSlot4";
inline constexpr std::string_view PlayerGold = "PlayerGold";
inline constexpr std::string_view PlayerSoul = "PlayerSoul";
inline constexpr std::string_view PlayerRuby = "PlayerRuby";
inline constexpr std::string_view PlayerBaseHealth = "PlayerBaseHealth";
inline constexpr std::string_view PlayerCurrentHealth = "PlayerCurrentHealth";
inline constexpr std::string_view PlayerBaseMana = "PlayerBaseMana";
inline constexpr std::string_view PlayerCurrentMana = "PlayerCurrentMana";
inline constexpr std::string_view BaseLevel = "BaseLevel";
inline constexpr std::string_view BaseInventorySlot = "BaseInventorySlot";
inline constexpr std::string_view BaseShopSlot = "BaseShopSlot";
inline constexpr std::string_view CurrentShopSlot = "CurrentShopSlot";
inline constexpr std::string_view BaseLevelExp = "BaseLevelExp";
inline constexpr std::string_view BaseLevelExpCap = "BaseLevelExpCap";
inline constexpr std::string_view MeleeLevel = "MeleeLevel";
inline constexpr std::string_view MeleeExp = "MeleeExp";
inline constexpr std::string_view MeleeExpCap = "MeleeExpCap";
inline constexpr std::string_view MagicLevel = "MagicLevel";
inline constexpr std::string_view MagicExp = "MagicExp";
inline constexpr std::string_view MagicExpCap = "MagicExpCap";
inline constexpr std::string_view DistanceLevel = "DistanceLevel";
inline constexpr std::string_view DistanceExp = "DistanceExp";
inline constexpr std::string_view DistanceExpCap = "DistanceExpCap";
inline constexpr std::string_view DefenseLevel = "DefenseLevel";
inline constexpr std::string_view DefenseExp = "DefenseExp";
inline constexpr std::string_view DefenseExpCap = "DefenseExpCap";
// The login table gives this column no number kind, unlike the levels and currencies above, so it
// is carried as plain text.
inline constexpr std::string_view IsAdmin = "IsAdmin";
inline constexpr std::string_view IsVIP = "IsVIP";
inline constexpr std::string_view IsHaveConsealPower = "IsHaveConsealPower";
inline constexpr std::string_view IsConsealPower = "IsConsealPower";
inline constexpr std::string_view ZeusBuffTimer = "ZeusBuffTimer";
inline constexpr std::string_view ZeusBuffType = "ZeusBuffType";
inline constexpr std::string_view SelectedHPPotion = "SelectedHPPotion";
inline constexpr std::string_view SelectedMPPotion = "SelectedMPPotion";
inline constexpr std::string_view IsBanned = "IsBanned";
inline constexpr std::string_view IsChatBanned = "IsChatBanned";
// The settings panel's, as text: decimals for volumes and the UI scale, 0/1 for switches.
inline constexpr std::string_view SettingsMusicVolume = "SettingsMusicVolume";
// getPrefFloat returns 0 both for a volume of 0 and for one never saved. Where a default matters,
// getPrefString tells them apart, since a missing key gives empty text.
inline constexpr std::string_view SettingsSoundVolume = "SettingsSoundVolume";
// An unset switch reads as 0 through getPrefInt, just like one that was turned off.
inline constexpr std::string_view SettingsFullScreen = "SettingsFullScreen";
inline constexpr std::string_view SettingsVsync = "SettingsVsync";
inline constexpr std::string_view SettingsUiScale = "SettingsUiScale";
inline constexpr std::string_view SettingsFrameCap = "SettingsFrameCap";
inline constexpr std::string_view SettingsBackgroundFrameCap = "SettingsBackgroundFrameCap";
inline constexpr std::string_view SettingsShowPing = "SettingsShowPing";
inline constexpr std::string_view SettingsShowFrameRate = "SettingsShowFrameRate";

}  // namespace spire::pref_keys
