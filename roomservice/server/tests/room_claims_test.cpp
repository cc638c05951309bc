// Removal claims over real loopback connections: the first claimant of a run-time object wins,
// the object goes for everyone, later claims lose.
#include <gtest/gtest.h>

#include "test_server.h"

namespace spire::rooms {
namespace {

using testing::TestPeer;
using testing::TestServer;

int32_t ObjectOf(int32_t actor, int32_t n) {
    return actor * kObjectsPerActor + n;
}

class RoomClaimsTest : public ::testing::Test {
  protected:
    TestServer server;

    std::unique_ptr<TestPeer> Enter(const std::string& user) {
        auto peer = std::make_unique<TestPeer>();
        EXPECT_TRUE(peer->SignIn(server.RoomAddress(), user)) << user;
        EXPECT_TRUE(peer->Join("S1Town")) << user;
        return peer;
    }
    // Everything the peer sent before has been handled.
    static void Settle(TestPeer& peer) {
        peer.Send(Ping{7});
        ASSERT_TRUE(peer.WaitFor<Pong>());
    }
};

TEST_F(RoomClaimsTest, OfTwoRacingClaimantsOneWinsAndTheObjectGoesForEveryone) {
    auto owner = Enter("ayse");
    auto b = Enter("deniz");
    auto c = Enter("mert");
    const int32_t gold = ObjectOf(1, 1);
    owner->Send(Instantiate{gold, "Gold", {1, 2, 0}, 0, false});
    owner->Send(Rpc{gold, "SetupAmount", {Value(int32_t{40})}, true});
    Settle(*owner);
    ASSERT_TRUE(b->WaitFor<RpcEvent>([](const RpcEvent& e) { return e.method == "SetupAmount"; }));
    ASSERT_TRUE(c->WaitFor<RpcEvent>([](const RpcEvent& e) { return e.method == "SetupAmount"; }));

    // Both claim before either can have heard of the other.
    b->Send(ClaimDestroy{gold});
    c->Send(ClaimDestroy{gold});
    auto answerB = b->WaitFor<ClaimResult>();
    auto answerC = c->WaitFor<ClaimResult>();
    ASSERT_TRUE(answerB && answerC);
    EXPECT_EQ(answerB->object, gold);
    EXPECT_EQ(answerC->object, gold);
    ASSERT_NE(answerB->won, answerC->won) << "exactly one claimant wins";
    TestPeer& winner = answerB->won ? *b : *c;
    TestPeer& loser = answerB->won ? *c : *b;
    const int32_t winnerActor = answerB->won ? 2 : 3;

    // The others hear the removal from the winner; the winner hears nothing back.
    for (TestPeer* other : {owner.get(), &loser}) {
        auto removal =
            other->WaitFor<RpcEvent>([&](const RpcEvent& e) { return e.object == gold; });
        ASSERT_TRUE(removal);
        EXPECT_EQ(removal->method, kRemovalMethod);
        EXPECT_EQ(removal->sender, winnerActor);
    }
    EXPECT_TRUE(winner.Drain<RpcEvent>(5).empty());

    // Gone at the service: a later claim loses, a call to it is refused, a late joiner never
    // learns of it.
    owner->Send(ClaimDestroy{gold});
    auto late = owner->WaitFor<ClaimResult>();
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->won);
    owner->Send(Rpc{gold, "RPCDestroy", {}, true});
    EXPECT_TRUE(owner->WaitFor<Error>());
    auto joiner = Enter("zeynep");
    Settle(*joiner);
    EXPECT_TRUE(joiner->Drain<Instantiated>(5).empty());
    EXPECT_TRUE(joiner->Drain<RpcEvent>(5).empty());
}

TEST_F(RoomClaimsTest, ClaimsOfWhatNoClaimCanRemoveLose) {
    auto a = Enter("ayse");
    const int32_t sceneDoor = 12;            // placed in the scene: reset, never removed
    const int32_t unknown = ObjectOf(1, 9);  // never created
    for (int32_t object : {sceneDoor, unknown}) {
        a->Send(ClaimDestroy{object});
        auto answer = a->WaitFor<ClaimResult>();
        ASSERT_TRUE(answer) << object;
        EXPECT_EQ(answer->object, object);
        EXPECT_FALSE(answer->won) << object;
    }

    // Outside a room there is nothing to claim: an error, and the connection stays.
    TestPeer outside;
    ASSERT_TRUE(outside.SignIn(server.RoomAddress(), "deniz"));
    outside.Send(ClaimDestroy{ObjectOf(1, 1)});
    auto error = outside.WaitFor<Error>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::NotInRoom);
    Settle(outside);
}

}  // namespace
}  // namespace spire::rooms
