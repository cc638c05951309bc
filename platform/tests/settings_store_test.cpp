/*
 * Checks the settings store through its public calls: typed reads and writes, removal, reopening
 * and failed opens. The tests of slots and text use an in-memory store, while those about
 * persistence and bad files work on a path inside a temporary folder. A read that finds no value
 * of the requested type yields an empty result, which the tests tell apart from a stored empty
 * text.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temp_dir.h"

namespace spire::platform {
namespace {

using spire::testing::TempDir;

// Uses EXPECT because ASSERT needs a function returning void; a failed open therefore still
// returns null, and callers must assert the pointer before using it.
std::unique_ptr<SettingsStore> OpenOrFail(const std::string& path) {
    std::string error;
    auto store = SettingsStore::Open(path, error);
    EXPECT_TRUE(store) << error;
    return store;
}

TEST(SettingsStore, EachKeyHoldsOneSlotAndWritingAnotherReplacesIt) {
    auto store = OpenOrFail(":memory:");
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->GetText("Username"));
    EXPECT_FALSE(store->GetInt("Username"));

    ASSERT_TRUE(store->SetText("Username", "deniz"));
    EXPECT_EQ(store->GetText("Username"), "deniz");
    EXPECT_FALSE(store->GetInt("Username"));  // a text is not an integer slot

    ASSERT_TRUE(store->SetInt("Username", -7));
    EXPECT_FALSE(store->GetText("Username"));
    EXPECT_EQ(store->GetInt("Username"), -7);

    // 0.25 is exact in binary, so plain equality is enough here.
    ASSERT_TRUE(store->SetFloat("Volume", 0.25f));
    EXPECT_EQ(store->GetFloat("Volume"), 0.25f);
    EXPECT_FALSE(store->GetText("Volume"));

    ASSERT_TRUE(store->SetText("Empty", ""));
    EXPECT_EQ(store->GetText("Empty"), "");

    ASSERT_TRUE(store->Remove("Volume"));
    EXPECT_FALSE(store->GetFloat("Volume"));
}

TEST(SettingsStore, TextIsKeptByteForByte) {
    auto store = OpenOrFail(":memory:");
    ASSERT_TRUE(store);
    // The zero byte is appended separately because construction from a literal would stop at it
    // and lose the tail.
    const std::string odd =
        std::string("O'Neil; DROP TABLE settings; --\n\xc4\xb1") + '\0' + "tail";
    ASSERT_TRUE(store->SetText("key'with\"quotes", odd));
    EXPECT_EQ(store->GetText("key'with\"quotes"), odd);
    EXPECT_TRUE(store->SetText("after", "still works"));
    EXPECT_EQ(store->GetText("after"), "still works");
}

TEST(SettingsStore, ValuesSurviveReopening) {
    TempDir folder;
    const std::string path = folder.File("settings.sqlite");
    {
        // The inner scope destroys this store first, so the values below come from the file.
        auto store = OpenOrFail(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->SetText("LastField", "Tower_Floor_5"));
        ASSERT_TRUE(store->SetInt("Count", 3));
        ASSERT_TRUE(store->SetFloat("Ratio", 1.5f));
    }
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetText("LastField"), "Tower_Floor_5");
    EXPECT_EQ(store->GetInt("Count"), 3);
    EXPECT_EQ(store->GetFloat("Ratio"), 1.5f);
}

TEST(SettingsStore, AFileThatIsNotAStoreIsAnError) {
    TempDir folder;
    const std::string path = folder.File("settings.sqlite");
    // The temporary stream closes at the end of this statement, so the text is on disk before Open
    // reads it.
    std::ofstream(path) << "this is not a database, just some text that is long enough";
    std::string error;
    EXPECT_FALSE(SettingsStore::Open(path, error));
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_FALSE(SettingsStore::Open(folder.File("no/such/folder/s.sqlite"), error));
}

}  // namespace
}  // namespace spire::platform
