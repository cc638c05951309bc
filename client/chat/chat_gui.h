#pragma once
// The global chat of the local player: a component of the player object that connects to the chat
// service under the player's user name, subscribes to "Global", shows the channel in the chat
// panel and the small chat text, and sends what the player types, or runs it when it is one of
// the slash commands. Copies of other players have no chat. Main thread only; the chat client
// sends and receives on its own worker and hands what arrived over once a frame.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "rooms/client/chat_client.h"

namespace spire {
namespace ui {
class InputField;
class Text;
class Toggle;
}  // namespace ui

class ChatGui : public Component, public rooms::ChatListener {
  public:
    SPIRE_COMPONENT(ChatGui)

    std::vector<std::string> Baglanilabilecek_kanallar{"Global"};
    int32_t GecmisMesajlariGorebilmeTercihi = 0;  // the subscription asks for the default
    std::string KullaniciAdi;                     // the chat user id: the game user name
    std::unique_ptr<rooms::ChatClient> chatClient;
    std::string SeciliKanal;
    std::map<std::string, ui::Toggle*> channelToggles;
    ui::InputField* MesajYazmaInputu = nullptr;
    ui::Text* YazilanYazilarinTexti = nullptr;
    ui::Text* MiniYazilanYazilarinTexti = nullptr;  // may be absent

    static constexpr const char* kGlobal = "Global";

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Connect();
    // The send button: sends the field's text and empties the field.
    void OnClickSend();
    void OnEnterSend() {}
    void SendChatMessage(std::string inputLine);
    // Joins the private field `serverName` of the current region.
    void GoPrivateServer(std::string serverName);
    // The channel's messages, "sender: message" a line, into the panel (the lines that fit,
    // from the scroll position) and the small chat text (the newest lines).
    void ShowChannel(const std::string& channelName);
    // Scrolls the panel `lines` towards older messages (negative: towards newer).
    void ScrollChat(int32_t lines);

    static constexpr size_t kPanelLines = 15;
    static constexpr size_t kMiniLines = 4;

    // Chat service callbacks.
    void OnConnected() override;
    void OnDisconnected() override;
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override;
    void OnSubscribed(const std::vector<std::string>& channels,
                      const std::vector<bool>& results) override;
    void OnErrorInfo(const std::string& channel, const std::string& error) override;
    // A chat-banned account's line was dropped by the service: the two-second warning.
    void OnPublishRefused(const std::string& reason) override;

    static constexpr const char* kChatBannedWarning = "You are banned from the chat.";

  private:
    bool m_started = false;
    size_t m_scroll = 0;  // lines between the newest message and the panel's last line
};

// Builds the chat's widgets into the player object's chat panel ("MainCamera/CanvasPriv/ChatUI")
// and the small chat text, and adds the ChatGui bound to them.
ChatGui* AttachChat(GameObject* player);

}  // namespace spire
