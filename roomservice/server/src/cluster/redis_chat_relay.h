#pragma once
// The chat relay over Redis: every process's chat service publishes its batches to one Redis
// channel per chat channel and keeps the channel's bounded history in a Redis list, so players
// on different processes share the channels and their history.
//
// Each message carries the id of the process that published it and that process's running
// number, so a message reaches every process once whichever way it comes (live, or in the
// history read after a reconnect), and one sender's messages stay in order. A process's own
// batches come back to it through the subscription like any other; when Redis goes away, the
// ones still on their way are handed back and delivered here, and until the subscription is up
// again the chat service delivers locally. Once it is, each channel kept here catches up with
// what its Redis history holds beyond what was delivered.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "cluster/redis_client.h"
#include "rooms/server/chat_relay.h"
#include "rooms/server/config.h"

namespace spire::rooms::cluster {

class RedisChatRelay final : public ChatRelay {
  public:
    RedisChatRelay(const ServerConfig& config, RedisSettings settings);

    void Open(const std::string& channel, size_t limit, std::vector<std::string>& senders,
              std::vector<std::string>& messages) override;
    void Close(const std::string& channel) override;
    bool Publish(const std::string& channel, const std::vector<std::string>& senders,
                 const std::vector<std::string>& messages) override;
    void Poll() override;
    int WaitDescriptor() const override { return m_subscriber.Fd(); }

    bool Sharing() const override { return m_state == State::Up; }
    uint64_t Origin() const { return m_origin; }

    struct Entry {
        uint64_t origin = 0;
        uint64_t number = 0;
        std::string sender;
        std::string text;
    };

  private:
    enum class State { Down, Confirming, Up };
    using Clock = std::chrono::steady_clock;
    struct Channel {
        // The last number delivered here of each publishing process.
        std::unordered_map<uint64_t, uint64_t> delivered;
        // Arrived while the subscription was not confirmed: applied after the catch-up.
        std::vector<Entry> early;
        // Own messages handed to Redis whose echo has not come back, oldest first.
        std::deque<Entry> inFlight;
        Clock::time_point oldestSent;
    };

    // Hands `entries` (one channel's, in Redis order) to the listener, leaving out what was
    // delivered already.
    void Deliver(const std::string& name, Channel& channel, std::vector<Entry> entries);
    // The entries of a Redis history list reply; undecodable ones are left out.
    std::vector<Entry> History(const std::string& name, size_t limit);
    void OnPayload(const std::string& name, const std::string& payload);
    void GoDown(const std::string& why);
    void CatchUp();

    const ServerConfig m_config;
    RedisClient m_client;
    RedisSubscriber m_subscriber;
    uint64_t m_origin = 0;
    uint64_t m_nextNumber = 1;
    State m_state = State::Down;
    uint64_t m_seenReconnects = 0;
    Clock::time_point m_lastProbe;
    std::string m_probeChannel;  // this process's own: its echo confirms the subscription
    std::unordered_map<std::string, Channel> m_channels;
};

}  // namespace spire::rooms::cluster
