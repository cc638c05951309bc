#!/usr/bin/env bash
# The relay benchmark over several spire-rooms processes sharing one room directory in Redis:
# each process pinned to a core of its own, the bots on others, spread over the processes
# (bot k connects to process k mod P and follows redirects to the room's process). Prints the
# bots' report: each process's CPU and memory, the join times direct and redirected, then
# "delivered=… p50=… p99=… lost=…".
#
#   bench/rooms/cluster.sh BUILD_DIR PROCESSES ROOMS PER_ROOM [SECONDS] [SERVER_CORES] [BOT_CORES]
#
# SERVER_CORES is a list of cores, one per process (default 0,1,2,3); BOT_CORES a taskset list
# (default 4-14). BOTS_ARGS adds options to spire-bots, as for run.sh.
set -euo pipefail
build=$1 processes=$2 rooms=$3 per_room=$4 seconds=${5:-8}
server_cores=${6:-0,1,2,3} bot_cores=${7:-4-14}
IFS=, read -r -a cores <<<"$server_cores"
[ "${#cores[@]}" -ge "$processes" ] || { echo "cluster.sh: $processes processes need as many cores in SERVER_CORES" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
secret=$(head -c 32 /dev/urandom | base64)
redis_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
taskset -c "$bot_cores" redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$work" --save "" \
  --appendonly no >"$work/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "Ready to accept" "$work/redis.log" && break; sleep 0.05; done

servers=() server_pids=()
for i in $(seq 0 $((processes - 1))); do
  cat >"$work/rooms-$i.toml" <<TOML
[server]
listen = "127.0.0.1:0"
${SERVER_TOML:-}
[chat]
listen = "127.0.0.1:0"
[tickets]
secret = "$secret"
[limits]
connections_per_address = 4095  # every bot comes from this machine
${LIMITS_TOML:-}
[cluster]
redis = "127.0.0.1:$redis_port"
TOML
  taskset -c "${cores[$i]}" "$build/roomservice/server/spire-rooms" --config "$work/rooms-$i.toml" \
    2>"$work/rooms-$i.log" &
  pids+=($!)
  server_pids+=($!)
done
for i in $(seq 0 $((processes - 1))); do
  for _ in $(seq 200); do grep -q "rooms on" "$work/rooms-$i.log" && break; sleep 0.05; done
  port=$(sed -n 's/.*rooms on 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/rooms-$i.log")
  servers+=("127.0.0.1:$port")
done
# Every process sees the others before the first join.
if [ "$processes" -gt 1 ]; then
  for i in $(seq 0 $((processes - 1))); do
    for _ in $(seq 200); do grep -q "$((processes - 1)) other process" "$work/rooms-$i.log" && break; sleep 0.05; done
  done
fi
sed -i "0,/127.0.0.1:0\"/s//${servers[0]}\"/" "$work/rooms-0.toml"  # the bots read the secret here
list=$(IFS=,; echo "${servers[*]}")
threads=$(taskset -c "$bot_cores" nproc)
# Once every room is made: how many each process hosts.
(
  for _ in $(seq 240); do
    keys=$(redis-cli -p "$redis_port" --scan --pattern 'spire:rooms:room:*' | wc -l)
    if [ "$keys" -ge "$rooms" ]; then
      redis-cli -p "$redis_port" --scan --pattern 'spire:rooms:room:*' |
        while read -r key; do redis-cli -p "$redis_port" get "$key"; done | sort | uniq -c |
        awk '{ printf "rooms on %s: %d\n", $2, $1 }'
      break
    fi
    sleep 0.5
  done
) &
taskset -c "$bot_cores" "$build/tools/bots/spire-bots" --config "$work/rooms-0.toml" --servers "$list" \
  --rooms "$rooms" --per-room "$per_room" --seconds "$seconds" --warmup 3 --threads "$threads" \
  --server-pid "${server_pids[@]}" ${BOTS_ARGS:-} 2>/dev/null
