// The local player's chat against a real chat service on loopback, beside another chatter: the
// channel shown in the panel and the small text, what is published, and the commands that reach
// the game service or the room instead.
#include <gtest/gtest.h>

#include <thread>

#include "chat/chat_gui.h"
#include "engine/ui/ui.h"
#include "player_fixture.h"
#include "rooms/client/chat_client.h"

namespace spire {
namespace {

struct Chatter : rooms::ChatListener {
    std::vector<std::string> heard;  // "sender: message"
    bool subscribed = false;
    void OnSubscribed(const std::vector<std::string>&, const std::vector<bool>&) override {
        subscribed = true;
    }
    void OnGetMessages(const std::string&, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override {
        for (size_t i = 0; i < senders.size(); ++i)
            heard.push_back(senders[i] + ": " + messages[i]);
    }
};

class ChatGuiTest : public testing::PlayerRoomTest {
  protected:
    ChatGuiTest() : other(listener, "127.0.0.1:" + std::to_string(roomServer->ChatAddress().port)) {
        other.Connect("00000000-0000-0000-0000-000000000001", "",
                      {"ayse", rooms::testing::TestTicket("ayse")});
    }
    ChatGui* Chat() { return Own()->GetComponent<ChatGui>(); }
    // Frames (serving the other chatter too) until `done`; false when the watchdog runs out.
    bool Until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            other.Service();
            if (other.CanChat() && !subscribed) subscribed = other.Subscribe({"Global"});
            if (done()) return true;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::string Panel() { return Chat()->YazilanYazilarinTexti->text; }

    Chatter listener;
    rooms::ChatClient other;
    bool subscribed = false;
};

TEST_F(ChatGuiTest, TheChannelShowsInBothTextsAndWhatIsTypedIsPublished) {
    Enter();
    ASSERT_TRUE(Chat());
    ASSERT_TRUE(Until([&] {
        return Chat()->chatClient && Chat()->chatClient->CanChat() &&
               Chat()->chatClient->GetChannel("Global") && listener.subscribed;
    }));
    other.PublishMessage("Global", "selam");
    ASSERT_TRUE(Until([&] { return Panel() == "ayse: selam"; }));
    EXPECT_EQ(Chat()->MiniYazilanYazilarinTexti->text, "ayse: selam");

    Chat()->MesajYazmaInputu->SetText(std::string(150, 'x'));
    Chat()->OnClickSend();
    EXPECT_EQ(Chat()->MesajYazmaInputu->GetText(), "");
    ASSERT_TRUE(Until([&] { return listener.heard.size() == 2; }));
    EXPECT_EQ(listener.heard.back(), "deniz: " + std::string(100, 'x'));
}

TEST_F(ChatGuiTest, CommandsReachTheServiceOrTheRoomInsteadOfTheChannel) {
    ServiceWorker::setPrefString(pref_keys::IsAdmin, "True");
    roomClient->SetAuthValues("deniz", rooms::testing::TestTicket("deniz", true));
    Enter();
    ASSERT_TRUE(Until([&] {
        return Chat()->chatClient && Chat()->chatClient->CanChat() && listener.subscribed;
    }));
    Chat()->SendChatMessage("/melee 70000");
    EXPECT_TRUE(Asked("sp_PlayerChatCommand", "'deniz','Melee','50000'"));
    Chat()->SendChatMessage("/notify Bakım var");
    EXPECT_EQ(Own()->NotifyMessage->text, "Bakım var") << "the sender's own copy shows it at once";

    ServiceWorker::setPrefString(pref_keys::IsAdmin, "False");
    const size_t asked = RequestsOf("sp_PlayerChatCommand");
    Chat()->SendChatMessage("/gold 5");
    Chat()->SendChatMessage("/dcall");
    EXPECT_EQ(RequestsOf("sp_PlayerChatCommand"), asked);
    ASSERT_TRUE(Until([&] { return listener.heard.size() >= 2; }));
    EXPECT_EQ(listener.heard[0], "deniz: /gold 5");
    EXPECT_EQ(listener.heard[1], "deniz: /dcall");
    EXPECT_EQ(ActiveScene(), "Arena") << "a player's /dcall disconnects nobody";
}

TEST_F(ChatGuiTest, AChatBannedPlayerReadsAndIsWarnedThatItsLineWasRefused) {
    roomClient->SetAuthValues("deniz", rooms::testing::TestTicket("deniz", false, true));
    Enter();
    ASSERT_TRUE(Until([&] {
        return Chat()->chatClient && Chat()->chatClient->CanChat() &&
               Chat()->chatClient->GetChannel("Global") && listener.subscribed;
    }));
    Chat()->SendChatMessage("merhaba");
    ASSERT_TRUE(Until([&] { return Own()->WarningMessage->text == ChatGui::kChatBannedWarning; }));
    other.PublishMessage("Global", "selam");
    // The other chatter hears its own line too; the refused one came before it at the service,
    // so once that line is there, the refused one would have been heard first.
    ASSERT_TRUE(Until([&] { return Panel() == "ayse: selam" && !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"ayse: selam"});
}

}  // namespace
}  // namespace spire
