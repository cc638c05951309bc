#!/usr/bin/env bash
# Benchmark of spire-service: wrk with keep-alive at 16 and 256 connections against
# sp_PlayerSyncronizeWithField (write) and sp_PlayerLogin (read; sp_PlayerGetAllStats is the same
# read without the password hash) over 10,000 accounts, on SQLite
# and on PostgreSQL, with the machine's peers in the same run: nginx serving a static reply of
# the login's size, and pgbench running the same statements. Needs wrk, nginx and PostgreSQL 15
# (`apt-get install wrk nginx-light postgresql`). Usage: bench/service/run.sh [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/release}"
seconds="${SPIRE_BENCH_SECONDS:-10}"
accounts=10000
pgbin=/usr/lib/postgresql/15/bin

for tool in wrk nginx "$pgbin/pgbench"; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 1; }
done
cmake --build "$build" --target spire-service >/dev/null
service_bin="$build/gameservice/spire-service"

work="$(mktemp -d /tmp/spire-bench-XXXXXX)"
pids=()
pg_ctl_as=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -d "$work/pg" ]; then "${pg_ctl_as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# --- PostgreSQL cluster (as the postgres user when run as root) ---
if [ "$(id -u)" -eq 0 ]; then pg_ctl_as=(runuser -u postgres --); chown postgres "$work"; fi
pg_port="$(free_port)"
"${pg_ctl_as[@]}" "$pgbin/initdb" -D "$work/pg" -U postgres -A trust -E UTF8 --no-sync >/dev/null
"${pg_ctl_as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $work -c max_connections=300" start >/dev/null
psql_() { psql -q -h 127.0.0.1 -p "$pg_port" -U postgres "$@"; }
psql_ -d postgres -c "CREATE DATABASE spire_bench" >/dev/null

app_user=bench
app_pass=benchpass
base="/gameservice.asmx/Service_GET?UserName=$app_user&Password=$app_pass"
export SPIRE_BASE="$base" SPIRE_ACCOUNTS="$accounts" SPIRE_BENCH_DIR="$here"

write_config() { # $1 file, $2 port, $3 database workers
  cat > "$1" <<TOML
[http]
listen = "127.0.0.1:$2"
threads = 2
[app]
user_name = "$app_user"
password = "$app_pass"
[database]
url = "sqlite:unused.db"
workers = $3
[tickets]
secret = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="
[limits]
max_pending = 100000
# The minimum Argon2id cost: the read benchmark measures the service, not the hash.
[security]
password_ops_limit = 1
password_mem_limit_kib = 8
TOML
}

wait_port() { for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$1${2:-/health}" && return 0; sleep 0.1; done; return 1; }

seed() { # $1 backend (sqlite|postgres), $2 port
  curl -s -o /dev/null "http://127.0.0.1:$2$base&name=sp_CreateAccount&parametreler=%27seed%40x%27%2C%27seed0%27%2C%27pw%27"
  local cols="user_name, user_key, email, email_key, password_hash, created_at, last_field, pos_x, pos_y, pos_z,
    last_class, total_power, walk_speed, skill1, skill2, skill3, skill4, gold, soul, ruby, base_health,
    current_health, base_mana, current_mana, inventory_slots, shop_slots, base_level, base_exp, melee_level,
    melee_exp, distance_level, distance_exp, magic_level, magic_exp, defense_level, defense_exp"
  local vals="'bench' || i, 'bench' || i, 'b' || i || '@x', 'b' || i || '@x', s.password_hash, 0, 'Town', 61, 35,
    0, 1, 20, 400, 2, 3, 1, 1, 0, 0, 0, 100, 100, 50, 50, 20, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0"
  if [ "$1" = sqlite ]; then
    sqlite3 "$work/bench.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $accounts)
      INSERT INTO players ($cols) SELECT $vals FROM n, (SELECT password_hash FROM players WHERE user_name = 'seed0') s;"
  else
    psql_ -d spire_bench -c "INSERT INTO players ($cols) SELECT $vals FROM generate_series(1, $accounts) i,
      (SELECT password_hash FROM players WHERE user_name = 'seed0') s;" >/dev/null
    psql_ -d spire_bench -c "ANALYZE players" >/dev/null
  fi
}

run_wrk() { # $1 label, $2 connections, $3 script, $4 url
  local line
  line="$(wrk -t4 -c"$2" -d"${seconds}s" --latency -s "$3" "$4" | grep '^RESULT')"
  printf '%-34s %5s %s\n' "$1" "$2" "${line#RESULT }"
}

echo "machine: $(nproc) cores; service: 2 network threads, 4 database workers on SQLite, 16 on PostgreSQL; nginx: 2 workers; wrk: 4 threads, ${seconds}s per run"

for backend in sqlite postgres; do
  port="$(free_port)"
  # SQLite has one writer at a time: a few workers serve it best; PostgreSQL gets one connection
  # per worker, as many as pgbench's clients below.
  if [ "$backend" = sqlite ]; then
    db="sqlite:$work/bench.db"; workers=4
  else
    db="postgresql://postgres@127.0.0.1:$pg_port/spire_bench"; workers=16
  fi
  write_config "$work/service.toml" "$port" "$workers"
  "$service_bin" --config "$work/service.toml" --db "$db" >"$work/service-$backend.out" 2>"$work/service-$backend.log" &
  pids+=($!)
  wait_port "$port"
  seed "$backend" "$port"
  for c in 16 256; do
    run_wrk "$backend sp_PlayerLogin" "$c" "$here/login.lua" "http://127.0.0.1:$port/"
    # The same record read without the password hash: what the service itself costs.
    run_wrk "$backend sp_PlayerGetAllStats" "$c" "$here/stats.lua" "http://127.0.0.1:$port/"
    run_wrk "$backend sp_PlayerSyncronizeWithField" "$c" "$here/sync.lua" "http://127.0.0.1:$port/"
  done
  curl -s "http://127.0.0.1:$port$base&name=sp_PlayerLogin&parametreler=%27bench1%27%2C%27pw%27" >"$work/login.xml"
  kill "${pids[-1]}"; wait "${pids[-1]}" || true; unset 'pids[-1]'
done

# --- nginx: a static reply of the login's size on a kept-alive connection ---
mkdir -p "$work/www"
cp "$work/login.xml" "$work/www/login.xml"
chmod a+rx "$work" "$work/www"; chmod a+r "$work/www/login.xml"  # nginx's workers are not root
nginx_port="$(free_port)"
cat > "$work/nginx.conf" <<NGINX
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 10000000;
  server { listen 127.0.0.1:$nginx_port; location / { root $work/www; default_type text/xml; } }
}
NGINX
nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
wait_port "$nginx_port" /login.xml
echo "local r = dofile(os.getenv('SPIRE_BENCH_DIR') .. '/report.lua')" > "$work/static.lua"
for c in 16 256; do
  run_wrk "nginx static $(stat -c %s "$work/login.xml")-byte reply" "$c" "$work/static.lua" "http://127.0.0.1:$nginx_port/login.xml"
done

# --- pgbench: the same statements straight on the database ---
for script in pg_read pg_write; do
  for c in 16; do
    tps="$("$pgbin/pgbench" -n -M prepared -c "$c" -j 4 -T "$seconds" -f "$here/$script.sql" \
      -h 127.0.0.1 -p "$pg_port" -U postgres spire_bench 2>/dev/null | grep -E 'tps|latency average')"
    printf '%-34s %5s %s\n' "pgbench $script" "$c" "$(echo $tps)"
  done
done
