// PickUpNewItem: how the local inventory list takes a new item between fetches, by the cases
// that decide between growing a stack, a new stack, a new item and leaving it on the ground.
#include <gtest/gtest.h>

#include "model/cross_scene.h"
#include "model/game_data.h"
#include "player/player_drop_collision_detector.h"

namespace spire {
namespace {

using Op = PickupRequest::Operation;

// The cases tell templates apart by number: 1 and 5 have rows in the fixture's template list,
// while 77 has none and serves only to fill slots.
constexpr int32_t kPotion = 1;  // stackable
constexpr int32_t kSword = 5;   // not stackable
constexpr int32_t kRing = 77;   // another template

// Fields go by position: item code, template, stack, stackable, name, type. The name and type 5
// repeat the fixture's row for this template, because SameEntries compares them too.
InventoryModel Potions(int32_t code, int32_t stack) {
    return {code, kPotion, stack, true, "Health Potion", 5};
}
InventoryModel Sword(int32_t code) {
    return {code, kSword, 1, false, "Short Sword", 2};
}
InventoryModel Ring() {
    return {90, kRing, 1, false, "Ring", 14};
}
// The copies are identical, item code 90 included, so only their number matters to a case.
std::vector<InventoryModel> Rings(size_t n) {
    return std::vector<InventoryModel>(n, Ring());
}
// Takes the list by value, so the entries are appended to a copy and the caller's list stays as it
// was.
std::vector<InventoryModel> Plus(std::vector<InventoryModel> list,
                                 std::initializer_list<InventoryModel> more) {
    list.insert(list.end(), more);
    return list;
}

// The template list is static and outlives a test, so shared state is reset on both sides of each
// one.
class DropPickupTest : public ::testing::Test {
  protected:
    DropPickupTest() {
        ResetCrossSceneStatics();
        // Installed after the reset, so the reset cannot undo it. Code 999 must stay out of this
        // list, since the last case depends on its being unknown.
        GameDataStatics::ItemsList = {
            {kPotion, "Health Potion", 5, "Potion", true},
            {kSword, "Short Sword", 2, "Sword", false},
        };
    }
    ~DropPickupTest() override { ResetCrossSceneStatics(); }
};

// Order counts, and the size check keeps b[i] in range. Only the six fields named here are
// compared; a difference in another one would go unnoticed.
bool SameEntries(const std::vector<InventoryModel>& a, const std::vector<InventoryModel>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        if (x.ItemCode != y.ItemCode || x.ItemTemplateCode != y.ItemTemplateCode ||
            x.Stack != y.Stack || x.Stackable != y.Stackable ||
            x.ItemTemplateName != y.ItemTemplateName || x.ItemTypeCode != y.ItemTypeCode)
            return false;
    }
    return true;
}

// A later stack with space is used only when the inventory is full: with stacks of 150 and 20 in 3
// entries, capacity 10 gives a third stack, capacity 3 turns 20 into 21.
TEST_F(DropPickupTest, TheInventoryListTakesOrLeavesANewItemByItsStacksAndItsRoom) {
    const InventoryModel placeholder{};
    InventoryModel newPotionStack = Potions(0, 1);
    struct Case {
        const char* name;
        std::vector<InventoryModel> before;
        // Compared with the entry count, placeholders included: 39 entries plus a stack and a
        // placeholder make 41, over 40.
        int64_t capacity;
        DroppedItem item;
        // The last figure is the resulting stack for PlayerCollectItem (149 + 1 = 150) but the
        // drop's level for PlayerDropNewItemFromMob. With nullopt, the list must also stay
        // unchanged.
        std::optional<PickupRequest> request;
        // A new stack appends itself and a placeholder; a new unstackable item appends the
        // placeholder alone.
        std::vector<InventoryModel> after;
    } cases[] = {
        {"39 of 40 entries: a new stackable template adds its stack and a placeholder",
         Rings(39),
         40,
         {kPotion, 1, 0},
         PickupRequest{Op::PlayerCollectItem, 0, kPotion, 1},
         Plus(Rings(39), {newPotionStack, placeholder})},
        {"41 of 40 entries after it: the next new item is refused",
         Plus(Rings(39), {newPotionStack, placeholder}),
         40,
         {kSword, 1, 4},
         std::nullopt,
         Plus(Rings(39), {newPotionStack, placeholder})},
        {"a stack below 150 grows by one, even in a full inventory",
         Plus(Rings(3), {Potions(11, 149)}),
         4,
         {kPotion, 1, 0},
         PickupRequest{Op::PlayerCollectItem, 11, kPotion, 150},
         Plus(Rings(3), {Potions(11, 150)})},
        {"a full first stack and a later stack of 20, with room: a third stack",
         {Potions(11, 150), Ring(), Potions(12, 20)},
         10,
         {kPotion, 1, 0},
         PickupRequest{Op::PlayerCollectItem, 0, kPotion, 1},
         {Potions(11, 150), Ring(), Potions(12, 20), newPotionStack, placeholder}},
        {"the same with a full inventory: the stack of 20 grows to 21",
         {Potions(11, 150), Ring(), Potions(12, 20)},
         3,
         {kPotion, 1, 0},
         PickupRequest{Op::PlayerCollectItem, 12, kPotion, 21},
         {Potions(11, 150), Ring(), Potions(12, 21)}},
        {"only full stacks in a full inventory: it stays",
         {Potions(11, 150), Ring()},
         2,
         {kPotion, 1, 0},
         std::nullopt,
         {Potions(11, 150), Ring()}},
        {"a template already held, not stackable: a new item of the drop's level",
         {Sword(31), Ring()},
         5,
         {kSword, 1, 12},
         PickupRequest{Op::PlayerDropNewItemFromMob, 0, kSword, 12},
         {Sword(31), Ring(), placeholder}},
        {"the same with a full inventory: it stays",
         {Sword(31), Ring()},
         2,
         {kSword, 1, 12},
         std::nullopt,
         {Sword(31), Ring()}},
        {"a template not held, not stackable",
         Rings(2),
         5,
         {kSword, 1, 7},
         PickupRequest{Op::PlayerDropNewItemFromMob, 0, kSword, 7},
         Plus(Rings(2), {placeholder})},
        {"a template the template list does not know, with room",
         Rings(2),
         5,
         {999, 1, 7},
         std::nullopt,
         Rings(2)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InventoryModel> list = c.before;
        // The call edits the list in place, so it has to run before the entries are compared.
        EXPECT_EQ(PickUpNewItem(list, c.capacity, c.item), c.request);
        EXPECT_TRUE(SameEntries(list, c.after)) << list.size() << " entries";
    }
}

}  // namespace
}  // namespace spire
