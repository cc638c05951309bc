#pragma once
// The record copy: a character record from LoginToGame written into the preference store, key by
// key in a fixed order. Each caller's variant leaves some keys out; a skipped key keeps its value.
#include <string_view>

#include "service/service_records.h"

namespace spire {

enum class RecordCopy {
    Login,           // every key, with the user name and password typed at the login
    RegionRefresh,   // not "Username", "Password"
    FieldRefresh,    // nor "LastField"
    FloorRefresh,    // nor "BaseShopSlot", "CurrentShopSlot"
    DungeonRefresh,  // nor "SkillSlot1" to "SkillSlot4"
    PrivateRefresh,  // nor "IsVIP", "IsHaveConsealPower", "IsConsealPower"
};

// Whether `variant` writes `key`.
bool RecordCopyWrites(RecordCopy variant, std::string_view key);

// Copies `r`. `typedUserName` and `typedPassword` are stored by the login variant only. A number
// field that does not parse throws ParseError: the keys before it keep their new values, the
// rest their old ones.
void CopyRecord(const LoginToGame_Return& r, RecordCopy variant,
                std::string_view typedUserName = {}, std::string_view typedPassword = {});

// A refresh: LoginToGame with the remembered "Username" and "Password", then the copy of its
// first record. False, with nothing copied, when the service returns no record.
bool RefreshRecord(RecordCopy variant);

}  // namespace spire
