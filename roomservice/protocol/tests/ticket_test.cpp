/*
 * Pins the ticket text format and its checks. One fixed secret feeds every signing and verifying
 * call, and one fixed ticket is compared both ways: signing must reproduce it byte for byte, and
 * verifying must give back its claims. Variants of that ticket, each altered in one respect, must
 * then each yield their own refusal. The current time is passed in as a number, so results do not
 * depend on the clock.
 */
#include "rooms/ticket.h"

#include <gtest/gtest.h>

namespace spire::rooms {
namespace {

TicketSecret TestSecret() {
    auto secret = ParseTicketSecret("AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=");
    EXPECT_TRUE(secret);
    return *secret;
}

constexpr const char* kVector =
    "v1.ZGVuaXo.0.1900000000.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7";

TEST(Ticket, SignsTheSharedTestVector) {
    EXPECT_EQ(SignTicket({"deniz", false, 1900000000}, TestSecret()), kVector);
}

TEST(Ticket, VerifiesTheTestVectorAndReadsItsClaims) {
    auto result = VerifyTicket(kVector, "deniz", TestSecret(), 1800000000);
    // Fatal on purpose: the claims below mean something only for a ticket that was accepted.
    ASSERT_EQ(result.check, TicketCheck::Valid);
    EXPECT_EQ(result.claims.user, "deniz");
    EXPECT_FALSE(result.claims.admin);
    EXPECT_EQ(result.claims.expiry, 1900000000);
}

TEST(Ticket, RefusesTamperedExpiredForeignAndMalformedTickets) {
    const TicketSecret secret = TestSecret();
    const std::string admin = SignTicket({"gm", true, 1900000000}, secret);
    std::string flippedAdmin = kVector;
    // "v1." fills indexes 0 to 2, the user part 3 to 9 and the dot 10, so index 11 is the flag.
    flippedAdmin[11] = '1';  // "v1.ZGVuaXo.0" -> admin flag
    TicketSecret otherSecret = secret;
    // One changed bit gives a different key, so a well-formed ticket with the same claims must
    // fail on its signature.
    otherSecret[0] ^= 1;
    std::string upperMac = kVector;
    // Starts after the last dot, so only the signature's letters change; digits stay as they are.
    for (size_t i = std::string(kVector).rfind('.') + 1; i < upperMac.size(); ++i)
        upperMac[i] = static_cast<char>(std::toupper(upperMac[i]));
    // The Expired row sets now equal to the expiry, 1900000000: a ticket is already refused in
    // that very second. The Malformed rows use 0, so expiry cannot be what refuses them.
    struct Case {
        std::string ticket;
        std::string user;
        int64_t now;
        TicketCheck expected;
    } cases[] = {
        {admin, "gm", 1800000000, TicketCheck::Valid},
        {flippedAdmin, "deniz", 1800000000, TicketCheck::BadSignature},
        {SignTicket({"deniz", false, 1900000000}, otherSecret), "deniz", 1800000000,
         TicketCheck::BadSignature},
        {kVector, "deniz", 1900000000, TicketCheck::Expired},
        {kVector, "ayse", 1800000000, TicketCheck::WrongUser},
        {"", "deniz", 0, TicketCheck::Malformed},
        {"v1.ZGVuaXo.0.1900000000", "deniz", 0, TicketCheck::Malformed},
        {"v2.ZGVuaXo.0.1900000000.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7",
         "deniz", 0, TicketCheck::Malformed},
        {"v1.ZGVuaXo.2.1900000000.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7",
         "deniz", 0, TicketCheck::Malformed},
        {"v1.ZGVuaXo.0.19e8.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7",
         "deniz", 0, TicketCheck::Malformed},
        {upperMac, "deniz", 0, TicketCheck::Malformed},
        {std::string(kVector) + ".x", "deniz", 0, TicketCheck::Malformed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VerifyTicket(c.ticket, c.user, secret, c.now).check, c.expected) << c.ticket;
    }
    // The table compares only the check result, so the admin claim is read here.
    EXPECT_TRUE(VerifyTicket(admin, "gm", secret, 0).claims.admin);
}

TEST(Ticket, SecretMustBeThirtyTwoBytesOfBase64) {
    EXPECT_FALSE(ParseTicketSecret(""));
    EXPECT_FALSE(ParseTicketSecret("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg=="));  // 31 bytes
    EXPECT_FALSE(ParseTicketSecret("not base64 at all!"));
}

}  // namespace
}  // namespace spire::rooms
