/*
 * Checks how long an Animator's triggers last, who hears them, and what a copy takes over. Each
 * test gets a new object with an Animator and advances time by calling Frame(). Two helper
 * components act inside the frame, one setting a trigger in Update and the other recording in
 * LateUpdate whether it is still set. A trigger is expected to end with the frame that could see
 * it, while its count stays.
 */
#include "engine/rig/animator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

// Fires a trigger in its Update and records what a later reader in the same frame saw.
struct FiresInUpdate : Component {
    Animator* animator = nullptr;
    std::string trigger;
    bool fire = false;
    void Update() override {
        if (fire) animator->SetTrigger(trigger);
        // Lowered at once, so raising it from a test sets the trigger in one frame only.
        fire = false;
    }
};
struct ReadsInLateUpdate : Component {
    Animator* animator = nullptr;
    std::vector<bool> seen;
    void LateUpdate() override { seen.push_back(animator->IsTriggerSet("Hit")); }
};

class AnimatorTest : public EngineTest {
  protected:
    // Declared before `animator`, whose initializer uses it; members are initialized in
    // declaration order.
    GameObject* object = GameObject::Create("Body");
    Animator* animator = object->AddComponent<Animator>();
};

TEST_F(AnimatorTest, TriggerSetDuringAFrameIsConsumedAtItsEnd) {
    auto* firer = object->AddComponent<FiresInUpdate>();
    auto* reader = object->AddComponent<ReadsInLateUpdate>();
    firer->animator = reader->animator = animator;
    firer->trigger = "Hit";
    Frame();  // both start
    firer->fire = true;
    Frame();
    Frame();
    // One entry per Frame(): not yet fired, fired in Update and seen later in the same frame, then
    // already consumed.
    EXPECT_EQ(reader->seen, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(animator->IsTriggerSet("Hit"));
    EXPECT_EQ(animator->TriggerCount("Hit"), 1);
}

TEST_F(AnimatorTest, TriggerSetBetweenFramesLastsThroughTheNextFrame) {
    auto* reader = object->AddComponent<ReadsInLateUpdate>();
    reader->animator = animator;
    Frame();
    animator->SetTrigger("Hit");
    EXPECT_TRUE(animator->IsTriggerSet("Hit"));
    EXPECT_EQ(animator->PendingTriggers(), (std::vector<std::string>{"Hit"}));
    Frame();
    EXPECT_FALSE(animator->IsTriggerSet("Hit"));
    EXPECT_TRUE(animator->PendingTriggers().empty());
    EXPECT_EQ(reader->seen, (std::vector<bool>{false, true}));

    // A reset withdraws the trigger but not its count, which stands at 2 after the two SetTrigger
    // calls in this test. A name that was never set counts 0.
    animator->SetTrigger("Hit");
    animator->ResetTrigger("Hit");
    EXPECT_FALSE(animator->IsTriggerSet("Hit"));
    EXPECT_EQ(animator->TriggerCount("Hit"), 2);
    EXPECT_EQ(animator->TriggerCount("Never"), 0);
}

TEST_F(AnimatorTest, ListenersHearTheirTriggerOrEveryTrigger) {
    std::vector<std::string> heard;
    // The returned id is what removes this listener later. The empty name used next subscribes to
    // every trigger.
    const int hit = animator->AddTriggerListener(
        "Hit", [&](const std::string& t) { heard.push_back("hit:" + t); });
    animator->AddTriggerListener("", [&](const std::string& t) { heard.push_back("any:" + t); });
    animator->SetTrigger("Hit");
    animator->SetTrigger("Attack");
    EXPECT_EQ(heard, (std::vector<std::string>{"hit:Hit", "any:Hit", "any:Attack"}));

    heard.clear();
    animator->RemoveTriggerListener(hit);
    animator->SetTrigger("Hit");
    EXPECT_EQ(heard, (std::vector<std::string>{"any:Hit"}));
    animator->RemoveAllTriggerListeners();
    animator->SetTrigger("Hit");
    // The one entry is left from the trigger before; after the removal nothing more is heard.
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(AnimatorTest, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    bool second = false;
    int selfRemoving = 0;
    int id = 0;
    // Registered first, so that its exception would stop the two listeners after it if it were not
    // caught.
    animator->AddTriggerListener(
        "Hit", [](const std::string&) { throw std::runtime_error("listener broke"); });
    // `id` is captured by reference because it gets its value only after the lambda is built. The
    // listener removes itself while the trigger is being delivered, which must not make the next
    // listener miss its turn.
    id = animator->AddTriggerListener("Hit", [&](const std::string&) {
        ++selfRemoving;
        animator->RemoveTriggerListener(id);
    });
    animator->AddTriggerListener("Hit", [&](const std::string&) { second = true; });
    // Marks the place in the log, so that only lines written by the calls below are searched.
    const uint64_t before = Debug::LineCount();
    animator->SetTrigger("Hit");
    // The second call shows that the removal took effect, as selfRemoving must stay at 1.
    animator->SetTrigger("Hit");
    EXPECT_TRUE(second);
    EXPECT_EQ(selfRemoving, 1);
    bool logged = false;
    for (const std::string& line : Debug::LinesSince(before))
        logged = logged || line.find("listener broke") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(AnimatorTest, InactiveAnimatorRecordsTriggersWithoutRunningListeners) {
    int heard = 0;
    animator->AddTriggerListener("", [&](const std::string&) { ++heard; });
    object->SetActive(false);
    animator->SetTrigger("Hit");
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(animator->IsTriggerSet("Hit"));
    object->SetActive(true);
    // Same check with the object active and only the component disabled, since either one must
    // silence the listeners.
    animator->SetEnabled(false);
    animator->SetTrigger("Hit");
    EXPECT_EQ(heard, 0);
    animator->SetEnabled(true);
    animator->SetTrigger("Hit");
    // Only the last of the three triggers is heard; those set while the animator was inactive or
    // disabled are not delivered afterwards.
    EXPECT_EQ(heard, 1);
}

TEST_F(AnimatorTest, ParametersAndCopies) {
    // Parameters that were never set read as false or zero.
    EXPECT_FALSE(animator->GetBool("Moving"));
    EXPECT_EQ(animator->GetInteger("State"), 0);
    EXPECT_EQ(animator->GetFloat("Speed"), 0.f);
    animator->SetBool("Moving", true);
    animator->SetInteger("State", 9);
    animator->SetFloat("Speed", 1.5f);
    int heard = 0;
    animator->AddTriggerListener("", [&](const std::string&) { ++heard; });

    // Copied after the parameters are set and the listener is added, so the checks can tell which
    // of them the copy takes over.
    GameObject* copy = GameObject::Instantiate(*object, {1, 2, 0});
    auto* copied = copy->GetComponent<Animator>();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->GetBool("Moving"));
    EXPECT_EQ(copied->GetInteger("State"), 9);
    EXPECT_EQ(copied->GetFloat("Speed"), 1.5f);
    copied->SetTrigger("Hit");
    EXPECT_EQ(heard, 0) << "listeners stay with the original";
    // The copy's trigger must not show up in the original's count either.
    EXPECT_EQ(animator->TriggerCount("Hit"), 0);
}

}  // namespace
}  // namespace spire::testing
