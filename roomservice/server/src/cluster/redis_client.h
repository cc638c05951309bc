#pragma once
// A small Redis connection over hiredis for the processes of one room service: the shared room
// directory and, beside it, messages between processes (pub/sub). Commands go as argument
// vectors, each argument sent as its bytes: user text is never formatted into a command.
//
// Both classes are blocking with a timeout on every connect, write and read, and meant for the
// server's single thread: one object per thread, no locking. A broken connection is reconnected
// by the next call, at most once per `retrySeconds`, so a Redis that is down costs the loop one
// timed-out attempt a second, not one per pass.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rooms/endpoint.h"

struct redisContext;

namespace spire::rooms::cluster {

struct RedisReply {
    enum class Type { Nil, Status, Error, Integer, String, Array };
    Type type = Type::Nil;
    std::string text;  // Status, Error and String
    int64_t integer = 0;
    std::vector<RedisReply> elements;  // Array

    bool IsNil() const { return type == Type::Nil; }
    bool IsError() const { return type == Type::Error; }
    // "OK" status, as SET answers when it set.
    bool IsOk() const { return type == Type::Status && text == "OK"; }
};

struct RedisSettings {
    HostPort address{"127.0.0.1", 6379};
    double timeoutSeconds = 1;  // connect, and each command's write and read
    double retrySeconds = 1;    // least time between two reconnect attempts
};

// One command connection.
class RedisClient {
  public:
    explicit RedisClient(RedisSettings settings);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Connects now (also done by the first command). False, with LastError, on failure.
    bool Connect();
    bool Connected() const { return m_context != nullptr; }

    // Sends one command and waits for its reply. Nothing when the connection is down or breaks
    // (LastError says why; the next call reconnects); an error reply of Redis is a reply.
    std::optional<RedisReply> Command(std::initializer_list<std::string_view> argv);
    std::optional<RedisReply> Command(const std::vector<std::string>& argv);

    // Counts connections made after the first: a caller re-registers its state when it changes.
    uint64_t Reconnects() const { return m_reconnects; }
    const std::string& LastError() const { return m_error; }

  private:
    std::optional<RedisReply> Send(int argc, const char** argv, const size_t* lengths);
    bool EnsureConnected();
    void Drop(std::string why);

    RedisSettings m_settings;
    redisContext* m_context = nullptr;
    double m_nextAttempt = 0;  // steady-clock seconds
    uint64_t m_connects = 0;
    uint64_t m_reconnects = 0;
    std::string m_error;
};

struct RedisMessage {
    std::string pattern;  // the subscribed pattern that matched; empty for a plain channel
    std::string channel;
    std::string payload;
};

// One subscriber connection: subscribes to channels and patterns and hands over what arrived,
// without blocking, when polled. After a reconnect it subscribes again to everything it had.
class RedisSubscriber {
  public:
    explicit RedisSubscriber(RedisSettings settings);
    ~RedisSubscriber();
    RedisSubscriber(const RedisSubscriber&) = delete;
    RedisSubscriber& operator=(const RedisSubscriber&) = delete;

    // Remembered, and sent at once when connected (else at the next connect).
    void Subscribe(std::string_view channel);
    void Unsubscribe(std::string_view channel);
    void PSubscribe(std::string_view pattern);

    // Connects when needed (rate-limited as above), then returns the messages that have arrived,
    // reading only what the socket already holds.
    std::vector<RedisMessage> Poll();

    bool Connected() const { return m_context != nullptr; }
    // The socket, to wait on beside others; -1 while not connected.
    int Fd() const;
    uint64_t Reconnects() const { return m_reconnects; }
    const std::string& LastError() const { return m_error; }

  private:
    bool EnsureConnected();
    bool SendCommand(std::initializer_list<std::string_view> argv);
    void Drop(std::string why);

    RedisSettings m_settings;
    redisContext* m_context = nullptr;
    std::vector<std::string> m_channels;
    std::vector<std::string> m_patterns;
    double m_nextAttempt = 0;
    uint64_t m_connects = 0;
    uint64_t m_reconnects = 0;
    std::string m_error;
};

}  // namespace spire::rooms::cluster
