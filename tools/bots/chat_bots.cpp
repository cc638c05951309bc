/*
 * Drives many chat clients from a few threads and measures how long published texts take to reach
 * the subscribers. RunChat deals the clients out to ChatWorkers, one thread each, waits for the
 * subscriptions, then sets the window marks and the go, stopSending and stop flags in that order.
 * Each worker polls its own clients: Pump carries them through sign-in and publishes, Handle takes
 * the answers and the delays. The send time travels inside the text, so a receiver needs nothing
 * from the sender's thread. Workers keep separate totals, which RunChat adds up after joining the
 * threads.
 */
#include "chat_bots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "latency_histogram.h"
#include "server_probe.h"

namespace spire::bots {
namespace {

using namespace spire::rooms;
using Clock = std::chrono::steady_clock;

// CLOCK_MONOTONIC in µs: the same clock in every process of the machine.
int64_t MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

constexpr int64_t kPingUs = 20'000'000;  // well inside the service's idle time-out

// A client moves from Connecting through SigningIn and Subscribing to Subscribed. Dead is final:
// nothing here reconnects, and Pump skips the client from then on.
struct ChatBot {
    std::unique_ptr<ClientEndpoint> endpoint;
    std::string user;
    int g = 0;
    bool publishes = false;
    enum { Connecting, SigningIn, Subscribing, Subscribed, Dead } state = Connecting;
    // Zero means not scheduled yet: the first publish then gets a staggered time, and the first
    // ping goes out as soon as the client is subscribed.
    int64_t nextPublish = 0, nextPing = 0;
};

struct ChatTotals {
    uint64_t published = 0;  // sent inside the window
    uint64_t received = 0;   // of those, at every receiver
    uint64_t within = 0;     // of those, no later than the bound
    uint64_t errors = 0;
    Histogram latency;
};

// The clients' shared clock marks: the window, and when to publish and stop.
struct ChatRun {
    // With both marks at INT64_MAX no time is in the window, so nothing is counted until RunChat
    // sets them. The window includes its start and excludes its end.
    std::atomic<int64_t> start{INT64_MAX}, end{INT64_MAX};  // monotonic µs
    std::atomic<bool> go{false}, stopSending{false}, stop{false};
    bool InWindow(int64_t t) const { return t >= start.load() && t < end.load(); }
};

// Only the worker's own thread touches its clients. The load and the run are held by reference and
// must outlive that thread.
class ChatWorker {
  public:
    ChatWorker(std::vector<ChatBot> bots, const ChatLoad& load, ChatRun& run)
        : m_bots(std::move(bots)), m_load(load), m_run(run) {}

    void Run(const std::vector<HostPort>& addresses, const ticket::Secret* secret) {
        for (auto& bot : m_bots) {
            bot.endpoint = std::make_unique<ClientEndpoint>();
            const HostPort& address = addresses[static_cast<size_t>(bot.g) % addresses.size()];
            if (!bot.endpoint->Connect(address, 10000)) bot.state = ChatBot::Dead;
        }
        while (!m_run.stop) {
            const int64_t now = MonotonicUs();
            for (auto& bot : m_bots) Pump(bot, secret, now);
            // The counts are copied into atomics so that RunChat can follow progress without
            // reading the clients while Pump changes them.
            m_subscribed =
                static_cast<int>(std::count_if(m_bots.begin(), m_bots.end(), [](const ChatBot& b) {
                    return b.state == ChatBot::Subscribed;
                }));
            m_dead =
                static_cast<int>(std::count_if(m_bots.begin(), m_bots.end(), [](const auto& b) {
                    return b.state == ChatBot::Dead;
                }));
            // A delay is taken when a message is handled, not when it reaches the socket, so it
            // can include this pause and a pass over the worker's other clients.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        for (auto& bot : m_bots)
            if (bot.endpoint) bot.endpoint->DisconnectNow();
    }

    int Subscribed() const { return m_subscribed; }
    int Dead() const { return m_dead; }
    const ChatTotals& Result() const { return m_totals; }

  private:
    void Pump(ChatBot& bot, const ticket::Secret* secret, int64_t now) {
        if (!bot.endpoint || bot.state == ChatBot::Dead) return;
        for (auto& event : bot.endpoint->Service(0)) {
            if (std::holds_alternative<ClientEndpoint::Connected>(event)) {
                const std::string ticket =
                    secret ? ticket::Sign({bot.user, false,
                                           static_cast<int64_t>(std::time(nullptr)) + 86400},
                                          *secret)
                           : "";
                bot.endpoint->Send(ChatHello{bot.user, ticket, "spire-bots", "1"});
                bot.state = ChatBot::SigningIn;
            } else if (std::holds_alternative<ClientEndpoint::Disconnected>(event)) {
                bot.state = ChatBot::Dead;
                return;
            } else if (auto* r = std::get_if<ClientEndpoint::Received>(&event)) {
                Handle(bot, r->message);
            }
        }
        if (bot.state != ChatBot::Subscribed) return;
        if (now >= bot.nextPing) {
            bot.endpoint->Send(Ping{0});
            bot.nextPing = now + kPingUs;
        }
        if (!bot.publishes || !m_run.go || m_run.stopSending) return;
        const auto period = static_cast<int64_t>(1e6 / m_load.rate);
        // The offset is a number of thousandths of the period taken from g. At one message a
        // second, client 9 has 9 * 7919 % 1000 = 271 and starts 271 ms from now.
        if (bot.nextPublish == 0)  // spread the publishers evenly over the period
            bot.nextPublish = now + (static_cast<int64_t>(bot.g) * 7919 % 1000) * period / 1000;
        // Adding the period to the planned time, not to `now`, lets a worker that fell behind send
        // the missed texts and keep the rate. Each gets a fresh stamp, so the lateness is not part
        // of its delay. The period must be above 0 or the loop would not end; main.cpp limits the
        // rate to 1000, which gives 1000 µs.
        while (now >= bot.nextPublish) {
            const int64_t t = MonotonicUs();
            bot.endpoint->Send(Publish{m_load.channel, ChatText(t, bot.g, m_load.messageBytes)});
            // Handle applies the same test to the stamp in the text, so published and received
            // count the same messages even when one arrives after the window has closed.
            if (m_run.InWindow(t)) m_totals.published++;
            bot.nextPublish += period;
        }
        bot.endpoint->Flush();
    }

    void Handle(ChatBot& bot, const Message& message) {
        if (std::holds_alternative<ChatWelcome>(message)) {
            bot.endpoint->Send(Subscribe{{m_load.channel}, 0});
            bot.state = ChatBot::Subscribing;
        } else if (auto* s = std::get_if<rooms::Subscribed>(&message)) {
            if (!s->results.empty() && s->results.front()) {
                bot.state = ChatBot::Subscribed;
            } else {
                // The counter is the worker's own and is shared with the server errors below, so
                // each worker prints at most five lines of both kinds together.
                if (m_totals.errors++ < 5)
                    std::cerr << "spire-bots: " << bot.user << ": subscription refused\n";
                bot.endpoint->DisconnectNow();
                bot.state = ChatBot::Dead;
            }
        } else if (auto* m = std::get_if<ChatMessages>(&message)) {
            const int64_t now = MonotonicUs();
            for (const auto& text : m->messages) {
                const auto sent = ChatSentUs(text);
                // Drops texts without a stamp and those sent during the warm-up or after the
                // window.
                if (!sent || !m_run.InWindow(*sent)) continue;
                const int64_t latency = now - *sent;
                m_totals.received++;
                if (static_cast<double>(latency) <= m_load.withinMs * 1000) m_totals.within++;
                m_totals.latency.Add(latency);
            }
        } else if (auto* e = std::get_if<Error>(&message)) {
            if (m_totals.errors++ < 5)
                std::cerr << "spire-bots: " << bot.user << ": server says: " << e->message << "\n";
        }
    }

    std::vector<ChatBot> m_bots;
    const ChatLoad& m_load;
    ChatRun& m_run;
    std::atomic<int> m_subscribed{0}, m_dead{0};
    // Not atomic: Result() may be read only once the worker's thread has been joined.
    ChatTotals m_totals;
};

}  // namespace

// A client publishes when the running total of g * share passes a whole number. With a share of
// 0.25, client 3 goes from 0.75 to 1.0 and publishes, then 7, 11 and so on; a share of 0 picks
// nobody and 1 picks everybody.
bool Publishes(int g, double share) {
    return std::floor((g + 1) * share) > std::floor(g * share);
}

std::string ChatText(int64_t sentUs, int g, int bytes) {
    std::string text = std::to_string(sentUs) + ":" + std::to_string(g) + ":";
    if (static_cast<int>(text.size()) < bytes)
        text.append(static_cast<size_t>(bytes) - text.size(), 'x');
    return text;
}

// "1234:7:xxx" gives 1234. A text with no leading digit, with no ':' right after the digits, or
// with more than 19 digits gives nothing.
std::optional<int64_t> ChatSentUs(const std::string& text) {
    int64_t sent = 0;
    size_t i = 0;
    for (; i < text.size() && i < 19 && text[i] >= '0' && text[i] <= '9'; ++i)
        sent = sent * 10 + (text[i] - '0');
    if (i == 0 || i >= text.size() || text[i] != ':') return std::nullopt;
    return sent;
}

int RunChat(const ChatLoad& load, const std::vector<HostPort>& addresses,
            const ticket::Secret* secret, std::optional<pid_t> serverPid) {
    // No more threads than clients, so no worker is left without one, but at least one thread.
    const int threads = std::max(1, std::min(load.threads, load.clients));
    std::vector<std::vector<ChatBot>> split(static_cast<size_t>(threads));
    for (int g = 0; g < load.clients; ++g) {
        ChatBot bot;
        bot.g = g;
        bot.user = "chatbot" + std::to_string(g);
        bot.publishes = Publishes(g, load.share);
        split[static_cast<size_t>(g % threads)].push_back(std::move(bot));
    }
    ChatRun run;
    std::vector<std::unique_ptr<ChatWorker>> workers;
    std::vector<std::thread> running;
    for (auto& bots : split) {
        // Workers are held by pointer so that the address each thread captures stays valid while
        // the vector grows.
        workers.push_back(std::make_unique<ChatWorker>(std::move(bots), load, run));
        running.emplace_back(
            [w = workers.back().get(), &addresses, secret] { w->Run(addresses, secret); });
    }
    auto count = [&](int (ChatWorker::*what)() const) {
        int n = 0;
        for (auto& w : workers) n += (*w.*what)();
        return n;
    };
    // Everyone subscribed, within a minute.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Dead clients count as settled; otherwise a single failed connection would hold the start
    // back for the full minute.
    while (count(&ChatWorker::Subscribed) + count(&ChatWorker::Dead) < load.clients &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int subscribed = count(&ChatWorker::Subscribed);
    std::cerr << "spire-bots: " << subscribed << " of " << load.clients << " clients subscribed to "
              << load.channel << "\n";

    // The end is stored before the start, so the window never stands open without its end, and go
    // comes last, so no text is published before both marks are set.
    const int64_t start = MonotonicUs() + static_cast<int64_t>(load.warmup * 1e6);
    run.end = start + static_cast<int64_t>(load.seconds * 1e6);
    run.start = start;
    run.go = true;
    std::this_thread::sleep_for(std::chrono::microseconds(start - MonotonicUs()));
    // Sampled at the window's two edges, so the CPU figure leaves out the connecting and the
    // warm-up.
    const auto before = serverPid ? SampleProcess(*serverPid) : std::nullopt;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::max<int64_t>(0, run.end.load() - MonotonicUs())));
    const auto after = serverPid ? SampleProcess(*serverPid) : std::nullopt;
    run.stopSending = true;
    // The bound and a second more for the last messages to arrive.
    std::this_thread::sleep_for(
        std::chrono::microseconds(static_cast<int64_t>(load.withinMs * 1000) + 1000000));
    const int survivors = count(&ChatWorker::Subscribed);
    run.stop = true;
    for (auto& t : running) t.join();

    ChatTotals totals;
    for (auto& w : workers) {
        const ChatTotals& r = w->Result();
        totals.published += r.published;
        totals.received += r.received;
        totals.within += r.within;
        totals.latency.Merge(r.latency);
    }
    if (before && after) {
        // 100% is one core busy for the whole window: 4 CPU seconds over 8 measured seconds print
        // as 50%, and a server with several busy threads can pass 100%.
        const double cpuSeconds = static_cast<double>(after->cpuTicks - before->cpuTicks) /
                                  static_cast<double>(TicksPerSecond());
        std::printf("server pid=%d cpu=%.1f%% rss_start=%llukB rss_end=%llukB rss_peak=%llukB\n",
                    *serverPid, cpuSeconds / load.seconds * 100,
                    static_cast<unsigned long long>(before->rssKb),
                    static_cast<unsigned long long>(after->rssKb),
                    static_cast<unsigned long long>(after->peakRssKb));
    } else {
        std::printf("server cpu=? rss=? (process not found; pass --server-pid)\n");
    }
    // Every message goes to every subscriber, the sender included.
    const uint64_t expected = totals.published * static_cast<uint64_t>(subscribed);
    // With 80 texts published and 100 clients subscribed, 8000 arrivals are expected. in_time
    // divides by that number, so lost messages and clients that dropped out after the start lower
    // it, while the percentiles cover only what arrived.
    std::printf(
        "chat clients=%d subscribed=%d survived=%d published=%llu expected=%llu received=%llu "
        "within=%llu in_time=%.4f p50=%.2f p95=%.2f p99=%.2f\n",
        load.clients, subscribed, survivors, static_cast<unsigned long long>(totals.published),
        static_cast<unsigned long long>(expected), static_cast<unsigned long long>(totals.received),
        static_cast<unsigned long long>(totals.within),
        expected ? static_cast<double>(totals.within) / static_cast<double>(expected) : 0.0,
        totals.latency.Percentile(0.5), totals.latency.Percentile(0.95),
        totals.latency.Percentile(0.99));
    return 0;
}

}  // namespace spire::bots
