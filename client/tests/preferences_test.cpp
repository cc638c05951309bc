// The preference store's accessors, the record copy in its six variants, and persistence across
// a restart.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

#include "engine/core/numbers.h"
#include "platform/settings_store.h"
#include "service/pref_keys.h"
#include "service/record_columns.h"
#include "service/record_copy.h"
#include "service_fixture.h"
#include "testsupport/temp_dir.h"

namespace spire::testing {
namespace {

using W = ServiceWorker;
namespace k = pref_keys;

// Checks the preference store behind ServiceWorker and CopyRecord, which writes a login record's
// text columns into it, with a RecordCopy variant choosing which keys are left alone. Character()
// builds a valid record, a test damages or changes a field, runs the copy and reads the keys back.
// RefreshRecord joins the two halves: it logs in with the stored name and password and copies the
// answer. The store is shared static state, so the tests that open or replace it themselves finish
// with UseMemoryPreferences().
class Preferences : public ServiceTest {};

// Integers are kept as decimal text in the same slot as strings, so either accessor can read what
// the other wrote. Text that is not a number reads as 0, and surrounding blanks are ignored.
TEST_F(Preferences, AccessorsGiveNeutralValuesAndShareTheTextSlot) {
    EXPECT_EQ(W::getPrefInt("NeverWritten"), 0);
    EXPECT_EQ(W::getPrefString("NeverWritten"), "");
    EXPECT_EQ(W::getPrefFloat("NeverWritten"), 0.0f);

    W::setPrefString("Word", "abc");
    EXPECT_EQ(W::getPrefInt("Word"), 0);
    W::setPrefString("Digits", " 42 ");
    EXPECT_EQ(W::getPrefInt("Digits"), 42);

    W::setPrefInt(k::PlayerGold, -5);
    EXPECT_EQ(W::getPrefString(k::PlayerGold), "-5");
    // The value is beyond 32 bits, so a narrower type anywhere on the way would change it.
    W::setPrefInt(k::PlayerGold, 9000000000);
    EXPECT_EQ(W::getPrefInt(k::PlayerGold), 9000000000);

    // 0.75 has an exact binary form, so the comparison needs no tolerance.
    W::setPrefFloat("Volume", 0.75f);
    EXPECT_EQ(W::getPrefFloat("Volume"), 0.75f);
    EXPECT_EQ(W::getPrefString("Volume"), "");  // the float slot is its own
}

LoginToGame_Return Character(const std::string& level, const std::string& slots) {
    LoginToGame_Return r;
    // Every column starts as "7", which parses as a number, so a column added later does not break
    // the copy. The tests use 7 as the mark of a copied figure.
    for (const auto& field : Columns<LoginToGame_Return>()) field.Text(r) = "7";
    r.LastField = "Tower_Floor_5";
    r.BaseLevel = level;
    r.BaseInventorySlot = slots;
    r.IsAdmin = "False";
    r.IsVIP = "True";
    r.IsHaveConsealPower = "True";
    r.IsConsealPower = "False";
    r.IsBanned = "False";
    r.IsChatBanned = "False";
    r.OnlineStatu = "Offline";
    return r;
}

// The slots stored are the record's own plus one for each full 20 levels: level 39 gives 20 + 1 =
// 21 and level 45 gives 20 + 2 = 22.
TEST_F(Preferences, TheLoginCopyStoresEveryKeyWithTheInventoryBonus) {
    struct Case {
        const char* level;
        int64_t slots;
    } cases[] = {{"19", 20}, {"20", 21}, {"39", 21}, {"45", 22}, {"0", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CopyRecord(Character(c.level, "20"), RecordCopy::Login, "deniz", "pass word");
        EXPECT_EQ(W::getPrefInt(k::BaseInventorySlot), c.slots);
        EXPECT_EQ(W::getPrefString(k::BaseLevel), c.level);
    }
    EXPECT_EQ(W::getPrefString(k::Username), "deniz");
    EXPECT_EQ(W::getPrefString(k::Password), "pass word");
    EXPECT_EQ(W::getPrefString(k::LastField), "Tower_Floor_5");
    EXPECT_EQ(W::getPrefInt(k::DefenseExpCap), 7);
    EXPECT_EQ(W::getPrefString(k::IsVIP), "True");
    EXPECT_EQ(W::getPrefString(k::IsBanned), "False");
    EXPECT_EQ(W::getPrefInt(k::ZeusBuffTimer), 7);
}

TEST_F(Preferences, PotionSelectionsGetADefaultOnlyWhenUnset) {
    // A stored 0 counts as unset just like a missing key, so mana falls back to 2 while the chosen
    // 46 survives the copy.
    W::setPrefInt(k::SelectedHPPotion, 46);
    W::setPrefInt(k::SelectedMPPotion, 0);
    CopyRecord(Character("1", "20"), RecordCopy::FieldRefresh);
    EXPECT_EQ(W::getPrefInt(k::SelectedHPPotion), 46);
    EXPECT_EQ(W::getPrefInt(k::SelectedMPPotion), 2);

    // Switching to a fresh memory store drops the values written above, so both defaults apply: 1
    // for health and 2 for mana.
    W::UseMemoryPreferences();  // both keys missing
    CopyRecord(Character("1", "20"), RecordCopy::PrivateRefresh);
    EXPECT_EQ(W::getPrefInt(k::SelectedHPPotion), 1);
    EXPECT_EQ(W::getPrefInt(k::SelectedMPPotion), 2);
}

TEST_F(Preferences, EachVariantLeavesItsSkippedKeysAlone) {
    // The order matters: each variant skips a leading part of this list, so a single count
    // describes it. FieldRefresh with 3 leaves Username, Password and LastField alone and writes
    // the rest.
    const std::vector<std::string_view> guarded = {
        k::Username,        k::Password,   k::LastField,          k::BaseShopSlot,
        k::CurrentShopSlot, k::SkillSlot1, k::SkillSlot2,         k::SkillSlot3,
        k::SkillSlot4,      k::IsVIP,      k::IsHaveConsealPower, k::IsConsealPower};
    struct Case {
        RecordCopy variant;
        size_t skipped;  // the first `skipped` keys of `guarded` are left alone
    } cases[] = {
        {RecordCopy::Login, 0},          {RecordCopy::RegionRefresh, 2},
        {RecordCopy::FieldRefresh, 3},   {RecordCopy::FloorRefresh, 5},
        {RecordCopy::DungeonRefresh, 9}, {RecordCopy::PrivateRefresh, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        // Every key is reset for each variant, or values from the previous copy would pass for
        // fresh writes. No copied value is "old", so that text means the key was not touched.
        for (std::string_view key : guarded) W::setPrefString(key, "old");
        CopyRecord(Character("1", "20"), c.variant, "new", "new");
        for (size_t i = 0; i < guarded.size(); ++i) {
            SCOPED_TRACE(guarded[i]);
            EXPECT_EQ(W::getPrefString(guarded[i]) == "old", i < c.skipped);
            // RecordCopyWrites has to agree with what the copy really did, key by key.
            EXPECT_EQ(RecordCopyWrites(c.variant, guarded[i]), i >= c.skipped);
        }
        EXPECT_EQ(W::getPrefInt(k::PlayerGold), 7);  // never skipped
    }
}

// The copy has no rollback: keys written before the bad number keep their new values, and those
// after it keep the old ones.
TEST_F(Preferences, ACopyStopsAtTheFirstMalformedNumber) {
    W::setPrefInt(k::PlayerGold, 1);
    W::setPrefInt(k::PlayerSoul, 1);
    W::setPrefInt(k::PlayerRuby, 1);
    LoginToGame_Return r = Character("1", "20");
    r.PlayerGold = "250";
    r.PlayerSoul = "lots";
    try {
        CopyRecord(r, RecordCopy::RegionRefresh);
        // Reached only when nothing was thrown, which would otherwise let the test pass without
        // checking the error.
        ADD_FAILURE() << "copied a malformed record";
    } catch (const ParseError& e) {
        // The message has to name the field, so that a bad record can be traced to its column.
        EXPECT_NE(std::string(e.what()).find("PlayerSoul"), std::string::npos) << e.what();
    }
    EXPECT_EQ(W::getPrefInt(k::PlayerGold), 250);
    EXPECT_EQ(W::getPrefInt(k::PlayerSoul), 1);
    EXPECT_EQ(W::getPrefInt(k::PlayerRuby), 1);
    // LastField comes before the gold in the copy's order, so it was already written when the
    // parse failed.
    EXPECT_EQ(W::getPrefString(k::LastField), "Tower_Floor_5");

    // A skipped field is not read, so its text does not matter.
    r.PlayerSoul = "3";
    r.BaseShopSlot = "many";
    EXPECT_NO_THROW(CopyRecord(r, RecordCopy::FloorRefresh));
}

// The copy's steps in their fixed order, over every field but OnlineStatu: a malformed number
// stops the copy, so each number field in turn shows which keys come before it.
TEST_F(Preferences, TheCopyWritesTheFieldsInTheOrderOfItsSteps) {
    // This list is the expected order itself. Moving a step in the copy means moving its entry
    // here.
    const std::vector<std::string_view> order = {
        k::LastField,
        k::LastPosX,
        k::LastPosY,
        k::LastPosZ,
        k::LastClass,
        k::TotalPower,
        k::WalkSpeed,
        k::SkillSlot1,
        k::SkillSlot2,
        k::SkillSlot3,
        k::SkillSlot4,
        k::PlayerGold,
        k::PlayerSoul,
        k::PlayerRuby,
        k::PlayerBaseHealth,
        k::PlayerCurrentHealth,
        k::PlayerBaseMana,
        k::PlayerCurrentMana,
        k::BaseLevel,
        k::BaseInventorySlot,
        k::BaseShopSlot,
        k::CurrentShopSlot,
        k::BaseLevelExp,
        k::BaseLevelExpCap,
        k::MeleeLevel,
        k::MeleeExp,
        k::MeleeExpCap,
        k::MagicLevel,
        k::MagicExp,
        k::MagicExpCap,
        k::DistanceLevel,
        k::DistanceExp,
        k::DistanceExpCap,
        k::DefenseLevel,
        k::DefenseExp,
        k::DefenseExpCap,
        k::IsAdmin,
        k::IsVIP,
        k::IsHaveConsealPower,
        k::IsConsealPower,
        k::ZeusBuffTimer,
        k::ZeusBuffType,
        k::IsBanned,
        k::IsChatBanned,
    };
    const auto columns = Columns<LoginToGame_Return>();
    // The one extra column is OnlineStatu, which has no entry in the list. A new column therefore
    // fails here until it is given a place.
    ASSERT_EQ(order.size() + 1, columns.size());
    for (size_t bad = 0; bad < order.size(); ++bad) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const auto& c) { return c.name == order[bad]; });
        ASSERT_NE(column, columns.end()) << order[bad];
        // A text column takes any content, so it cannot stop the copy and is covered only as a
        // neighbour of the number fields.
        if (column->kind == ColumnKind::Text) continue;
        SCOPED_TRACE(order[bad]);
        for (std::string_view key : order) W::setPrefString(key, "old");
        LoginToGame_Return r = Character("1", "20");
        column->Text(r) = "x";
        EXPECT_THROW(CopyRecord(r, RecordCopy::Login, "deniz", "pw"), ParseError);
        // Keys before the bad one must be new, the bad one and all after it old. With PlayerSoul
        // bad at index 12, entries 0 to 11 are written and the rest stay.
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(W::getPrefString(order[i]) == "old", i >= bad) << order[i];
    }
    // The loop only ever sees the last entries, IsBanned and IsChatBanned, left alone; one full
    // copy shows that they are written too.
    CopyRecord(Character("1", "20"), RecordCopy::Login, "deniz", "pw");
    for (std::string_view key : order) EXPECT_NE(W::getPrefString(key), "old") << key;
}

TEST_F(Preferences, ExitToLoginForgetsThePasswordButNotTheName) {
    CopyRecord(Character("1", "20"), RecordCopy::Login, "deniz", "pw");
    // An empty string stands for a forgotten password; the name stays so the login can offer it
    // again.
    W::setPrefString(k::Password, "");
    EXPECT_EQ(W::getPrefString(k::Password), "");
    EXPECT_EQ(W::getPrefString(k::Username), "deniz");
}

TEST_F(Preferences, ARefreshLogsInWithTheRememberedAccount) {
    // The quote in the name has to be doubled in the request, 'O''Neil', or it would end the
    // parameter early.
    W::setPrefString(k::Username, "O'Neil");
    W::setPrefString(k::Password, "p w");
    std::vector<std::pair<std::string, std::string>> columns;
    LoginToGame_Return fresh = Character("40", "10");
    fresh.LastField = "Town";
    // The answer row is built from the same column table the client reads with, so names and
    // fields cannot drift apart.
    for (const auto& field : Columns<LoginToGame_Return>())
        columns.emplace_back(std::string(field.name), field.Text(fresh));
    Serve({{"sp_PlayerLogin", Reply({Row(columns)})}});

    EXPECT_TRUE(RefreshRecord(RecordCopy::RegionRefresh));
    EXPECT_EQ(LastTarget(), Target("sp_PlayerLogin", "'O''Neil','p w'"));
    EXPECT_EQ(W::getPrefString(k::LastField), "Town");
    // The level bonus applies to a refresh as well: 10 + 40 / 20 = 12.
    EXPECT_EQ(W::getPrefInt(k::BaseInventorySlot), 12);

    // With no answer configured the login fails. The refresh then returns false before any key is
    // written, so the player keeps the last good record.
    Serve({});
    W::setPrefString(k::LastField, "kept");
    EXPECT_FALSE(RefreshRecord(RecordCopy::RegionRefresh));
    EXPECT_EQ(W::getPrefString(k::LastField), "kept");
}

// Two stores take part: ordinary keys go to a database in the folder and the password to a
// credentials file beside it, yet both are reached through the same accessors.
TEST(PreferenceStore, ARestartKeepsTheStoreAndTheRememberedPasswordOutsideIt) {
    TempDir folder;
    // Keep the desktop's own keyring out of it: the file store in the folder is used.
    const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    // The text is copied before unsetenv, because the pointer from getenv may not stay valid
    // afterwards. Later the pointer only tells whether there was a value to restore.
    const std::string savedBus = bus ? bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string error;
    ASSERT_TRUE(W::OpenPreferences(folder.Path(), error)) << error;
    W::setPrefString(k::Username, "deniz");
    W::setPrefString(k::Password, "s3cret pass");
    W::setPrefInt(k::PlayerGold, 1234);
    W::setPrefFloat("Volume", 0.5f);
    W::UseMemoryPreferences();  // the client stops
    // The memory store starts empty, so the values read after reopening can only come from the
    // folder.
    EXPECT_EQ(W::getPrefString(k::Username), "");

    ASSERT_TRUE(W::OpenPreferences(folder.Path(), error)) << error;
    EXPECT_EQ(W::getPrefString(k::Username), "deniz");
    EXPECT_EQ(W::getPrefString(k::Password), "s3cret pass");
    EXPECT_EQ(W::getPrefInt(k::PlayerGold), 1234);
    EXPECT_EQ(W::getPrefFloat("Volume"), 0.5f);
    W::UseMemoryPreferences();

    // The plain store never saw the password.
    auto plain = platform::SettingsStore::Open(folder.File("settings.sqlite"), error);
    ASSERT_TRUE(plain) << error;
    EXPECT_FALSE(plain->GetText(k::Password));
    EXPECT_EQ(plain->GetText(k::Username), "deniz");
    struct stat st {};
    ASSERT_EQ(stat(folder.File("credentials").c_str(), &st), 0);
    // The mask drops the file type bits; what is left must let the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
}

// A failed open must leave a working store behind, so the client can still run, though nothing it
// writes outlasts the session.
TEST(PreferenceStore, AnUnusableDataFolderIsReportedAndTheStoreStaysInMemory) {
    W::UseMemoryPreferences();
    std::string error;
    EXPECT_FALSE(W::OpenPreferences("/nonexistent/spire-data", error));
    EXPECT_FALSE(error.empty());
    W::setPrefString(k::Username, "deniz");
    EXPECT_EQ(W::getPrefString(k::Username), "deniz");
    W::UseMemoryPreferences();
}

}  // namespace
}  // namespace spire::testing
