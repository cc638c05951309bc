/*
 * Runs the chat of the local player, from the connection to the text on screen. Start lets only
 * the owner's copy connect, and Update then services the client every frame. Messages are not
 * gathered here: the callbacks lead to ShowChannel, which rebuilds both texts from the channel the
 * client keeps. Typed lines go from OnClickSend to SendChatMessage, which either carries out a
 * command or publishes. AttachChat builds the widgets and hands them to the component, and has to
 * do so before Start binds them.
 */
#include "chat/chat_gui.h"

#include <algorithm>

#include "chat/chat_commands.h"
#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/ui/ui.h"
#include "model/cross_scene.h"
#include "net/field_move.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

constexpr int kOnline = 2;  // the chat service's "online" status

bool IsOwnedHere(const GameObject& object) {
    // An object without a network identity counts as not owned.
    const auto* identity = object.GetComponent<rooms::NetworkIdentity>();
    return identity && identity->IsMine();
}

}  // namespace

void ChatGui::Start() {
    // The player prefab carries this component, so copies of other players have it too. They stop
    // here and never get a chat client, which is why Update and OnDestroy check for one.
    if (GetGameObject()->Name() != "Main Camera" && !IsOwnedHere(*GetGameObject())) return;
    m_started = true;
    // Read before Connect, which passes the name on as part of the credentials.
    KullaniciAdi = ServiceWorker::getPrefString(pref_keys::Username);
    Bindings::Bind("ChatGui.MesajYazmaInputu", MesajYazmaInputu);
    Bindings::Bind("ChatGui.YazilanYazilarinTexti", YazilanYazilarinTexti);
    Bindings::Bind("ChatGui.MiniYazilanYazilarinTexti", MiniYazilanYazilarinTexti);
    Bindings::Bind("ChatGui.OnClickSend",
                   GetGameObject()->FindChild("MainCamera/CanvasPriv/ChatUI/SendButton"));
    if (MesajYazmaInputu)
        MesajYazmaInputu->onEndEdit.AddListener(this, [this](const std::string&) {
            // A hardware keyboard's Enter sends; leaving the field another way keeps the text.
            if (Input::GetKeyDown(Key::Enter)) OnClickSend();
        });
    Connect();
}

void ChatGui::Connect() {
    const rooms::RoomClient* rooms = rooms::RoomClient::Current();
    if (!rooms) {
        Debug::LogWarning("chat: no room client to take the chat settings from");
        return;
    }
    // The client is given this object as its listener. If connecting cannot start, `chatClient`
    // stays set, so Update goes on servicing it.
    chatClient = std::make_unique<rooms::ChatClient>(*this, rooms->Settings().chatAddress);
    if (!chatClient->Connect(rooms->Settings().chatAppId, "", {KullaniciAdi, rooms->AuthTicket()}))
        Debug::LogWarning("chat: could not start connecting to " + rooms->Settings().chatAddress);
}

void ChatGui::Update() {
    if (chatClient) chatClient->Service();
}

void ChatGui::OnDestroy() {
    if (chatClient) chatClient->Disconnect();
}

void ChatGui::OnConnected() {
    chatClient->Subscribe({kGlobal});
    chatClient->SetOnlineStatus(kOnline, "Hi");
}

void ChatGui::OnDisconnected() {
    Debug::Log("chat: disconnected");
}

void ChatGui::OnErrorInfo(const std::string& channel, const std::string& error) {
    Debug::LogWarning("chat: " + channel + ": " + error);
}

void ChatGui::OnPublishRefused(const std::string&) {
    // The warning runs as a routine on the player's controller; without a local player the refusal
    // passes silently.
    if (PlayerController* me = PlayerController::staticMe)
        me->StartRoutine(me->Warning(kChatBannedWarning));
}

void ChatGui::OnSubscribed(const std::vector<std::string>& channels,
                           const std::vector<bool>& results) {
    // The two lists are read in step, and the shorter one sets the end.
    for (size_t i = 0; i < channels.size() && i < results.size(); ++i)
        Debug::Log("chat: " + channels[i] + (results[i] ? " subscribed" : " refused"));
    if (!channels.empty()) ShowChannel(channels.front());
}

void ChatGui::OnGetMessages(const std::string&, const std::vector<std::string>&,
                            const std::vector<std::string>&) {
    // The delivered messages are ignored, because ShowChannel reads the client's whole list again.
    ShowChannel(kGlobal);
}

void ChatGui::ShowChannel(const std::string& channelName) {
    if (channelName.empty() || !chatClient) return;
    const rooms::ChatChannel* channel = chatClient->GetChannel(channelName);
    if (!channel) return;
    // Remembered only once the channel is known to exist, so that ScrollChat can redraw it.
    SeciliKanal = channelName;
    std::vector<std::string> lines;
    for (size_t i = 0; i < channel->messages.size(); ++i)
        lines.push_back(channel->senders[i] + ": " + channel->messages[i]);
    auto join = [&](size_t from, size_t to) {
        std::string text;
        for (size_t i = from; i < to; ++i) text += (i > from ? "\n" : "") + lines[i];
        return text;
    };
    m_scroll = std::min(m_scroll, lines.size() > kPanelLines ? lines.size() - kPanelLines : 0);
    const size_t end = lines.size() - m_scroll;
    if (YazilanYazilarinTexti)
        YazilanYazilarinTexti->text = join(end > kPanelLines ? end - kPanelLines : 0, end);
    // The small text ignores the scroll and stays at the newest lines.
    if (MiniYazilanYazilarinTexti)
        MiniYazilanYazilarinTexti->text =
            join(lines.size() > kMiniLines ? lines.size() - kMiniLines : 0, lines.size());
}

void ChatGui::ScrollChat(int32_t lines) {
    // Stops at the newest line: a scroll of 3 moved by -5 becomes 0, while 8 becomes 3. Only this
    // end is guarded here; ShowChannel limits the other one, as it knows the number of lines.
    if (lines < 0 && static_cast<size_t>(-lines) > m_scroll)
        m_scroll = 0;
    else
        m_scroll = static_cast<size_t>(static_cast<int64_t>(m_scroll) + lines);
    ShowChannel(SeciliKanal.empty() ? kGlobal : SeciliKanal);
}

// Both the Send button and Enter arrive here. The field is emptied whatever the line turned out to
// be, even a blank one.
void ChatGui::OnClickSend() {
    if (!MesajYazmaInputu) return;
    SendChatMessage(MesajYazmaInputu->GetText());
    MesajYazmaInputu->SetText("");
}

void ChatGui::SendChatMessage(std::string inputLine) {
    using Kind = chat::ChatCommandLine::Kind;
    // Only the exact text "True" unlocks the administrator commands; for anyone else ReadChatLine
    // hands such a line back as ordinary chat.
    const bool admin = ServiceWorker::getPrefString(pref_keys::IsAdmin) == "True";
    const chat::ChatCommandLine line = chat::ReadChatLine(inputLine, admin);
    PlayerController* me = PlayerController::staticMe;
    // Every case returns, so a recognised command is never published as well, even when it has no
    // effect for lack of a local player.
    switch (line.kind) {
        case Kind::Ignore:
            return;
        case Kind::Grant:
            ServiceWorker::ChatCommand(ServiceWorker::getPrefString(pref_keys::Username),
                                       line.figure, line.amount);
            return;
        case Kind::PrivateRoom:
            GoPrivateServer(line.text);
            return;
        case Kind::Town:
            if (me) me->Town();
            return;
        case Kind::Notify:
            if (me && me->pv) me->pv->RPC("notifyAll", rooms::RpcTarget::All, line.text);
            return;
        case Kind::DisconnectAll:
            if (me && me->pv) me->pv->RPC("forceToDC", rooms::RpcTarget::All, std::string());
            return;
        case Kind::Spawn:
            // Any other word after "/spawn" does nothing. The object appears at the local player's
            // own position.
            if (line.text == "kubby" && me)
                if (rooms::RoomClient* client = rooms::RoomClient::Current())
                    client->Instantiate("Kubby", me->GetGameObject()->GetTransform()->Position());
            return;
        case Kind::Publish:
            if (chatClient) chatClient->PublishMessage(kGlobal, line.text);
            return;
    }
}

void ChatGui::GoPrivateServer(std::string serverName) {
    // The room name is stored first, so that it is in place when the field is left.
    LobbySceneStatics::Server = std::move(serverName);
    net::LeaveForField(RecordCopy::PrivateRefresh);
}

}  // namespace spire

namespace spire {
namespace {

const Color kChatText{0.93f, 0.91f, 0.86f, 1};
const Color kFieldFace{0.12f, 0.11f, 0.14f, 1};
const Color kSendFace{0.85f, 0.62f, 0.2f, 1};

GameObject* Placed(GameObject* parent, const char* name, Vector2 anchor, Vector2 position,
                   Vector2 size) {
    GameObject* object = GameObject::Create(name, parent->GetTransform());
    ui::RectTransform::Of(object)->SetPoint(anchor, position, size);
    return object;
}

}  // namespace

ChatGui* AttachChat(GameObject* player) {
    GameObject* panel = player->FindChild("MainCamera/CanvasPriv/ChatUI");
    GameObject* priv = player->FindChild("MainCamera/CanvasPriv");
    // Added before the widgets are looked up: if the panel or canvas is missing, the caller still
    // gets a component, with its widget pointers unset. The methods that use them check for null.
    auto* chat = player->AddComponent<ChatGui>();
    if (!panel || !priv) return chat;

    // The channel, newest line at the bottom; the panel is 1200 x 900 with its title on top.
    auto* lines =
        Placed(panel, "Messages", {0.5f, 0.5f}, {-50, 50}, {1020, 600})->AddComponent<ui::Text>();
    lines->fontSize = 40;
    lines->color = kChatText;
    lines->alignment = TextAnchor::LowerLeft;
    // The texts laid over the panel and its buttons take no pointer hits, so a press reaches what
    // lies beneath.
    lines->raycastTarget = false;
    chat->YazilanYazilarinTexti = lines;

    GameObject* fieldObject = Placed(panel, "MessageField", {0, 0}, {40, 40}, {860, 110});
    fieldObject->AddComponent<ui::Image>()->color = kFieldFace;
    auto* field = fieldObject->AddComponent<ui::InputField>();
    field->placeholder = "Say something…";
    field->fontSize = 40;
    field->textColor = kChatText;
    // The same limit that CutLine applies again when the line is sent.
    field->characterLimit = static_cast<int>(chat::kMaxLineLength);
    chat->MesajYazmaInputu = field;

    // Start looks this object up by its path for the binding, so the name must stay "SendButton".
    // It spans 940 to 1160 of the panel's 1200 units, 40 clear of the message field.
    GameObject* sendObject = Placed(panel, "SendButton", {1, 0}, {-40, 40}, {220, 110});
    sendObject->AddComponent<ui::Image>()->color = kSendFace;
    auto* send = sendObject->AddComponent<ui::Button>();
    send->onClick.AddListener(chat, [chat] { chat->OnClickSend(); });
    auto* caption = Placed(sendObject, "Caption", {0.5f, 0.5f}, {0, 0}, {220, 110})
                        ->AddComponent<ui::Text>("Send");
    caption->fontSize = 48;
    caption->bold = true;
    caption->raycastTarget = false;

    // Older and newer lines.
    const std::pair<const char*, int32_t> scrolls[] = {{"ScrollUp", 5}, {"ScrollDown", -5}};
    for (size_t i = 0; i < 2; ++i) {
        GameObject* b = Placed(panel, scrolls[i].first, {1, 1},
                               {-40, -130 - 110 * static_cast<float>(i)}, {90, 90});
        b->AddComponent<ui::Image>()->color = kFieldFace;
        // Copied into a local so that each button's listener keeps its own step.
        const int32_t by = scrolls[i].second;
        b->AddComponent<ui::Button>()->onClick.AddListener(chat,
                                                           [chat, by] { chat->ScrollChat(by); });
        auto* arrow = Placed(b, "Caption", {0.5f, 0.5f}, {0, 0}, {90, 90})
                          ->AddComponent<ui::Text>(i == 0 ? "^" : "v");
        arrow->fontSize = 48;
        arrow->color = kChatText;
        arrow->raycastTarget = false;
    }

    // The small chat text over the world, always visible: the last few lines.
    auto* mini = Placed(priv, "MiniChat", {0, 0}, {360, 60}, {1100, 200})->AddComponent<ui::Text>();
    mini->fontSize = 34;
    mini->color = {1, 1, 1, 0.85f};
    mini->alignment = TextAnchor::LowerLeft;
    mini->raycastTarget = false;
    chat->MiniYazilanYazilarinTexti = mini;
    return chat;
}

}  // namespace spire
