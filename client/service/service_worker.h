#pragma once
// The game-service client. Every operation is one HTTP GET naming a stored procedure with a list
// of SQL string literals, in one of three waiting modes that callers rely on:
//
//   blocking     returns when the request has completed (the frame waits), with the records;
//   awaiting     a routine to start on one of the caller's components: its first step, inside
//                the start call, does what a blocking call does and stores the result into the
//                object passed in; then it waits one frame and ends;
//   unawaited    a routine whose first step starts the request in the background and never
//                reads the reply; then it waits one frame and ends.
//
// Failures are absorbed: an unreachable service, an error status or the time-out read as a reply
// without rows. Only a malformed number or flag in a reply throws (ParseError), which ends the
// caller's handler at the engine's exception boundary. Main thread only. Routine arguments are
// taken by value; `curr` is used only inside the first step.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"
#include "model/item_records.h"
#include "service/service_records.h"
#include "service/service_settings.h"

namespace spire {

namespace platform {
class HttpClient;
class SettingsStore;
class CredentialStore;
}  // namespace platform

struct PlayerItemLists;
struct OperationRequest;

class ServiceWorker {
  public:
    using GetGameDefault_Return = spire::GetGameDefault_Return;
    using CreateAccount_Return = spire::CreateAccount_Return;
    using LoginToGame_Return = spire::LoginToGame_Return;
    using GetAllExpCaps_Return = spire::GetAllExpCaps_Return;
    using GetItemFullInfo_Return = spire::GetItemFullInfo_Return;

    // --- settings and the request frame ---

    static std::string ServiceAddress;
    static std::string ServiceUserName;
    static std::string ServicePassword;

    // Sets the three settings and the HTTP limits. Background requests of an earlier
    // configuration are abandoned, and so is the session.
    static void Configure(const ServiceSettings& settings);

    // The player's session: the ticket of the last login reply that had one, sent with every
    // request as "Authorization: Bearer TICKET" (the service decides each request for that
    // player). Kept in memory only: never stored, never logged. LoginToGame replaces it.
    static void SetSessionTicket(std::string ticket);
    static bool HasSession();
    static void EndSession();
    static platform::HttpClient& Http();

    static std::string URLFixer(std::string_view data);
    // The value of column `Search` in one row text; the empty text on any failure.
    static std::string GetInnerXML(std::string_view XML, std::string_view Search);

    // The full request address of a procedure with its parameter list.
    static std::string RequestURL(std::string_view procedure, std::string_view parameters);
    // Sends the request and returns the reply body when it has completed ("" on failure).
    static std::string Fetch(std::string_view procedure, std::string_view parameters);
    // Starts the request in the background; its reply is never read. Background requests move
    // on once per frame (the current engine gets a system for it) or in Http().Service().
    static void Send(std::string_view procedure, std::string_view parameters);
    // The same for a request built from the operation index (service/operation_request.h).
    static std::string Fetch(const OperationRequest& request);
    static void Send(const OperationRequest& request);

    // --- account (blocking) ---

    static GetGameDefault_Return GetGameDefault();
    static std::vector<CreateAccount_Return> CreateAccount(std::string_view email,
                                                           std::string_view username,
                                                           std::string_view password);
    static std::vector<LoginToGame_Return> LoginToGame(std::string_view username,
                                                       std::string_view password);

    // --- character persistence ---

    static Routine SetLastOnlineByName(std::string username);             // awaiting
    static Routine ChangeField(std::string username, std::string field);  // awaiting
    // Blocking; `field` is the lobby's current field.
    static std::vector<GetAllExpCaps_Return> SyncronizeStats(
        std::string_view username, std::string_view field, int64_t HP, int64_t MP, int64_t MeleeExp,
        int64_t DistanceExp, int64_t MagicExp, int64_t DefenseExp, int64_t x, int64_t y, int64_t z);
    static Routine SyncronizeStats_SetPos(std::string username, int64_t HP, int64_t MP,
                                          int64_t MeleeExp, int64_t DistanceExp, int64_t MagicExp,
                                          int64_t DefenseExp, int64_t x, int64_t y,
                                          int64_t z);  // awaiting
    // Blocking; the currencies of the records stay 0.
    static std::vector<GetAllExpCaps_Return> GetAllExpCaps(std::string_view username);
    static void PlayerGetBaseExp(std::string_view username, int64_t amount);  // blocking
    static void SwitchClass(std::string_view username, int32_t Class);        // blocking
    static void PlayerChangeSkills(std::string_view username, int32_t s1, int32_t s2, int32_t s3,
                                   int32_t s4);  // blocking

    // --- economy ---

    static Routine GainGold(std::string username, int32_t Amount);  // awaiting
    static void GainMoney(std::string_view username, int32_t GAmount, int32_t SAmount,
                          int32_t RAmount);  // blocking
    static Routine GainMoney_MT(std::string username, int32_t GAmount, int32_t SAmount,
                                int32_t RAmount);                  // awaiting
    static void BuyInventorySlot(std::string_view username);       // blocking
    static void BuyShopSlot(std::string_view username);            // blocking
    static void PlayerBuyVIP(std::string_view username);           // blocking
    static void PlayerBuyConsealPower(std::string_view username);  // blocking
    // `state` is "1" (on) or "0" (off).
    static void PlayerToggleConsealPower(std::string_view username,
                                         std::string_view state);            // blocking
    static Routine PlayerBlessedByZeus(std::string username, int32_t type);  // awaiting
    static void ChatCommand(std::string_view username, std::string_view Val,
                            int32_t Amount);  // blocking

    // --- items ---

    static std::vector<GetItemFullInfo_Return> GetItemFullInfo(int32_t ItemCode);  // blocking
    // Blocking; replaces GameData::ItemsList (emptied before the first row is read).
    static const std::vector<ItemsList_Model>& GetAllItemsTemplate();
    // Blocking; the number of offers in `username`'s personal shop. `curr` is not touched.
    static int32_t GetShopItemsPersonal_Count(std::string_view username, PlayerItemLists* curr);
    // Awaiting; each replaces one list of `curr` with the fetched one.
    static Routine GetShopItemsPersonal(std::string username, PlayerItemLists* curr);
    static Routine GetShopItemsInventory(std::string username, int32_t ShopID,
                                         PlayerItemLists* curr);
    static Routine GetPlayerInventory(std::string username, PlayerItemLists* curr);
    static Routine GetPlayerEquips(std::string username, PlayerItemLists* curr);
    static Routine GetEquippedItemsAttributes(std::string username, PlayerItemLists* curr);
    static void EquipItem(int32_t ItemCode);          // blocking
    static void UnequipItem(int32_t ItemCode);        // blocking
    static void ConsumeItem(int32_t ItemCode);        // blocking
    static void DestroyItem(int32_t ItemCode);        // blocking
    static Routine DestroyItem_MT(int32_t ItemCode);  // awaiting
    static void RecycleItem(int32_t ItemCode);        // blocking
    static void PlayerStoreItem(int32_t ItemCode, int32_t gold, int32_t soul,
                                int32_t ruby);  // blocking
    // Unawaited.
    static Routine PlayerDropNewItemFromMob(std::string username, int32_t ItemLevel,
                                            int32_t ItemTemplateCode);
    static Routine PlayerPickExistingItme(std::string username, int32_t ItemCode);
    static Routine PlayerCreateNewItem(std::string username, int32_t ItemLevel,
                                       int32_t ItemTemplateCode);
    static Routine PlayerBuyStackables(std::string username, int32_t ItemLevel,
                                       int32_t ItemTemplateCode, int32_t count);
    static Routine PlayerCollectItem(std::string username, int32_t ItemCode,
                                     int32_t ItemTemplateCode, int32_t newStack);

    // --- preference store ---

    // Opens the settings file and the credential store of the data folder. Until then (or when
    // opening fails, which `error` explains) the store lives in memory only.
    static bool OpenPreferences(const std::string& dataDir, std::string& error);
    static void UsePreferenceStores(std::unique_ptr<platform::SettingsStore> settings,
                                    std::unique_ptr<platform::CredentialStore> credentials);
    // Starts over with an empty store in memory (tools, tests).
    static void UseMemoryPreferences();

    // The six accessors never fail; "Password" lives in the credential store.
    static std::string getPrefString(std::string_view key);
    static void setPrefString(std::string_view key, std::string_view value);
    static int64_t getPrefInt(std::string_view key);
    static void setPrefInt(std::string_view key, int64_t value);
    static float getPrefFloat(std::string_view key);
    static void setPrefFloat(std::string_view key, float value);
};

}  // namespace spire
