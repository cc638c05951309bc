/*
 * Carries commands and pub/sub messages over two kinds of blocking hiredis connection. RedisClient
 * turns a command into pointers and lengths, connects if it has to, waits for the reply and
 * returns a copy of it. RedisSubscriber just writes its commands and picks up whatever has arrived
 * when it is polled, confirmations included. Both share the helpers that open a connection and
 * convert replies, and both answer an I/O error by freeing the context, so a null m_context is
 * what marks a connection as down. A command reconnects a RedisClient, but a RedisSubscriber
 * connects in Poll alone and receives nothing until polled.
 */
#include "cluster/redis_client.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <chrono>
#include <cmath>

namespace spire::rooms::cluster {
namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whole seconds, and the rest as microseconds: 1.25 becomes tv_sec 1 and tv_usec 250000.
timeval ToTimeval(double seconds) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(seconds);
    tv.tv_usec = static_cast<suseconds_t>(std::fmod(seconds, 1.0) * 1e6);
    return tv;
}

// Copies the whole reply tree into values of our own, so the caller can free the hiredis reply
// right after. Nested arrays are converted by recursion and keep their positions.
RedisReply Convert(const redisReply* r) {
    RedisReply out;
    switch (r->type) {
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            out.elements.reserve(r->elements);
            for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
            break;
        // Nil and the reply types not listed above both come out as Nil.
        default:
            out.type = RedisReply::Type::Nil;
            break;
    }
    return out;
}

// Opens a connection with the timeouts set; nullptr (and `error`) on failure.
redisContext* Open(const RedisSettings& settings, std::string& error) {
    redisContext* context = redisConnectWithTimeout(
        settings.address.host.c_str(), settings.address.port, ToTimeval(settings.timeoutSeconds));
    // hiredis returns null when it cannot allocate; a failed connect gives a context with err set,
    // which still has to be freed.
    if (!context) {
        error = "cannot allocate a Redis connection";
        return nullptr;
    }
    if (context->err) {
        error = "cannot reach Redis at " + settings.address.host + ":" +
                std::to_string(settings.address.port) + ": " + context->errstr;
        // Freed after the message is built, because errstr lives inside the context.
        redisFree(context);
        return nullptr;
    }
    // The timeout above covers the connect; this one covers later reads and writes, so a Redis
    // that stops answering cannot hold the thread in a command without end.
    redisSetTimeout(context, ToTimeval(settings.timeoutSeconds));
    redisEnableKeepAlive(context);
    return context;
}

// Writes what hiredis has queued, waiting at most the connection's timeout per write.
bool FlushWrites(redisContext* context) {
    // One call may write just part of the buffer; hiredis sets done once nothing is left.
    int done = 0;
    while (!done) {
        if (redisBufferWrite(context, &done) != REDIS_OK) return false;
    }
    return true;
}

}  // namespace

// ---- RedisClient ----

RedisClient::RedisClient(RedisSettings settings) : m_settings(std::move(settings)) {}

RedisClient::~RedisClient() {
    if (m_context) redisFree(m_context);
}

// Tries at once without looking at m_nextAttempt; the rate limit is in EnsureConnected. The next
// attempt is set before opening, so a failed try counts too. The first success leaves m_reconnects
// at 0, the second makes it 1.
bool RedisClient::Connect() {
    if (m_context) return true;
    m_nextAttempt = Now() + m_settings.retrySeconds;
    m_context = Open(m_settings, m_error);
    if (!m_context) return false;
    if (m_connects++ > 0) ++m_reconnects;
    m_error.clear();
    return true;
}

bool RedisClient::EnsureConnected() {
    if (m_context) return true;
    if (Now() < m_nextAttempt) return false;
    return Connect();
}

// m_nextAttempt stays as the last attempt set it, so a connection that lived longer than
// retrySeconds is reopened by the very next command.
void RedisClient::Drop(std::string why) {
    m_error = std::move(why);
    if (m_context) redisFree(m_context);
    m_context = nullptr;
}

std::optional<RedisReply> RedisClient::Command(std::initializer_list<std::string_view> argv) {
    std::vector<const char*> args;
    std::vector<size_t> lengths;
    args.reserve(argv.size());
    lengths.reserve(argv.size());
    for (std::string_view a : argv) {
        // A string_view need not end in a zero byte, so the lengths go along with the pointers.
        // These point at the caller's bytes, which outlive the Send call.
        args.push_back(a.data());
        lengths.push_back(a.size());
    }
    return Send(static_cast<int>(args.size()), args.data(), lengths.data());
}

std::optional<RedisReply> RedisClient::Command(const std::vector<std::string>& argv) {
    std::vector<const char*> args;
    std::vector<size_t> lengths;
    args.reserve(argv.size());
    lengths.reserve(argv.size());
    for (const std::string& a : argv) {
        args.push_back(a.data());
        lengths.push_back(a.size());
    }
    return Send(static_cast<int>(args.size()), args.data(), lengths.data());
}

std::optional<RedisReply> RedisClient::Send(int argc, const char** argv, const size_t* lengths) {
    // An empty command is refused before connecting and leaves LastError as it was.
    if (argc == 0 || !EnsureConnected()) return std::nullopt;
    auto* reply = static_cast<redisReply*>(redisCommandArgv(m_context, argc, argv, lengths));
    if (!reply) {
        // The connection is unusable after an I/O error or a timeout (a late reply would be
        // taken for the next command's).
        Drop(std::string("Redis connection lost: ") + m_context->errstr);
        return std::nullopt;
    }
    RedisReply out = Convert(reply);
    freeReplyObject(reply);
    return out;
}

// ---- RedisSubscriber ----

RedisSubscriber::RedisSubscriber(RedisSettings settings) : m_settings(std::move(settings)) {}

RedisSubscriber::~RedisSubscriber() {
    if (m_context) redisFree(m_context);
}

// The descriptor can change with a reconnect, so ask again before waiting on it.
int RedisSubscriber::Fd() const {
    return m_context ? m_context->fd : -1;
}

void RedisSubscriber::Drop(std::string why) {
    m_error = std::move(why);
    if (m_context) redisFree(m_context);
    m_context = nullptr;
}

// Needs a connected context, and reads no reply: the confirmation arrives in the same stream as
// the messages, where Poll skips it. After false, m_context is null.
bool RedisSubscriber::SendCommand(std::initializer_list<std::string_view> argv) {
    std::vector<const char*> args;
    std::vector<size_t> lengths;
    for (std::string_view a : argv) {
        args.push_back(a.data());
        lengths.push_back(a.size());
    }
    if (redisAppendCommandArgv(m_context, static_cast<int>(args.size()), args.data(),
                               lengths.data()) != REDIS_OK ||
        !FlushWrites(m_context)) {
        Drop(std::string("Redis subscriber lost: ") + m_context->errstr);
        return false;
    }
    return true;
}

bool RedisSubscriber::EnsureConnected() {
    if (m_context) return true;
    if (Now() < m_nextAttempt) return false;
    m_nextAttempt = Now() + m_settings.retrySeconds;
    m_context = Open(m_settings, m_error);
    if (!m_context) return false;
    if (m_connects++ > 0) ++m_reconnects;
    m_error.clear();
    // A new connection starts without subscriptions, so the remembered names are sent again. A
    // failed send has already dropped the context; a later Poll starts over.
    for (const std::string& channel : m_channels)
        if (!SendCommand({"SUBSCRIBE", channel})) return false;
    for (const std::string& pattern : m_patterns)
        if (!SendCommand({"PSUBSCRIBE", pattern})) return false;
    return true;
}

void RedisSubscriber::Subscribe(std::string_view channel) {
    for (const std::string& c : m_channels)
        if (c == channel) return;
    // Stored before it is sent, so if the send breaks the connection, the next connect still
    // subscribes to it.
    m_channels.emplace_back(channel);
    if (m_context) SendCommand({"SUBSCRIBE", channel});
}

void RedisSubscriber::Unsubscribe(std::string_view channel) {
    // Forgotten first, so a reconnect does not bring it back even if the command fails.
    std::erase(m_channels, std::string(channel));
    if (m_context) SendCommand({"UNSUBSCRIBE", channel});
}

void RedisSubscriber::PSubscribe(std::string_view pattern) {
    for (const std::string& p : m_patterns)
        if (p == pattern) return;
    m_patterns.emplace_back(pattern);
    if (m_context) SendCommand({"PSUBSCRIBE", pattern});
}

// Loops until the socket has no complete reply left. If the connection breaks on the way, the
// messages collected so far are still returned.
std::vector<RedisMessage> RedisSubscriber::Poll() {
    std::vector<RedisMessage> out;
    if (!EnsureConnected()) return out;
    for (;;) {
        // Replies already read into hiredis's buffer first, then one read of what has arrived.
        void* raw = nullptr;
        if (redisGetReplyFromReader(m_context, &raw) != REDIS_OK) {
            Drop(std::string("Redis subscriber lost: ") + m_context->errstr);
            return out;
        }
        if (!raw) {
            pollfd p{m_context->fd, POLLIN, 0};
            // A zero timeout makes this a mere check, so the read below does not wait. A hang-up
            // also goes on to the read, which then reports the error and leads to Drop.
            if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return out;
            if (redisBufferRead(m_context) != REDIS_OK) {
                Drop(std::string("Redis subscriber lost: ") + m_context->errstr);
                return out;
            }
            if (redisGetReplyFromReader(m_context, &raw) != REDIS_OK) {
                Drop(std::string("Redis subscriber lost: ") + m_context->errstr);
                return out;
            }
            // Part of a reply has come; hiredis keeps it and a later Poll completes it.
            if (!raw) return out;
        }
        auto* reply = static_cast<redisReply*>(raw);
        RedisReply r = Convert(reply);
        freeReplyObject(reply);
        // ["message", channel, payload] or ["pmessage", pattern, channel, payload]; the
        // confirmations of (un)subscribe are not messages.
        if (r.type != RedisReply::Type::Array || r.elements.empty()) continue;
        // Refers into r.elements[0], which stays intact because the moves below take elements 1 to
        // 3.
        const std::string& kind = r.elements[0].text;
        if (kind == "message" && r.elements.size() == 3)
            out.push_back({"", std::move(r.elements[1].text), std::move(r.elements[2].text)});
        else if (kind == "pmessage" && r.elements.size() == 4)
            out.push_back({std::move(r.elements[1].text), std::move(r.elements[2].text),
                           std::move(r.elements[3].text)});
    }
}

}  // namespace spire::rooms::cluster
