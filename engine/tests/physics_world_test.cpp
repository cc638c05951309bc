/*
 * Exercises PhysicsWorld through its public calls: contact begins, disabling and rebuilding
 * shapes, point, line and ray queries, and stale ids. A shared fixture owns one world and the name
 * tags hung on its shapes, so expectations are written as shape names rather than ids. Tests that
 * check contacts place or move bodies, advance the world in fixed steps, then drain the queued
 * begins and compare them with the expected names. Begins appear only after a Step, while queries
 * are expected to reflect creation, teleports and enabling at once. Draining matters to the order
 * of calls, since a later check counts only what began after the previous drain.
 */
#include "physics/physics_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spire::detail {
namespace {

// Sixty steps make one simulated second, so a body moving at 3 units per second covers 3 units in
// Steps(60).
constexpr float kDt = 1.f / 60.f;

// Shapes are tagged with these; tests read events and hits back as tag names.
struct Tag {
    std::string name;
};

class PhysicsWorldTest : public ::testing::Test {
  protected:
    std::optional<PhysicsWorld> storage{std::in_place};
    // Bound to the object inside the optional, so storage must be declared first. Rebuilding the
    // world in that same place lets the tests keep using this name.
    PhysicsWorld& world = *storage;
    // Owns the tags for the whole test. Reset leaves them alone, so the list just grows from case
    // to case.
    std::vector<std::unique_ptr<Tag>> tags;

    // A fresh, empty world in the same place (the world is neither copyable nor movable).
    void Reset() {
        storage.reset();
        storage.emplace();
    }

    // The world holds the returned raw pointer as userData. Allocating each tag separately keeps
    // its address fixed when the vector grows and moves its elements.
    Tag* NewTag(const std::string& name) {
        tags.push_back(std::make_unique<Tag>(Tag{name}));
        return tags.back().get();
    }
    // A body with one shape, tagged `name`.
    std::pair<BodyId, ShapeId> Add(const std::string& name, BodyKind kind, Vector2 at,
                                   ShapeGeometry geometry, bool isTrigger = false) {
        // The body itself carries no user data; the tag goes on the shape, which is what events
        // and hits report.
        BodyId body = world.CreateBody(kind, at, 0, nullptr);
        ShapeId shape = world.CreateShape(
            body, {.geometry = geometry, .isTrigger = isTrigger, .userData = NewTag(name)});
        return {body, shape};
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Step(kDt);
    }
    // "a+b" per begin, names in sorted order, with "(t)" for trigger pairs.
    std::vector<std::string> Begins() {
        std::vector<std::string> out;
        for (const ContactBegin& c : world.TakeContactBegins()) {
            // Both sides must carry a tag, which holds for shapes made through Add; a null
            // userData would be dereferenced here.
            std::string a = static_cast<Tag*>(c.userA)->name, b = static_cast<Tag*>(c.userB)->name;
            // Sorting the two names makes the result independent of which shape the world reports
            // as A, so "target" and "mover" still give "mover+target".
            if (b < a) std::swap(a, b);
            out.push_back(a + "+" + b + (c.isTrigger ? "(t)" : ""));
        }
        return out;
    }
    static std::vector<std::string> Names(const std::vector<Hit>& hits) {
        std::vector<std::string> out;
        for (const Hit& h : hits) out.push_back(static_cast<Tag*>(h.userData)->name);
        return out;
    }
    // PointQuery's null result becomes "none", so a miss can be listed in a table like any other
    // expected name.
    static std::string Name(void* userData) {
        return userData ? static_cast<Tag*>(userData)->name : "none";
    }
};

const CircleGeometry kUnitCircle{{0, 0}, 0.5f};
// The second pair is the full size, so this box reaches 0.5 from its centre on each axis.
const BoxGeometry kUnitBox{{0, 0}, {1, 1}, 0};
const CapsuleGeometry kCapsule{{0, 0}, {0.6f, 2.f}, CapsuleDirection::Vertical};

enum class Move { Teleport, Velocity };

// Moves `body` along x to `toX`, by teleport or by velocity, then lets the world settle a few
// steps.
void Travel(PhysicsWorld& world, BodyId body, Move move, float toX) {
    if (move == Move::Teleport) {
        world.SetBodyTransform(body, {toX, 0}, 0);
    } else {
        const float speed = toX > world.GetBodyPosition(body).x ? 6.f : -6.f;
        world.SetLinearVelocity(body, {speed, 0});
        // At 6 units per second the body advances 0.1 per step, so going from -4 to 4 takes about
        // 80 steps. The product stays positive until toX is reached in either direction, and the
        // cap of 600 steps ends the loop if something blocks the body.
        for (int i = 0; i < 600 && (toX - world.GetBodyPosition(body).x) * speed > 0; ++i)
            world.Step(kDt);
        // Stops the body so the settling steps below don't carry it further.
        world.SetLinearVelocity(body, {0, 0});
    }
    for (int i = 0; i < 5; ++i) world.Step(kDt);
}

TEST_F(PhysicsWorldTest, TriggerBeginsOncePerEntryForEveryBodyPairThatCanSense) {
    struct Case {
        const char* name;
        BodyKind moverKind;
        ShapeGeometry moverShape;
        bool moverTrigger;
        BodyKind targetKind;
        bool targetTrigger;
        Move move;
        // Used only as zero or non-zero: any other value expects a single begin per entry.
        int beginsPerEntry;  // 0: the pair never senses
    };
    const Case cases[] = {
        {"kinematic into static trigger", BodyKind::Kinematic, kUnitCircle, false, BodyKind::Static,
         true, Move::Teleport, 1},
        {"kinematic trigger over static solid", BodyKind::Kinematic, kUnitCircle, true,
         BodyKind::Static, false, Move::Teleport, 1},
        {"kinematic into kinematic trigger", BodyKind::Kinematic, kUnitBox, false,
         BodyKind::Kinematic, true, Move::Teleport, 1},
        {"dynamic into static trigger", BodyKind::Dynamic, kUnitCircle, false, BodyKind::Static,
         true, Move::Teleport, 1},
        {"kinematic through trigger by velocity", BodyKind::Kinematic, kUnitCircle, false,
         BodyKind::Static, true, Move::Velocity, 1},
        {"dynamic through trigger by velocity", BodyKind::Dynamic, kUnitBox, false,
         BodyKind::Static, true, Move::Velocity, 1},
        // Three Box2D fixtures, one shape: one begin.
        {"capsule into static trigger", BodyKind::Kinematic, kCapsule, false, BodyKind::Static,
         true, Move::Teleport, 1},
        {"capsule trigger through static box", BodyKind::Kinematic, kCapsule, true,
         BodyKind::Static, false, Move::Velocity, 1},
        {"static trigger onto static solid", BodyKind::Static, kUnitCircle, true, BodyKind::Static,
         false, Move::Teleport, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // The mover starts well clear of the target: at x = -4 a unit shape ends at -3.5, while
        // the target begins at -0.5.
        auto [mover, moverShape] = Add("mover", c.moverKind, {-4, 0}, c.moverShape, c.moverTrigger);
        Add("target", c.targetKind, {0, 0}, kUnitBox, c.targetTrigger);
        const std::vector<std::string> once = c.beginsPerEntry
                                                  ? std::vector<std::string>{"mover+target(t)"}
                                                  : std::vector<std::string>{};
        // Velocity moves pass through the target; teleports stop on it and stay a while.
        const float in = c.move == Move::Velocity ? 4.f : 0.f;
        const float out = c.move == Move::Velocity ? -4.f : -4.f;
        Travel(world, mover, c.move, in);
        // For teleports the shapes overlap throughout these extra steps, so a begin repeated on
        // each step of contact would show up as more than one entry.
        Steps(30);
        EXPECT_EQ(Begins(), once) << "first entry";
        Travel(world, mover, c.move, out);
        // A teleport jumps from the target straight to -4 and enters nothing. A velocity move goes
        // from 4 back to -4 through the target, which counts as a new entry.
        if (c.move == Move::Teleport)
            EXPECT_EQ(Begins(), std::vector<std::string>{}) << "leaving";
        else
            EXPECT_EQ(Begins(), once) << "passing back";
        Travel(world, mover, c.move, in);
        EXPECT_EQ(Begins(), once) << "second entry";
    }
}

TEST_F(PhysicsWorldTest, SolidPairsTouchOnlyWithADynamicBodyAndReportTheTriggerFlag) {
    struct Case {
        const char* name;
        BodyKind moverKind;
        bool moverTrigger;
        bool wallTrigger;
        std::vector<std::string> begins;
        bool stopsAtWall;
    };
    const Case cases[] = {
        {"dynamic into solid wall", BodyKind::Dynamic, false, false, {"mover+wall"}, true},
        {"dynamic into trigger wall", BodyKind::Dynamic, false, true, {"mover+wall(t)"}, false},
        {"dynamic trigger into solid wall",
         BodyKind::Dynamic,
         true,
         false,
         {"mover+wall(t)"},
         false},
        // Kinematic bodies pass through static solids without an event, as in Box2D.
        {"kinematic into solid wall", BodyKind::Kinematic, false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroys and rebuilds the world inside the optional, which remains engaged and so
        // destroys the new object at the end of the test. The two lines belong together: nothing
        // may use the world between them.
        world.~PhysicsWorld();
        new (&world) PhysicsWorld();
        auto [mover, moverShape] = Add("mover", c.moverKind, {-3, 0}, kUnitCircle, c.moverTrigger);
        Add("wall", BodyKind::Static, {0, 0}, BoxGeometry{{0, 0}, {1, 10}, 0}, c.wallTrigger);
        world.SetLinearVelocity(mover, {5, 0});
        // 90 steps at 5 units per second cover 7.5 units, so an unhindered mover ends near x =
        // 4.5. One stopped by the wall, whose near face is at -0.5, stays near -1, so the sign of
        // x tells the two apart.
        for (int i = 0; i < 90; ++i) {
            world.SetLinearVelocity(mover, {5, 0});  // keeps pressing against a solid wall
            world.Step(kDt);
        }
        EXPECT_EQ(Begins(), c.begins);
        EXPECT_EQ(world.GetBodyPosition(mover).x < 0, c.stopsAtWall)
            << world.GetBodyPosition(mover).x;
    }
}

TEST_F(PhysicsWorldTest, KinematicBodyPushesDynamicOnesAndKeepsItsVelocity) {
    auto [pusher, pusherShape] = Add("pusher", BodyKind::Kinematic, {-2, 0}, kUnitBox);
    auto [crate, crateShape] = Add("crate", BodyKind::Dynamic, {0, 0}, kUnitBox);
    world.SetLinearVelocity(pusher, {3, 0});
    // The gap between the facing sides is 1 unit, closed after about 20 steps; the remaining 40
    // are spent pushing, and must not add another begin. The pusher should end at -2 + 3 = 1 as if
    // nothing were in its way.
    Steps(60);
    EXPECT_EQ(Begins(), std::vector<std::string>{"crate+pusher"});
    EXPECT_NEAR(world.GetLinearVelocity(pusher).x, 3.f, 1e-4f);
    EXPECT_NEAR(world.GetBodyPosition(pusher).x, 1.f, 1e-2f);
    EXPECT_NEAR(world.GetBodyAngle(pusher), 0.f, 1e-4f);
    // Touching unit boxes have centres 1 apart; 0.9 leaves room for slight overlap while the crate
    // is being pushed.
    EXPECT_GT(world.GetBodyPosition(crate).x, world.GetBodyPosition(pusher).x + 0.9f);
}

TEST_F(PhysicsWorldTest, DisabledShapesAndBodiesAreOutOfTheWorldUntilReenabled) {
    auto [zone, zoneShape] =
        Add("zone", BodyKind::Static, {0, 0}, BoxGeometry{{0, 0}, {4, 4}, 0}, true);
    auto [mover, moverShape] = Add("mover", BodyKind::Kinematic, {-10, 0}, kUnitCircle);
    world.SetShapeEnabled(zoneShape, false);
    // The circle now sits in the middle of the 4 by 4 zone, so only the disabled flag can keep the
    // pair from beginning.
    world.SetBodyTransform(mover, {0, 0}, 0);
    Steps(10);
    EXPECT_EQ(Begins(), std::vector<std::string>{});
    // This point is inside the zone but outside the circle of radius 0.5, so the mover can't
    // answer in its place. The line cast at y = 1.5 misses the circle for the same reason.
    EXPECT_EQ(Name(world.PointQuery({1.5f, 1.5f})), "none");
    EXPECT_EQ(Names(world.LineCastAll({-5, 1.5f}, {5, 1.5f})), std::vector<std::string>{});

    // Re-enabling while overlapping begins on the very next Step and is queryable at once.
    world.SetShapeEnabled(zoneShape, true);
    EXPECT_EQ(Name(world.PointQuery({1.5f, 1.5f})), "zone");
    world.Step(kDt);
    EXPECT_EQ(Begins(), std::vector<std::string>{"mover+zone(t)"});

    world.SetBodyEnabled(mover, false);
    Steps(2);
    // Both shapes cover the origin and the smaller one wins a point query, so getting "zone" shows
    // that the mover is gone.
    EXPECT_EQ(Name(world.PointQuery({0, 0})), "zone");
    EXPECT_EQ(Names(world.LineCastAll({0, -5}, {0, 5})), std::vector<std::string>{"zone"});
    // Coming back counts as a fresh entry, although the mover never changed place.
    world.SetBodyEnabled(mover, true);
    world.Step(kDt);
    EXPECT_EQ(Begins(), std::vector<std::string>{"mover+zone(t)"});
}

TEST_F(PhysicsWorldTest, RebuildingATouchingShapeDoesNotBeginAgain) {
    auto [zone, zoneShape] = Add("zone", BodyKind::Static, {0, 0}, kUnitBox, true);
    // The circle's left edge is at 0.8 - 0.5 = 0.3, inside the box, whose right side is at 0.5.
    auto [mover, moverShape] = Add("mover", BodyKind::Kinematic, {0.8f, 0}, kUnitCircle);
    Steps(2);
    ASSERT_EQ(Begins(), std::vector<std::string>{"mover+zone(t)"});

    world.SetShapeGeometry(moverShape, CircleGeometry{{0, 0}, 0.6f});  // grows, still touching
    // The capsule is 0.6 wide, so its right side is at 0.3. The grown circle reaches left to 0.2,
    // which keeps the pair overlapping through each change.
    world.SetShapeGeometry(zoneShape, kCapsule);                       // becomes three fixtures
    world.SetBodyKind(zone, BodyKind::Kinematic);
    world.SetShapeTrigger(zoneShape, true);  // unchanged flag: no-op
    Steps(3);
    EXPECT_EQ(Begins(), std::vector<std::string>{});

    // The circle's left edge moves to 0.6, past the capsule's side at 0.3, so contact really ends.
    // The steps that follow let the world notice this before the shape grows again.
    world.SetShapeGeometry(moverShape, CircleGeometry{{0, 0}, 0.2f});  // shrinks apart
    Steps(2);
    world.SetShapeGeometry(moverShape, CircleGeometry{{0, 0}, 0.6f});  // touches again
    Steps(2);
    EXPECT_EQ(Begins(), std::vector<std::string>{"mover+zone(t)"});
}

TEST_F(PhysicsWorldTest, TurningAShapeIntoATriggerLetsAKinematicBodySenseAStaticOne) {
    Add("wall", BodyKind::Static, {0, 0}, kUnitBox);
    auto [ghost, ghostShape] = Add("ghost", BodyKind::Kinematic, {0.5f, 0}, kUnitCircle);
    Steps(3);
    EXPECT_EQ(Begins(), std::vector<std::string>{});
    // Neither body moves; the flag alone turns an overlap that gave no event into a begin on the
    // next step.
    world.SetShapeTrigger(ghostShape, true);
    world.Step(kDt);
    EXPECT_EQ(Begins(), std::vector<std::string>{"ghost+wall(t)"});
}

TEST_F(PhysicsWorldTest, PointQueryFindsTheSmallestEnabledShapeAtOnce) {
    Add("floor", BodyKind::Static, {0, 0}, BoxGeometry{{0, 0}, {20, 20}, 0}, true);
    Add("chest", BodyKind::Static, {3, 0}, BoxGeometry{{0, 0}, {2, 2}, 45});
    // The offset is local to the body, so the coin's centre is at (3.5, 0), inside both the chest
    // and the floor.
    Add("coin", BodyKind::Static, {3, 0}, CircleGeometry{{0.5f, 0}, 0.25f}, true);
    auto [npc, npcShape] = Add("npc", BodyKind::Kinematic, {-30, 0}, kCapsule);
    world.SetBodyTransform(npc, {-4, 0},
                           90);  // no Step: queries see the new place; capsule now lies along x

    struct Case {
        Vector2 point;
        const char* expected;
    };
    // (3.9, 0.9) lies outside the rotated box's corner.
    const Case cases[] = {
        {{3.5f, 0}, "coin"},   {{3, 1.3f}, "chest"}, {{3.9f, 0.9f}, "floor"}, {{-4.9f, 0}, "npc"},
        {{-4, 0.9f}, "floor"}, {{15, 0}, "none"},    {{-30, 0}, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Name(world.PointQuery(c.point)), c.expected) << c.point.x << "," << c.point.y;
    }
}

TEST_F(PhysicsWorldTest, LineCastReportsEachShapeOnceNearestFirstIncludingOneAroundTheStart) {
    // Along y = 0 from x = 0: inside "home", then a circle, a horizontal capsule, a trigger; a
    // disabled box and a box off the line are never hit. All created without a Step.
    Add("home", BodyKind::Static, {0, 0}, BoxGeometry{{0, 0}, {2, 2}, 0});
    Add("rock", BodyKind::Static, {3, 0}, CircleGeometry{{0, 0}, 0.5f});
    Add("worm", BodyKind::Kinematic, {6, 0},
        CapsuleGeometry{{0, 0}, {3, 1}, CapsuleDirection::Horizontal});
    Add("mist", BodyKind::Static, {9, 0}, kUnitBox, true);
    auto [off, offShape] = Add("off", BodyKind::Static, {7.5f, 0}, kUnitBox);
    world.SetShapeEnabled(offShape, false);
    Add("aside", BodyKind::Static, {5, 3}, kUnitBox);

    const std::vector<Hit> hits = world.LineCastAll({0, 0}, {10, 0});
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"home", "rock", "worm", "mist"}));
    // An assertion rather than an expectation, because the loop below indexes a table of four
    // entries by hit number.
    ASSERT_EQ(hits.size(), 4u);
    struct Expected {
        float distance;
        Vector2 point;
        Vector2 normal;
    };
    // A shape around the start reports distance 0, the start itself as the point and a normal
    // opposite to the cast. The others are hit at their near side, as the rock at 3 - 0.5 = 2.5
    // and the worm at 6 - 1.5 = 4.5.
    const Expected expected[] = {
        {0, {0, 0}, {-1, 0}},
        {2.5f, {2.5f, 0}, {-1, 0}},
        {4.5f, {4.5f, 0}, {-1, 0}},
        {8.5f, {8.5f, 0}, {-1, 0}},
    };
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(Names(hits)[i]);
        // Box2D polygons carry a 0.01 skin that ray casts ignore; tolerances cover float error.
        EXPECT_NEAR(hits[i].distance, expected[i].distance, 1e-3f);
        // The cast is 10 units long, so the fraction is the distance divided by 10.
        EXPECT_NEAR(hits[i].fraction, expected[i].distance / 10, 1e-4f);
        EXPECT_TRUE(hits[i].point == expected[i].point ||
                    Vector2::Distance(hits[i].point, expected[i].point) < 1e-3f);
        EXPECT_NEAR(hits[i].normal.x, expected[i].normal.x, 1e-4f);
        EXPECT_NEAR(hits[i].normal.y, expected[i].normal.y, 1e-4f);
    }

    // Backwards: the start is now inside nothing, the first crossing is the trigger's far side.
    EXPECT_EQ(Names(world.LineCastAll({10, 0}, {0, 0})),
              (std::vector<std::string>{"mist", "worm", "rock", "home"}));

    // RayCast is the first hit, from inside or from outside.
    struct RayCase {
        Vector2 origin, direction;
        float distance;
        const char* expected;
    };
    // From x = 1.5 the rock's edge is 1 unit away, so a reach of 0.5 finds nothing and a huge
    // reach still finds it. Zero distance reports a shape containing the origin, while a zero
    // direction gives no hit.
    const RayCase rays[] = {
        {{0, 0}, {1, 0}, 10, "home"},      {{1.5f, 0}, {1, 0}, 10, "rock"},
        {{1.5f, 0}, {1, 0}, 0.5f, "none"}, {{1.5f, 0}, {1, 0}, 1e30f, "rock"},
        {{5, 0}, {1, 0}, 0, "worm"},       {{1.5f, 0}, {0, 0}, 5, "none"},
    };
    for (const RayCase& r : rays) {
        std::optional<Hit> hit = world.RayCast(r.origin, r.direction, r.distance);
        EXPECT_EQ(hit ? Name(hit->userData) : "none", r.expected)
            << r.origin.x << " d=" << r.distance;
    }
    // The direction's length must not scale the result: with {2, 0} the distance is still 1 unit,
    // not 0.5.
    EXPECT_NEAR(world.RayCast({1.5f, 0}, {2, 0}, 10)->distance, 1.f, 1e-3f);
}

TEST_F(PhysicsWorldTest, DestroyingShapesDropsTheirQueuedBeginsAndIsSafeWhileHandlingEvents) {
    Add("mover", BodyKind::Kinematic, {0, 0}, kUnitCircle);
    auto [left, leftShape] = Add("left", BodyKind::Static, {-0.5f, 0}, kUnitBox, true);
    auto [right, rightShape] = Add("right", BodyKind::Static, {0.5f, 0}, kUnitBox, true);
    Add("top", BodyKind::Static, {0, 0.5f}, kUnitBox, true);
    // The mover overlaps left, right and top, so three begins are queued when the next two calls
    // destroy left and right.
    world.Step(kDt);
    world.DestroyShape(leftShape);
    world.DestroyBody(right);
    // The freed slots come back with new generations: the queued begins must not name the
    // newcomers.
    Add("newcomer", BodyKind::Static, {0, 0}, kUnitBox, true);
    EXPECT_FALSE(world.IsValid(leftShape));
    EXPECT_FALSE(world.IsValid(right));
    EXPECT_EQ(Begins(), std::vector<std::string>{"mover+top(t)"});

    // Handling begins by destroying and creating things, as game handlers do.
    world.Step(kDt);
    // The list is held by the test, so destroying and adding shapes inside the loop doesn't
    // disturb the iteration. The mover is still touching top, but that pair has already begun and
    // isn't reported again.
    std::vector<ContactBegin> begins = world.TakeContactBegins();
    ASSERT_EQ(begins.size(), 1u);  // the newcomer
    for (const ContactBegin& c : begins) {
        // These are the shapes of mover and newcomer, so the circle spawned next has only "top"
        // left to touch.
        world.DestroyShape(c.shapeA);
        world.DestroyShape(c.shapeB);
        Add("spawned", BodyKind::Kinematic, {0, 0}, kUnitCircle);
    }
    world.DestroyShape(leftShape);  // stale: ignored
    // The body behind this id was destroyed above, so the call must have no effect on the shapes
    // that remain.
    world.SetBodyTransform(right, {5, 5}, 0);
    Steps(2);
    EXPECT_EQ(Begins(), std::vector<std::string>{"spawned+top(t)"});
    // The point lies exactly on the circle's edge, which counts as inside. The circle's area is
    // about 0.79 against 1 for the box.
    EXPECT_EQ(Name(world.PointQuery({0, 0.5f})), "spawned");  // smaller than "top"
}

}  // namespace
}  // namespace spire::detail
