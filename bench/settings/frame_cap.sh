#!/usr/bin/env bash
# The frame-rate cap in a real window: runs the client in its SDL2 window on an X server of its
# own (Xvfb), on the sample scene (no services needed), with vsync off and each cap of CAPS in
# turn as the configuration's default, for SECONDS seconds; the client's --frame-stats gives each
# frame's start, and the frames per second are counted over the run after its first second.
#
#   bench/settings/frame_cap.sh BUILD_DIR [SECONDS=5] [CAPS="30 60 120 0"]
#
# BUILD_DIR holds client/spire (a release build). A cap of 0 is no cap: as fast as it goes.
set -euo pipefail
build=$(realpath "$1") seconds=${2:-5} caps=${3:-"30 60 120 0"}
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display number it picks itself.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x900x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 100); do
  display=$(head -n1 "$work/display" 2>/dev/null || true)
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "bench/settings: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

printf 'cap  frames  seconds  fps\n'
for cap in $caps; do
  cat >"$work/client.toml" <<CONF
[display]
vsync = false
frame_cap = $cap
CONF
  printf 'expect-scene Sample 10\nwait %s\nquit 0\n' "$((seconds + 1))" >"$work/script.txt"
  rm -rf "$work/data"
  # An instrumented build: the X libraries leave a few allocations behind (see window_test.cpp).
  DISPLAY=":$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
    "$build/client/spire" --config "$work/client.toml" --data-dir "$work/data" --scene Sample \
    --script "$work/script.txt" --frame-stats "$work/frames.txt" >"$work/client.log" 2>&1 ||
    { echo "bench/settings: the client failed at cap $cap" >&2; tail -n 20 "$work/client.log" >&2; exit 1; }
  # Frame starts after the first second (window mapping, first textures), to the end.
  awk -v cap="$cap" 'NR == 1 { t0 = $1 } $1 >= t0 + 1 { if (!n) first = $1; last = $1; n++ }
    END { s = last - first; printf "%-4s %7d %8.2f %6.1f\n", cap, n - 1, s, (n - 1) / s }' \
    "$work/frames.txt"
done
