#!/usr/bin/env bash
# Field changes on loopback: starts spire-service (SQLite) and spire-rooms, then one headless
# client whose character stands a step from the town's tower keeper. It goes ROUNDS times from
# the town to tower floor 1 through the keeper's menu and back by the floor's town teleporter,
# then climbs floors 1 to 5 by the up teleporters. The client logs each change of field as
# "field change took N ms": real time from leaving the old room (after the record refresh and
# the stores the move makes first) to the new level loaded and its player object being made.
# Prints every figure, then the count, median and largest of both. Everything stops by itself.
#
#   bench/travel/run.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a release build holding spire, spire-service, spire-rooms and spire-call;
# ROUNDS town-floor-town trips (default 5).
set -euo pipefail
build=$(realpath "$1") rounds=${2:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/local_stack.sh" travel

"$build/gameservice/spire-service" --config "$work/service.toml" >"$work/service.log" 2>&1 &
pids+=($!)
"$build/roomservice/server/spire-rooms" --config "$work/rooms.toml" >"$work/rooms.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q "rooms on" "$work/rooms.log" 2>/dev/null && break; sleep 0.1; done

call() { "$build/tools/call/spire-call" --config "$work/client.toml" "$@"; }
user=traveller1 password=$(random_text 12)
for _ in $(seq 1 100); do
  call CreateAccount "$user@example.org" "$user" "$password" 2>/dev/null |
    grep -q "Successfully created!" && break
  sleep 0.1
done
# A step from the tower keeper, in the town, offline again before the client signs in.
call SyncronizeStats_SetPos "$user" 100 50 0 0 0 0 67 35 0 >/dev/null
call ChangeField "$user" Town >/dev/null
until call LoginToGame "$user" "$password" | grep -q "OnlineStatu *Offline"; do sleep 0.5; done

{
  cat <<SCRIPT
expect-scene LoginScene 30
type LoginController.Username $user
type LoginController.Password $password
click LoginController.Login
expect-scene Lobby 30
expect-text LobbySceneController.connectionState ": Joined" 30
click LobbySceneController.btnEnterWorld
expect-field PlayerController.RoomName S1Town 30
SCRIPT
  for _ in $(seq 1 "$rounds"); do
    cat <<SCRIPT
tap-world 67 35
expect-field PlayerController.PositionX 67 30
expect-field PlayerController.moving false 30
tap-object Objects/TowerManager
click PlayerController.GoTower1
expect-field PlayerController.RoomName S1Tower_Floor_1 30
tap-world -3 2
expect-field PlayerController.PositionY 2 30
expect-field PlayerController.moving false 30
tap-object Teleporter.Town
expect-field PlayerController.RoomName S1Town 30
SCRIPT
  done
  echo "tap-world 67 35"
  echo "expect-field PlayerController.PositionX 67 30"
  echo "expect-field PlayerController.moving false 30"
  echo "tap-object Objects/TowerManager"
  echo "click PlayerController.GoTower1"
  echo "expect-field PlayerController.RoomName S1Tower_Floor_1 30"
  for floor in 2 3 4 5; do
    # The way from the landing to the up teleporter turns at (16, 4).
    echo "tap-world 16 4"
    echo "expect-field PlayerController.PositionY 4 30"
    echo "expect-field PlayerController.moving false 30"
    echo "tap-object Teleporter.Up"
    echo "expect-field PlayerController.RoomName S1Tower_Floor_$floor 30"
  done
  echo "quit 0"
} >"$work/travel.txt"

mkdir -p "$work/data"
"$build/client/spire" --headless --config "$work/client.toml" --data-dir "$work/data" \
  --script "$work/travel.txt" >"$work/client.log" 2>&1 ||
  { tail -n 30 "$work/client.log" >&2; exit 1; }

# "field change took N ms (M ms with the record refresh)": N from the leave, M from the record
# refresh before it.
sed -n 's/.*field change took \([0-9]*\) ms (\([0-9]*\) ms with the record refresh).*/\1 \2/p' \
  "$work/client.log" >"$work/ms.txt"
echo "from the leave (ms): $(cut -d' ' -f1 "$work/ms.txt" | tr '\n' ' ')"
echo "with the record refresh (ms): $(cut -d' ' -f2 "$work/ms.txt" | tr '\n' ' ')"
for column in 1 2; do
  cut -d' ' -f"$column" "$work/ms.txt" | sort -n | awk -v what="$([ "$column" = 1 ] &&
    echo "from the leave" || echo "with the record refresh")" '{v[NR]=$1} END {
    if (NR == 0) { print "no field change was timed"; exit 1 }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%d field changes %s: median %.0f ms, largest %d ms\n", NR, what, m, v[NR] }'
done
