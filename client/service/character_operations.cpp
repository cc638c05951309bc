// Character persistence and economy operations: they send figures and read back at most the
// levels, experience and caps.
#include "service/service_reply.h"
#include "service/service_request.h"
#include "service/service_worker.h"

namespace spire {
namespace {

using service_request::ParameterList;

// One record per row; the first `skip` fields (the currencies) are not read.
std::vector<GetAllExpCaps_Return> ReadExpCaps(const std::string& reply, size_t skip) {
    std::vector<GetAllExpCaps_Return> records;
    for (std::string_view row : service_reply::CutTables(reply)) {
        GetAllExpCaps_Return r;
        const auto& fields = GetAllExpCaps_Return::Fields();
        for (size_t i = skip; i < fields.size(); ++i)
            r.*fields[i].member = service_reply::ReadLong(row, fields[i].name);
        records.push_back(r);
    }
    return records;
}

}  // namespace

// --- character persistence ---

Routine ServiceWorker::SetLastOnlineByName(std::string username) {
    Fetch("sp_PlayerSetLastOnlineByName", ParameterList({username}));
    co_await WaitNextFrame();
}

Routine ServiceWorker::ChangeField(std::string username, std::string field) {
    Fetch("sp_PlayerChangeField", ParameterList({username, field}));
    co_await WaitNextFrame();
}

std::vector<GetAllExpCaps_Return> ServiceWorker::SyncronizeStats(
    std::string_view username, std::string_view field, int64_t HP, int64_t MP, int64_t MeleeExp,
    int64_t DistanceExp, int64_t MagicExp, int64_t DefenseExp, int64_t x, int64_t y, int64_t z) {
    const std::string reply = Fetch("sp_PlayerSyncronizeWithField",
                                    ParameterList({username, field, HP, MP, MeleeExp, DistanceExp,
                                                   MagicExp, DefenseExp, x, y, z}));
    return ReadExpCaps(reply, 0);
}

Routine ServiceWorker::SyncronizeStats_SetPos(std::string username, int64_t HP, int64_t MP,
                                              int64_t MeleeExp, int64_t DistanceExp,
                                              int64_t MagicExp, int64_t DefenseExp, int64_t x,
                                              int64_t y, int64_t z) {
    Fetch("sp_PlayerSyncronize",
          ParameterList({username, HP, MP, MeleeExp, DistanceExp, MagicExp, DefenseExp, x, y, z}));
    co_await WaitNextFrame();
}

std::vector<GetAllExpCaps_Return> ServiceWorker::GetAllExpCaps(std::string_view username) {
    return ReadExpCaps(Fetch("sp_PlayerGetAllStats", ParameterList({username})), 3);
}

void ServiceWorker::PlayerGetBaseExp(std::string_view username, int64_t amount) {
    Fetch("sp_PlayerGetBaseExp", ParameterList({username, amount}));
}

void ServiceWorker::SwitchClass(std::string_view username, int32_t Class) {
    Fetch("sp_PlayerSwitched", ParameterList({username, Class}));
}

void ServiceWorker::PlayerChangeSkills(std::string_view username, int32_t s1, int32_t s2,
                                       int32_t s3, int32_t s4) {
    Fetch("sp_PlayerChangeSkills", ParameterList({username, s1, s2, s3, s4}));
}

// --- economy ---

Routine ServiceWorker::GainGold(std::string username, int32_t Amount) {
    Fetch("sp_PlayerGainGold", ParameterList({username, Amount}));
    co_await WaitNextFrame();
}

void ServiceWorker::GainMoney(std::string_view username, int32_t GAmount, int32_t SAmount,
                              int32_t RAmount) {
    Fetch("sp_PlayerGainMoney", ParameterList({username, GAmount, SAmount, RAmount}));
}

Routine ServiceWorker::GainMoney_MT(std::string username, int32_t GAmount, int32_t SAmount,
                                    int32_t RAmount) {
    Fetch("sp_PlayerGainMoney", ParameterList({username, GAmount, SAmount, RAmount}));
    co_await WaitNextFrame();
}

void ServiceWorker::BuyInventorySlot(std::string_view username) {
    Fetch("sp_PlayerBuyInventorySlot", ParameterList({username}));
}

void ServiceWorker::BuyShopSlot(std::string_view username) {
    Fetch("sp_PlayerBuyShopSlot", ParameterList({username}));
}

void ServiceWorker::PlayerBuyVIP(std::string_view username) {
    Fetch("sp_PlayerBuyVIP", ParameterList({username}));
}

void ServiceWorker::PlayerBuyConsealPower(std::string_view username) {
    Fetch("sp_PlayerBuyConsealPower", ParameterList({username}));
}

void ServiceWorker::PlayerToggleConsealPower(std::string_view username, std::string_view state) {
    Fetch("sp_PlayerToggleConsealPower", ParameterList({username, state}));
}

Routine ServiceWorker::PlayerBlessedByZeus(std::string username, int32_t type) {
    Fetch("sp_PlayerBlessedByZeus", ParameterList({username, type}));
    co_await WaitNextFrame();
}

void ServiceWorker::ChatCommand(std::string_view username, std::string_view Val, int32_t Amount) {
    Fetch("sp_PlayerChatCommand", ParameterList({username, Val, Amount}));
}

}  // namespace spire
