#!/usr/bin/env bash
# Runs each fuzz target of build/fuzz (the `fuzz` preset) on its committed corpus
# fuzz/corpus/<target>/; inputs it finds go to WORK/<target>/, never into the repository.
# Prints the executions and corpus sizes of each. Stops at the first target that crashes, leaks
# or breaks a property: the input is kept as WORK/crash-… (or leak-…, timeout-…).
#   fuzz/run.sh [SECONDS] [WORK]   for SECONDS each (defaults: 30, build/fuzz/work)
#   fuzz/run.sh --ci [WORK]        what CI runs: a fixed seed and a fixed number of runs each,
#                                  from an emptied WORK, so that a run does what the last did
set -euo pipefail
cd "$(dirname "$0")/.."
ci=0
if [[ ${1:-} == --ci ]]; then
  ci=1
  shift
  work=${1:-build/fuzz/ci}
else
  seconds=${1:-30}
  work=${2:-build/fuzz/work}
fi
targets=(rooms_decode room_server chat_server service_request service_reply)
# Runs per target in CI: about 20 s each on the development machine (4 cores, 2 busy).
declare -A ci_runs=(
  [rooms_decode]=60000
  [room_server]=5000
  [chat_server]=20000
  [service_request]=230000
  [service_reply]=25000
)

for t in "${targets[@]}"; do
  if ((ci)); then
    rm -rf "${work:?}/$t"
    # No time-out of a few seconds either: a loaded machine must not turn a slow input into a
    # finding. Without compare tracing (-use_cmp=0), whose operands include heap addresses, the
    # same seed gives the same inputs; the services' targets still vary a little (their
    # handlers walk sets ordered by address).
    budget=(-seed=1 -runs="${ci_runs[$t]}" -timeout=120 -use_cmp=0)
  else
    budget=(-max_total_time="$seconds" -timeout=10)
  fi
  mkdir -p "$work/$t"
  log="$work/$t.log"
  start=$SECONDS
  if ! "build/fuzz/fuzz/fuzz_$t" "${budget[@]}" -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$work/" "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    grep -v '^#[0-9]' "$log" | tail -60
    echo "fuzz: $t failed; the input is in $work/"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  seeds=$(find "fuzz/corpus/$t" -type f | wc -l)
  # libFuzzer's last status line: "corp: <inputs kept>/<their size>".
  kept=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)
  echo "fuzz: $t: $runs runs in $((SECONDS - start)) s, $seeds inputs committed, corpus now $kept, no fault"
done
