#!/usr/bin/env bash
# Benchmark of spire-service's item procedures: wrk with keep-alive at 16 and 256 connections
# against sp_PlayerGetInventory (a 40-item inventory) and a personal-shop purchase (the client's
# three requests: the buyer's payment, the seller's takings, the conditional move of the offer),
# on SQLite and on PostgreSQL, with the peers of the same run: nginx serving a static reply of
# the inventory reply's size, and pgbench running the same statements. Needs wrk, nginx and
# PostgreSQL 15. Usage: bench/service/items.sh [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/release}"
seconds="${SPIRE_BENCH_SECONDS:-10}"
accounts=2000
offers=200000   # enough unsold offers for every purchase run
pgbin=/usr/lib/postgresql/15/bin

for tool in wrk nginx "$pgbin/pgbench"; do
  command -v "$tool" >/dev/null || { echo "items.sh: $tool is not installed" >&2; exit 1; }
done
cmake --build "$build" --target spire-service >/dev/null
service_bin="$build/gameservice/spire-service"

work="$(mktemp -d /tmp/spire-bench-items-XXXXXX)"
pids=()
pg_ctl_as=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -d "$work/pg" ]; then "${pg_ctl_as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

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
[security]
password_ops_limit = 1
password_mem_limit_kib = 8
TOML
}

wait_port() { for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$1${2:-/health}" && return 0; sleep 0.1; done; return 1; }

# Accounts bench1..benchN with money and room, 40 carried items each, then the offers: item
# number k (from 1) of the offers belongs to bench((k mod N) + 1), price 10 gold.
seed() { # $1 backend, $2 port
  curl -s -o /dev/null "http://127.0.0.1:$2$base&name=sp_CreateAccount&parametreler=%27seed%40x%27%2C%27seed0%27%2C%27pw%27"
  local cols="user_name, user_key, email, email_key, password_hash, created_at, last_field, pos_x, pos_y, pos_z,
    last_class, total_power, walk_speed, skill1, skill2, skill3, skill4, gold, soul, ruby, base_health,
    current_health, base_mana, current_mana, inventory_slots, shop_slots, base_level, base_exp, melee_level,
    melee_exp, distance_level, distance_exp, magic_level, magic_exp, defense_level, defense_exp"
  local vals="'bench' || i, 'bench' || i, 'b' || i || '@x', 'b' || i || '@x', s.password_hash, 0, 'Town', 61, 35,
    0, 1, 20, 400, 2, 3, 1, 1, 1000000000, 0, 0, 100, 100, 50, 50, 100000, 100000, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0"
  local inv="SELECT 3 + (j % 43), 1, 1, 1, p.id FROM players p, n40 WHERE p.user_name LIKE 'bench%'"
  local offer="SELECT 9, 1, 1, 3, p.id, 10 FROM nk JOIN players p ON p.user_name = 'bench' || ((k % $accounts) + 1) ORDER BY k"
  if [ "$1" = sqlite ]; then
    sqlite3 "$work/items.db" "
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $accounts)
        INSERT INTO players ($cols) SELECT $vals FROM n, (SELECT password_hash FROM players WHERE user_name = 'seed0') s;
      WITH RECURSIVE n40(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM n40 WHERE j < 40)
        INSERT INTO items (template_code, item_level, stack, place, owner_id) $inv ORDER BY p.id, j;
      WITH RECURSIVE nk(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM nk WHERE k < $offers)
        INSERT INTO items (template_code, item_level, stack, place, owner_id, gold_price) $offer;"
  else
    psql_ -d spire_bench -c "INSERT INTO players ($cols) SELECT $vals FROM generate_series(1, $accounts) i,
      (SELECT password_hash FROM players WHERE user_name = 'seed0') s;" >/dev/null
    psql_ -d spire_bench -c "INSERT INTO items (template_code, item_level, stack, place, owner_id)
      $(echo "$inv" | sed 's/n40/generate_series(1, 40) j/') ORDER BY p.id, j;" >/dev/null
    psql_ -d spire_bench -c "INSERT INTO items (template_code, item_level, stack, place, owner_id, gold_price)
      $(echo "$offer" | sed "s/FROM nk/FROM generate_series(1, $offers) k/")" >/dev/null
    psql_ -d spire_bench -c "ANALYZE" >/dev/null
  fi
}

first_offer() { # $1 backend
  local q="SELECT MIN(code) FROM items WHERE place = 3"
  if [ "$1" = sqlite ]; then sqlite3 "$work/items.db" "$q"; else psql_ -d spire_bench -At -c "$q"; fi
}

run_wrk() { # $1 label, $2 connections, $3 script, $4 url
  local line
  line="$(wrk -t4 -c"$2" -d"${seconds}s" --latency -s "$3" "$4" | grep '^RESULT')"
  printf '%-40s %5s %s\n' "$1" "$2" "${line#RESULT }"
}

echo "machine: $(nproc) cores; service: 2 network threads, 4 database workers on SQLite, 16 on PostgreSQL; nginx: 2 workers; wrk: 4 threads, ${seconds}s per run"
echo "a purchase is 3 requests: purchases/s = requests/s / 3"

for backend in sqlite postgres; do
  port="$(free_port)"
  if [ "$backend" = sqlite ]; then
    db="sqlite:$work/items.db"; workers=4
  else
    db="postgresql://postgres@127.0.0.1:$pg_port/spire_bench"; workers=16
  fi
  write_config "$work/service.toml" "$port" "$workers"
  "$service_bin" --config "$work/service.toml" --db "$db" >"$work/service-$backend.out" 2>/dev/null &
  pids+=($!)
  wait_port "$port"
  seed "$backend" "$port"
  export SPIRE_OFFER_FIRST="$(first_offer "$backend")"
  slice=0
  for c in 16 256; do
    run_wrk "$backend sp_PlayerGetInventory (40 items)" "$c" "$here/inventory.lua" "http://127.0.0.1:$port/"
    # Each run buys from its own half of the offers, so none is sold twice.
    export SPIRE_OFFER_FROM=$((SPIRE_OFFER_FIRST + slice * offers / 2)) SPIRE_OFFER_COUNT=$((offers / 2))
    run_wrk "$backend personal-shop purchase" "$c" "$here/purchase.lua" "http://127.0.0.1:$port/"
    slice=$((slice + 1))
  done
  curl -s "http://127.0.0.1:$port$base&name=sp_PlayerGetInventory&parametreler=%27bench1%27" >"$work/inventory.xml"
  kill "${pids[-1]}"; wait "${pids[-1]}" || true; unset 'pids[-1]'
done

# --- nginx: a static reply of the inventory's size on a kept-alive connection ---
mkdir -p "$work/www"
cp "$work/inventory.xml" "$work/www/inventory.xml"
chmod a+rx "$work" "$work/www"; chmod a+r "$work/www/inventory.xml"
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
wait_port "$nginx_port" /inventory.xml
echo "dofile(os.getenv('SPIRE_BENCH_DIR') .. '/report.lua')" > "$work/static.lua"
for c in 16 256; do
  run_wrk "nginx static $(stat -c %s "$work/inventory.xml")-byte reply" "$c" "$work/static.lua" "http://127.0.0.1:$nginx_port/inventory.xml"
done

# --- pgbench: the same statements straight on the database ---
# The purchase script runs the statements whether or not its offer is still unsold: the same work.
for script in pg_inventory pg_purchase; do
  tps="$("$pgbin/pgbench" -n -M prepared -c 16 -j 4 -T "$seconds" -f "$here/$script.sql" \
    -D accounts="$accounts" -D first="$SPIRE_OFFER_FIRST" -D offers="$offers" \
    -h 127.0.0.1 -p "$pg_port" -U postgres spire_bench 2>/dev/null | grep -E 'tps|latency average')"
  printf '%-40s %5s %s\n' "pgbench $script" 16 "$(echo $tps)"
done
