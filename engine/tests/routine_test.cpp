/*
 * Checks at which frame a coroutine resumes after a wait and what ends it early. The fixture's
 * routines append a word to steps as they pass a wait, so a test reads both order and timing from
 * that vector. Tests start a routine on a component, advance the engine with Frame or Frames, and
 * compare steps and the handle's Done with what should have happened by then.
 */
#include "engine/core/routine.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/time.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

class RoutineTest : public EngineTest {
  protected:
    std::vector<std::string> steps;
    // The base class is constructed before this initializer runs, so EngineTest's constructor must
    // already leave the engine able to create objects; SetUp would come too late.
    Component* owner = GameObject::Create("owner")->AddComponent<Component>();

    Routine Steps(float seconds) {
        steps.push_back("first");
        co_await WaitSeconds(seconds);
        steps.push_back("after seconds");
        co_await WaitNextFrame();
        steps.push_back("after frame");
    }

    Routine Nested() {
        steps.push_back("nested first");
        co_await WaitNextFrame();
        steps.push_back("nested done");
    }

    Routine Outer() {
        steps.push_back("outer first");
        co_await Nested();
        steps.push_back("outer after nested");
    }

    Routine Failing() {
        steps.push_back("failing");
        co_await WaitNextFrame();
        throw std::runtime_error("parse error");
    }

    // There is no try block here, so the exception from Failing leaves through the co_await and
    // the push after it is skipped.
    Routine CatchesNothing() {
        co_await Failing();
        steps.push_back("must not run");
    }
};

TEST_F(RoutineTest, FirstStepRunsInsideStartCall) {
    owner->StartRoutine(Steps(0.25f));
    EXPECT_EQ(steps, (std::vector<std::string>{"first"}));
}

TEST_F(RoutineTest, WaitsResumeAfterGameTimeAndNextFrame) {
    RoutineHandle h = owner->StartRoutine(Steps(0.25f));
    // The wait of 0.25 s falls between two frame ends, so float rounding cannot shift the frame in
    // which it resumes.
    Frames(2);  // 0.2 s
    EXPECT_EQ(steps.size(), 1u);
    Frame();  // 0.3 s
    EXPECT_EQ(steps.back(), "after seconds");
    EXPECT_FALSE(h.Done());
    Frame();
    EXPECT_EQ(steps.back(), "after frame");
    EXPECT_TRUE(h.Done());
}

TEST_F(RoutineTest, ZeroSecondWaitStillWaitsAFrame) {
    owner->StartRoutine(Steps(0));
    EXPECT_EQ(steps.size(), 1u);
    Frame();
    EXPECT_EQ(steps.back(), "after seconds");
}

TEST_F(RoutineTest, NestedRoutineRunsAsPartOfCaller) {
    RoutineHandle h = owner->StartRoutine(Outer());
    EXPECT_EQ(steps, (std::vector<std::string>{"outer first", "nested first"}));
    // One frame finishes both routines: going back from Nested to Outer costs no extra frame.
    Frame();
    EXPECT_EQ(steps, (std::vector<std::string>{"outer first", "nested first", "nested done",
                                               "outer after nested"}));
    EXPECT_TRUE(h.Done());
}

TEST_F(RoutineTest, ErrorEndsTheRoutineAndItsCallerAndIsLogged) {
    const uint64_t before = Debug::LineCount();
    RoutineHandle h = owner->StartRoutine(CatchesNothing());
    Frame();
    EXPECT_TRUE(h.Done());
    EXPECT_EQ(steps, (std::vector<std::string>{"failing"}));
    auto lines = Debug::LinesSince(before);
    // The error passes through two routines but must be logged once.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("parse error"), std::string::npos);
}

TEST_F(RoutineTest, WaitUntilResumesWhenConditionHolds) {
    bool open = false;
    // The coroutine uses the closure's captures through the closure object, so the lambda is kept
    // in a local that outlives the frames run below.
    auto routine = [&]() -> Routine {
        co_await WaitUntil([&] { return open; });
        steps.push_back("opened");
    };
    owner->StartRoutine(routine());
    Frames(3);
    EXPECT_TRUE(steps.empty());
    open = true;
    Frame();
    EXPECT_EQ(steps, (std::vector<std::string>{"opened"}));
}

TEST_F(RoutineTest, RoutineEndsWithItsOwnerAndCanBeStopped) {
    // The owner goes at the end of the first frame, before the wait is over.
    RoutineHandle a = owner->StartRoutine(Steps(0.15f));
    GameObject::Destroy(owner->GetGameObject());
    // Left alive, the routine would pass 0.15 s in the second frame and finish in the third,
    // giving three entries.
    Frames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(a.Done());

    steps.clear();
    Component* other = GameObject::Create("other")->AddComponent<Component>();
    RoutineHandle b = other->StartRoutine(Steps(0.05f));
    b.Stop();
    Frames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(b.Done());
}

TEST_F(RoutineTest, RoutineMayStopItselfAndWaitForAnother) {
    // Declared before the lambda that captures it and assigned once StartRoutine returns. That is
    // early enough, because waiter first suspends on slow and reaches Stop in a later frame.
    RoutineHandle self;
    RoutineHandle slow = owner->StartRoutine(Steps(0.3f));
    auto waiter = [&]() -> Routine {
        co_await WaitForRoutine(slow);
        steps.push_back("slow finished");
        self.Stop();
        co_await WaitNextFrame();
        steps.push_back("must not run");
    };
    self = owner->StartRoutine(waiter());
    Frames(6);
    EXPECT_EQ(steps.back(), "slow finished");
    EXPECT_TRUE(self.Done());
}

TEST_F(RoutineTest, RoutinesOfUnloadedSceneEnd) {
    SceneManager::Register("Next", [](Scene&) {});
    RoutineHandle h = owner->StartRoutine(Steps(0.15f));
    // The load happens at the end of the first frame and takes the owner along, before the 0.15 s
    // are over.
    SceneManager::LoadScene("Next");
    Frames(3);
    EXPECT_TRUE(h.Done());
    EXPECT_EQ(steps.size(), 1u);
}

}  // namespace
}  // namespace spire::testing
