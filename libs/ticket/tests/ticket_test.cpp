#include "ticket/ticket.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cctype>

namespace spire::ticket {
namespace {

// The test vector of docs/tickets.md.
constexpr const char* kSecret = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* kVector =
    "v1.ZGVuaXo.0.1900000000.a7b874fa8c4941705af122bba301064d632b30d43a05bea62d512995ebfc13b7";

Secret TestSecret() {
    auto secret = ParseSecret(kSecret);
    EXPECT_TRUE(secret);
    return secret ? *secret : Secret{};
}

// A ticket with a valid MAC over any body, to reach the checks that come after the MAC.
std::string SignedBody(const std::string& body, const Secret& secret) {
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                secret.data());
    char hex[crypto_auth_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return body + "." + hex;
}

TEST(Ticket, SignsAndVerifiesTheSharedTestVector) {
    const Secret secret = TestSecret();
    for (size_t i = 0; i < secret.size(); ++i) EXPECT_EQ(secret[i], i);
    EXPECT_EQ(Sign({"deniz", false, 1900000000}, secret), kVector);

    const Verdict verdict = VerifyFor(kVector, "deniz", secret, 1899999999);
    ASSERT_EQ(verdict.check, Check::Valid);
    EXPECT_EQ(verdict.claims.user, "deniz");
    EXPECT_FALSE(verdict.claims.admin);
    EXPECT_EQ(verdict.claims.expiry, 1900000000);
    EXPECT_TRUE(Verify(Sign({"gm", true, 1900000000}, secret), secret, 0).claims.admin);
    EXPECT_FALSE(verdict.claims.chatBanned);

    // A chat ban adds a flags field after the expiry; a ticket without one reads as before.
    const std::string banned = Sign({"deniz", false, 1900000000, true}, secret);
    EXPECT_EQ(banned.substr(0, banned.rfind('.')), "v1.ZGVuaXo.0.1900000000.c");
    const Verdict bannedVerdict = VerifyFor(banned, "deniz", secret, 0);
    ASSERT_EQ(bannedVerdict.check, Check::Valid);
    EXPECT_TRUE(bannedVerdict.claims.chatBanned);
    EXPECT_FALSE(bannedVerdict.claims.admin);
}

// Each MAC is crypto_auth's over the body with the secret it is given, whichever secret the
// same thread used before (a thread keeps the last secret's hashed key blocks).
TEST(Ticket, EachSecretSignsAndChecksItsOwnInTurn) {
    const Secret first = TestSecret();
    const Secret second = [&] {
        Secret other = first;
        other[0] ^= 1;
        return other;
    }();
    const Claims claims{"deniz", false, 1900000000};
    for (const Secret* secret : {&first, &second, &first, &second}) {
        const std::string ticket = Sign(claims, *secret);
        EXPECT_EQ(ticket, SignedBody("v1.ZGVuaXo.0.1900000000", *secret));
        EXPECT_EQ(Verify(ticket, *secret, 0).check, Check::Valid);
        EXPECT_EQ(Verify(ticket, secret == &first ? second : first, 0).check, Check::BadSignature);
    }
}

// Offline notices share the secret and the MAC with tickets, never their form: neither passes
// for the other. (The game service's tests refuse the forged and malformed notices.)
TEST(OfflineNotice, SignsTheSharedVectorAndIsNoTicket) {
    const Secret secret = TestSecret();
    const std::string notice = SignOfflineNotice("deniz", 1900000000, secret);
    EXPECT_EQ(notice,
              "offline1.ZGVuaXo.1900000000."
              "6709341ba958fd5c4ec495a7474f3c7c8ecfd470c49add0a737fd57552a2b56c");
    EXPECT_EQ(VerifyOfflineNotice(notice, secret, 1899999999), "deniz");
    EXPECT_EQ(VerifyOfflineNotice(notice, secret, 1900000000), std::nullopt) << "expired";
    EXPECT_EQ(Verify(notice, secret, 0).check, Check::Malformed);
    EXPECT_EQ(VerifyOfflineNotice(kVector, secret, 0), std::nullopt);
}

// The MAC is checked first: a forged or foreign MAC is refused as a bad signature whatever the
// body holds, even a body no parser would accept; only a signed body gets its fields read.
TEST(Ticket, RefusesForgedExpiredForeignAndMalformedTickets) {
    const Secret secret = TestSecret();
    Secret other = secret;
    other[0] ^= 1;
    const std::string forgedMac = std::string(kVector).substr(std::string(kVector).rfind('.'));
    const std::string banned = Sign({"deniz", false, 1900000000, true}, secret);
    std::string upperMac = kVector;
    for (size_t i = upperMac.rfind('.') + 1; i < upperMac.size(); ++i)
        upperMac[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upperMac[i])));
    struct Case {
        std::string name;
        std::string ticket;
        std::string user;
        int64_t now;
        Check expected;
    } cases[] = {
        {"admin flag raised", std::string(kVector).replace(11, 1, "1"), "deniz", 0,
         Check::BadSignature},
        {"signed with another secret", Sign({"deniz", false, 1900000000}, other), "deniz", 0,
         Check::BadSignature},
        {"garbage body, borrowed MAC", "not.a.ticket.at.all" + forgedMac, "deniz", 0,
         Check::BadSignature},
        {"unknown version, borrowed MAC", "v2.ZGVuaXo.0.1900000000" + forgedMac, "deniz", 0,
         Check::BadSignature},
        {"expired at its expiry", kVector, "deniz", 1900000000, Check::Expired},
        {"another user's ticket", kVector, "ayse", 0, Check::WrongUser},
        {"expired and another user's", kVector, "ayse", 1900000000, Check::Expired},
        {"empty", "", "deniz", 0, Check::Malformed},
        {"no MAC", "v1.ZGVuaXo.0.1900000000", "deniz", 0, Check::Malformed},
        {"empty MAC", "v1.ZGVuaXo.0.1900000000.", "deniz", 0, Check::Malformed},
        {"upper-case MAC", upperMac, "deniz", 0, Check::Malformed},
        {"MAC too short", std::string(kVector) + ".x", "deniz", 0, Check::Malformed},
        {"too long", std::string(2000, 'a') + forgedMac, "deniz", 0, Check::Malformed},
        {"signed, version 2", SignedBody("v2.ZGVuaXo.0.1900000000", secret), "deniz", 0,
         Check::Malformed},
        {"signed, admin 2", SignedBody("v1.ZGVuaXo.2.1900000000", secret), "deniz", 0,
         Check::Malformed},
        {"signed, expiry 19e8", SignedBody("v1.ZGVuaXo.0.19e8", secret), "deniz", 0,
         Check::Malformed},
        {"signed, negative expiry", SignedBody("v1.ZGVuaXo.0.-1", secret), "deniz", 0,
         Check::Malformed},
        {"signed, empty user", SignedBody("v1..0.1900000000", secret), "", 0, Check::Malformed},
        {"signed, user not base64url", SignedBody("v1.ZGV+aXo.0.1900000000", secret), "deniz", 0,
         Check::Malformed},
        {"signed, unknown flag", SignedBody("v1.ZGVuaXo.0.1900000000.1", secret), "deniz", 0,
         Check::Malformed},
        {"signed, empty flags", SignedBody("v1.ZGVuaXo.0.1900000000.", secret), "deniz", 0,
         Check::Malformed},
        {"signed, a field too many", SignedBody("v1.ZGVuaXo.0.1900000000.c.c", secret), "deniz", 0,
         Check::Malformed},
        {"chat ban struck out", std::string(banned).erase(banned.rfind(".c."), 2), "deniz", 0,
         Check::BadSignature},
    };
    for (const Case& c : cases) {
        const Verdict verdict = VerifyFor(c.ticket, c.user, secret, c.now);
        EXPECT_EQ(verdict.check, c.expected)
            << c.name << ": " << CheckName(verdict.check) << " for " << c.ticket;
        if (verdict.check != Check::Valid) {
            EXPECT_EQ(verdict.claims.user, "") << c.name;
        }
    }
}

TEST(Ticket, SecretsAreThirtyTwoBytesOfStandardBase64) {
    const char* bad[] = {
        "",
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==",      // 31 bytes
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ==",  // 34 bytes
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",       // padding left off
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=x",     // trailing text
        "not base64 at all!",
    };
    for (const char* text : bad) EXPECT_FALSE(ParseSecret(text)) << text;
    const std::string fresh = NewSecretBase64();
    EXPECT_TRUE(ParseSecret(fresh));
    EXPECT_NE(fresh, NewSecretBase64());
}

}  // namespace
}  // namespace spire::ticket
