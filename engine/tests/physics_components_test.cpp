// Colliders, rigid bodies and queries as the game uses them: contact events on both sides,
// transforms followed and written back, switching off, and queries that see this frame's moves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

using Lines = std::vector<std::string>;

// Records the contacts its object hears as "<object> trigger|collision <other object>".
struct Watcher : Component {
    static inline Lines events;
    void OnTriggerEnter2D(Collider2D* other) override {
        events.push_back(GetGameObject()->Name() + " trigger " + other->GetGameObject()->Name());
    }
    void OnCollisionEnter2D(const Collision2D& c) override {
        // This side's collider is on this object or below it (the body's holder hears it too).
        EXPECT_TRUE(c.otherCollider->GetTransform()->IsChildOf(GetTransform()));
        EXPECT_EQ(c.gameObject, c.collider->GetGameObject());
        events.push_back(GetGameObject()->Name() + " collision " + c.gameObject->Name());
    }
};

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

enum class Body { None, Kinematic, Dynamic };
enum class Shape { Circle, Box, Capsule };

class PhysicsComponentsTest : public EngineTest {
  protected:
    void SetUp() override { Watcher::events.clear(); }

    // An object at `at` with a watcher, a collider of about one unit and the given body.
    GameObject* Make(const std::string& name, Vector2 at, Body body, bool trigger,
                     Shape shape = Shape::Circle, Transform* parent = nullptr) {
        GameObject* o = GameObject::Create(name, parent);
        o->GetTransform()->SetPosition(at);
        o->AddComponent<Watcher>();
        Collider2D* c = nullptr;
        switch (shape) {
            case Shape::Circle:
                c = o->AddComponent<CircleCollider2D>();
                break;
            case Shape::Box:
                c = o->AddComponent<BoxCollider2D>();
                break;
            case Shape::Capsule:
                c = o->AddComponent<CapsuleCollider2D>();
                break;
        }
        c->SetTrigger(trigger);
        if (body != Body::None)
            o->AddComponent<Rigidbody2D>()->SetBodyType(
                body == Body::Dynamic ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic);
        return o;
    }
    static void MoveTo(GameObject* o, Vector2 at) { o->GetTransform()->SetPosition(at); }
    static Lines TakeEvents() { return Sorted(std::exchange(Watcher::events, {})); }
    static std::string NameAt(Vector2 point) {
        Collider2D* c = Physics2D::OverlapPoint(point);
        return c ? c->GetGameObject()->Name() : "none";
    }
    static Lines Names(const std::vector<RaycastHit2D>& hits) {
        Lines out;
        for (const RaycastHit2D& h : hits) out.push_back(h.collider->GetGameObject()->Name());
        return out;
    }
};

TEST_F(PhysicsComponentsTest, ContactBeginsReachBothSidesOncePerEntry) {
    struct Case {
        const char* name;
        Body mover;
        bool moverTrigger;
        Body target;
        bool targetTrigger;
        Lines events;  // per entry
    };
    const Lines triggers{"mover trigger target", "target trigger mover"};
    const Lines collisions{"mover collision target", "target collision mover"};
    const Case cases[] = {
        {"kinematic solid into static trigger", Body::Kinematic, false, Body::None, true, triggers},
        {"kinematic trigger over static solid", Body::Kinematic, true, Body::None, false, triggers},
        {"kinematic into kinematic trigger", Body::Kinematic, false, Body::Kinematic, true,
         triggers},
        {"dynamic trigger into dynamic solid", Body::Dynamic, true, Body::Dynamic, false, triggers},
        {"dynamic solid into static solid", Body::Dynamic, false, Body::None, false, collisions},
        {"dynamic solid into kinematic solid", Body::Dynamic, false, Body::Kinematic, false,
         collisions},
        {"kinematic solid into static solid", Body::Kinematic, false, Body::None, false, {}},
        {"static trigger moved onto static solid", Body::None, true, Body::None, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* mover = Make("mover", {-10, 0}, c.mover, c.moverTrigger);
        GameObject* target = Make("target", {0, 0}, c.target, c.targetTrigger, Shape::Box);
        Frame();
        EXPECT_EQ(TakeEvents(), Lines{}) << "apart";
        MoveTo(mover, {0.2f, 0});
        Frame();
        EXPECT_EQ(TakeEvents(), c.events) << "entry";
        Frames(3);
        EXPECT_EQ(TakeEvents(), Lines{}) << "staying";
        MoveTo(mover, {-10, 0});
        Frame();
        MoveTo(mover, {0.2f, 0});
        Frame();
        EXPECT_EQ(TakeEvents(), c.events) << "second entry";
        GameObject::Destroy(mover);
        GameObject::Destroy(target);
        Frame();
    }
}

// The walking player: a kinematic body moved by its transform, a pickup trigger below it. The
// drop's trigger, the pickup child and the player (holder of the body) all hear the contact; the
// player's own colliders never touch each other.
struct Walker : Component {
    Vector2 goal;
    float step = 0.25f;
    void Update() override {
        Transform* t = GetTransform();
        const Vector3 p = t->Position();
        t->SetPosition(Vector3(Vector2::MoveTowards(p, goal, step)) + Vector3{0, 0, p.z});
    }
};

TEST_F(PhysicsComponentsTest, KinematicPlayerWalkingOntoStaticTrigger) {
    GameObject* player = Make("player", {-5, 0}, Body::Kinematic, false);
    GameObject* pickup =
        Make("pickup", {-5, 0}, Body::None, true, Shape::Circle, player->GetTransform());
    pickup->GetTransform()->SetLocalPosition({0, 0, 0});
    GameObject* gold = Make("gold", {0, 0}, Body::None, true, Shape::Box);
    gold->AddComponent<Watcher>()->SetEnabled(false);  // disabled components are not called
    player->AddComponent<Walker>()->goal = {0, 0};
    Frame();
    EXPECT_EQ(TakeEvents(), Lines{}) << "own colliders do not touch";

    // The circle (radius 0.5) reaches the box (half size 0.5) when the player is within 1 of it.
    int frames = 0;
    while (Watcher::events.empty() && frames++ < 40) Frame();
    const float x = player->GetTransform()->Position().x;
    EXPECT_GE(x, -1.f);
    EXPECT_LT(x, -1.f + 0.25f + 1e-4f) << "heard in the frame it first overlapped";
    // The player hears the pickup's contact too, as the holder of the body.
    EXPECT_EQ(TakeEvents(),
              (Lines{"gold trigger pickup", "gold trigger player", "pickup trigger gold",
                     "player trigger gold", "player trigger gold"}));
    Frames(30);
    EXPECT_EQ(TakeEvents(), Lines{});
    EXPECT_EQ(Vector2(player->GetTransform()->Position()), (Vector2{0, 0}));
    EXPECT_EQ(Vector2(pickup->GetTransform()->Position()), (Vector2{0, 0}));
}

TEST_F(PhysicsComponentsTest, DynamicBodyIsPushedBySolidsAndMovedByVelocity) {
    GameObject* wall = Make("wall", {0, 0}, Body::None, false, Shape::Box);
    wall->GetComponent<BoxCollider2D>()->SetSize({1, 10});
    GameObject* player = Make("player", {-3, 0}, Body::Dynamic, false);
    player->GetTransform()->SetPosition({-3, 0, -1});
    player->AddComponent<Walker>()->goal = {3, 0};
    Frames(40);
    // Walking teleports it into the wall every frame; the wall pushes it back out.
    const Vector3 p = player->GetTransform()->Position();
    EXPECT_LT(p.x, -0.9f);
    EXPECT_GT(p.x, -1.3f);
    EXPECT_NEAR(p.y, 0, 1e-3f);
    EXPECT_EQ(p.z, -1) << "depth is the transform's own";
    EXPECT_EQ(TakeEvents(), (Lines{"player collision wall", "wall collision player"}));

    // Velocity alone moves a dynamic body; the transform follows and Velocity reads back.
    GameObject* ball = Make("ball", {0, 20}, Body::Dynamic, false);
    auto* rb = ball->GetComponent<Rigidbody2D>();
    rb->SetVelocity({2, 0});
    Frames(10);
    EXPECT_NEAR(ball->GetTransform()->Position().x, 2.f, 1e-3f);
    EXPECT_NEAR(rb->Velocity().x, 2.f, 1e-4f);
    rb->MovePosition({-40, 20});
    EXPECT_EQ(NameAt({-40, 20}), "ball");
    Frame();
    EXPECT_NEAR(ball->GetTransform()->Position().x, -39.8f, 1e-3f);
}

TEST_F(PhysicsComponentsTest, KinematicBodyKeepsItsVelocityAndInactiveBodiesStop) {
    // A kinematic pusher moves by its velocity alone and is never slowed by what it pushes.
    GameObject* pusher = Make("pusher", {-3, 0}, Body::Kinematic, false, Shape::Box);
    GameObject* crate = Make("crate", {0, 0}, Body::Dynamic, false, Shape::Box);
    auto* rb = pusher->GetComponent<Rigidbody2D>();
    rb->SetVelocity({3, 0});
    Frames(20);
    EXPECT_NEAR(pusher->GetTransform()->Position().x, 3.f, 1e-3f);
    EXPECT_EQ(rb->Velocity(), (Vector2{3, 0}));
    EXPECT_GT(crate->GetTransform()->Position().x, 3.9f);
    EXPECT_EQ(TakeEvents(), (Lines{"crate collision pusher", "pusher collision crate"}));

    // An inactive object's body stands still and comes back where it was.
    rb->SetVelocity({0, 0});
    GameObject* ball = Make("ball", {0, 30}, Body::Dynamic, false);
    ball->GetComponent<Rigidbody2D>()->SetVelocity({1, 0});
    ball->SetActive(false);
    Frames(10);
    EXPECT_EQ(ball->GetTransform()->Position().x, 0.f);
    EXPECT_EQ(NameAt({0, 30}), "none");
    ball->SetActive(true);
    EXPECT_EQ(NameAt({0, 30}), "ball");
    Frames(10);
    EXPECT_NEAR(ball->GetTransform()->Position().x, 1.f, 1e-3f);
}

TEST_F(PhysicsComponentsTest, ComponentsWokenLaterInAnyOrderShareOneBody) {
    // Built inside an inactive parent: nothing is in the world until it is activated, and then the
    // collider (added before the rigidbody) rides on the rigidbody's body.
    GameObject* zone = Make("zone", {0, 0}, Body::None, true, Shape::Box);
    GameObject* parent = GameObject::Create("parent");
    parent->SetActive(false);
    GameObject* walker = GameObject::Create("walker", parent->GetTransform());
    walker->GetTransform()->SetPosition({-10, 0});
    walker->AddComponent<Watcher>();
    walker->AddComponent<CircleCollider2D>();
    walker->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    EXPECT_EQ(NameAt({-10, 0}), "none");
    parent->SetActive(true);
    EXPECT_EQ(NameAt({-10, 0}), "walker");
    MoveTo(walker, {0, 0});
    Frame();
    EXPECT_EQ(TakeEvents(), (Lines{"walker trigger zone", "zone trigger walker"}));

    // A copy carries its own body of the same kind.
    GameObject* copy = GameObject::Instantiate(*walker, {-10, 5});
    EXPECT_EQ(copy->GetComponent<Rigidbody2D>()->BodyType(), RigidbodyType2D::Kinematic);
    Frame();
    MoveTo(copy, {0, 0});
    Frame();
    EXPECT_EQ(TakeEvents(), Lines{"zone trigger walker"}) << "the watcher is not copyable";
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0.3f})->GetGameObject(), walker)
        << "the older of two equal circles";
    (void)zone;
}

TEST_F(PhysicsComponentsTest, SwitchedOffCollidersGetNoEventsAndNoHits) {
    struct Case {
        const char* name;
        std::function<void(GameObject* zone)> off;
        std::function<void(GameObject* zone)> on;  // empty: gone for good
    };
    const Case cases[] = {
        {"collider disabled",
         [](GameObject* z) { z->GetComponent<Collider2D>()->SetEnabled(false); },
         [](GameObject* z) { z->GetComponent<Collider2D>()->SetEnabled(true); }},
        {"object deactivated", [](GameObject* z) { z->SetActive(false); },
         [](GameObject* z) { z->SetActive(true); }},
        {"parent deactivated",
         [](GameObject* z) { z->GetTransform()->Parent()->GetGameObject()->SetActive(false); },
         [](GameObject* z) { z->GetTransform()->Parent()->GetGameObject()->SetActive(true); }},
        {"collider destroyed",
         [](GameObject* z) { GameObject::Destroy(z->GetComponent<Collider2D>()); }, nullptr},
        {"object destroyed", [](GameObject* z) { GameObject::Destroy(z); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* holder = GameObject::Create("holder");
        GameObject* zone =
            Make("zone", {0, 0}, Body::None, true, Shape::Box, holder->GetTransform());
        zone->GetComponent<BoxCollider2D>()->SetSize({2, 2});
        GameObject* mover = Make("mover", {-10, 0}, Body::Kinematic, false);
        c.off(zone);
        Frame();
        MoveTo(mover, {0, 0});
        Frame();
        EXPECT_EQ(TakeEvents(), Lines{});
        EXPECT_EQ(NameAt({0.9f, 0.9f}), "none");
        EXPECT_EQ(Names(Physics2D::LinecastAll({-5, 0.9f}, {5, 0.9f})), Lines{});
        if (c.on) {
            // Back on while the mover stands inside: a new entry, and hits again at once.
            c.on(zone);
            EXPECT_EQ(NameAt({0.9f, 0.9f}), "zone");
            EXPECT_EQ(Names(Physics2D::LinecastAll({-5, 0.9f}, {5, 0.9f})), Lines{"zone"});
            Frame();
            EXPECT_EQ(TakeEvents(), (Lines{"mover trigger zone", "zone trigger mover"}));
        }
        GameObject::Destroy(holder);
        GameObject::Destroy(mover);
        Frame();
    }
}

// Removes (destroys or deactivates) whatever it hears entering.
struct Remover : Component {
    bool deactivate = false;
    void OnTriggerEnter2D(Collider2D* other) override {
        GameObject* o = other->GetGameObject();
        Watcher::events.push_back(GetGameObject()->Name() + " removes " + o->Name());
        if (deactivate)
            o->SetActive(false);
        else
            GameObject::Destroy(o);
    }
};

TEST_F(PhysicsComponentsTest, HandlerRemovingAnObjectEndsItsContactsInTheSameFrame) {
    for (bool deactivate : {false, true}) {
        SCOPED_TRACE(deactivate ? "deactivate" : "destroy");
        // p walks into z and w at once; z and p remove what they hear, w only watches. Whatever
        // order the begins come in, nobody hears of a removed object afterwards, nor does it hear
        // anything.
        GameObject* z = Make("z", {0, 0}, Body::None, true);
        GameObject* w = Make("w", {0, 0}, Body::None, true, Shape::Box);
        GameObject* p = Make("p", {-10, 0}, Body::Kinematic, false);
        z->AddComponent<Remover>()->deactivate = deactivate;
        p->AddComponent<Remover>()->deactivate = deactivate;
        const Ref<GameObject> refs[] = {z->SelfRef(), w->SelfRef(), p->SelfRef()};
        Frame();
        ASSERT_EQ(TakeEvents(), Lines{});
        MoveTo(p, {0, 0});
        Frame();
        const Lines events = std::exchange(Watcher::events, {});
        Lines removed;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].find(" removes ") == std::string::npos) continue;
            const std::string gone = events[i].substr(events[i].rfind(' ') + 1);
            removed.push_back(gone);
            for (size_t j = i + 1; j < events.size(); ++j) {
                EXPECT_NE(events[j].rfind(gone + " ", 0), 0u) << ::testing::PrintToString(events);
                EXPECT_FALSE(events[j].ends_with(" " + gone)) << ::testing::PrintToString(events);
            }
        }
        // z and p met: exactly one of them removed the other.
        EXPECT_EQ(std::count(removed.begin(), removed.end(), "z") +
                      std::count(removed.begin(), removed.end(), "p"),
                  1)
            << ::testing::PrintToString(events);
        for (const Ref<GameObject>& ref : refs) {
            const bool isRemoved =
                ref && std::find(removed.begin(), removed.end(), ref->Name()) != removed.end();
            if (!ref) continue;
            EXPECT_EQ(ref->ActiveInHierarchy(), !isRemoved) << ref->Name();
            GameObject::Destroy(ref.Get());
        }
        if (!deactivate) {
            EXPECT_EQ(std::count_if(std::begin(refs), std::end(refs), [](auto& r) { return !r; }),
                      static_cast<long>(removed.size()));
        }
        Frame();
    }
}

// Destroys the whole character (the root) whose part it hears.
struct RootRemover : Component {
    void OnTriggerEnter2D(Collider2D* other) override {
        GameObject* root = other->GetTransform()->Root()->GetGameObject();
        Watcher::events.push_back(GetGameObject()->Name() + " removes " + root->Name());
        GameObject::Destroy(root);
    }
};

TEST_F(PhysicsComponentsTest, DestroyingACharacterSilencesAllItsParts) {
    // Two parts of one character enter the trap in the same frame: the first contact destroys the
    // character, so the second is dropped and no part hears anything after that.
    GameObject* trap = Make("trap", {0, 0}, Body::None, true, Shape::Box);
    trap->GetComponent<BoxCollider2D>()->SetSize({4, 4});
    trap->AddComponent<RootRemover>();
    GameObject* hero = GameObject::Create("hero");
    hero->GetTransform()->SetPosition({-10, 0});
    hero->AddComponent<Watcher>();
    hero->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    for (const char* name : {"head", "feet"}) {
        GameObject* part =
            Make(name, {-10, 0}, Body::None, false, Shape::Circle, hero->GetTransform());
        part->GetTransform()->SetLocalPosition({0, name[0] == 'h' ? 1.f : -1.f, 0});
    }
    const Ref<GameObject> ref = hero->SelfRef();
    Frame();
    MoveTo(hero, {0, 0});
    Frame();
    const Lines events = std::exchange(Watcher::events, {});
    EXPECT_EQ(std::count(events.begin(), events.end(), "trap removes hero"), 1)
        << ::testing::PrintToString(events);
    const auto removal = std::find(events.begin(), events.end(), "trap removes hero");
    for (auto e = removal; e != events.end(); ++e)
        EXPECT_EQ(e->rfind("trap ", 0), 0u) << "after the removal: " << *e;
    EXPECT_FALSE(ref);
}

// Moves the wall and then looks along the line, in the same Update.
struct Looker : Component {
    GameObject* wall = nullptr;
    Vector2 wallAt;
    Lines seen;
    void Update() override {
        wall->GetTransform()->SetPosition(wallAt);
        seen = Lines{};
        for (const RaycastHit2D& h : Physics2D::LinecastAll({-5, 0}, {5, 0}))
            seen.push_back(h.collider->GetGameObject()->Name());
    }
};

TEST_F(PhysicsComponentsTest, QueriesSeeCollidersWhereTheyAreThisFrame) {
    GameObject* wall = Make("wall", {0, 50}, Body::None, false, Shape::Box);
    auto* looker = GameObject::Create("looker")->AddComponent<Looker>();
    looker->wall = wall;
    looker->wallAt = {1, 0};
    Frame();
    EXPECT_EQ(looker->seen, Lines{"wall"});
    looker->wallAt = {1, 50};
    Frame();
    EXPECT_EQ(looker->seen, Lines{});

    // Between frames too, and a child follows its parent.
    GameObject* parent = GameObject::Create("parent");
    GameObject* post =
        Make("post", {0, 0}, Body::None, false, Shape::Capsule, parent->GetTransform());
    post->GetTransform()->SetLocalPosition({3, 0, 0});
    GameObject* rock = Make("rock", {-2, 0}, Body::None, true);
    parent->GetTransform()->SetPosition({0, 10});
    EXPECT_EQ(NameAt({3, 10}), "post");
    parent->GetTransform()->SetPosition({0, 0});

    // Nearest first, one hit per collider (the capsule is three Box2D fixtures), triggers included.
    EXPECT_EQ(Names(Physics2D::LinecastAll({-5, 0}, {5, 0})), (Lines{"rock", "post"}));
    EXPECT_EQ(Names(Physics2D::LinecastAll({5, 0}, {-5, 0})), (Lines{"post", "rock"}));
    const RaycastHit2D first = Physics2D::Linecast({-5, 0}, {5, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(first.collider->GetGameObject(), rock);
    EXPECT_NEAR(first.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(first.point.x, -2.5f, 1e-3f);

    // A zero-length ray is a click: what is at the origin, the smallest when several are.
    GameObject* field = Make("field", {0, 0}, Body::None, true, Shape::Box);
    field->GetComponent<BoxCollider2D>()->SetSize({20, 20});
    const RaycastHit2D click = Physics2D::Raycast({-2, 0.1f}, {0, 0}, 0);
    ASSERT_TRUE(click);
    EXPECT_EQ(click.collider->GetGameObject(), rock);
    EXPECT_EQ(NameAt({-2, 0.1f}), "rock");
    EXPECT_EQ(NameAt({6, 6}), "field");
    EXPECT_FALSE(Physics2D::Raycast({30, 30}, {0, 0}, 0));
    EXPECT_EQ(NameAt({30, 30}), "none");
}

TEST_F(PhysicsComponentsTest, ScaleChangesTheShape) {
    GameObject* ball = Make("ball", {0, 0}, Body::None, true);
    EXPECT_EQ(NameAt({1.2f, 0}), "none");
    ball->GetTransform()->SetLocalScale({3, 1, 1});  // a circle takes the larger factor
    EXPECT_EQ(NameAt({0, 1.2f}), "ball");
    ball->GetTransform()->SetLocalScale({1, 1, 1});
    EXPECT_EQ(NameAt({0, 1.2f}), "none");

    // A parent's scale, a mirrored one included, scales and moves the child's offset shape.
    GameObject* parent = GameObject::Create("parent");
    parent->GetTransform()->SetPosition({0, 10});
    GameObject* box = Make("box", {0, 0}, Body::None, true, Shape::Box, parent->GetTransform());
    box->GetTransform()->SetLocalPosition({0, 0, 0});
    box->GetComponent<BoxCollider2D>()->SetOffset({1, 0});
    EXPECT_EQ(NameAt({1.4f, 10}), "box");
    parent->GetTransform()->SetLocalScale({-2, 1, 1});
    EXPECT_EQ(NameAt({1.4f, 10}), "none");
    EXPECT_EQ(NameAt({-2.9f, 10}), "box");
    EXPECT_EQ(NameAt({-2, 10.4f}), "box");
    EXPECT_EQ(NameAt({-2, 10.6f}), "none");

    // A trigger growing over a body begins a contact.
    Make("mover", {0, -20}, Body::Kinematic, false);
    GameObject* aura = Make("aura", {3, -20}, Body::None, true);
    Frame();
    EXPECT_EQ(TakeEvents(), Lines{});
    aura->GetTransform()->SetLocalScale({6, 6, 1});
    Frame();
    EXPECT_EQ(TakeEvents(), (Lines{"aura trigger mover", "mover trigger aura"}));

    // Size set through the collider applies at once.
    aura->GetComponent<CircleCollider2D>()->SetRadius(0.1f);
    EXPECT_EQ(NameAt({4, -20}), "none");
    EXPECT_EQ(NameAt({3.5f, -20}), "aura");
}

TEST_F(PhysicsComponentsTest, RotationTurnsShapesWithTheirObject) {
    // A static box turned a quarter: tall instead of wide.
    GameObject* plank = Make("plank", {0, 0}, Body::None, true, Shape::Box);
    plank->GetComponent<BoxCollider2D>()->SetSize({4, 0.5f});
    EXPECT_EQ(NameAt({1.5f, 0}), "plank");
    plank->GetTransform()->SetRotation(90);
    EXPECT_EQ(NameAt({1.5f, 0}), "none");
    EXPECT_EQ(NameAt({0, 1.5f}), "plank");

    // Parts of a turned holder: a box and a capsule offset along the holder's x, which now points
    // up, both on the holder's one body.
    GameObject* holder = GameObject::Create("holder");
    holder->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    holder->GetTransform()->SetPosition({0, 20});
    GameObject* arm = Make("arm", {0, 0}, Body::None, true, Shape::Box, holder->GetTransform());
    arm->GetTransform()->SetLocalPosition({2, 0, 0});
    arm->GetComponent<BoxCollider2D>()->SetSize({2, 0.5f});
    GameObject* tail =
        Make("tail", {0, 0}, Body::None, true, Shape::Capsule, holder->GetTransform());
    tail->GetTransform()->SetLocalPosition({-2, 0, 0});
    tail->GetTransform()->SetLocalRotation(90);  // lies along the holder's x
    tail->GetComponent<CapsuleCollider2D>()->SetSize({0.5f, 2});
    EXPECT_EQ(NameAt({2.8f, 20}), "arm");
    EXPECT_EQ(NameAt({-2.8f, 20}), "tail");
    holder->GetTransform()->SetRotation(90);
    EXPECT_EQ(NameAt({2.8f, 20}), "none");
    EXPECT_EQ(NameAt({0, 22.8f}), "arm");
    EXPECT_EQ(NameAt({0.4f, 22}), "none");
    EXPECT_EQ(NameAt({0, 17.2f}), "tail");
    EXPECT_EQ(NameAt({0.4f, 18}), "none");
}

// Throws from its contact hooks.
struct Thrower : Component {
    void OnTriggerEnter2D(Collider2D*) override { throw std::runtime_error("trigger boom"); }
    void OnCollisionEnter2D(const Collision2D&) override {
        throw std::runtime_error("collision boom");
    }
};
struct LateCounter : Component {
    int late = 0;
    void LateUpdate() override { ++late; }
};

TEST_F(PhysicsComponentsTest, ThrowingHandlersAreLoggedAndTheFrameGoesOn) {
    GameObject* zone = GameObject::Create("zone");
    zone->AddComponent<Thrower>();
    zone->AddComponent<BoxCollider2D>()->SetTrigger(true);
    zone->AddComponent<Watcher>();
    GameObject* wall = GameObject::Create("wall");
    wall->GetTransform()->SetPosition({0, 10});
    wall->AddComponent<Thrower>();
    wall->AddComponent<BoxCollider2D>();
    wall->AddComponent<Watcher>();
    GameObject* trig = Make("trig", {-10, 0}, Body::Kinematic, false);
    GameObject* solid = Make("solid", {-10, 10}, Body::Dynamic, false);
    auto* counter = GameObject::Create("counter")->AddComponent<LateCounter>();
    Frame();
    const uint64_t before = Debug::LineCount();
    MoveTo(trig, {0, 0});
    MoveTo(solid, {0.2f, 10});
    Frame();
    EXPECT_EQ(TakeEvents(), (Lines{"solid collision wall", "trig trigger zone",
                                   "wall collision solid", "zone trigger trig"}));
    const Lines lines = Debug::LinesSince(before);
    EXPECT_THAT(lines, ::testing::Contains(
                           ::testing::HasSubstr("Thrower.OnTriggerEnter2D on zone: trigger boom")));
    EXPECT_THAT(lines, ::testing::Contains(::testing::HasSubstr(
                           "Thrower.OnCollisionEnter2D on wall: collision boom")));
    EXPECT_EQ(counter->late, 2);
}

TEST_F(PhysicsComponentsTest, RigidbodyAddedRemovedOrReachedByReparenting) {
    GameObject* zone = Make("zone", {0, 0}, Body::None, true, Shape::Box);
    GameObject* rock = Make("rock", {-10, 0}, Body::None, false);
    MoveTo(rock, {0, 0});
    Frame();
    EXPECT_EQ(TakeEvents(), Lines{}) << "static never touches static";

    // A rigidbody added later carries the object's collider: now it senses the zone.
    MoveTo(rock, {-10, 0});
    auto* rb = rock->AddComponent<Rigidbody2D>();
    rb->SetBodyType(RigidbodyType2D::Kinematic);
    EXPECT_EQ(rock->GetComponent<Collider2D>()->AttachedRigidbody(), rb);
    Frame();
    MoveTo(rock, {0, 0});
    Frame();
    EXPECT_EQ(TakeEvents(), (Lines{"rock trigger zone", "zone trigger rock"}));

    // Without it the collider is static again.
    GameObject::Destroy(rb);
    Frame();
    EXPECT_EQ(rock->GetComponent<Collider2D>()->AttachedRigidbody(), nullptr);
    MoveTo(rock, {-10, 0});
    Frame();
    MoveTo(rock, {0, 0});
    Frame();
    EXPECT_EQ(TakeEvents(), Lines{});
    EXPECT_EQ(NameAt({0.45f, 0.45f}), "zone") << "the rock (radius 0.5) is not at the point";
    EXPECT_EQ(NameAt({0, 0.3f}), "rock");

    // A collider put under a kinematic holder rides on the holder's body; both hear the contact.
    GameObject* holder = GameObject::Create("holder");
    holder->AddComponent<Watcher>();
    holder->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    holder->GetTransform()->SetPosition({-20, 0});
    GameObject* rider = Make("rider", {-30, 0}, Body::None, false, Shape::Box);
    rider->GetComponent<BoxCollider2D>()->SetSize({0.5f, 0.5f});
    Frame();
    rider->GetTransform()->SetParent(holder->GetTransform(), Transform::KeepWorld::No);
    rider->GetTransform()->SetLocalPosition({0, 0, 0});
    MoveTo(holder, {0, 0});
    Frame();
    EXPECT_EQ(TakeEvents(),
              (Lines{"holder trigger zone", "rider trigger zone", "zone trigger rider"}));
    EXPECT_EQ(NameAt({0.2f, -0.2f}), "rider");

    // A copy is a collider of its own.
    GameObject* copy = GameObject::Instantiate(*zone, {0, 20});
    EXPECT_TRUE(copy->GetComponent<BoxCollider2D>()->IsTrigger());
    EXPECT_EQ(NameAt({0, 20.4f}), "zone");
    EXPECT_EQ(Physics2D::OverlapPoint({0, 20.4f})->GetGameObject(), copy);
    EXPECT_EQ(NameAt({0.2f, 0.2f}), "rider");
}

// A system that makes the first collider of the engine while the systems run.
struct Maker : EngineSystem {
    void AfterUpdate(float) override {
        if (!made) GameObject::Create("made")->AddComponent<CircleCollider2D>();
        made = true;
    }
    bool made = false;
};

TEST_F(PhysicsComponentsTest, PhysicsInstalledWhileAnotherSystemRuns) {
    // Eight systems fill the list to its capacity, so installing one more moves it while the
    // ones after the maker are still to run.
    engine.InstallSystem(std::make_unique<Maker>());
    for (int i = 0; i < 7; ++i) engine.InstallSystem(std::make_unique<EngineSystem>());
    Frames(2);
    EXPECT_EQ(NameAt({0, 0}), "made");
}

}  // namespace
}  // namespace spire::testing
