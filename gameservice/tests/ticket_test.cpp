/*
 * Pins the room ticket functions to one fixed key and one fixed ticket, then tries altered copies
 * of that ticket. Because issuing must reproduce the vector exactly, a change to the ticket's form
 * or signature fails here even when issuing and verifying still agree with each other.
 */
#include "gameservice/ticket.h"

#include <gtest/gtest.h>

namespace spire::gameservice {
namespace {

constexpr const char* kSecret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";
constexpr const char* kVector =
    "v1.ZGVuaXo.0.1900000000.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7";

TEST(TicketTest, MatchesTheSharedTestVector) {
    const auto key = DecodeTicketKey(kSecret);
    ASSERT_TRUE(key);
    for (size_t i = 0; i < key->size(); ++i) EXPECT_EQ((*key)[i], i);
    EXPECT_EQ(IssueRoomTicket(*key, "deniz", false, 1900000000), kVector);
}

TEST(TicketTest, VerifiesWhatItIssuesAndNothingElse) {
    const TicketKey key = *DecodeTicketKey(kSecret);
    // One second before the expiry of 1900000000 the ticket still holds; the test's last check
    // shows that the expiry second itself is too late.
    const auto claims = VerifyRoomTicket(key, kVector, 1899999999);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->user, "deniz");
    EXPECT_FALSE(claims->admin);
    EXPECT_EQ(claims->expiry, 1900000000);

    const std::string admin = IssueRoomTicket(key, "Admin9", true, 1900000000);
    EXPECT_TRUE(VerifyRoomTicket(key, admin, 0)->admin);

    TicketKey other = key;
    other[0] ^= 1;
    std::string flipped = kVector;
    // The last digit goes from '7' to '8', so the form stays right and only the signature is
    // wrong.
    flipped[flipped.size() - 1] = flipped.back() == '7' ? '8' : '7';
    const std::string raised = std::string(kVector).replace(11, 1, "1");  // admin 0 -> 1
    const std::string bad[] = {
        flipped,
        raised,
        "",
        "v1",
        "v1.ZGVuaXo.0.1900000000.",
        "v1.ZGVuaXo.0.1900000000",
        "v2.ZGVuaXo.0.1900000000.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7"};
    // Time 0 lies long before the expiry, so age cannot be what refuses these tickets.
    for (const std::string& ticket : bad) EXPECT_FALSE(VerifyRoomTicket(key, ticket, 0)) << ticket;
    EXPECT_FALSE(VerifyRoomTicket(other, kVector, 0)) << "wrong key";
    EXPECT_FALSE(VerifyRoomTicket(key, kVector, 1900000000)) << "expired at its expiry";
}

TEST(TicketTest, KeysAreThirtyTwoBytesOfStandardBase64) {
    EXPECT_FALSE(DecodeTicketKey(""));
    EXPECT_FALSE(DecodeTicketKey("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="));  // 31 bytes
    EXPECT_FALSE(DecodeTicketKey("not base64 at all"));
    const std::string fresh = NewTicketKeyBase64();
    EXPECT_TRUE(DecodeTicketKey(fresh));
    // Two calls must differ, which a constant key would fail.
    EXPECT_NE(fresh, NewTicketKeyBase64());
}

}  // namespace
}  // namespace spire::gameservice
