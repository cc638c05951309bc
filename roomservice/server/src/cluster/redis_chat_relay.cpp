#include "cluster/redis_chat_relay.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "log_line.h"

namespace spire::rooms::cluster {
namespace {

// Keys and channels. A chat channel's name follows its prefix as its bytes.
constexpr std::string_view kPattern = "spire:chat:*";
constexpr std::string_view kChannelPrefix = "spire:chat:channel:";
constexpr std::string_view kHistoryPrefix = "spire:chat:history:";
constexpr std::string_view kProbePrefix = "spire:chat:probe:";
constexpr std::string_view kChannelIndex = "spire:chat:channels";

// One batch: its entries join the channel's history, trimmed to the history length, the
// channel's place in the index of channels with a history is renewed (the longest unused lose
// their history past chat_max_channels), and the batch is published, all in one step, so every
// process sees the histories and the live messages in one order.
// KEYS: history, pub/sub channel, index. ARGV: history length, max channels, now (ms), channel
// name, payload, entries...
constexpr std::string_view kPublishScript = R"lua(
local keep = tonumber(ARGV[1])
if keep > 0 then
  for i = 6, #ARGV do redis.call('RPUSH', KEYS[1], ARGV[i]) end
  redis.call('LTRIM', KEYS[1], -keep, -1)
  redis.call('ZADD', KEYS[3], ARGV[3], ARGV[4])
  local over = redis.call('ZCARD', KEYS[3]) - tonumber(ARGV[2])
  if over > 0 then
    for _, name in ipairs(redis.call('ZRANGE', KEYS[3], 0, over - 1)) do
      redis.call('DEL', 'spire:chat:history:' .. name)
    end
    redis.call('ZREMRANGEBYRANK', KEYS[3], 0, over - 1)
  end
end
return redis.call('PUBLISH', KEYS[2], ARGV[5])
)lua";

void Log(const std::string& line) {
    WriteLogLine("chat relay", line);
}

void PutNumber(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

bool GetNumber(std::string_view& in, int bytes, uint64_t& value) {
    if (in.size() < static_cast<size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(in[i]);
    in.remove_prefix(static_cast<size_t>(bytes));
    return true;
}

// An entry: origin (8 bytes, big-endian), number (8), sender length (4), sender, text.
std::string EncodeEntry(const RedisChatRelay::Entry& e) {
    std::string out;
    out.reserve(20 + e.sender.size() + e.text.size());
    PutNumber(out, e.origin, 8);
    PutNumber(out, e.number, 8);
    PutNumber(out, e.sender.size(), 4);
    out += e.sender;
    out += e.text;
    return out;
}

bool DecodeEntry(std::string_view in, const ServerLimits& limits, RedisChatRelay::Entry& e) {
    uint64_t senderLength = 0;
    if (!GetNumber(in, 8, e.origin) || !GetNumber(in, 8, e.number) ||
        !GetNumber(in, 4, senderLength) || senderLength > in.size())
        return false;
    e.sender.assign(in.substr(0, senderLength));
    e.text.assign(in.substr(senderLength));
    // What another process let through is within the same limits; anything else in Redis is
    // not ours to relay.
    return !e.sender.empty() && e.sender.size() <= limits.maxNameLength &&
           e.text.size() <= limits.chatMessageLength;
}

uint64_t RandomOrigin() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
    uint64_t origin = 0;
    while (origin == 0) origin = generator();
    return origin;
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

RedisChatRelay::RedisChatRelay(const ServerConfig& config, RedisSettings settings)
    : m_config(config),
      m_client(settings),
      m_subscriber(settings),
      m_origin(RandomOrigin()),
      m_probeChannel(std::string(kProbePrefix) + Hex(m_origin)) {
    m_subscriber.PSubscribe(kPattern);
}

void RedisChatRelay::Open(const std::string& name, size_t limit, std::vector<std::string>& senders,
                          std::vector<std::string>& messages) {
    Channel& channel = m_channels[name];
    if (m_state != State::Up) return;  // the catch-up brings the history once it is
    for (Entry& e : History(name, limit)) {
        uint64_t& delivered = channel.delivered[e.origin];
        if (e.number <= delivered) continue;
        delivered = e.number;
        senders.push_back(std::move(e.sender));
        messages.push_back(std::move(e.text));
    }
}

void RedisChatRelay::Close(const std::string& name) {
    m_channels.erase(name);
}

bool RedisChatRelay::Publish(const std::string& name, const std::vector<std::string>& senders,
                             const std::vector<std::string>& messages) {
    auto it = m_channels.find(name);
    if (it == m_channels.end() || senders.empty()) return false;
    Channel& channel = it->second;
    std::vector<Entry> entries;
    entries.reserve(senders.size());
    for (size_t i = 0; i < senders.size() && i < messages.size(); ++i)
        entries.push_back({m_origin, m_nextNumber++, senders[i], messages[i]});
    // Delivered here by the caller from now on: a late echo, or the history, brings them once.
    auto keepLocal = [&] {
        channel.delivered[m_origin] = entries.back().number;
        return false;
    };
    if (m_state == State::Down) return keepLocal();

    std::vector<std::string> argv{
        "EVAL",
        std::string(kPublishScript),
        "3",
        std::string(kHistoryPrefix) + name,
        std::string(kChannelPrefix) + name,
        std::string(kChannelIndex),
        std::to_string(m_config.limits.chatHistory),
        std::to_string(m_config.limits.chatMaxChannels),
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count()),
        name,
        {}};
    std::string payload;
    for (const Entry& e : entries) {
        std::string encoded = EncodeEntry(e);
        PutNumber(payload, encoded.size(), 4);
        payload += encoded;
        argv.push_back(std::move(encoded));
    }
    argv[10] = std::move(payload);
    const auto reply = m_client.Command(argv);
    if (!reply || reply->IsError()) {
        Log("a batch of " + std::to_string(entries.size()) +
            " stays on this process: " + (reply ? reply->text : m_client.LastError()));
        return keepLocal();
    }
    if (channel.inFlight.empty()) channel.oldestSent = Clock::now();
    for (Entry& e : entries) channel.inFlight.push_back(std::move(e));
    return true;
}

std::vector<RedisChatRelay::Entry> RedisChatRelay::History(const std::string& name, size_t limit) {
    std::vector<Entry> out;
    if (limit == 0) return out;
    const auto reply = m_client.Command(
        {"LRANGE", std::string(kHistoryPrefix) + name, "-" + std::to_string(limit), "-1"});
    if (!reply || reply->type != RedisReply::Type::Array) return out;
    for (const RedisReply& element : reply->elements) {
        Entry e;
        if (element.type == RedisReply::Type::String &&
            DecodeEntry(element.text, m_config.limits, e))
            out.push_back(std::move(e));
    }
    return out;
}

void RedisChatRelay::Deliver(const std::string& name, Channel& channel,
                             std::vector<Entry> entries) {
    std::vector<std::string> senders, messages;
    for (Entry& e : entries) {
        uint64_t& delivered = channel.delivered[e.origin];
        if (e.number <= delivered) continue;
        delivered = e.number;
        if (e.origin == m_origin) {
            while (!channel.inFlight.empty() && channel.inFlight.front().number <= e.number)
                channel.inFlight.pop_front();
            channel.oldestSent = Clock::now();
        }
        senders.push_back(std::move(e.sender));
        messages.push_back(std::move(e.text));
    }
    if (!senders.empty() && m_listener)
        m_listener->OnRelayed(name, std::move(senders), std::move(messages));
}

void RedisChatRelay::OnPayload(const std::string& name, const std::string& payload) {
    auto it = m_channels.find(name);
    if (it == m_channels.end()) return;  // nobody here keeps that channel
    std::vector<Entry> entries;
    std::string_view in = payload;
    size_t refused = 0;
    while (!in.empty()) {
        uint64_t length = 0;
        Entry e;
        if (!GetNumber(in, 4, length) || length > in.size()) {
            ++refused;
            break;
        }
        if (DecodeEntry(in.substr(0, length), m_config.limits, e))
            entries.push_back(std::move(e));
        else
            ++refused;
        in.remove_prefix(length);
    }
    if (refused > 0)
        Log("left out " + std::to_string(refused) + " undecodable message(s) on a channel");
    Channel& channel = it->second;
    if (m_state == State::Up) {
        Deliver(name, channel, std::move(entries));
    } else {
        for (Entry& e : entries) channel.early.push_back(std::move(e));
        // Bounded while the probe is not back (the history read then covers the newest ones).
        const size_t keep = std::max<size_t>(m_config.limits.chatHistory, 1024);
        if (channel.early.size() > keep)
            channel.early.erase(channel.early.begin(),
                                channel.early.end() - static_cast<std::ptrdiff_t>(keep));
    }
}

void RedisChatRelay::GoDown(const std::string& why) {
    if (m_state != State::Down)
        Log("Redis is away (" + why + "); chat stays on this process until it is back");
    m_state = State::Down;
    for (auto& [name, channel] : m_channels) {
        channel.early.clear();
        // Own messages that may never come back: delivered here now; a late echo is skipped.
        std::vector<Entry> own(std::make_move_iterator(channel.inFlight.begin()),
                               std::make_move_iterator(channel.inFlight.end()));
        channel.inFlight.clear();
        Deliver(name, channel, std::move(own));
    }
}

void RedisChatRelay::CatchUp() {
    m_state = State::Up;
    Log("sharing the chat through Redis");
    for (auto& [name, channel] : m_channels) {
        std::vector<Entry> entries = History(name, m_config.limits.chatHistory);
        for (Entry& e : channel.early) entries.push_back(std::move(e));
        channel.early.clear();
        Deliver(name, channel, std::move(entries));
    }
}

void RedisChatRelay::Poll() {
    std::vector<RedisMessage> arrived = m_subscriber.Poll();
    if (m_subscriber.Reconnects() != m_seenReconnects) {
        // A new connection: what the old one carried may be lost, the subscription is unproven.
        m_seenReconnects = m_subscriber.Reconnects();
        GoDown("reconnected");
    }
    if (m_state == State::Down && m_subscriber.Connected()) m_state = State::Confirming;
    for (const RedisMessage& m : arrived) {
        if (m.channel == m_probeChannel) {
            if (m_state == State::Confirming) CatchUp();
        } else if (m.channel.starts_with(kChannelPrefix)) {
            OnPayload(m.channel.substr(kChannelPrefix.size()), m.payload);
        }
    }
    if (!m_subscriber.Connected()) {
        if (m_state != State::Down) GoDown(m_subscriber.LastError());
        return;
    }
    const auto now = Clock::now();
    const auto patience =
        std::chrono::duration<double>(std::max(2 * m_config.cluster.redisTimeoutSeconds, 1.0));
    if (m_state == State::Confirming && now - m_lastProbe > std::chrono::milliseconds(100)) {
        // Our own probe coming back proves the subscription is in place: what is published
        // from then on arrives live, and the histories read then hold what came before.
        m_lastProbe = now;
        m_client.Command({"PUBLISH", m_probeChannel, ""});
    }
    for (auto& [name, channel] : m_channels) {
        if (!channel.inFlight.empty() && now - channel.oldestSent > patience) {
            GoDown("published messages did not come back");
            break;
        }
    }
}

}  // namespace spire::rooms::cluster
