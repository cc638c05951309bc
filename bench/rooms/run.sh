#!/usr/bin/env bash
# Runs spire-bots against spire-rooms for one point of the relay benchmark: the server pinned to
# one core, the bots on others. Prints the bots' report (server CPU and memory, then
# "delivered=… p50=… p99=… lost=…").
#
#   bench/rooms/run.sh BUILD_DIR ROOMS PER_ROOM [SECONDS] [SERVER_CORE] [BOT_CORES]
#
# BUILD_DIR is a release build holding spire-rooms and spire-bots. BOTS_ARGS adds options to
# spire-bots: BOTS_ARGS=--player runs the town players' traffic (walking, display calls, cleans),
# BOTS_ARGS=--fight the fighting load. SERVER_TOML and LIMITS_TOML add lines to the server's
# [server] and [limits] tables (SERVER_TOML='destroy_method = ""' turns the cache's folding off).
set -euo pipefail
build=$1 rooms=$2 per_room=$3 seconds=${4:-8} server_core=${5:-0} bot_cores=${6:-1-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
secret=$(head -c 32 /dev/urandom | base64)
cat > "$work/rooms.toml" <<TOML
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
TOML
taskset -c "$server_core" "$build/roomservice/server/spire-rooms" --config "$work/rooms.toml" 2> "$work/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
# The port was chosen by the system: read it from the start-up line.
for _ in $(seq 100); do
  grep -q "rooms on" "$work/server.log" && break
  sleep 0.05
done
port=$(sed -n 's/.*rooms on 127.0.0.1:\([0-9]*\),.*/\1/p' "$work/server.log")
sed -i "0,/127.0.0.1:0\"/s//127.0.0.1:$port\"/" "$work/rooms.toml"  # the [server] line
threads=$(taskset -c "$bot_cores" nproc)
taskset -c "$bot_cores" "$build/tools/bots/spire-bots" --config "$work/rooms.toml" --rooms "$rooms" \
  --per-room "$per_room" --seconds "$seconds" --warmup 3 --threads "$threads" --server-pid "$server" ${BOTS_ARGS:-} 2>/dev/null
