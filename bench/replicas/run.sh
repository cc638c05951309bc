#!/usr/bin/env bash
# Replicas of spire-service on one PostgreSQL: wrk against one replica reached directly, one
# replica behind nginx, and two replicas behind nginx (scripts/cluster-nginx.conf.in, the
# configuration of scripts/cluster-services), for sp_PlayerLogin (the read) and
# sp_PlayerSyncronizeWithField (the write) over 10,000 seeded accounts, at 16 and 256
# connections. Each replica is configured as bench/service's PostgreSQL run (2 network threads,
# 16 database workers). Needs wrk, nginx and PostgreSQL 15 (`scripts/setup --bench`).
# Usage: bench/replicas/run.sh [BUILD_DIR]
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$root/bench/service"  # stack.sh and the wrk scripts
build="${1:-$root/build/release}"
seconds="${SPIRE_BENCH_SECONDS:-10}"
accounts=10000
bench_name=replicas
source "$here/stack.sh"

db="postgresql://postgres@127.0.0.1:$pg_port/spire_bench"

# The schema, the accounts and their statistics, made once by one service.
start_service postgres unused.db
seed_players postgres unused.db 0 20 0
bench_sql postgres unused.db "ANALYZE players" >/dev/null
# Their sessions: tickets signed with the secret every replica shares.
login_players
stop_service

# Replica $1 on a free port, trusting nginx's address; sets replica_port.
start_replica() { # $1 number
  replica_port="$(free_port)"
  write_config "$work/replica$1.toml" "$replica_port" 16
  sed -i 's/^threads = 2$/threads = 2\ntrusted_proxies = ["127.0.0.1"]/' "$work/replica$1.toml"
  "$service_bin" --config "$work/replica$1.toml" --db "$db" >"$work/replica$1.out" 2>/dev/null &
  pids+=($!)
  wait_port "$replica_port"
}

# nginx in front of the given replica ports; sets nginx_port.
start_nginx() { # $@ replica ports
  nginx_port="$(free_port)"
  local servers="" p
  for p in "$@"; do servers+="server 127.0.0.1:$p max_fails=1 fail_timeout=10s;"$'\n'; done
  mkdir -p "$work/nginx"
  chmod a+rx "$work"  # nginx's workers are not root
  python3 - "$root/scripts/cluster-nginx.conf.in" "$work/nginx/nginx.conf" "$work/nginx" \
    "127.0.0.1:$nginx_port" "$servers" <<'PY'
import sys
template, out, folder, listen, servers = sys.argv[1:]
text = open(template).read()
for word, value in (("@DIR@", folder), ("@LISTEN@", listen), ("@SERVERS@", servers)):
    text = text.replace(word, value)
open(out, "w").write(text)
PY
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/start.log" &
  pids+=($!)
  wait_port "$nginx_port"
}

measure() { # $1 label, $2 url
  for c in 16 256; do
    run_wrk "$1 sp_PlayerLogin" "$c" "$here/login.lua" "$2"
    run_wrk "$1 sp_PlayerGetAllStats" "$c" "$here/stats.lua" "$2"
    run_wrk "$1 sp_PlayerSyncronizeWithField" "$c" "$here/sync.lua" "$2"
  done
}

echo "replicas: each 2 network threads, 16 database workers; nginx: the cluster's configuration (2 workers)"
start_replica 1
first_port=$replica_port
measure "1 replica direct" "http://127.0.0.1:$first_port/"
start_nginx "$first_port"
measure "1 replica, nginx" "http://127.0.0.1:$nginx_port/"
kill "${pids[-1]}"; wait "${pids[-1]}" || true; unset 'pids[-1]'
start_replica 2
start_nginx "$first_port" "$replica_port"
measure "2 replicas, nginx" "http://127.0.0.1:$nginx_port/"
