#include "offline_notice.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "gameservice/request.h"
#include "player_store.h"

namespace spire::gameservice {

std::optional<std::string> VerifyOfflineNotice(const TicketKey& key, std::string_view notice,
                                               int64_t nowUnixSeconds) {
    const size_t lastDot = notice.rfind('.');
    if (lastDot == std::string_view::npos) return std::nullopt;
    const std::string_view body = notice.substr(0, lastDot);
    const std::string_view macHex = notice.substr(lastDot + 1);
    unsigned char mac[crypto_auth_BYTES];
    size_t macLength = 0;
    if (macHex.size() != 2 * sizeof mac ||
        sodium_hex2bin(mac, sizeof mac, macHex.data(), macHex.size(), nullptr, &macLength,
                       nullptr) != 0 ||
        macLength != sizeof mac) {
        return std::nullopt;
    }
    if (crypto_auth_verify(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                           key.data()) != 0) {
        return std::nullopt;
    }
    // Signed, so the fields are the room service's; still read them strictly.
    constexpr std::string_view kPrefix = "offline1.";
    if (!body.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = body.substr(kPrefix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view userText = rest.substr(0, dot);
    std::vector<unsigned char> user(userText.size());
    size_t userLength = 0;
    const char* end = nullptr;
    if (sodium_base642bin(user.data(), user.size(), userText.data(), userText.size(), nullptr,
                          &userLength, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != userText.data() + userText.size() || userLength == 0) {
        return std::nullopt;
    }
    const auto expiry = ParseWhole(rest.substr(dot + 1), 0, INT64_MAX);
    if (!expiry || nowUnixSeconds >= *expiry) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(user.data()), userLength);
}

ProcedureResult MarkOffline(DbSession& db, const ServiceState& state, const std::string& user,
                            int64_t nowUnixSeconds) {
    return InTransaction(db, Access::Write, [&]() -> ProcedureResult {
        std::optional<PlayerRow> player = LoadPlayer(db, user, true);
        if (!player) return ProcedureResult::Empty("no_account");
        const long long agedOut = nowUnixSeconds - state.rules.heartbeatSeconds - 1;
        if (player->lastOnline <= agedOut) return ProcedureResult::Empty("ok");
        player->lastOnline = agedOut;
        SavePlayer(db, *player);
        return ProcedureResult::Empty("ok");
    });
}

}  // namespace spire::gameservice
