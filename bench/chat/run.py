#!/usr/bin/env python3
"""Chat broadcast benchmark: spire-rooms' chat service beside a plain WebSocket broadcast server.

Clients subscribe to one channel ("Global"); a share of them publish at a rate; every message
goes to every client, the sender included, and carries its send time. A run holds when every
client got in and at least 95 % of the messages every client should have received arrived within
250 ms. For each side the search doubles the clients until a run fails, then bisects between the
last that held and the first that failed; the server is pinned to one core, the bots to others.

    bench/chat/run.py BUILD_DIR [--repeat K] [--server-core 0] [--bot-cores 1-8] ...
                      [--sides spire-rooms,ws-peer,spire-rooms-x2]

The side spire-rooms-x2 is two spire-rooms processes (on --server-core and --second-core)
sharing the chat through a throwaway redis-server (on --redis-core), the clients spread evenly
over both.

BUILD_DIR is a release build with spire-rooms and spire-bots; the peer (bench/chat/peer) needs
`npm ci` there (scripts/setup --bench does it). Both servers listen on 127.0.0.1 at a port the
system chooses and are stopped at the end of every run (the peer also stops by itself).
"""
import argparse
import base64
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "peer")
HBINS = 20000


def cores(listing):
    """The cores of a taskset list such as "1-8" or "1,3,5-7"."""
    out = []
    for part in listing.split(","):
        a, _, b = part.partition("-")
        out.extend(range(int(a), int(b or a) + 1))
    return out


def percentile(hist, q):
    """The upper edge of the bin holding quantile q, in ms (the bots' histogram)."""
    total = sum(hist.values())
    if total == 0:
        return 0.0
    acc = 0
    for i in sorted(hist):
        acc += hist[i]
        if acc >= q * total:
            return (i + 1) * 0.01 if i < 10000 else 100 + (i - 10000 + 1)
    return 10000.0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_redis(args, work):
    """A throwaway redis-server on a free loopback port, no persistence; (process, port)."""
    port = free_port()
    log = open(os.path.join(work, "redis.log"), "w+")
    redis = subprocess.Popen(["taskset", "-c", str(args.redis_core), "redis-server", "--port", str(port),
                              "--bind", "127.0.0.1", "--dir", work, "--save", "", "--appendonly", "no"],
                             stdout=log, stderr=subprocess.STDOUT)
    for _ in range(200):
        log.seek(0)
        if "Ready to accept connections" in log.read():
            return redis, port
        time.sleep(0.05)
    redis.kill()
    raise RuntimeError("redis-server did not start")


def run_spire(args, n, processes=1):
    """spire-rooms alone, or `processes` of them sharing the chat through one Redis (the clients
    spread evenly over them, each process on a core of its own)."""
    with tempfile.TemporaryDirectory() as work:
        secret = base64.b64encode(os.urandom(32)).decode()
        server_cores = [args.server_core, args.second_core][:processes]
        redis = None
        servers = []
        try:
            cluster = ""
            if processes > 1:
                redis, redis_port = start_redis(args, work)
                cluster = f'[cluster]\nredis = "127.0.0.1:{redis_port}"\n'

            def write(config, rooms, chat):
                with open(config, "w") as f:
                    f.write(f'[server]\nlisten = "127.0.0.1:{rooms}"\n[chat]\nlisten = "127.0.0.1:{chat}"\n'
                            f'[tickets]\nsecret = "{secret}"\n{cluster}[limits]\n'
                            # every client comes from this machine; ENet's most
                            "max_clients = 4095\nconnections_per_address = 4095\n"
                            "chat_channels_per_address = 1000000\n")

            configs = []
            for k in range(processes):
                config = os.path.join(work, f"rooms{k}.toml")
                write(config, 0, 0)
                log = open(os.path.join(work, f"server{k}.log"), "w+")
                servers.append(subprocess.Popen(["taskset", "-c", str(server_cores[k]), args.spire_rooms,
                                                 "--config", config], stdout=subprocess.DEVNULL, stderr=log))
                ports = None
                for _ in range(200):
                    log.seek(0)
                    ports = re.search(r"rooms on 127\.0\.0\.1:(\d+), chat on 127\.0\.0\.1:(\d+)", log.read())
                    if ports:
                        break
                    time.sleep(0.05)
                if not ports:
                    log.seek(0)
                    raise RuntimeError("spire-rooms did not start:\n" + log.read())
                write(config, *ports.groups())
                configs.append((config, ports.group(2)))
            also = []
            for _, chat in configs[1:]:
                also += ["--chat-also", f"127.0.0.1:{chat}"]
            threads = len(cores(args.bot_cores))
            before = [cpu_ticks(s.pid) for s in servers[1:]]
            started = time.monotonic()
            out = subprocess.run(
                ["taskset", "-c", args.bot_cores, os.path.join(args.build, "tools/bots/spire-bots"),
                 "--config", configs[0][0], "--chat", "--clients", str(n), "--share", str(args.share),
                 "--rate", str(args.rate), "--message-bytes", str(args.bytes),
                 "--within-ms", str(args.within_ms), "--warmup", str(args.warmup),
                 "--seconds", str(args.seconds), "--threads", str(threads),
                 "--server-pid", str(servers[0].pid)] + also,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=300).stdout
            # The other processes' CPU over the whole run (connecting included): a rough figure.
            elapsed = time.monotonic() - started
            others = [(cpu_ticks(s.pid) - b) / os.sysconf("SC_CLK_TCK") / elapsed * 100
                      for s, b in zip(servers[1:], before)]
        finally:
            for s in servers:
                s.terminate()
                s.wait()
            # Times a process's chat went on alone (Redis away, or its batches not back in time).
            alone = 0
            for k in range(len(servers)):
                with open(os.path.join(work, f"server{k}.log")) as f:
                    alone += f.read().count("chat relay: Redis is away")
            if redis:
                redis.terminate()
                redis.wait()
    m = re.search(r"chat clients=(\d+) subscribed=(\d+) survived=(\d+) published=(\d+) expected=(\d+) "
                  r"received=(\d+) within=(\d+) in_time=([\d.]+) p50=([\d.]+) p95=([\d.]+) p99=([\d.]+)", out)
    cpu = re.search(r"cpu=([\d.]+)%", out)
    if not m:
        raise RuntimeError("spire-bots gave no report:\n" + out)
    g = m.groups()
    return {"clients": n, "in": int(g[1]), "published": int(g[3]), "expected": int(g[4]),
            "received": int(g[5]), "within": int(g[6]), "in_time": float(g[7]), "p50": float(g[8]),
            "p95": float(g[9]), "p99": float(g[10]), "cpu": float(cpu.group(1)) if cpu else None,
            "others_cpu": others, "alone": alone}


def run_peer(args, n):
    lifetime = 60 + 2 * (args.warmup + args.seconds)
    server = subprocess.Popen(["taskset", "-c", str(args.server_core), "node",
                               os.path.join(PEER, "server.js"), str(int(lifetime))],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    bots = []
    try:
        port = server.stdout.readline().split()[1]
        k = max(1, min(len(cores(args.bot_cores)), (n + 49) // 50))
        for i in range(k):
            first, count = n * i // k, n * (i + 1) // k - n * i // k
            bots.append(subprocess.Popen(
                ["taskset", "-c", args.bot_cores, "node", os.path.join(PEER, "bot.js"), port,
                 str(first), str(count), str(n), str(args.share), str(args.rate), str(args.bytes),
                 str(args.warmup), str(args.seconds), str(1 + args.within_ms / 1000), str(args.within_ms)],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True))
        connected = sum(int(b.stdout.readline().split()[1]) for b in bots)
        t0 = time.monotonic_ns() // 1000
        for b in bots:
            b.stdin.write(f"GO {t0}\n")
            b.stdin.flush()
        time.sleep(max(0.0, t0 / 1e6 + args.warmup - time.monotonic()))
        before = cpu_ticks(server.pid)
        time.sleep(max(0.0, t0 / 1e6 + args.warmup + args.seconds - time.monotonic()))
        cpu = (cpu_ticks(server.pid) - before) / os.sysconf("SC_CLK_TCK") / args.seconds * 100
        published = received = within = 0
        hist = {}
        for b in bots:
            r = json.loads(b.stdout.readline())
            published += r["published"]
            received += r["received"]
            within += r["within"]
            for i, c in r["hist"].items():
                hist[int(i)] = hist.get(int(i), 0) + c
    finally:
        for b in bots:
            b.kill()
            b.wait()
        server.stdin.close()
        server.wait()
    expected = published * connected
    return {"clients": n, "in": connected, "published": published, "expected": expected,
            "received": received, "within": within, "in_time": within / expected if expected else 0,
            "p50": percentile(hist, 0.5), "p95": percentile(hist, 0.95), "p99": percentile(hist, 0.99),
            "cpu": cpu}


def holds(args, r):
    return r["in"] == r["clients"] and r["published"] > 0 and r["in_time"] >= args.target


def search(args, side, run):
    """The largest client count that held, the smallest that failed, and every run made."""
    runs = []

    def point(n):
        r = run(args, n)
        r["holds"] = holds(args, r)
        runs.append(r)
        print(f"  {side:10} clients={n:5} in={r['in']:5} in_time={r['in_time']:.4f} "
              f"p50={r['p50']:.1f} p95={r['p95']:.1f} p99={r['p99']:.1f} ms "
              f"server_cpu={r['cpu'] or 0:.0f}%"
              + "".join(f",~{c:.0f}%" for c in r.get("others_cpu", []))
              + (f" relay_lost={r['alone']}" if r.get("alone") else "")
              + f" {'holds' if r['holds'] else 'fails'}", flush=True)
        return r["holds"]

    good, bad = 0, None
    n = args.start
    while n <= args.max:
        if not point(n):
            bad = n
            break
        good = n
        n = min(n * 2, args.max) if n < args.max else args.max + 1
    if bad is None:
        return good, None, runs
    lo, hi = good, bad
    while hi - lo > max(args.resolution, lo * args.resolution_share):
        mid = (lo + hi) // 2
        if point(mid):
            lo = mid
        else:
            hi = mid
    return lo, hi, runs


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("build", help="a release build holding spire-rooms and spire-bots")
    p.add_argument("--sides", default="spire-rooms,ws-peer", help="which to measure, in order")
    p.add_argument("--repeat", type=int, default=1, help="searches per side (min/median/max of them)")
    p.add_argument("--server-core", type=int, default=0)
    p.add_argument("--second-core", type=int, default=9, help="spire-rooms-x2: the second process's")
    p.add_argument("--redis-core", type=int, default=10, help="spire-rooms-x2: Redis's")
    p.add_argument("--bot-cores", default="1-8")
    p.add_argument("--share", type=float, default=0.1, help="of the clients that publish")
    p.add_argument("--rate", type=float, default=1, help="messages a second per publisher")
    p.add_argument("--bytes", type=int, default=100, help="of each message's text")
    p.add_argument("--within-ms", type=float, default=250)
    p.add_argument("--target", type=float, default=0.95, help="share of messages in time")
    p.add_argument("--warmup", type=float, default=2)
    p.add_argument("--seconds", type=float, default=6, help="measured window")
    p.add_argument("--start", type=int, default=250, help="first client count of the search")
    p.add_argument("--max", type=int, default=4000, help="spire-rooms serves at most 4095 per service")
    p.add_argument("--resolution", type=int, default=50, help="the bisection stops this close")
    p.add_argument("--resolution-share", type=float, default=0.05, help="or this close, relatively")
    p.add_argument("--spire-rooms", help="another spire-rooms to measure (default: BUILD_DIR's)")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)
    args.spire_rooms = args.spire_rooms or os.path.join(args.build, "roomservice/server/spire-rooms")
    sides = {"spire-rooms": run_spire, "ws-peer": run_peer,
             "spire-rooms-x2": lambda a, n: run_spire(a, n, processes=2)}
    print(f"chat broadcast: share {args.share:g} publishing {args.rate:g}/s of {args.bytes} bytes, "
          f"holds when {args.target:.0%} arrive within {args.within_ms:g} ms; server on core "
          f"{args.server_core}, bots on {args.bot_cores}", flush=True)
    results = {s: [] for s in args.sides.split(",")}
    for k in range(args.repeat):
        for side in results:
            print(f"search {k + 1} of {args.repeat}: {side}", flush=True)
            results[side].append(search(args, side, sides[side]))

    print("\n| server | largest holding clients (min / median / max) | first failing | "
          "at the median: p50 / p95 / p99 ms, in time, server CPU |")
    print("|---|---|---|---|")
    medians = {}
    for side, found in results.items():
        goods = sorted(g for g, _, _ in found)
        med = statistics.median(goods)
        medians[side] = med
        fails = ", ".join(str(b) if b else f"none to {args.max}" for _, b, _ in found)
        runs = [r for _, _, rs in found for r in rs if r["holds"]]
        at = min(runs, key=lambda r: abs(r["clients"] - med)) if runs else None
        detail = (f"{at['p50']:.1f} / {at['p95']:.1f} / {at['p99']:.1f}, {at['in_time']:.3f}, "
                  f"{at['cpu'] or 0:.0f} % (at {at['clients']})") if at else "—"
        print(f"| {side} | {goods[0]} / {med:g} / {goods[-1]} | {fails} | {detail} |")
    if "spire-rooms" in medians and "ws-peer" in medians and medians["ws-peer"]:
        print(f"\nspire-rooms / ws-peer (medians): {medians['spire-rooms'] / medians['ws-peer']:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
