#!/usr/bin/env bash
# A fight on a tower floor: starts spire-service (SQLite) and spire-rooms on loopback, then one
# headless client that logs in to an account whose field is "Tower_Floor_1" and enters the
# floor first, so it is the room's master and runs the monsters' brains; the floor's spawners
# fill it with MONSTERS monsters (the map read from a copy of content/ whose TowerFloor_1 asks
# for that many: the game's map keeps its own count). Then PLAYERS spire-bots hunting players
# (--player --hunt) join, walk to the monsters and strike them. Measures the client's main-thread
# CPU time per frame (--frame-stats) and memory over the last WINDOW seconds, and the room
# service's CPU, delivered messages and CPU per delivered message over the bots' window (the
# same stretch). Everything listens on loopback and stops by itself.
#
#   bench/fight/run.sh BUILD_DIR [PLAYERS] [MONSTERS] [WINDOW]
#
# BUILD_DIR is a release build holding spire, spire-service, spire-rooms and spire-bots;
# PLAYERS bots (default 20), MONSTERS (default 100), WINDOW measured seconds (default 20).
# BOTS_ARGS adds spire-bots options (e.g. "--damage 2 --hit-ms 500").
set -euo pipefail
build=$(realpath "$1") players=${2:-20} monsters=${3:-100} window=${4:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
# The room service's own limits: the master's positions and calls about its monsters draw on the
# allowance for what a client controls (docs/room-protocol.md, "Rate of a client").
source "$root/bench/local_stack.sh" fight

# The content as it is, but for TowerFloor_1: its spawners share one count per monster kind,
# each kind asking for an equal share of MONSTERS. The floor's box (spawners' ranges) is where
# the bots start and walk.
mkdir -p "$work/content/maps"
for entry in "$root"/content/*; do
  [ "$(basename "$entry")" = maps ] || ln -s "$entry" "$work/content/"
done
for map in "$root"/content/maps/*; do
  [ "$(basename "$map")" = TowerFloor_1.tmj ] || ln -s "$map" "$work/content/maps/"
done
read -r fill area <<<"$(python3 - "$root/content/maps/TowerFloor_1.tmj" "$work/content/maps/TowerFloor_1.tmj" "$monsters" <<'PY'
import json, sys
source, target, wanted = sys.argv[1], sys.argv[2], int(sys.argv[3])
m = json.load(open(source))
props = {p["name"]: p["value"] for p in m.get("properties", [])}
spawners = [o for l in m["layers"] for o in l.get("objects", []) if o.get("type") == "MobSpawner"]
def prop(o, name):
    return next(p for p in o["properties"] if p["name"] == name)
kinds = sorted({prop(o, "MobName")["value"] for o in spawners})
share = {k: wanted // len(kinds) + (1 if i < wanted % len(kinds) else 0) for i, k in enumerate(kinds)}
for o in spawners:
    prop(o, "spawnCount")["value"] = float(share[prop(o, "MobName")["value"]])
json.dump(m, open(target, "w"))
# The box the spawners fill, in world units (as the level builder places objects).
xs, ys = [], []
for o in spawners:
    x = (o["x"] - props["originX"]) / m["tilewidth"]
    y = (props["originY"] - o["y"]) / m["tileheight"]
    r = prop(o, "spawnRange")["value"]
    xs += [x - r, x + r]
    ys += [y - r, y + r]
# Seconds the spawners take to fill the floor: each makes one a check while its kind is short.
cap = max(prop(o, "checkTimerCap")["value"] for o in spawners)
fill = int(-(-wanted // len(spawners)) * cap) + 3
print(f"{fill} {min(xs):.1f} {min(ys):.1f} {max(xs):.1f} {max(ys):.1f}")
PY
)"

# An account whose last field is the first tower floor: logging in takes the client there.
user="bench$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')"
password=$(random_text 12)
# A procedure call; after the login it carries the player's session ($ticket, the login reply's
# RoomTicket), as the client sends it.
ticket=""
call() {
  curl -sf ${ticket:+-H "Authorization: Bearer $ticket"} \
    "http://127.0.0.1:$http_port/gameservice.asmx/Service_GET?UserName=$app_user&Password=$app_password&name=$1&parametreler=$2"
}
cat >"$work/driver.txt" <<SCRIPT
expect-scene LoginScene 20
type LoginController.Username "$user"
type LoginController.Password "$password"
click LoginController.Login
expect-scene Lobby 20
expect-text LobbySceneController.connectionState ": Joined" 20
click LobbySceneController.btnEnterWorld
expect-scene TowerFloor_1 20
wait $((fill + 5))
wait $window
quit 0
SCRIPT

"$build/gameservice/spire-service" --config "$work/service.toml" >"$work/service.log" 2>&1 &
pids+=($!)
"$build/roomservice/server/spire-rooms" --config "$work/rooms.toml" >"$work/rooms.log" 2>&1 &
rooms_pid=$!
pids+=("$rooms_pid")
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$http_port/health" && grep -q "rooms on" "$work/rooms.log" && break
  sleep 0.1
done
grep -q "rooms on" "$work/rooms.log" || { echo "bench/fight: the room service did not start" >&2; cat "$work/rooms.log" >&2; exit 1; }
call sp_CreateAccount "%27$user@example.org%27%2C%27$user%27%2C%27$password%27" | grep -q "Successfully created" ||
  { echo "bench/fight: the account was not created" >&2; exit 1; }
ticket="$(call sp_PlayerLogin "%27$user%27%2C%27$password%27" | sed -n 's:.*<RoomTicket>\([^<]*\)</RoomTicket>.*:\1:p')"
[ -n "$ticket" ] || { echo "bench/fight: the login gave no ticket" >&2; exit 1; }
call sp_PlayerChangeField "%27$user%27%2C%27Tower_Floor_1%27" >/dev/null ||
  { echo "bench/fight: the field change was refused" >&2; exit 1; }
# The change counts as a heartbeat: the login refuses an account seen online until the service's
# heartbeat window (12 s) has passed.
for _ in $(seq 40); do
  call sp_PlayerLogin "%27$user%27%2C%27$password%27" | grep -q "<OnlineStatu>Offline" && break
  sleep 0.5
done

SPIRE_CONTENT_DIR="$work/content" "$build/client/spire" --headless --config "$work/client.toml" \
  --data-dir "$work/client-data" --script "$work/driver.txt" --frame-stats "$work/frames.txt" \
  >"$work/client.log" 2>&1 &
client=$!
pids+=("$client")
# The client is the room's master from the lobby on; the bots come once it is on the floor and
# its spawners have made the first monster.
for _ in $(seq 600); do
  grep -q "Dungeon Mob" "$work/client.log" && break
  kill -0 "$client" 2>/dev/null || break
  sleep 0.1
done
grep -q "Dungeon Mob" "$work/client.log" || { echo "bench/fight: the client did not reach the floor" >&2; tail -n 20 "$work/client.log" >&2; exit 1; }

# The bots' window is the client's measured one: after the fill, WINDOW seconds. PLAYERS=0
# measures the master alone with its monsters.
bots_pid=
if [ "$players" -gt 0 ]; then
  # shellcheck disable=SC2086
  "$build/tools/bots/spire-bots" --config "$work/rooms.toml" --player --hunt --room S1Tower_Floor_1 \
    --rooms 1 --per-room "$players" --area $area --warmup $((fill + 4)) --seconds "$window" \
    --threads 2 --server-pid "$rooms_pid" ${BOTS_ARGS:-} >"$work/bots.out" 2>"$work/bots.err" &
  bots_pid=$!
  pids+=("$bots_pid")
fi

: >"$work/samples.txt"
while kill -0 "$client" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$client/status" 2>/dev/null || true)
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$client/status" 2>/dev/null || true)
  cpu=$(awk '{print $14 + $15}' "/proc/$client/stat" 2>/dev/null || true)
  rcpu=$(awk '{print $14 + $15}' "/proc/$rooms_pid/stat" 2>/dev/null || true)
  [ -n "$rss" ] && echo "$(date +%s.%N) $rss $hwm $cpu $rcpu" >>"$work/samples.txt"
  sleep 0.5
done
status=0
wait "$client" || status=$?
if [ "$status" != 0 ]; then
  echo "bench/fight: the client failed ($status):" >&2
  tail -n 20 "$work/client.log" >&2
  exit 1
fi
if [ -n "$bots_pid" ]; then
  wait "$bots_pid" || true
  cat "$work/bots.err" >&2
  echo "bots (room service over their window):"
  sed 's/^/  /' "$work/bots.out"
fi
echo "players seen by the client: $(grep -c "player bot[0-9]* is here" "$work/client.log" || true) of $players"
echo "client frames over the last $window s (main-thread CPU per frame, headless at 60 Hz):"
python3 - "$work/frames.txt" "$work/samples.txt" "$window" "$(getconf CLK_TCK)" <<'PY'
import sys
frames_path, samples_path, window, hz = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
frames = [tuple(map(float, l.split())) for l in open(frames_path) if l.strip()]
end = frames[-1][0]
cpu = sorted(c for t, c in frames if t >= end - window)
n = len(cpu)
pct = lambda q: cpu[min(n - 1, int(q * n))] / 1000
print(f"  frames={n} mean={sum(cpu) / n / 1000:.3f} ms p50={pct(0.5):.3f} ms p99={pct(0.99):.3f} ms max={cpu[-1] / 1000:.3f} ms")
samples = [tuple(map(float, l.split())) for l in open(samples_path) if len(l.split()) == 5]
last = samples[-1][0]
inside = [s for s in samples if s[0] >= last - window]
first, final = inside[0], inside[-1]
span = final[0] - first[0]
print(f"  client rss: max={max(s[1] for s in inside) / 1024:.1f} MB end={final[1] / 1024:.1f} MB peak(VmHWM)={final[2] / 1024:.1f} MB")
print(f"  client process CPU (all threads): {(final[3] - first[3]) / hz / span * 100:.1f} % of a core")
print(f"  room service CPU: {(final[4] - first[4]) / hz / span * 100:.1f} % of a core")
PY
