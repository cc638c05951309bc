#!/usr/bin/env bash
# Benchmark of spire-service: wrk with keep-alive at 16 and 256 connections against
# sp_PlayerSyncronizeWithField (write) and sp_PlayerLogin (read; sp_PlayerGetAllStats is the same
# read without the password hash) over 10,000 accounts, on SQLite and on PostgreSQL, with the
# machine's peers in the same run: nginx serving a static reply of the login's size, and pgbench
# running the same statements. Needs wrk, nginx and PostgreSQL 15 (`scripts/setup --bench`).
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
  start_service "$backend" bench.db
  seed_players "$backend" bench.db 0 20 0
  [ "$backend" = postgres ] && bench_sql postgres bench.db "ANALYZE players" >/dev/null
  login_players
  for c in 16 256; do
    run_wrk "$backend sp_PlayerLogin" "$c" "$here/login.lua" "http://127.0.0.1:$port/"
    # The same record read without the password hash: what the service itself costs.
    run_wrk "$backend sp_PlayerGetAllStats" "$c" "$here/stats.lua" "http://127.0.0.1:$port/"
    run_wrk "$backend sp_PlayerSyncronizeWithField" "$c" "$here/sync.lua" "http://127.0.0.1:$port/"
  done
  curl -s "http://127.0.0.1:$port$base&name=sp_PlayerLogin&parametreler=%27bench1%27%2C%27pw%27" >"$work/login.xml"
  stop_service
done

run_nginx_static "$work/login.xml"
for script in pg_read pg_write; do run_pgbench "$script"; done
