#!/usr/bin/env bash
# The client in a busy town: starts spire-service (SQLite) and spire-rooms on loopback, puts
# spire-bots' walking players (--player) into the town "S1Town", then runs one headless client
# that signs up, logs in, enters the town and stays there; measures the client's main-thread CPU
# time per frame (--frame-stats) and its resident memory over the last WINDOW seconds, and the
# room service's CPU meanwhile. Everything listens on loopback and stops by itself.
#
#   bench/client/run.sh BUILD_DIR [PLAYERS] [WINDOW]
#
# BUILD_DIR is a release build holding spire, spire-service, spire-rooms and spire-bots;
# PLAYERS bots (default 50), WINDOW measured seconds (default 20).
set -euo pipefail
build=$(realpath "$1") players=${2:-50} window=${3:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/local_stack.sh" client
user="bench$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')"
password=$(random_text 12)
# The demo's way into the town (content/scripts/demo.txt), then the measured stay.
cat >"$work/driver.txt" <<SCRIPT
expect-scene LoginScene 20
click LoginController.CreateAccountScene
expect-scene SignUpScene 5
type CreateAccountController.Email "$user@example.org"
type CreateAccountController.Username "$user"
type CreateAccountController.Password "$password"
type CreateAccountController.Password2 "$password"
click CreateAccountController.CreateAccount
expect-text CreateAccountController.Result "Successfully created!" 10
click CreateAccountController.LoginScene
expect-scene Lobby 20
expect-text LobbySceneController.connectionState ": Joined" 20
click LobbySceneController.btnEnterWorld
expect-scene Arena 20
wait 5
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
grep -q "rooms on" "$work/rooms.log" || { echo "bench/client: the room service did not start" >&2; cat "$work/rooms.log" >&2; exit 1; }

# The bots walk for the whole run; their own window (the room service's CPU) covers the client's.
"$build/tools/bots/spire-bots" --config "$work/rooms.toml" --player --rooms 1 --per-room "$players" \
  --warmup 0 --seconds $((window + 60)) --threads 2 --server-pid "$rooms_pid" >"$work/bots.out" 2>"$work/bots.err" &
bots_pid=$!
pids+=("$bots_pid")
for _ in $(seq 300); do grep -q "bots joined" "$work/bots.err" && break; sleep 0.1; done
cat "$work/bots.err" >&2

"$build/client/spire" --headless --config "$work/client.toml" --data-dir "$work/client-data" \
  --script "$work/driver.txt" --frame-stats "$work/frames.txt" >"$work/client.log" 2>&1 &
client=$!
# Resident memory and CPU ticks of the client and the room service, twice a second.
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
  echo "bench/client: the client failed ($status):" >&2
  tail -n 20 "$work/client.log" >&2
  exit 1
fi
seen=$(grep -c "player bot[0-9]* is here" "$work/client.log" || true)
echo "players seen by the client: $seen of $players"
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
