#pragma once
// Internal: the stored player record (one account, one character) and its reads and writes.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "db.h"
#include "gameservice/reply.h"
#include "gameservice/rules.h"

namespace spire::gameservice {

struct PlayerRow {
    long long id = 0;
    std::string userName;
    std::string email;
    std::string passwordHash;
    std::string lastField;
    long long createdAt = 0;
    long long lastOnline = 0;
    long long isBanned = 0;
    long long isChatBanned = 0;
    long long posX = 0, posY = 0, posZ = 0;
    long long lastClass = 1;
    long long totalPower = 0;
    long long walkSpeed = 0;
    std::array<long long, 4> skills{};
    long long gold = 0, soul = 0, ruby = 0;
    long long baseHealth = 0, currentHealth = 0, baseMana = 0, currentMana = 0;
    long long inventorySlots = 0, shopSlots = 0, currentShopSlots = 0;
    // Level and experience of each track, indexed by Track.
    std::array<long long, 5> level{1, 1, 1, 1, 1};
    std::array<long long, 5> exp{};
    long long vipUntil = 0;
    long long hasConceal = 0, concealOn = 0;
    long long zeusType = 0, zeusUntil = 0;
};

// Lower-case ASCII form used for the unique name and e-mail keys.
std::string FoldKey(std::string_view text);

// The player with exactly this user name. With `forUpdate` the row is locked for the rest of
// the transaction (PostgreSQL; SQLite writers already hold the file lock).
std::optional<PlayerRow> LoadPlayer(DbSession& db, std::string_view userName, bool forUpdate);

// Writes every changeable column of the row back.
void SavePlayer(DbSession& db, const PlayerRow& player);

// Inserts a new player; false when the name or e-mail key is already taken.
bool InsertPlayer(DbSession& db, const PlayerRow& player);

// Adds experience to a track and takes the level-ups it earns: while the experience reaches the
// cap, the cap is paid and the level rises. At the track's top level the experience stays below
// the cap, so a client that levels up "while experience >= cap" always stops. Negative
// experience counts as 0. Returns the number of levels gained.
int ApplyExperience(const TrackRules& rules, long long& level, long long& exp);

// The 18 columns of a stats reply: currencies, then level, experience and cap of every track.
Row StatsRow(const PlayerRow& player, const GameRules& rules);

}  // namespace spire::gameservice
