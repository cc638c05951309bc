// The room client inside a running engine, against a real room service on loopback, with
// protocol-level peers as the other players.
#include "rooms/client/room_client.h"

#include "room_client_fixture.h"

namespace spire::rooms::client_tests {
namespace {

// Keeps the names in order of arrival, so comparing the result checks which calls came, how many
// and in what order.
std::vector<std::string> Methods(const std::vector<RpcEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.method);
    return out;
}

// Takes one client through connect, lobby, room and back out again. Most requests are followed by
// frames until the reply shows up, because the state changes as the engine ticks and not inside
// the call.
TEST_F(RoomClientTest, GoesThroughTheStatesWithTheirCallbacks) {
    EXPECT_STREQ(ClientStateName(client->State()), "Disconnected");
    ASSERT_TRUE(EnterRoom());
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"connected", "lobby", "room"}));
    EXPECT_STREQ(ClientStateName(client->State()), "Joined");
    EXPECT_EQ(client->CurrentRoom()->name, "S1Town");
    EXPECT_FALSE(client->InLobby()) << "joining a room leaves the lobby";
    EXPECT_EQ(client->CurrentLobby(), "Server") << "the room's lobby";
    EXPECT_EQ(client->NickName(), "deniz");
    EXPECT_EQ(client->LocalPlayer()->nickName, "deniz");
    // The client is alone in the room here, so the role of master falls to it.
    EXPECT_TRUE(client->IsMasterClient());

    client->LeaveRoom();
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("left room"); }));
    // Leaving a room leads back to the master state and not to the lobby the client came from,
    // which is why the lobby is joined anew below.
    EXPECT_EQ(client->State(), ClientState::ConnectedToMaster);
    EXPECT_FALSE(client->CurrentRoom());
    EXPECT_TRUE(client->CurrentLobby().empty());
    ASSERT_TRUE(client->JoinLobby("Server"));
    ASSERT_TRUE(FramesUntil([&] { return client->InLobby(); }));
    ASSERT_TRUE(client->LeaveLobby());
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("left lobby"); }));
    EXPECT_EQ(client->State(), ClientState::ConnectedToMaster);
    client->Disconnect();
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("disconnected"); }));
    // The cause is what tells a disconnect the client asked for from a failure; the event text is
    // the same "disconnected" for both.
    EXPECT_EQ(watcher.cause, DisconnectCause::DisconnectByClientLogic);
    EXPECT_STREQ(DisconnectCauseName(watcher.cause), "DisconnectByClientLogic");

    // Reconnect uses the same settings and ticket.
    ASSERT_TRUE(client->Reconnect());
    EXPECT_TRUE(FramesUntil([&] { return client->IsConnectedAndReady(); }));
}

// Three failures, each with its own cause: a ticket that does not fit the user, an address where
// nobody answers, and a room without space. The last two use clients and watchers of their own, so
// their events do not mix with the fixture's.
TEST_F(RoomClientTest, ReportsFailuresWithTheirCause) {
    // The ticket is made for "ayse" but presented by "deniz", so signing in fails before
    // "connected" is reported.
    client->SetAuthValues("deniz", TestTicket("ayse"));
    ASSERT_TRUE(client->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("disconnected"); }));
    EXPECT_EQ(watcher.cause, DisconnectCause::InvalidAuthentication);
    EXPECT_FALSE(watcher.Saw("connected"));

    // Nobody at the address.
    {
        NetworkSettings nowhere;
        nowhere.roomsAddress = "127.0.0.1:1";
        // Bounds the attempt at 300 ms, so the frames below see it fail soon.
        nowhere.connectTimeoutMs = 300;
        RoomClient* lost = engine.InstallSystem(std::make_unique<RoomClient>(nowhere));
        Watcher lostWatcher;
        lost->AddCallbackTarget(&lostWatcher);
        ASSERT_TRUE(lost->ConnectUsingSettings());
        // No frame has run since the call, so the state changes inside ConnectUsingSettings
        // itself.
        EXPECT_EQ(lost->State(), ClientState::ConnectingToMaster);
        ASSERT_TRUE(FramesUntil([&] { return lostWatcher.Saw("disconnected"); }));
        EXPECT_EQ(lostWatcher.cause, DisconnectCause::ExceptionOnConnect);
        // Giving up while still connecting is reported too.
        ASSERT_TRUE(lost->ConnectUsingSettings());
        // Comes before any frame of the second attempt. The watcher still holds ExceptionOnConnect
        // from the first one, so finding DisconnectByClientLogic afterwards proves a new report.
        // The wait is on the state because "disconnected" has been seen once already.
        lost->Disconnect();
        ASSERT_TRUE(FramesUntil([&] { return lost->State() == ClientState::Disconnected; }));
        EXPECT_EQ(lostWatcher.cause, DisconnectCause::DisconnectByClientLogic);
        // The engine was handed the client, while the watcher ends with this block; it must be
        // taken off first, or the client would keep a pointer to a dead object.
        lost->RemoveCallbackTarget(&lostWatcher);
    }

    // A full room: the join fails with its code and message, and the client stays in the lobby.
    ServerConfig config = testing::TestConfig();
    // With one place per room, the occupant below fills "S1Town" and the next join has to fail.
    config.limits.playersPerRoom = 1;
    TestServer small(config);
    auto occupant = std::make_unique<TestPeer>();
    ASSERT_TRUE(occupant->SignIn(small.RoomAddress(), "ayse"));
    ASSERT_TRUE(occupant->Join("S1Town"));
    NetworkSettings settings;
    // The server's port is read back from it at run time, so the address is put together here.
    settings.roomsAddress = "127.0.0.1:" + std::to_string(small.RoomAddress().port);
    RoomClient* second = engine.InstallSystem(std::make_unique<RoomClient>(settings));
    Watcher secondWatcher;
    second->AddCallbackTarget(&secondWatcher);
    second->SetAuthValues("deniz", TestTicket("deniz"));
    ASSERT_TRUE(second->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return second->IsConnectedAndReady(); }));
    second->JoinLobby("Server");
    ASSERT_TRUE(FramesUntil([&] { return second->InLobby(); }));
    second->JoinOrCreateRoom("S1Town", {}, "Server");
    // The three events are "connected", "lobby" and the failure. Waiting on the count lets a wrong
    // message show up in the comparison below instead of as a timeout.
    ASSERT_TRUE(FramesUntil([&] { return secondWatcher.events.size() == 3; }));
    EXPECT_EQ(secondWatcher.events[2], "join failed 4: room \"S1Town\" is full");
    EXPECT_EQ(second->State(), ClientState::JoinedLobby);
    second->RemoveCallbackTarget(&secondWatcher);
}

// Fills the room before the client joins, then checks that the client keeps the events away from
// the lobby scene and plays them in order once the level is there.
TEST_F(RoomClientTest, HoldsTheRoomsEventsBackUntilTheLevelIsLoaded) {
    auto a = Peer("ayse");
    const int32_t gold = ObjectOf(1, 1);
    a->Send(Instantiate{gold, "Gold", {2, 3, 0}, 0, false});
    a->Send(Rpc{gold, "takeDamage", {Value(int32_t{5}), Value(int32_t{1})}, true});
    // Object 7 belongs to the level's scene, not to an Instantiate. Its buffered call can run only
    // when the level has brought the door in.
    a->Send(Rpc{
        7, "Setup", {Value("ayse"), Value(int32_t{3}), Value(Vec3{4, 0, 0}), Value(60.f)}, true});
    // The connection is read in order, so the Pong shows that the server has handled the creation
    // and both calls before the client joins.
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());

    ASSERT_TRUE(EnterRoom());
    // Checking that something does not happen needs time for it to happen: these frames give a
    // badly held event the chance to appear.
    Frames(30);
    EXPECT_FALSE(client->Find(gold)) << "nothing reaches the lobby scene";
    EXPECT_TRUE(GameObject::Find("LobbyCanvas"));
    // A live call while loading is held too, behind the cached ones.
    a->Send(Rpc{gold, "takeDamage", {Value(int32_t{6}), Value(int32_t{1})}, false});
    ASSERT_TRUE(EnterLevel());
    EXPECT_FALSE(GameObject::Find("LobbyCanvas"));
    ASSERT_TRUE(FramesUntil([&] { return client->Find(gold) != nullptr; }));
    NetworkIdentity* copy = client->Find(gold);
    EXPECT_EQ(copy->GetGameObject()->GetTransform()->Position(), Vector3(2, 3, 0));
    EXPECT_EQ(copy->OwnerActorNr(), 1);
    EXPECT_FALSE(copy->IsMine());
    auto* receiver = copy->GetComponent<Receiver>();
    EXPECT_EQ(receiver->awakeViewId, gold) << "the identity is set before Awake";
    // No ping follows the second call, so it may arrive during the hold or after it. In both cases
    // it has to run after the buffered one, giving 5 and then 6.
    ASSERT_TRUE(FramesUntil([&] { return receiver->log.size() == 2; }));
    EXPECT_EQ(receiver->log, (std::vector<std::string>{"takeDamage 5 1", "takeDamage 6 1"}));
    ASSERT_TRUE(door);
    // The receiver logs the vector by its x alone: Vec3{4, 0, 0} becomes 4.000000, between the 3
    // and the 60.
    EXPECT_EQ(door->GetComponent<Receiver>()->log,
              std::vector<std::string>{"Setup ayse 3 4.000000 60.000000"});
    EXPECT_EQ(client->Find(7)->GetGameObject(), door);
}

// The client enters first and is actor 1, with "ayse" as actor 2. That makes the client's first
// object ObjectOf(1, 1), which is the 100001 seen in the log below.
TEST_F(RoomClientTest, RemoteCallsRunLocallyAtOnceAndReachTheOthersTyped) {
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());
    auto a = Peer("ayse");
    GameObject* player = client->Instantiate("Player4D", {1, 1, 0});
    ASSERT_TRUE(player);
    auto* identity = player->GetComponent<NetworkIdentity>();
    EXPECT_TRUE(identity->IsMine());
    EXPECT_EQ(identity->ViewID(), ObjectOf(1, 1));
    auto* receiver = player->GetComponent<Receiver>();

    identity->RPC("takeDamage", RpcTarget::AllBuffered, 12, identity->ViewID());
    EXPECT_EQ(receiver->log, std::vector<std::string>{"takeDamage 12 100001"})
        << "ran inside the call";
    identity->RPC("RPCSetDir", RpcTarget::All, Vector2{1, 0});
    Frames(1);  // sent at the end of the frame
    auto created = a->WaitFor<Instantiated>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->resource, "Player4D");
    // Each wait yields the next call, so takeDamage and then RPCSetDir are read in the order they
    // were sent.
    auto call = a->WaitFor<RpcEvent>();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->sender, 1);
    EXPECT_EQ(call->params,
              (std::vector<Value>{Value(int32_t{12}), Value(int32_t{ObjectOf(1, 1)})}));
    auto dir = a->WaitFor<RpcEvent>();
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->params, std::vector<Value>{Value(Vec2{1, 0})});

    // From the other side: a good call runs; a wrong parameter kind, an unknown method and an
    // unknown object are dropped and logged.
    a->Send(Rpc{identity->ViewID(), "takeDamage", {Value(int64_t{3}), Value(int32_t{2})}, false});
    a->Send(Rpc{identity->ViewID(), "noSuchMethod", {}, false});
    a->Send(Instantiate{ObjectOf(2, 1), "Gold", {}, 0, false});
    // Unbuffered, the removal leaves the object in the room, so a call to it still comes.
    a->Send(Rpc{ObjectOf(2, 1), "RPCDestroy", {}, false});
    a->Send(Rpc{ObjectOf(2, 1), "takeDamage", {Value(int32_t{1}), Value(int32_t{1})}, false});
    // Sent last on the same connection, so once it has run the bad calls before it have been dealt
    // with. The log then holds three entries: the two local calls and this one.
    a->Send(Rpc{identity->ViewID(), "takeDamage", {Value(int32_t{4}), Value(int32_t{2})}, false});
    ASSERT_TRUE(FramesUntil([&] { return receiver->log.size() == 3; }, {a.get()}));
    EXPECT_EQ(receiver->log[1], "RPCSetDir 1.000000");
    EXPECT_EQ(receiver->log[2], "takeDamage 4 2");
    // The value sent as int64_t is reported as long. It is not narrowed to the int the method
    // takes, even though 3 would fit.
    EXPECT_TRUE(LogContains("parameters (long, int) do not match (int, int); dropped"));
    EXPECT_TRUE(LogContains("noSuchMethod"));
    EXPECT_TRUE(LogContains("which does not exist here; dropped"));
    EXPECT_FALSE(client->Find(ObjectOf(2, 1))) << "the gold was destroyed by its call";
}

// Cleaning is asked for in ten frames, but only the first request finds a buffered call. The
// creation, RPCSetDir and that cleaning wait for the end of the first frame and leave in one
// packet; the other nine requests add none.
TEST_F(RoomClientTest, CleansAnObjectsBufferOnlyWhenItBufferedSomething) {
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());
    GameObject* player = client->Instantiate("Player4D", {});
    auto* identity = player->GetComponent<NetworkIdentity>();
    player->GetComponent<NetworkTransform>()->SetEnabled(false);  // count the cleaning alone
    identity->RPC("RPCSetDir", RpcTarget::AllBuffered, Vector2{0, 1});
    client->SetTrafficStatsEnabled(true);
    client->ResetTrafficStats();
    for (int i = 0; i < 10; ++i) {
        client->RemoveBufferedRpcs(identity);  // the player does this every frame
        Frames(1);
    }
    EXPECT_EQ(client->GetTrafficStats().packetsSent, 1u);
    // Buffering a call after the cleaning shows that the object can fill its buffer again.
    identity->RPC("takeDamage", RpcTarget::AllBuffered, 1, 2);
    Frames(1);
    // The peer joins only now, so it gets just what the room kept: the creation, which cleaning
    // leaves alone, and takeDamage, but not RPCSetDir.
    auto a = Peer("ayse");
    ASSERT_TRUE(a->WaitFor<Instantiated>());
    EXPECT_EQ(Methods(a->Drain<RpcEvent>()), std::vector<std::string>{"takeDamage"});
}

TEST_F(RoomClientTest, RoomObjectsFollowTheMasterClient) {
    auto a = Peer("ayse");  // master
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());
    EXPECT_FALSE(client->IsMasterClient());
    EXPECT_FALSE(client->InstantiateRoomObject("Kubby", {}))
        << "only the master makes room objects";
    // The peer numbers its room object by hand with the first runtime number. The client must take
    // note of it, since it has to pick mob + 1 when it becomes master.
    const int32_t mob = kFirstRuntimeObject;
    a->Send(Instantiate{mob, "Kubby", {}, 0, true});
    ASSERT_TRUE(FramesUntil([&] { return client->Find(mob) != nullptr; }));
    EXPECT_FALSE(client->Find(mob)->IsMine());
    EXPECT_FALSE(client->Find(7)->IsMine());

    // Destroying the peer ends its connection; the master role then passes to actor 2, the client.
    a.reset();
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("master 2"); }));
    EXPECT_TRUE(client->IsMasterClient());
    // The same object answered false above: for a room object, IsMine depends on who is master
    // now, not on who created it.
    EXPECT_TRUE(client->Find(mob)->IsMine());
    EXPECT_TRUE(client->Find(7)->IsMine()) << "scene objects belong to the room too";
    EXPECT_EQ(client->Find(mob)->Owner()->actorNumber, 2);
    GameObject* next = client->InstantiateRoomObject("Kubby", {1, 0, 0});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetComponent<NetworkIdentity>()->ViewID(), mob + 1) << "no number taken twice";
}

TEST_F(RoomClientTest, PropertiesApplyLocallyAtOnceAndMergeFromOthers) {
    ASSERT_TRUE(EnterRoom());
    auto a = Peer("ayse");
    ASSERT_TRUE(FramesUntil([&] { return client->GetPlayer(2) != nullptr; }));
    client->SetLocalPlayerProperties(
        {{"BaseLevel", Value(int64_t{7})}, {"Username", Value("deniz")}});
    // Read before any frame runs, so the value cannot have come back from the server.
    EXPECT_EQ(client->LocalPlayer()->customProperties.at("BaseLevel"), Value(int64_t{7}));
    Frames(1);
    auto changed = a->WaitFor<PropertiesChanged>();
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->actor, 1);

    a->Send(SetProperties{{{"GoldAmount", Value(int32_t{40})}, {"BaseLevel", Value(int64_t{2})}}});
    // Names GoldAmount alone, so BaseLevel has to survive from the first update: {40, 2} becomes
    // {55, 2}. A replacing update would lose it.
    a->Send(SetProperties{{{"GoldAmount", Value(int32_t{55})}}});
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("properties 2 1"); }));
    const PropertyTable expected{{"BaseLevel", Value(int64_t{2})},
                                 {"GoldAmount", Value(int32_t{55})}};
    EXPECT_EQ(client->GetPlayer(2)->customProperties, expected);
}

// Five texts of 3,900 characters make 19,500 in total. The join must be reported once, and not
// before the last part has been taken in.
TEST_F(RoomClientTest, TheStateOfABigRoomArrivesInPartsAndTheJoinCompletesWithTheLast) {
    // Five players with nearly the most properties allowed: more than one message holds.
    std::vector<std::unique_ptr<TestPeer>> others;
    for (int i = 0; i < 5; ++i) {
        auto p = std::make_unique<TestPeer>();
        ASSERT_TRUE(p->SignIn(server.RoomAddress(), "player" + std::to_string(i)));
        // Set before joining, so the properties are part of the room's state at the join. Each
        // player repeats a different letter, so parts put together wrongly or given to the wrong
        // player would show.
        p->Send(SetProperties{{{"Bio", Value(std::string(3900, static_cast<char>('a' + i)))}}});
        ASSERT_TRUE(p->Join("S1Town"));
        others.push_back(std::move(p));
    }
    ASSERT_TRUE(EnterRoom());
    EXPECT_EQ(std::count(watcher.events.begin(), watcher.events.end(), "room"), 1);
    const auto players = client->PlayerList();
    ASSERT_EQ(players.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        // Actor numbers follow the order of joining from 1, so player0 is actor 1 and the client,
        // coming last, is actor 6.
        const Player* p = client->GetPlayer(i + 1);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->nickName, "player" + std::to_string(i));
        EXPECT_EQ(p->customProperties.at("Bio").As<std::string>(),
                  std::string(3900, static_cast<char>('a' + i)));
    }
    EXPECT_TRUE(client->LocalPlayer()->isLocal);
    EXPECT_EQ(client->LocalPlayer()->actorNumber, 6);
}

TEST_F(RoomClientTest, CopiesFollowTheirOwnersPositionSmoothly) {
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());
    auto a = Peer("ayse");
    const int32_t obj = ObjectOf(2, 1);
    a->Send(Instantiate{obj, "Player4D", {0, 0, 0}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return client->Find(obj) != nullptr; }));
    Transform* copy = client->Find(obj)->GetTransform();
    // A first position at rest, with frames to settle, gives the copy a known start for the move
    // to x = 4.
    a->Send(Position{obj, {0, 0, 0}, 0});
    Frames(10);
    a->Send(Position{obj, {4, 0, 0}, 0});
    std::vector<float> seen;
    ASSERT_TRUE(FramesUntil([&] {
        // Records x at each check, so the path is kept as well as the end. The exact comparison
        // below requires the copy to land on 4, not just near it.
        seen.push_back(copy->Position().x);
        return copy->Position().x == 4.f;
    }));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float x) { return x > 0.1f && x < 3.9f; }))
        << "crossed smoothly, not in one jump";
    // Sorted and ending at 4 also means that the copy neither moved backwards nor went past its
    // target.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // A stranger's position for the object is ignored.
    auto b = Peer("can");
    b->Send(Position{obj, {-3, 0, 0}, 0});
    // The object belongs to actor 2 and not to this peer. The frames give the foreign position
    // time to show before the copy is checked to be still at 4.
    Frames(20);
    EXPECT_EQ(copy->Position().x, 4.f);

    // The own object sends its position to the others.
    GameObject* mine = client->Instantiate("Player4D", {0, 0, 0});
    mine->GetTransform()->SetPosition({1.5f, 2, 0});
    ASSERT_TRUE(FramesUntil(
        [&] {
            // Takes what has arrived without waiting, so the frames go on. Early batches may still
            // hold the starting position; they are passed over until one with x = 1.5 comes.
            for (auto& batch : a->Drain<Positions>(0))
                for (auto& e : batch.entries)
                    if (e.object == mine->GetComponent<NetworkIdentity>()->ViewID() &&
                        e.position.x == 1.5f)
                        return true;
            return false;
        },
        {a.get()}));
}

// The peer goes without a LeaveRoom, by closing its connection, and its objects must go all the
// same.
TEST_F(RoomClientTest, ALeavingPlayersObjectsGoWithItWhenTheRoomCleansUp) {
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());
    auto a = Peer("ayse");
    const int32_t obj = ObjectOf(2, 1);
    a->Send(Instantiate{obj, "Player4D", {}, 0, false});
    ASSERT_TRUE(FramesUntil([&] { return client->Find(obj) != nullptr; }));
    a.reset();
    ASSERT_TRUE(FramesUntil([&] { return watcher.Saw("player left ayse"); }));
    // Lets the removal of the object finish before the scene is searched.
    Frames(2);
    EXPECT_FALSE(client->Find(obj));
    // The lookup by number could be empty while the object still stood in the scene, so the scene
    // is searched by name too. The client made no Player4D of its own here, so a match could only
    // be the leaver's.
    EXPECT_FALSE(GameObject::Find("Player4D"));
}

}  // namespace
}  // namespace spire::rooms::client_tests
