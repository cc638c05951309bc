// Character persistence and economy operations: they send figures and read back at most the
// levels, experience and caps.
#include "service/operation_request.h"
#include "service/record_columns.h"
#include "service/service_worker.h"

namespace spire {

// --- character persistence ---

Routine ServiceWorker::SetLastOnlineByName(std::string username) {
    // The reply is dropped. The name is taken as a string, not a view, because a coroutine keeps
    // copies of its parameters: a copied view would still point at the caller's text, which may be
    // gone when the routine runs.
    Fetch(Request<"SetLastOnlineByName">(username));
    co_await WaitNextFrame();
}

Routine ServiceWorker::ChangeField(std::string username, std::string field) {
    Fetch(Request<"ChangeField">(username, field));
    // This co_await is what makes the function a coroutine; it stands after the request, so the
    // frame's wait begins once Fetch has returned.
    co_await WaitNextFrame();
}

std::vector<GetAllExpCaps_Return> ServiceWorker::SyncronizeStats(
    std::string_view username, std::string_view field, int64_t HP, int64_t MP, int64_t MeleeExp,
    int64_t DistanceExp, int64_t MagicExp, int64_t DefenseExp, int64_t x, int64_t y, int64_t z) {
    // The nine figures after `field` are all 64-bit, so the compile-time check of kinds can't
    // notice two that are swapped; their order must be that of the index entry.
    return ReadRows<GetAllExpCaps_Return>(Fetch(Request<"SyncronizeStats">(
        username, field, HP, MP, MeleeExp, DistanceExp, MagicExp, DefenseExp, x, y, z)));
}

Routine ServiceWorker::SyncronizeStats_SetPos(std::string username, int64_t HP, int64_t MP,
                                              int64_t MeleeExp, int64_t DistanceExp,
                                              int64_t MagicExp, int64_t DefenseExp, int64_t x,
                                              int64_t y, int64_t z) {
    // Goes to another procedure than SyncronizeStats, carries no field name and reads nothing
    // back.
    Fetch(Request<"SyncronizeStats_SetPos">(username, HP, MP, MeleeExp, DistanceExp, MagicExp,
                                            DefenseExp, x, y, z));
    co_await WaitNextFrame();
}

std::vector<GetAllExpCaps_Return> ServiceWorker::GetAllExpCaps(std::string_view username) {
    // The listed columns are left out of the reading, as ItemCode is for merchant offers in
    // ReadShopItems. SyncronizeStats passes no such list for the same record type.
    return ReadRows<GetAllExpCaps_Return>(Fetch(Request<"GetAllExpCaps">(username)),
                                          {"PlayerGold", "PlayerSoul", "PlayerRuby"});
}

void ServiceWorker::PlayerGetBaseExp(std::string_view username, int64_t amount) {
    Fetch(Request<"PlayerGetBaseExp">(username, amount));
}

void ServiceWorker::SwitchClass(std::string_view username, int32_t Class) {
    Fetch(Request<"SwitchClass">(username, Class));
}

void ServiceWorker::PlayerChangeSkills(std::string_view username, int32_t s1, int32_t s2,
                                       int32_t s3, int32_t s4) {
    // Four slots of one kind: a wrong order would compile and store the skills in the wrong
    // places.
    Fetch(Request<"PlayerChangeSkills">(username, s1, s2, s3, s4));
}

// --- economy ---

Routine ServiceWorker::GainGold(std::string username, int32_t Amount) {
    Fetch(Request<"GainGold">(username, Amount));
    co_await WaitNextFrame();
}

void ServiceWorker::GainMoney(std::string_view username, int32_t GAmount, int32_t SAmount,
                              int32_t RAmount) {
    // The amounts go out as gold, soul, ruby order of the parameters G, S, R; all three are sent,
    // so a currency that does not change needs a 0.
    Fetch(Request<"GainMoney">(username, GAmount, SAmount, RAmount));
}

Routine ServiceWorker::GainMoney_MT(std::string username, int32_t GAmount, int32_t SAmount,
                                    int32_t RAmount) {
    // Same procedure as GainMoney, but requested under its own index entry, which has the awaiting
    // mode that a Routine result needs.
    Fetch(Request<"GainMoney_MT">(username, GAmount, SAmount, RAmount));
    co_await WaitNextFrame();
}

void ServiceWorker::BuyInventorySlot(std::string_view username) {
    Fetch(Request<"BuyInventorySlot">(username));
}

void ServiceWorker::BuyShopSlot(std::string_view username) {
    Fetch(Request<"BuyShopSlot">(username));
}

void ServiceWorker::PlayerBuyVIP(std::string_view username) {
    Fetch(Request<"PlayerBuyVIP">(username));
}

void ServiceWorker::PlayerBuyConsealPower(std::string_view username) {
    Fetch(Request<"PlayerBuyConsealPower">(username));
}

void ServiceWorker::PlayerToggleConsealPower(std::string_view username, std::string_view state) {
    // The state travels as text and is passed on as given, with no check of its value here.
    Fetch(Request<"PlayerToggleConsealPower">(username, state));
}

Routine ServiceWorker::PlayerBlessedByZeus(std::string username, int32_t type) {
    Fetch(Request<"PlayerBlessedByZeus">(username, type));
    co_await WaitNextFrame();
}

void ServiceWorker::ChatCommand(std::string_view username, std::string_view Val, int32_t Amount) {
    Fetch(Request<"ChatCommand">(username, Val, Amount));
}

}  // namespace spire
