/*
 * Builds the real levels and small made-up maps, then examines the result through the same physics
 * queries a tap or a walker would use. At reports what stands at one point, Reachable spreads that
 * probe out from the arrival point, and NextToReached asks whether a thing can be walked up to.
 * The fixture owns the engine and a log sink, so a test can demand a quiet build or compare the
 * exact complaints. Parameterized checks run once per level scene; the others load one scene or
 * build a map from text.
 */
#include "world/level_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/tiled_map.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "world/level_builder.h"
#include "world/mob_spawner.h"
#include "world/scene_object.h"
#include "world/teleporter.h"

namespace spire::world {
namespace {

// Collects the warnings and errors logged while it is installed.
class LogProblems : public LogSink {
  public:
    // Registration follows the object's lifetime, so the sink is also removed when a failed ASSERT
    // ends the test early.
    LogProblems() { Debug::AddSink(this); }
    ~LogProblems() override { Debug::RemoveSink(this); }
    void Write(LogLevel level, const std::string& line) override {
        if (level != LogLevel::Info) lines.push_back(line);
    }
    std::string Joined() const {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
    std::vector<std::string> lines;
};

// Matches by substring, so TowerField, DungeonField, CaveField and Town all count as ground, while
// a tag such as TowerManager does not.
bool IsGroundTag(const std::string& tag) {
    return tag.find("Field") != std::string::npos || tag.find("Town") != std::string::npos;
}

// What a tap and a walker find at a point: the collider a tap picks, and whether any solid
// collider stands there.
struct PointReport {
    // Stays empty when no collider is under the point.
    std::string tapTag;
    bool onGround = false;
    bool blocked = false;
};

PointReport At(Vector2 p) {
    PointReport report;
    if (Collider2D* tapped = Physics2D::OverlapPoint(p))
        report.tapTag = tapped->GetGameObject()->Tag();
    // A tap yields one collider, but the ground may lie under something else, so a segment 0.001
    // units long is cast to list everything at the point. Solid colliders block whatever their
    // tag; triggers count as ground by tag, and other triggers are ignored. Both flags can be set
    // at once, as with a wall standing on ground.
    for (const RaycastHit2D& hit : Physics2D::LinecastAll(p, p + Vector2{0.001f, 0})) {
        if (!hit.collider->IsTrigger())
            report.blocked = true;
        else if (IsGroundTag(hit.collider->GetGameObject()->Tag()))
            report.onGround = true;
    }
    return report;
}

// Whole-unit cells a walker reaches from `start` over ground without meeting a solid collider.
std::set<std::pair<int, int>> Reachable(Vector2 start) {
    // Breadth-first search over whole-number points. The start cell is entered without a probe, so
    // a caller that needs it to be walkable must check it with At first.
    std::set<std::pair<int, int>> reached;
    const std::pair<int, int> first{static_cast<int>(std::lround(start.x)),
                                    static_cast<int>(std::lround(start.y))};
    std::deque<std::pair<int, int>> queue{first};
    reached.insert(first);
    // The cap ends the search on very large ground. It is tested once per cell taken from the
    // queue, and each cell adds at most four neighbours, so the result can end slightly above
    // 20000.
    while (!queue.empty() && reached.size() < 20000) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : steps) {
            const std::pair<int, int> next{x + s[0], y + s[1]};
            // Looked up before probing, which spares the physics queries for cells already
            // accepted. Rejected cells are not remembered and may be probed again from another
            // side.
            if (reached.count(next)) continue;
            const PointReport r =
                At({static_cast<float>(next.first), static_cast<float>(next.second)});
            if (!r.onGround || r.blocked) continue;
            reached.insert(next);
            queue.push_back(next);
        }
    }
    return reached;
}

// Accepts the rounded cell or any of its eight neighbours. Solid things such as portals block
// their own cell, so standing beside them has to be enough. For example, (2.4, 3.6) rounds to (2,
// 4), and a reached cell at (1, 3) satisfies it.
bool NextToReached(const std::set<std::pair<int, int>>& reached, Vector2 p) {
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (reached.count({x + dx, y + dy})) return true;
    return false;
}

Vector2 Position(const GameObject* object) {
    return object->GetTransform()->Position();
}

// Collects at most one T per object. The pointers belong to the engine's objects and are not to be
// kept once those are destroyed.
template <class T>
std::vector<T*> AllWith() {
    std::vector<T*> out;
    for (GameObject* object : Engine::Current().AllObjects())
        if (T* component = object->GetComponent<T>()) out.push_back(component);
    return out;
}

// Serves both TEST_P and TEST_F. Plain tests have no parameter and must not call GetParam, which
// is why Load takes the scene name as an argument. The sink is declared after the engine, so it is
// removed before the engine is destroyed and hears nothing of the engine's own teardown.
class LevelScenes : public ::testing::TestWithParam<std::string> {
  protected:
    Engine engine;
    LogProblems problems;

    // Scenes are registered before the start because they are started by name. One tick then runs
    // a frame, so problems logged while building or in that first frame are both caught.
    void Load(const std::string& name) {
        RegisterLevelScenes();
        engine.StartWithScene(name);
        engine.Tick(0.1f);
    }
};

TEST_P(LevelScenes, BuildsWalkableFromItsArrivalPoint) {
    const std::string name = GetParam();
    Load(name);
    EXPECT_TRUE(problems.lines.empty()) << problems.Joined();
    // rfind with position 0 is a prefix test: TowerFloor_1 gives TowerField, and a name that is
    // neither the town nor starts with Tower gives DungeonField.
    const std::string groundTag = name == kTownLevel            ? "Town"
                                  : name.rfind("Tower", 0) == 0 ? "TowerField"
                                                                : "DungeonField";

    // The ground is drawn as a few baked pictures, not one object per tile.
    const GameObject* ground = GameObject::Find("Ground");
    ASSERT_NE(ground, nullptr);
    const auto chunks = ground->GetComponentsInChildren<SpriteRenderer>();
    // The lower bound shows the ground is split into several pictures, the upper one that it was
    // not drawn tile by tile.
    EXPECT_GE(chunks.size(), 2u);
    EXPECT_LE(chunks.size(), 40u);
    ASSERT_NE(Camera::Main(), nullptr);

    // Players arrive on walkable ground of the level's own tag, with nothing solid there.
    const Vector2 arrival = SafePoint(name);
    // Reachable does not probe its start, so the arrival point is checked here on its own.
    const PointReport here = At(arrival);
    EXPECT_EQ(here.tapTag, groundTag);
    EXPECT_TRUE(here.onGround);
    EXPECT_FALSE(here.blocked);

    // From there every teleporter, its destination and every spawner can be walked to.
    const auto reached = Reachable(arrival);
    // An arrival point walled in on all sides would give a size of 1, so this catches a level
    // whose ground is cut off near the start.
    EXPECT_GT(reached.size(), 200u);
    const auto teleporters = AllWith<Teleporter>();
    ASSERT_FALSE(teleporters.empty());
    for (Teleporter* teleporter : teleporters) {
        GameObject* portal = teleporter->GetGameObject();
        EXPECT_EQ(portal->Tag(), "Teleporter");
        // The portal is solid, so a walker stops beside it and its own cell stays out of the
        // reached set.
        auto* collider = portal->GetComponent<BoxCollider2D>();
        ASSERT_NE(collider, nullptr);
        EXPECT_FALSE(collider->IsTrigger());
        EXPECT_TRUE(NextToReached(reached, Position(portal))) << portal->Name();
        GameObject* destination = portal->FindChild("DestinationPosition");
        ASSERT_NE(destination, nullptr) << portal->Name();
        // Unlike the portal, the destination must be free ground itself, because a player is put
        // down there.
        const PointReport there = At(Position(destination));
        EXPECT_TRUE(there.onGround && !there.blocked) << portal->Name();
        EXPECT_TRUE(NextToReached(reached, Position(destination))) << portal->Name();
        EXPECT_EQ(teleporter->teext->text, teleporter->Caption());
    }
    const auto spawners = AllWith<MobSpawner>();
    // The town is excused from the minimum, but any spawners it has still go through the checks
    // below.
    if (name != kTownLevel) {
        EXPECT_GE(spawners.size(), 3u);
    }
    for (MobSpawner* spawner : spawners) {
        EXPECT_FALSE(spawner->MobName.empty());
        EXPECT_GT(spawner->spawnCount, 0);
        EXPECT_TRUE(NextToReached(reached, Position(spawner->GetGameObject()))) << spawner->MobName;
    }

    // The ways out each level needs.
    auto count = [&](auto predicate) {
        // Counts the teleporters that satisfy the predicate, so each rule below can demand an
        // exact number.
        int n = 0;
        for (Teleporter* t : teleporters) n += predicate(*t) ? 1 : 0;
        return n;
    };
    // A tower floor needs exactly one way up and one way down. A second staircase in the same
    // direction fails just as a missing one does.
    if (name.rfind("TowerFloor_", 0) == 0) {
        EXPECT_EQ(count([](const Teleporter& t) { return t.FloorTeleporter && t.Upstairs; }), 1);
        EXPECT_EQ(count([](const Teleporter& t) { return t.FloorTeleporter && !t.Upstairs; }), 1);
    } else if (name.rfind("Dungeon_", 0) == 0) {
        EXPECT_EQ(count([](const Teleporter& t) { return t.DungeonTeleporter; }), 1);
    } else {
        // Inside the town teleporters only move players about, so they must be free.
        EXPECT_EQ(
            count([](const Teleporter& t) { return t.TeleportPrice == 0 && t.Caption().empty(); }),
            static_cast<int>(teleporters.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelScenes, ::testing::ValuesIn(LevelSceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The scene name becomes part of the test name, so it may hold only
                             // letters, digits and underscores, and no two scenes may share one.
                             return info.param;
                         });

TEST_F(LevelScenes, TownHasItsServiceCharactersAndParkedDoors) {
    Load(kTownLevel);
    for (const char* tag :
         {"Blacksmith", "GearMerchant", "SuppliesMerchant", "TowerManager", "Zeus"}) {
        const auto found = GameObject::FindGameObjectsWithTag(tag);
        // Exactly one: a missing character and a duplicated one both fail, and found[0] below is
        // valid.
        ASSERT_EQ(found.size(), 1u) << tag;
        GameObject* character = found[0];
        EXPECT_NE(character->GetComponent<DrawnRig>(), nullptr) << tag;
        // A solid collider makes the figure an obstacle to walkers as well as a target for taps.
        auto* collider = character->GetComponent<Collider2D>();
        ASSERT_NE(collider, nullptr) << tag;
        EXPECT_FALSE(collider->IsTrigger()) << tag;
        // A tap on the figure finds the character, not the ground under it.
        EXPECT_EQ(At(Position(character) + Vector2{0, 0.5f}).tapTag, tag);
        auto* label = character->FindChild<ui::Text>("Canvas/NameText");
        ASSERT_NE(label, nullptr) << tag;
        EXPECT_FALSE(label->text.empty());
    }

    const auto doors = GameObject::FindGameObjectsWithTag("DungeonDoor");
    ASSERT_FALSE(doors.empty());
    std::set<int> numbers;
    for (GameObject* door : doors) {
        // All doors share the origin, so their numbers are what tells them apart here.
        EXPECT_EQ(Position(door), Vector2(0, 0)) << door->Name();
        auto* placed = door->GetComponent<SceneObject>();
        ASSERT_NE(placed, nullptr);
        numbers.insert(placed->objectNumber);
    }
    // Numbered 1..N, once each, so every client addresses the same door by the same number.
    EXPECT_EQ(numbers.size(), doors.size());
    // Distinct numbers with least 1 and greatest N leave no gap: of three doors, 1, 2, 3 passes
    // and 1, 2, 4 fails on the last check. The set can't be empty here, since doors was asserted
    // non-empty.
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), static_cast<int>(doors.size()));

    // Free doors wait where nobody walks into them by accident.
    EXPECT_FALSE(Reachable(SafePoint(kTownLevel)).count({0, 0}));
    EXPECT_FALSE(GameObject::FindGameObjectsWithTag("Wall").empty());
}

TEST_F(LevelScenes, StandInCameraGivesWayToThePlayersCamera) {
    Load("TowerFloor_1");
    GameObject* standIn = GameObject::Find("StandInCamera");
    ASSERT_NE(standIn, nullptr);
    // Checked before the second camera exists, so the change seen at the end is due to that
    // camera.
    EXPECT_EQ(Camera::Main()->GetGameObject(), standIn);
    GameObject* own = GameObject::Create("PlayerCamera");
    // The tag is set before the camera is added, so the component never exists on an untagged
    // object.
    own->SetTag("MainCamera");
    own->AddComponent<Camera>();
    engine.Tick(0.1f);
    engine.Tick(0.1f);
    EXPECT_EQ(GameObject::Find("StandInCamera"), nullptr);
    EXPECT_EQ(Camera::Main()->GetGameObject(), own);
}

TEST_F(LevelScenes, MissingMapLeavesAnEmptyLevelAndSaysWhy) {
    // Has to be set before Load, which is when the map is looked for. The variable belongs to the
    // whole process, so it is removed straight after loading and later tests find their maps
    // again.
    setenv("SPIRE_CONTENT_DIR", "/nonexistent/spire-content", 1);
    Load("Dungeon_3");
    unsetenv("SPIRE_CONTENT_DIR");
    // One missing file must give one message, with no further complaints following from it. The
    // assertion also guards the index below.
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find(
                  "Dungeon_3: the level map cannot be used: "
                  "/nonexistent/spire-content/maps/Dungeon_3.tmj: cannot open the file"),
              std::string::npos)
        << problems.lines[0];
    EXPECT_EQ(GameObject::Find("Ground"), nullptr);
    // Even a level without a map has a main camera.
    EXPECT_NE(Camera::Main(), nullptr);
}

// A 6×4 map with the origin at the centre of cell (2, 2), its objects in map pixels.
std::string SmallMap(const std::string& objects) {
    std::string ground = "[";
    // Writes 24 ones, one for each cell of the 6 by 4 grid, with a comma before every entry but
    // the first.
    for (int i = 0; i < 24; ++i) ground += std::string(i ? "," : "") + "1";
    ground += "]";
    // The origin value 60 is two cells of 24 pixels plus half a cell. A pixel x becomes (x - 60) /
    // 24 and a pixel y becomes (60 - y) / 24. The objects text goes straight into a JSON array, so
    // its entries need commas between them and none after the last.
    return R"({"type": "map", "orientation": "orthogonal", "width": 6, "height": 4, "tilewidth": 24,
      "tileheight": 24, "infinite": false,
      "properties": [{"name": "originX", "type": "float", "value": 60},
                     {"name": "originY", "type": "float", "value": 60}],
      "tilesets": [{"firstgid": 1, "name": "terrain-cave", "tilewidth": 24, "tileheight": 24,
                    "columns": 8, "tilecount": 32, "image": "cave.png"}],
      "layers": [{"type": "tilelayer", "name": "Ground", "width": 6, "height": 4, "data": )" +
           ground + R"(},
                 {"type": "objectgroup", "name": "Objects", "objects": [)" +
           objects + "]}]}";
}

TEST_F(LevelScenes, FaultyObjectsAreLeftOutAndNamedTheRestIsBuilt) {
    // Objects 1, 2, 6 and 8 are valid and each of the others has one fault. Object 5 names object
    // 2 as its destination, which exists but is a rectangle rather than a point. Object 7 repeats
    // the number already held by object 6, so the earlier door keeps it.
    const std::string objects = R"(
      {"id": 1, "type": "Ground", "x": 0, "y": 0, "width": 144, "height": 96,
       "properties": [{"name": "tag", "type": "string", "value": "CaveField"}]},
      {"id": 2, "name": "Pillar", "type": "Wall", "x": 96, "y": 24, "width": 24, "height": 48},
      {"id": 3, "type": "Ground", "x": 0, "y": 0, "width": 24, "height": 24},
      {"id": 4, "name": "Oven", "type": "Furnace", "x": 0, "y": 0, "width": 24, "height": 24},
      {"id": 5, "name": "Gate", "type": "Teleporter", "x": 0, "y": 48, "width": 24, "height": 24,
       "properties": [{"name": "DestinationPosition", "type": "object", "value": 2}]},
      {"id": 6, "name": "DoorA", "type": "DungeonDoor", "x": 48, "y": 24, "width": 24, "height": 24,
       "properties": [{"name": "SceneObjectNumber", "type": "int", "value": 1}]},
      {"id": 7, "name": "DoorB", "type": "DungeonDoor", "x": 48, "y": 36, "width": 24, "height": 24,
       "properties": [{"name": "SceneObjectNumber", "type": "int", "value": 1}]},
      {"id": 8, "type": "MobSpawner", "x": 12, "y": 12, "point": true,
       "properties": [{"name": "MobName", "type": "string", "value": "Bat"},
                      {"name": "spawnCount", "type": "int", "value": 4}]},
      {"id": 9, "type": "MobSpawner", "x": 12, "y": 12, "point": true,
       "properties": [{"name": "MobName", "type": "int", "value": 4}]},
      {"id": 10, "type": "Prop", "x": 0, "y": 0, "width": 24, "height": 24,
       "properties": [{"name": "sprite", "type": "string", "value": "Spaceship"}]},
      {"id": 11, "name": "Slant", "type": "Wall", "x": 0, "y": 0, "width": 24, "height": 24,
       "rotation": 45})";
    // Calls the builder directly, without a scene. The second argument is the level name that
    // begins each expected message.
    BuildLevel(tiled::ParseMap(SmallMap(objects), "cave.tmj"), "Cave");
    engine.Tick(0.1f);

    // Every fault is named by level and object; nothing else is reported.
    const std::vector<std::string> expected = {
        "Cave: object 3 (Ground): missing property \"tag\"; left out",
        "Cave: object 4 (Furnace \"Oven\"): unknown object type; left out",
        "Cave: object 5 (Teleporter \"Gate\"): \"DestinationPosition\" does not name a point "
        "object; left out",
        "Cave: object 7 (DungeonDoor \"DoorB\"): \"SceneObjectNumber\" 1 is taken; left out",
        "Cave: object 9 (MobSpawner): property \"MobName\" is a whole number, not text; left out",
        "Cave: object 10 (Prop): unknown sprite \"Spaceship\"; left out",
        "Cave: object 11 (Wall \"Slant\"): rotated objects are not supported; left out",
    };
    // The counts must match before the lines are compared by index. Messages are expected in
    // object order, and find lets the logger put text around them.
    ASSERT_EQ(problems.lines.size(), expected.size()) << problems.Joined();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(problems.lines[i].find(expected[i]), std::string::npos) << problems.lines[i];

    // Map pixels became world units: the origin is the centre of cell (2, 2); y points up.
    EXPECT_EQ(At({0, 0}).tapTag, "CaveField");
    EXPECT_TRUE(At({2, 0.9f}).blocked);  // the pillar covers x 1.5..2.5, y -0.5..1.5
    // Just inside the pillar's lower edge at -0.5; the next probe at -0.6 is just outside it.
    EXPECT_TRUE(At({2, -0.4f}).blocked);
    EXPECT_FALSE(At({2, -0.6f}).blocked);
    EXPECT_FALSE(At({2.6f, 0}).blocked);
    // Ground and pillar overlap here, and the tap must pick the pillar.
    EXPECT_EQ(At({2, 0}).tapTag, "Wall");
    // The faulty teleporter is dropped whole, rather than built without a destination.
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Teleporter").size(), 0u);
    const auto doors = GameObject::FindGameObjectsWithTag("DungeonDoor");
    ASSERT_EQ(doors.size(), 1u);
    EXPECT_EQ(doors[0]->Name(), "DoorA");
    // DoorA spans x 48..72 and y 24..48 in pixels, so its bottom centre (60, 48) becomes (0, 0.5).
    EXPECT_EQ(Position(doors[0]), Vector2(0, 0.5f));  // the bottom centre of its rectangle
    const auto spawners = AllWith<MobSpawner>();
    // Object 8 survives; object 9, at the same point, has a number for its name and is dropped.
    ASSERT_EQ(spawners.size(), 1u);
    EXPECT_EQ(spawners[0]->MobName, "Bat");
    EXPECT_FLOAT_EQ(spawners[0]->spawnCount, 4);
    EXPECT_FLOAT_EQ(spawners[0]->spawnRange, 5);  // not in the map: the default
    // Pixel (12, 12) becomes ((12 - 60) / 24, (60 - 12) / 24), which is (-2, 2).
    EXPECT_EQ(Position(spawners[0]->GetGameObject()), Vector2(-2, 2));
}

}  // namespace
}  // namespace spire::world
