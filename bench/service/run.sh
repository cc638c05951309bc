#!/usr/bin/env bash
# Benchmark of spire-service: wrk with keep-alive at 16 and 256 connections against
# sp_PlayerLogin, sp_PlayerGetAllStats (the same record read without the password check) and
# sp_PlayerSyncronizeWithField (write) over 10,000 accounts, on SQLite and on PostgreSQL, with the
# machine's peers in the same run: nginx serving a static reply of the login's size, and pgbench
# running the same statements. The login runs twice: cold (every login the account's first, so
# every one pays Argon2id: the login memory holds one account) and warm (every account signed in
# once before, as at a change of field). Needs wrk, nginx and PostgreSQL 15
# (`scripts/setup --bench`).
# Usage: bench/service/run.sh [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/release}"
seconds="${SPIRE_BENCH_SECONDS:-10}"
accounts=10000
bench_name=run.sh
source "$here/stack.sh"

for backend in sqlite postgres; do
  # Cold: a memory of one account, so (but for 1 in 10,000) every login is a first login.
  start_service "$backend" bench.db 1
  seed_players "$backend" bench.db 0 20 0
  [ "$backend" = postgres ] && bench_sql postgres bench.db "ANALYZE players" >/dev/null
  for c in 16 256; do
    run_wrk "$backend sp_PlayerLogin cold" "$c" "$here/login.lua" "http://127.0.0.1:$port/"
  done
  stop_service

  # Warm: every account signs in once, then again and again.
  start_service "$backend" bench.db
  wrk -t4 -c16 -d2s -s "$here/warmup.lua" "http://127.0.0.1:$port/" >/dev/null
  login_players  # the record read and the write go with their players' tickets
  for c in 16 256; do
    run_wrk "$backend sp_PlayerLogin warm" "$c" "$here/login.lua" "http://127.0.0.1:$port/"
    # The same record read without the password check: what the service itself costs.
    run_wrk "$backend sp_PlayerGetAllStats" "$c" "$here/stats.lua" "http://127.0.0.1:$port/"
    run_wrk "$backend sp_PlayerSyncronizeWithField" "$c" "$here/sync.lua" "http://127.0.0.1:$port/"
  done
  curl -s "http://127.0.0.1:$port$base&name=sp_PlayerLogin&parametreler=%27bench1%27%2C%27pw%27" >"$work/login.xml"
  stop_service
done

run_nginx_static "$work/login.xml"
for script in pg_read pg_write; do run_pgbench "$script"; done

echo
echo "goals at 256 connections: warm login >= 0.9 x the record read, >= 0.4 x nginx (SQLite), p99 < 10 ms"
for backend in sqlite postgres; do
  ratio "$backend sp_PlayerLogin warm 256" "$backend sp_PlayerGetAllStats 256"
  ratio "$backend sp_PlayerLogin warm 256" "$backend sp_PlayerLogin cold 256"
  echo "$backend sp_PlayerLogin warm 256: p99 ${p99["$backend sp_PlayerLogin warm 256"]} ms;" \
    "service CPU per request: warm login ${cpu_us["$backend sp_PlayerLogin warm 256"]} us," \
    "record read ${cpu_us["$backend sp_PlayerGetAllStats 256"]} us, cold login ${cpu_us["$backend sp_PlayerLogin cold 256"]} us"
done
ratio "sqlite sp_PlayerLogin warm 256" "$nginx_label 256"
