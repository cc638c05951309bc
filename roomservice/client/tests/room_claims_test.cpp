// The room client's removal claims against a real room service: the winner's copy runs its
// removal before the answer's callback, a loser's copy goes with the winner's relayed removal.
#include "room_client_fixture.h"

namespace spire::rooms::client_tests {
namespace {

class RoomClaimsTest : public RoomClientTest {
  protected:
    // A gold pile of the peer (actor 1), once this client has its copy.
    Receiver* PeerGold(TestPeer& peer, int32_t n) {
        const int32_t object = ObjectOf(1, n);
        peer.Send(Instantiate{object, "Gold", {1, 1, 0}, 0, false});
        Receiver* copy = nullptr;
        EXPECT_TRUE(FramesUntil(
            [&] {
                NetworkIdentity* identity = client->Find(object);
                copy = identity ? identity->GetComponent<Receiver>() : nullptr;
                return copy != nullptr;
            },
            {&peer}));
        return copy;
    }
};

TEST_F(RoomClaimsTest, TheWinnerRemovesItsCopyAndTheLoserLosesItToTheWinnersRemoval) {
    auto peer = Peer("ayse");
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());

    // This client claims first: it wins, its copy has run RPCDestroy when the callback runs.
    Receiver* first = PeerGold(*peer, 1);
    ASSERT_TRUE(first);
    Ref<Receiver> firstRef = first->SelfRef<Receiver>();
    std::optional<bool> answer;
    std::vector<std::string> logAtAnswer;
    client->ClaimRemoval(first->GetComponent<NetworkIdentity>(), [&](bool won) {
        answer = won;
        if (Receiver* r = firstRef.Get()) logAtAnswer = r->log;
    });
    ASSERT_TRUE(FramesUntil([&] { return answer.has_value(); }, {peer.get()}));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(logAtAnswer, std::vector<std::string>{"RPCDestroy"});
    auto relayed = peer->WaitFor<RpcEvent>();
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->method, "RPCDestroy");
    EXPECT_EQ(relayed->object, ObjectOf(1, 1));
    peer->Send(ClaimDestroy{ObjectOf(1, 1)});
    auto peerAnswer = peer->WaitFor<ClaimResult>();
    ASSERT_TRUE(peerAnswer);
    EXPECT_FALSE(peerAnswer->won);

    // The peer claims first: this client's claim loses and its copy goes with the relayed call.
    Receiver* second = PeerGold(*peer, 2);
    ASSERT_TRUE(second);
    peer->Send(ClaimDestroy{ObjectOf(1, 2)});
    auto peerWon = peer->WaitFor<ClaimResult>();
    ASSERT_TRUE(peerWon);
    ASSERT_TRUE(peerWon->won);
    answer.reset();
    client->ClaimRemoval(second->GetComponent<NetworkIdentity>(), [&](bool won) { answer = won; });
    ASSERT_TRUE(FramesUntil([&] { return answer.has_value(); }, {peer.get()}));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(client->Find(ObjectOf(1, 2)), nullptr);
}

TEST_F(RoomClaimsTest, WithoutARoomOrForASceneObjectTheClaimLosesAtOnce) {
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(EnterLevel());
    std::optional<bool> answer;
    client->ClaimRemoval(door->GetComponent<NetworkIdentity>(), [&](bool won) { answer = won; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(door->ActiveSelf());

    answer.reset();
    client->ClaimRemoval(nullptr, [&](bool won) { answer = won; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace spire::rooms::client_tests
