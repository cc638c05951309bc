#!/usr/bin/env bash
# Runs each fuzz target of build/fuzz (the `fuzz` preset) for SECONDS on its committed corpus
# fuzz/corpus/<target>/; inputs it finds go to WORK/<target>/, never into the repository.
# Prints the executions and corpus sizes of each. Stops at the first target that crashes, leaks
# or breaks a property: the input is kept as WORK/crash-… (or leak-…, timeout-…).
#   fuzz/run.sh [SECONDS] [WORK]     (defaults: 30, build/fuzz/work)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
work=${2:-build/fuzz/work}
targets=(rooms_decode room_server chat_server service_request service_reply)

for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  log="$work/$t.log"
  if ! "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$work/" "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    grep -v '^#[0-9]' "$log" | tail -60
    echo "fuzz: $t failed; the input is in $work/"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  seeds=$(find "fuzz/corpus/$t" -type f | wc -l)
  # libFuzzer's last status line: "corp: <inputs kept>/<their size>".
  kept=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)
  echo "fuzz: $t: $runs runs in ${seconds} s, $seeds inputs committed, corpus now $kept, no fault"
done
