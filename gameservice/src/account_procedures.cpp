// Procedures used before the world is entered: game defaults, sign-up and login.
#include <chrono>

#include "item_rolls.h"
#include "item_schema.h"
#include "item_store.h"
#include "player_store.h"
#include "procedure_call.h"
#include "shared_limits.h"

namespace spire::gameservice {

namespace {

const char* Flag(bool on) {
    return on ? "True" : "False";
}

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The sign-up form's own checks, in the client's order: a later failing check's message wins.
std::string FormMessage(const std::string& email, const std::string& userName,
                        const std::string& password) {
    std::string message;
    if (password.empty()) message = "Password is not valid.";
    const size_t length = userName.size();
    if (length < 3 || length > 20) {
        message = "Username must have 3-20";
    } else {
        for (const char c : userName) {
            if (!IsAsciiAlnum(c)) {
                message = "Use only alpha-numeric characters in your Username.";
                break;
            }
        }
    }
    const size_t at = email.find('@');
    const size_t second = at == std::string::npos ? std::string::npos : email.find('@', at + 1);
    const bool emailOk = at != std::string::npos && at > 0 &&
                         (second == std::string::npos ? at + 1 < email.size() : second > at + 1);
    if (!emailOk) message = "Please make sure that it is a valid e-mail address.";
    return message;
}

std::vector<Row> ResultRow(std::string text) {
    Row row;
    row.Add("Result", std::move(text));
    return {row};
}

}  // namespace

ServiceState::ServiceState(const ServiceConfig& c, GameRules r)
    : config(c),
      rules(std::move(r)),
      ticketSecret(*ticket::ParseSecret(c.ticketSecret)),
      passwordCost{c.passwordOpsLimit, c.passwordMemLimitKiB * 1024},
      sharedLimits(SharedLimitsFor(c.databaseUrl)),
      loginFailuresPerAccountAddress(
          c.limits.loginPerAccountAddress, std::chrono::seconds(c.limits.loginWindowSeconds),
          c.limits.maxTrackedKeys, sharedLimits, "login_account_address"),
      loginFailuresPerAddress(c.limits.loginPerAddress,
                              std::chrono::seconds(c.limits.loginWindowSeconds),
                              c.limits.maxTrackedKeys, sharedLimits, "login_address"),
      loginFailuresPerAccount(c.limits.loginPerAccount,
                              std::chrono::seconds(c.limits.loginWindowSeconds),
                              c.limits.maxTrackedKeys, sharedLimits, "login_account"),
      signupsPerAddress(c.limits.signupPerAddress,
                        std::chrono::seconds(c.limits.signupWindowSeconds), c.limits.maxTrackedKeys,
                        sharedLimits, "signup_address"),
      dummyHash(HashPassword("not a password of anyone", passwordCost)),
      loginMemory(std::chrono::seconds(c.loginMemorySeconds), c.loginMemoryEntries) {}

ProcedureResult GetGameDefault(ProcedureCall& call) {
    const ServiceConfig& config = call.state.config;
    Row row;
    row.Add("VersionCode", config.versionCode)
        .Add("VersionDescription", config.versionDescription)
        .Add("Status", config.status);
    return ProcedureResult::Rows({row});
}

// Puts the starter weapons of the rules into the new character's inventory, inside the sign-up's
// transaction, and wears the one of its starting class. A template that is not the class's weapon
// type is a broken rules file: the sign-up fails and nothing is kept.
void GiveStarterWeapons(ProcedureCall& call, const std::string& userName) {
    const StartFigures& start = call.state.rules.start;
    const std::optional<PlayerRow> player = LoadPlayer(call.db, userName, true);
    if (!player) throw std::runtime_error("the new character is missing");
    // The weapon types of melee, distance and magic; each is also its equip slot.
    constexpr long long kWeaponTypes[3] = {2, 3, 4};
    for (size_t i = 0; i < start.weapons.size(); ++i) {
        const long long templateCode = start.weapons[i];
        if (templateCode == 0) continue;
        const std::optional<TemplateRow> t = LoadTemplate(call.db, templateCode);
        if (!t || t->typeCode != kWeaponTypes[i])
            throw std::runtime_error("starter weapon template " + std::to_string(templateCode) +
                                     " is not a weapon of class " + std::to_string(i + 1));
        const long long code =
            InsertItem(call.db, player->id, templateCode, start.weaponLevel, 1,
                       RollAttributes(call.state.rules.economy, templateCode, start.weaponLevel));
        if (code == 0) throw std::runtime_error("no item code is left");
        if (static_cast<int64_t>(i + 1) != start.lastClass) continue;
        const std::optional<ItemRow> item = LoadItem(call.db, code, true);
        if (!item || !MoveItem(call.db, *item, {ItemPlace::Equipped, player->id, t->typeCode}))
            throw std::runtime_error("the starter weapon could not be worn");
    }
}

ProcedureResult CreateAccount(ProcedureCall& call) {
    const std::string& email = call.args[0];
    const std::string& userName = call.args[1];
    const std::string& password = call.args[2];

    if (!call.state.signupsPerAddress.Allow(call.remoteAddress)) {
        return ProcedureResult::Empty("rate_limited_address");
    }
    if (std::string message = FormMessage(email, userName, password); !message.empty()) {
        return {200, ResultRow(std::move(message)), "refused_form", {}};
    }

    // Hash outside the transaction: it is slow on purpose and must not hold the write lock.
    const GameRules& rules = call.state.rules;
    const StartFigures& start = rules.start;
    PlayerRow p;
    p.userName = userName;
    p.email = email;
    p.passwordHash = HashPassword(password, call.state.passwordCost);
    p.createdAt = call.now;
    p.lastField = start.field;
    p.posX = start.position[0];
    p.posY = start.position[1];
    p.posZ = start.position[2];
    p.lastClass = start.lastClass;
    p.totalPower = start.totalPower;
    p.walkSpeed = start.walkSpeed;
    for (size_t i = 0; i < 4; ++i) p.skills[i] = start.skills[i];
    p.gold = start.gold;
    p.soul = start.soul;
    p.ruby = start.ruby;
    p.baseHealth = p.currentHealth = start.health;
    p.baseMana = p.currentMana = start.mana;
    p.inventorySlots = start.inventorySlots;
    p.shopSlots = start.shopSlots;

    return InTransaction(call.db, Access::Write, [&]() -> ProcedureResult {
        soci::session& sql = call.db.Sql();
        int names = 0;
        int emails = 0;
        const std::string userKey = FoldKey(userName);
        const std::string emailKey = FoldKey(email);
        sql << "SELECT COUNT(*) FROM players WHERE user_key = :k", soci::use(userKey),
            soci::into(names);
        // The floor's owner name marks items lying in the world; no player may take it.
        if (names > 0 || userKey == FoldKey(kFloorOwner))
            return {200, ResultRow("Username is already taken."), "refused_name", {}};
        sql << "SELECT COUNT(*) FROM players WHERE email_key = :k", soci::use(emailKey),
            soci::into(emails);
        if (emails > 0) return {200, ResultRow("E-mail is already in use."), "refused_email", {}};
        // A concurrent sign-up can still win between the checks and the insert.
        if (!InsertPlayer(call.db, p)) {
            return {200, ResultRow("Username or e-mail is already taken."), "refused_race", {}};
        }
        GiveStarterWeapons(call, userName);
        return {200, ResultRow("Successfully created!"), "created", {}};
    });
}

ProcedureResult PlayerLogin(ProcedureCall& call) {
    const std::string& userName = call.args[0];
    const std::string& password = call.args[1];
    ServiceState& state = call.state;
    const std::string accountKey = FoldKey(userName);

    // Only failed attempts count, so a player who moves between fields (each move signs in
    // again) never runs into a limit. Refusals fall only on the address that failed: an address
    // over its limit for this account, or over its limit for all accounts, is refused until the
    // window passes. Failures at one account from everywhere slow its logins down (right
    // password or wrong alike, so the time tells nothing) instead of locking its owner out.
    const Limits& limits = state.config.limits;
    call.answerDelay =
        LoginDelay(state.loginFailuresPerAccount.Counted(accountKey), limits.loginPerAccount,
                   limits.loginDelayMs, limits.loginMaxDelayMs);
    const std::string pairKey = accountKey + '\n' + call.remoteAddress;
    if (state.loginFailuresPerAddress.Blocked(call.remoteAddress)) {
        return ProcedureResult::Empty("rate_limited_address");
    }
    if (state.loginFailuresPerAccountAddress.Blocked(pairKey))
        return ProcedureResult::Empty("rate_limited_account");

    // The row is read on every login, remembered or not: the ban flag and the stored hash are
    // the database's, whichever process changed them.
    std::optional<PlayerRow> player = InTransaction(
        call.db, Access::ReadOneStatement, [&] { return LoadPlayer(call.db, userName, false); });
    // Only this password against this same stored hash, verified within the memory's lifetime,
    // skips Argon2id; a wrong password, an unknown name or a changed hash pays the full check.
    const bool recalled =
        player && state.loginMemory.Recalls(player->userName, player->passwordHash, password);
    bool passwordOk = recalled;
    if (!recalled) {
        state.passwordChecks.fetch_add(1, std::memory_order_relaxed);
        passwordOk = VerifyPassword(password, player ? player->passwordHash : state.dummyHash);
    }
    if (!player || !passwordOk) {
        state.loginFailuresPerAccountAddress.Count(pairKey);
        state.loginFailuresPerAddress.Count(call.remoteAddress);
        state.loginFailuresPerAccount.Count(accountKey);
        return ProcedureResult::Empty("wrong_credentials");
    }
    const PlayerRow& p = *player;
    if (p.isBanned != 0) {
        state.loginMemory.Forget(p.userName);
        return ProcedureResult::Empty("banned");
    }
    if (!recalled) state.loginMemory.Remember(p.userName, p.passwordHash, password);

    const GameRules& rules = state.rules;
    const bool online = call.now - p.lastOnline <= rules.heartbeatSeconds;
    const bool admin = state.config.IsAdmin(p.userName);
    const auto cap = [&](Track t) { return rules.Of(t).Cap(p.level[static_cast<size_t>(t)]); };
    const auto level = [&](Track t) { return p.level[static_cast<size_t>(t)]; };
    const auto exp = [&](Track t) { return p.exp[static_cast<size_t>(t)]; };

    Row row;
    row.Add("LastField", p.lastField)
        .Add("LastPosX", p.posX)
        .Add("LastPosY", p.posY)
        .Add("LastPosZ", p.posZ)
        .Add("LastClass", p.lastClass)
        .Add("TotalPower", p.totalPower)
        .Add("WalkSpeed", p.walkSpeed)
        .Add("SkillSlot1", p.skills[0])
        .Add("SkillSlot2", p.skills[1])
        .Add("SkillSlot3", p.skills[2])
        .Add("SkillSlot4", p.skills[3])
        .Add("PlayerGold", p.gold)
        .Add("PlayerSoul", p.soul)
        .Add("PlayerRuby", p.ruby)
        .Add("PlayerBaseHealth", p.baseHealth)
        .Add("PlayerCurrentHealth", p.currentHealth)
        .Add("PlayerBaseMana", p.baseMana)
        .Add("PlayerCurrentMana", p.currentMana)
        .Add("BaseInventorySlot", p.inventorySlots)
        .Add("BaseShopSlot", p.shopSlots)
        .Add("CurrentShopSlot", p.currentShopSlots)
        .Add("IsBanned", Flag(p.isBanned != 0))
        .Add("IsChatBanned", Flag(p.isChatBanned != 0))
        .Add("BaseLevel", level(Track::Base))
        .Add("BaseLevelExp", exp(Track::Base))
        .Add("BaseLevelExpCap", cap(Track::Base))
        .Add("MeleeLevel", level(Track::Melee))
        .Add("MeleeExp", exp(Track::Melee))
        .Add("MeleeExpCap", cap(Track::Melee))
        .Add("MagicLevel", level(Track::Magic))
        .Add("MagicExp", exp(Track::Magic))
        .Add("MagicExpCap", cap(Track::Magic))
        .Add("DistanceLevel", level(Track::Distance))
        .Add("DistanceExp", exp(Track::Distance))
        .Add("DistanceExpCap", cap(Track::Distance))
        .Add("DefenseLevel", level(Track::Defense))
        .Add("DefenseExp", exp(Track::Defense))
        .Add("DefenseExpCap", cap(Track::Defense))
        .Add("OnlineStatu", online ? "Online" : "Offline")
        .Add("IsAdmin", Flag(admin))
        .Add("IsVIP", Flag(p.vipUntil > call.now))
        .Add("IsHaveConsealPower", Flag(p.hasConceal != 0))
        .Add("IsConsealPower", Flag(p.concealOn != 0))
        .Add("ZeusBuffType", p.zeusUntil > call.now ? p.zeusType : 0)
        // Seconds left of the blessing; after it ran out, how long ago as a negative number,
        // down to one second past the renewal wait (the client lets a blessing be taken below
        // minus that wait).
        .Add("ZeusBuffTimer",
             std::max<long long>(-(rules.economy.blessingWaitSeconds + 1), p.zeusUntil - call.now))
        .Add("RoomTicket",
             ticket::Sign(
                 {p.userName, admin, call.now + state.config.ticketTtlSeconds, p.isChatBanned != 0},
                 state.ticketSecret));
    return {200, {row}, online ? "ok_online" : "ok", {}};
}

}  // namespace spire::gameservice
