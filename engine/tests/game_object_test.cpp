/*
 * Pins down when component hooks run, when a destroyed object is really gone, and how lookups by
 * path, tag and type follow changes. Small components defined here note what the engine calls in
 * static members, which the tests compare with the exact sequence they expect. Awake, OnEnable and
 * OnDisable run inside the call that causes them, whereas Start, Update and the effect of Destroy
 * need a frame. Where a test calls Frame is therefore part of what it checks.
 */
#include "engine/core/game_object.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine_fixture.h"

namespace spire::testing {
namespace {

// Records every hook it receives, prefixed with its label.
struct Probe : Component {
    std::string label;
    // The arguments of AddComponent reach this constructor, so each probe can be given its own
    // label.
    explicit Probe(std::string l = "p") : label(std::move(l)) {}
    void Awake() override { calls.push_back(label + ".Awake"); }
    void OnEnable() override { calls.push_back(label + ".OnEnable"); }
    void Start() override { calls.push_back(label + ".Start"); }
    void Update() override { calls.push_back(label + ".Update"); }
    void OnDisable() override { calls.push_back(label + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(label + ".OnDestroy"); }
    // Static, because a probe is already gone when a test reads its last OnDestroy, and shared, so
    // that one list shows the order between several probes.
    static inline std::vector<std::string> calls;
};

class GameObjectTest : public EngineTest {
  protected:
    // The list survives from one test to the next, so it is emptied before each.
    void SetUp() override { Probe::calls.clear(); }
};

using Calls = std::vector<std::string>;

TEST_F(GameObjectTest, LifeCycleOrderAcrossFrames) {
    GameObject* a = GameObject::Create("a");
    a->AddComponent<Probe>("a");
    // On an active object both hooks have run by the time AddComponent returns; Start waits for
    // the first frame and comes just before the first Update.
    EXPECT_EQ(Probe::calls, (Calls{"a.Awake", "a.OnEnable"}));
    Frame();
    EXPECT_EQ(Probe::calls, (Calls{"a.Awake", "a.OnEnable", "a.Start", "a.Update"}));
}

// A component that creates another object during its Update: the new one starts next frame.
struct Spawner : Component {
    void Update() override {
        // Without the flag another child would be made in every frame, and the expected list would
        // not hold.
        if (!spawned) {
            spawned = true;
            GameObject::Create("child")->AddComponent<Probe>("b");
        }
    }
    bool spawned = false;
};

TEST_F(GameObjectTest, ObjectCreatedDuringFrameStartsNextFrame) {
    Probe::calls.clear();
    GameObject::Create("spawner")->AddComponent<Spawner>();
    Frame();
    // The new probe wakes at once, inside the spawner's Update, but the frame already running
    // neither starts nor updates it.
    EXPECT_EQ(Probe::calls, (Calls{"b.Awake", "b.OnEnable"}));
    Frame();
    EXPECT_EQ(Probe::calls, (Calls{"b.Awake", "b.OnEnable", "b.Start", "b.Update"}));
}

TEST_F(GameObjectTest, InactiveObjectsGetNoUpdateAndStartWhenActivated) {
    Probe::calls.clear();
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", parent->GetTransform());
    parent->SetActive(false);
    // Added below an inactive parent, so even Awake is put off until the object first becomes
    // active in the hierarchy.
    child->AddComponent<Probe>("c");
    EXPECT_FALSE(child->ActiveInHierarchy());
    // ActiveSelf is the object's own flag and ignores its parents; ActiveInHierarchy needs the
    // whole chain to be active.
    EXPECT_TRUE(child->ActiveSelf());
    Frames(2);
    EXPECT_TRUE(Probe::calls.empty()) << "no Awake/Start/Update while inactive";
    parent->SetActive(true);
    EXPECT_EQ(Probe::calls, (Calls{"c.Awake", "c.OnEnable"}));
    Frame();
    EXPECT_EQ(Probe::calls, (Calls{"c.Awake", "c.OnEnable", "c.Start", "c.Update"}));
    parent->SetActive(false);
    // No frame runs between the call and this check: OnDisable comes from SetActive itself.
    EXPECT_EQ(Probe::calls.back(), "c.OnDisable");
}

// A component that hides its own object when it wakes (a popup built shown so it can wake).
struct HidesItself : Component {
    // Turns the object off in the middle of its own activation, before the activation has gone on
    // to its children.
    void Awake() override { GetGameObject()->SetActive(false); }
};

TEST_F(GameObjectTest, AnObjectHiddenByItsOwnAwakeKeepsItsChildrenInactive) {
    GameObject* parent = GameObject::Create("parent");
    // The parent is inactive while the popup is built, so that its Awake waits for the activation
    // below, when the button is already in place.
    parent->SetActive(false);
    GameObject* popup = GameObject::Create("popup", parent->GetTransform());
    popup->AddComponent<HidesItself>();
    GameObject* button = GameObject::Create("button", popup->GetTransform());
    button->AddComponent<Probe>("b");

    // Activation goes from parent to popup, whose Awake switches it off again. The popup's state
    // has to be looked at after its hooks, or the button would wake below a hidden object.
    parent->SetActive(true);
    EXPECT_FALSE(popup->ActiveSelf());
    EXPECT_FALSE(button->ActiveInHierarchy());
    EXPECT_TRUE(Probe::calls.empty()) << "nothing under the hidden object wakes";
    // Awake does not run a second time, as it would hide the popup again and the button would stay
    // inactive.
    popup->SetActive(true);
    EXPECT_TRUE(button->ActiveInHierarchy());
    EXPECT_EQ(Probe::calls, (Calls{"b.Awake", "b.OnEnable"}));
}

TEST_F(GameObjectTest, DestroyTakesEffectAtEndOfFrameAndRefsReadAbsent) {
    Probe::calls.clear();
    GameObject* a = GameObject::Create("a");
    GameObject* child = GameObject::Create("kid", a->GetTransform());
    child->AddComponent<Probe>("k");
    // A Ref can be asked after its object is gone and then reads as null, which the raw pointers a
    // and child can't tell.
    Ref<GameObject> ref = a->SelfRef();
    Ref<GameObject> childRef = child->SelfRef();
    Frame();
    // Drops the hooks of the first frame, so that the list below holds only those of the frame
    // that ends in destruction.
    Probe::calls.clear();

    GameObject::Destroy(a);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    EXPECT_EQ(GameObject::Find("a"), a);
    Frame();
    // The object still gets its Update in its last frame; disable and destroy follow at the end,
    // in that order.
    EXPECT_EQ(Probe::calls, (Calls{"k.Update", "k.OnDisable", "k.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(childRef.Get(), nullptr) << "children go with their parent";
    EXPECT_EQ(GameObject::Find("a"), nullptr);
}

TEST_F(GameObjectTest, DelayedDestroy) {
    GameObject* a = GameObject::Create("a");
    Ref<GameObject> ref = a->SelfRef();
    // The delay falls between two frame ends, 0.2 and 0.3, so rounding in the summed frame times
    // can't decide the result.
    GameObject::Destroy(a, 0.25f);
    Frames(2);  // 0.2 s
    EXPECT_TRUE(ref);
    Frame();  // 0.3 s
    EXPECT_FALSE(ref);
}

TEST_F(GameObjectTest, DestroyingAComponentLeavesTheObject) {
    Probe::calls.clear();
    GameObject* a = GameObject::Create("a");
    Probe* p = a->AddComponent<Probe>("p");
    Frame();
    // Destroy takes a component as well as an object; given the component, it leaves the object
    // and its name lookup alone.
    GameObject::Destroy(p);
    Frame();
    EXPECT_EQ(a->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(Probe::calls.back(), "p.OnDestroy");
    EXPECT_NE(GameObject::Find("a"), nullptr);
}

struct Thrower : Component {
    void Update() override { throw std::runtime_error("boom"); }
};

TEST_F(GameObjectTest, ThrowingHookIsLoggedAndFrameGoesOn) {
    Probe::calls.clear();
    GameObject::Create("bad")->AddComponent<Thrower>();
    // Created after the thrower, so its Update comes later in the same frame and would be lost if
    // the exception ended the walk.
    GameObject::Create("good")->AddComponent<Probe>("g");
    const uint64_t before = Debug::LineCount();
    Frame();
    Frame();
    auto lines = Debug::LinesSince(before);
    // Stops here when nothing was logged, because front() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("boom"), std::string::npos);
    EXPECT_NE(lines.front().find("Update"), std::string::npos);
    // Two frames ran, so two updates show that the exception cost neither frame its remaining
    // work.
    EXPECT_EQ(std::count(Probe::calls.begin(), Probe::calls.end(), "g.Update"), 2);
}

TEST_F(GameObjectTest, LookupByPathTagAndName) {
    GameObject* player = GameObject::Create("Player4D");
    GameObject* camera = GameObject::Create("MainCamera", player->GetTransform());
    GameObject* canvas = GameObject::Create("CanvasDead", camera->GetTransform());
    GameObject* revive = GameObject::Create("ReviveHere", canvas->GetTransform());
    GameObject* hitbox = GameObject::Create("Hitbox", player->GetTransform());
    hitbox->SetTag("Player");

    // A path given to FindChild starts below the object, while one given to GameObject::Find
    // starts with the name of the top object itself.
    EXPECT_EQ(player->FindChild("MainCamera/CanvasDead/ReviveHere"), revive);
    EXPECT_EQ(player->FindChild("MainCamera/Nope"), nullptr);
    EXPECT_EQ(GameObject::Find("Player4D/MainCamera/CanvasDead"), canvas);
    EXPECT_EQ(GameObject::FindWithTag("Player"), hitbox);
    canvas->SetActive(false);
    EXPECT_EQ(player->FindChild("MainCamera/CanvasDead/ReviveHere"), revive)
        << "path lookup from an object finds inactive descendants";
    EXPECT_EQ(GameObject::Find("Player4D/MainCamera/CanvasDead"), nullptr)
        << "global lookup finds only active objects";
    // Tag lookup, like the global path lookup, passes over inactive objects.
    hitbox->SetActive(false);
    EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);
}

TEST_F(GameObjectTest, TransformHierarchyKeepsWorldPosition) {
    GameObject* parent = GameObject::Create("parent");
    parent->GetTransform()->SetPosition({10, 5, 0});
    parent->GetTransform()->SetLocalScale({2, 2, 1});
    GameObject* child = GameObject::Create("child");
    child->GetTransform()->SetPosition({12, 5, -1});
    child->GetTransform()->SetParent(parent->GetTransform());
    // World x is 2 to the right of the parent, and the parent's scale of 2 halves that to 1 in
    // local terms.
    EXPECT_EQ(child->GetTransform()->LocalPosition(), (Vector3{1, 0, -1}));
    EXPECT_EQ(child->GetTransform()->Position(), (Vector3{12, 5, -1}));
    parent->GetTransform()->SetRotation(90);
    // The local offset (1, 0) is scaled to (2, 0) and turned by 90 degrees to (0, 2), which added
    // to (10, 5) gives (10, 7).
    EXPECT_EQ(child->GetTransform()->Position(), (Vector3{10, 7, -1}));
    child->GetTransform()->SetParent(nullptr);
    // Taking the child out rewrites its local values, so that the place it had under the turned
    // parent stays the same.
    EXPECT_EQ(child->GetTransform()->Position(), (Vector3{10, 7, -1}));
}

struct Counter : Component {
    SPIRE_COMPONENT(Counter)
    int value = 0;
};

TEST_F(GameObjectTest, InstantiateCopiesChildrenAndComponents) {
    GameObject* original = GameObject::Create("Gold");
    original->SetTag("Drop");
    // A value other than the default, so that a copied component can be told from a newly made
    // one.
    original->AddComponent<Counter>()->value = 7;
    GameObject::Create("Sprite", original->GetTransform());
    GameObject* copy = GameObject::Instantiate(*original, {3, 4, 0});
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->Tag(), "Drop");
    ASSERT_NE(copy->GetComponent<Counter>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Counter>()->value, 7);
    EXPECT_NE(copy->FindChild("Sprite"), nullptr);
    // The position passed in is the copy's, whatever that of the original.
    EXPECT_EQ(copy->GetTransform()->Position(), (Vector3{3, 4, 0}));
}

// Look-ups by type are cached per object: these check the cache follows every change.
struct Base : Component {};
// First and Second share Base, so a lookup by Base can have several answers and has to change when
// either of them comes or goes.
struct First : Base {
    SPIRE_COMPONENT(First)
};
struct Second : Base {
    SPIRE_COMPONENT(Second)
};
// Asks for First while it is itself destroyed (after First, which was added before it).
struct AsksOnDestroy : Component {
    void OnDestroy() override { sawFirst = GetComponent<First>() != nullptr; }
    // Starts as true, so reading false later proves that OnDestroy ran and found nothing.
    static inline bool sawFirst = true;
};

TEST_F(GameObjectTest, LookupsByTypeFollowComponentsAddedAndDestroyed) {
    GameObject* a = GameObject::Create("a");
    EXPECT_EQ(a->GetComponent<Base>(), nullptr);  // a miss is kept too
    First* first = a->AddComponent<First>();
    EXPECT_EQ(a->GetComponent<Base>(), first) << "an added component is found at once";
    // Asked just before a Second is added, so a remembered miss would make the next lookup fail.
    EXPECT_EQ(a->GetComponent<Second>(), nullptr);
    Second* second = a->AddComponent<Second>();
    EXPECT_EQ(a->GetComponent<Second>(), second);
    EXPECT_EQ(a->GetComponents<Base>(), (std::vector<Base*>{first, second}));
    EXPECT_EQ(a->GetComponent<Component>(), first) << "any base type, in order of adding";

    GameObject::Destroy(first);
    EXPECT_EQ(a->GetComponent<First>(), first) << "still there until the end of the frame";
    Frame();
    EXPECT_EQ(a->GetComponent<First>(), nullptr);
    // The answer for Base was First until now and has to move on to the next match, not turn into
    // a miss.
    EXPECT_EQ(a->GetComponent<Base>(), second);
    EXPECT_EQ(a->GetComponents<Base>(), (std::vector<Base*>{second}));

    // Destroyed in one go: a later component's OnDestroy no longer finds the earlier one.
    GameObject* b = GameObject::Create("b");
    b->AddComponent<First>();
    b->AddComponent<AsksOnDestroy>();
    // Makes the object answer once with First, so there is a found result to forget when the
    // object is destroyed.
    ASSERT_NE(b->GetComponent<First>(), nullptr);
    GameObject::Destroy(b);
    Frame();
    EXPECT_FALSE(AsksOnDestroy::sawFirst);
}

// Adds a Second to its object while a walk over the object's Base components visits it.
TEST_F(GameObjectTest, AWalkOverComponentsEndsWhenOneIsAdded) {
    GameObject* a = GameObject::Create("a");
    First* first = a->AddComponent<First>();
    a->AddComponent<Second>();
    std::vector<Base*> seen;
    a->ForEachComponent<Base>([&](Base* found) {
        seen.push_back(found);
        // The size check limits this to the first visit, so exactly one Second is added during the
        // walk.
        if (seen.size() == 1) a->AddComponent<Second>();
    });
    // Not even the Second that was there before the walk is visited: the walk stops once the list
    // has changed under it. The count of 3 below shows that the added one was kept all the same.
    EXPECT_EQ(seen, (std::vector<Base*>{first}));
    EXPECT_EQ(a->GetComponents<Base>().size(), 3u);
}

TEST_F(GameObjectTest, TagLookupsFollowRetaggingAndDestroysInCreationOrder) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    using Objects = std::vector<GameObject*>;
    c->SetTag("Mob");
    a->SetTag("Mob");  // tagged later, found first: creation order
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Mob"), (Objects{a, c}));
    EXPECT_EQ(GameObject::FindWithTag("Mob"), a);
    // An object that was never given a tag is found under "Untagged", so b is listed without any
    // call to SetTag.
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Untagged"), (Objects{b}));

    a->SetTag("Player");
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Mob"), (Objects{c}));
    EXPECT_EQ(GameObject::FindWithTag("Player"), a);
    a->SetTag("Untagged");
    EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);
    // Back under its first tag, a stands before b again: the place depends on when an object was
    // created, not on when it was tagged.
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Untagged"), (Objects{a, b}));

    GameObject::Destroy(c);
    EXPECT_EQ(GameObject::FindWithTag("Mob"), c) << "until the end of the frame";
    Frame();
    EXPECT_EQ(GameObject::FindWithTag("Mob"), nullptr);
    b->SetTag("Mob");
    GameObject* d = GameObject::Instantiate(*b, {0, 0, 0});  // a copy keeps the tag
    // The copy was created last and so comes after b.
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Mob"), (Objects{b, d}));
}

// Records the order of its Updates.
struct Numbered : Component {
    int number = 0;
    explicit Numbered(int n) : number(n) {}
    void Update() override { order.push_back(number); }
    // Shared by all instances, so it holds one sequence across the objects; the test clears it
    // before the frame it wants to compare.
    static inline std::vector<int> order;
};

TEST_F(GameObjectTest, DestroyingManyKeepsTheOrderOfObjectsAndUpdates) {
    // Enough objects for the engine to close up its lists, thinned in steps of different sizes,
    // one made after each step.
    std::map<int, GameObject*> byNumber;
    // Keeps the object under its number, so the loop below can destroy objects by number while it
    // tracks only numbers in alive.
    auto make = [&](int number) {
        GameObject* o = GameObject::Create("o" + std::to_string(number));
        o->AddComponent<Numbered>(number);
        byNumber[number] = o;
    };
    for (int i = 0; i < 300; ++i) make(i);
    Frame();
    std::vector<int> alive(300);
    std::iota(alive.begin(), alive.end(), 0);
    // Every step-th position goes, starting with the first. The counts run from 300 to 150 + 1 =
    // 151, then 100 + 1 = 101, then 80 + 1 = 81. The object added in one step is at position 150
    // or 100 in the next, a multiple of 3 or 5, so it is destroyed there.
    for (size_t step : {2u, 3u, 5u}) {
        std::vector<int> kept;
        for (size_t i = 0; i < alive.size(); ++i)
            if (i % step)
                kept.push_back(alive[i]);
            else
                GameObject::Destroy(byNumber[alive[i]]);
        // Made while the destroyed objects are still listed, as their end comes with the next
        // frame; it must still come last once they are gone. Numbers from 1000 up can't clash with
        // the first 300.
        make(1000 + static_cast<int>(step));
        kept.push_back(1000 + static_cast<int>(step));
        alive = kept;
        Frame();  // the destroyed go, the new one starts next frame
        // Forgets the updates of the frame in which the destroyed objects still took part.
        Numbered::order.clear();
        Frame();
        EXPECT_EQ(Numbered::order, alive) << "step " << step;
        std::vector<int> listed;
        // Compares the engine's own list as well as the order of updates, since one could be right
        // without the other. Each object in this test carries a Numbered, so the lookup finds one.
        for (GameObject* o : Engine::Current().AllObjects())
            listed.push_back(o->GetComponent<Numbered>()->number);
        EXPECT_EQ(listed, alive) << "step " << step;
        // The count has to leave out the destroyed objects too, not only the list.
        EXPECT_EQ(Engine::Current().ObjectCount(), alive.size());
    }
}

}  // namespace
}  // namespace spire::testing
