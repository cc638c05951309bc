/*
 * Carries a character record, whose fields arrive as text, into the preference store, with the
 * variant deciding which keys are touched. RefreshRecord logs in with the stored name and password
 * and hands the first record to CopyRecord, which walks the column table in spans and asks
 * RecordCopyWrites before it stores a column. The spans run in a fixed order because one step
 * reads back what an earlier one stored.
 */
#include "service/record_copy.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/numbers.h"
#include "model/item_codes.h"
#include "service/pref_keys.h"
#include "service/record_columns.h"
#include "service/service_worker.h"

namespace spire {

// Sorts the key into one of the withheld groups; a key in none of them is written by every
// variant. Going down the cases, each variant withholds one group more, so "SkillSlot2" passes for
// FloorRefresh but not for DungeonRefresh.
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
    // A whole number of the record; a bad one names its field.
    const auto whole = [](std::string_view key, const std::string& value, ColumnKind kind) {
        try {
            return kind == ColumnKind::Int32 ? int64_t{ParseInt(value)} : ParseLong(value);
        } catch (const ParseError& e) {
            throw ParseError("character record field \"" + std::string(key) + "\": " + e.what(),
                             value);
        }
    };
    // Each key is the field of the same name, stored as its column's kind says.
    const auto columns = Columns<LoginToGame_Return>();
    const auto copy = [&](std::string_view first, std::string_view last) {
        const auto named = [&](std::string_view name) {
            return std::find_if(columns.begin(), columns.end(),
                                [&](const auto& c) { return c.name == name; });
        };
        const auto from = named(first), to = named(last);
        // Checked before the loop, which stops only just past `to`: both names must exist, and
        // `first` must not stand after `last` in the table.
        if (from == columns.end() || to == columns.end())
            throw std::logic_error("the character record has no column " + std::string(first));
        for (auto c = from; c != std::next(to); ++c) {
            // The filter comes before the parse, so bad text under a withheld key does not throw.
            if (!RecordCopyWrites(variant, c->name)) continue;
            if (c->kind == ColumnKind::Text)
                W::setPrefString(c->name, c->Text(r));
            else
                W::setPrefInt(c->name, whole(c->name, c->Text(r), c->kind));
        }
    };

    // The steps in their order: a field that does not parse ends the copy there.
    copy(k::LastField, k::PlayerCurrentMana);
    // BaseLevel is stored ahead of the other levels because the slot sum below reads it back from
    // the store: a record with "30" slots and level "45" gives 30 + 45 / 20 = 32.
    copy(k::BaseLevel, k::BaseLevel);
    // One more inventory slot per 20 base levels.
    if (RecordCopyWrites(variant, k::BaseInventorySlot))
        W::setPrefInt(k::BaseInventorySlot,
                      whole(k::BaseInventorySlot, r.BaseInventorySlot, ColumnKind::Int32) +
                          IntDiv(W::getPrefInt(k::BaseLevel), 20));
    copy(k::BaseShopSlot, k::CurrentShopSlot);
    copy(k::BaseLevelExp, k::DefenseExpCap);
    copy(k::IsAdmin, k::IsConsealPower);
    copy(k::ZeusBuffTimer, k::ZeusBuffTimer);
    copy(k::ZeusBuffType, k::ZeusBuffType);
    // A stored 0 counts as no potion chosen; any other choice survives the copy.
    if (W::getPrefInt(k::SelectedHPPotion) == 0)
        W::setPrefInt(k::SelectedHPPotion, item_codes::kDefaultHealthPotion);
    if (W::getPrefInt(k::SelectedMPPotion) == 0)
        W::setPrefInt(k::SelectedMPPotion, item_codes::kDefaultManaPotion);
    copy(k::IsBanned, k::IsChatBanned);
    // Comes last, so a record that fails to parse leaves the remembered name and password as they
    // were.
    if (variant == RecordCopy::Login) {
        W::setPrefString(k::Username, typedUserName);
        W::setPrefString(k::Password, typedPassword);
    }
}

// Meant for the refresh variants: with Login, the typed arguments left at their empty defaults
// would replace the remembered name and password. A ParseError from the copy passes through to the
// caller.
bool RefreshRecord(RecordCopy variant) {
    const std::string username = ServiceWorker::getPrefString(pref_keys::Username);
    const std::string password = ServiceWorker::getPrefString(pref_keys::Password);
    const auto records = ServiceWorker::LoginToGame(username, password);
    if (records.empty()) return false;
    CopyRecord(records.front(), variant);
    return true;
}

}  // namespace spire
