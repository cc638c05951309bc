# Shared by the service benchmarks (run.sh, items.sh); sourced, not run. Sets up everything a run
# compares: a throwaway PostgreSQL cluster, spire-service on either backend, nginx serving a static
# reply, wrk and pgbench with one line of results each. Everything lives in $work and stops on exit.
# The caller sets: here, root, build, seconds, accounts, and bench_name (for messages).

pgbin=/usr/lib/postgresql/15/bin

for tool in wrk nginx "$pgbin/pgbench"; do
  command -v "$tool" >/dev/null || { echo "$bench_name: $tool is not installed (scripts/setup --bench)" >&2; exit 1; }
done
cmake --build "$build" --target spire-service >/dev/null
service_bin="$build/gameservice/spire-service"
service_pid=

work="$(mktemp -d "/tmp/spire-bench-$bench_name-XXXXXX")"
pids=()
pg_ctl_as=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -d "$work/pg" ]; then "${pg_ctl_as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() { for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$1${2:-/health}" && return 0; sleep 0.1; done; return 1; }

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

write_config() { # $1 file, $2 port, $3 database workers, $4 accounts the login memory holds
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
# wrk's 256 connections all come from 127.0.0.1.
max_connections_per_address = 4096
# The minimum Argon2id cost: the benchmarks measure the service, not the hash.
[security]
password_ops_limit = 1
password_mem_limit_kib = 8
login_memory_entries = ${4:-100000}
TOML
}

# Starts spire-service on `backend` (sqlite|postgres); SQLite's file is $work/$2; $3 (optional)
# bounds the accounts its login memory holds. Sets port and db. SQLite has one writer at a time:
# a few workers serve it best; PostgreSQL gets one connection per worker, as many as pgbench's
# clients.
start_service() { # $1 backend, $2 SQLite file name, $3 login memory entries
  port="$(free_port)"
  local workers
  if [ "$1" = sqlite ]; then
    db="sqlite:$work/$2"; workers=4
  else
    db="postgresql://postgres@127.0.0.1:$pg_port/spire_bench"; workers=16
  fi
  write_config "$work/service.toml" "$port" "$workers" "${3:-100000}"
  "$service_bin" --config "$work/service.toml" --db "$db" >"$work/service-$1.out" 2>"$work/service-$1.log" &
  pids+=($!)
  service_pid=$!
  wait_port "$port"
  # One account made by the service itself lends its password hash ("pw") to the seeded ones.
  curl -s -o /dev/null "http://127.0.0.1:$port$base&name=sp_CreateAccount&parametreler=%27seed%40x%27%2C%27seed0%27%2C%27pw%27"
}
# Signs the seeded players in (the login first, as every client) and points the wrk scripts at
# their sessions: SPIRE_TICKETS names the "user ticket" lines.
login_players() {
  python3 "$here/login_players.py" "$port" "$base" "$accounts" "$work/tickets.txt"
  export SPIRE_TICKETS="$work/tickets.txt"
}
stop_service() { kill "${pids[-1]}"; wait "${pids[-1]}" || true; unset 'pids[-1]'; service_pid=; }

# Runs SQL on the benchmark database of `backend`; SQLite's file is $work/$2.
bench_sql() { # $1 backend, $2 SQLite file name, $3 SQL
  if [ "$1" = sqlite ]; then sqlite3 "$work/$2" "$3"; else psql_ -d spire_bench -At -c "$3"; fi
}

# Accounts bench1..bench$accounts with password "pw" and the given gold and slots.
seed_players() { # $1 backend, $2 SQLite file name, $3 gold, $4 inventory slots, $5 shop slots
  local cols="user_name, user_key, email, email_key, password_hash, created_at, last_field, pos_x, pos_y, pos_z,
    last_class, total_power, walk_speed, skill1, skill2, skill3, skill4, gold, soul, ruby, base_health,
    current_health, base_mana, current_mana, inventory_slots, shop_slots, base_level, base_exp, melee_level,
    melee_exp, distance_level, distance_exp, magic_level, magic_exp, defense_level, defense_exp"
  local vals="'bench' || i, 'bench' || i, 'b' || i || '@x', 'b' || i || '@x', s.password_hash, 0, 'Town', 61, 35,
    0, 1, 20, 400, 2, 3, 1, 1, $3, 0, 0, 100, 100, 50, 50, $4, $5, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0"
  local hash="(SELECT password_hash FROM players WHERE user_name = 'seed0') s"
  if [ "$1" = sqlite ]; then
    bench_sql sqlite "$2" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $accounts)
      INSERT INTO players ($cols) SELECT $vals FROM n, $hash;"
  else
    bench_sql postgres "$2" "INSERT INTO players ($cols) SELECT $vals FROM generate_series(1, $accounts) i, $hash;" >/dev/null
  fi
}

# Every run's figures by "label connections", for the ratios printed at the end.
declare -A rps p99 cpu_us
# The CPU time the service has used, in clock ticks (user and system, all threads).
service_ticks() { awk '{ print $14 + $15 }' "/proc/$service_pid/stat"; }
# While the service runs, each line also gives its CPU time per request (all its threads), a
# figure that the machine's other load changes less than the throughput.
run_wrk() { # $1 label, $2 connections, $3 script, $4 url
  local line before=0 cpu="" requests
  if [ -n "$service_pid" ]; then before="$(service_ticks)"; fi
  line="$(wrk -t4 -c"$2" -d"${seconds}s" --latency -s "$3" "$4" | grep '^RESULT')"
  if [ -n "$service_pid" ]; then
    requests="$(sed -n 's/.*rps=\([0-9.]*\).*/\1/p' <<<"$line")"
    cpu="$(awk -v t="$(( $(service_ticks) - before ))" -v hz="$(getconf CLK_TCK)" -v n="$requests" \
      -v s="$seconds" 'BEGIN { printf " service_cpu_us=%.0f", t / hz * 1e6 / (n * s) }')"
  fi
  printf '%-44s %5s %s%s\n' "$1" "$2" "${line#RESULT }" "$cpu"
  rps["$1 $2"]="$(sed -n 's/.*rps=\([0-9.]*\).*/\1/p' <<<"$line")"
  p99["$1 $2"]="$(sed -n 's/.*p99_ms=\([0-9.]*\).*/\1/p' <<<"$line")"
  cpu_us["$1 $2"]="${cpu#*=}"
}
# "a / b = ratio" of two runs' requests/s.
ratio() { # $1 label a, $2 label b (both with their connections)
  awk -v a="$1" -v b="$2" -v x="${rps[$1]}" -v y="${rps[$2]}" \
    'BEGIN { printf "%s / %s = %s / %s = %.2f x\n", a, b, x, y, x / y }'
}

# nginx serving `file` as a static reply on kept-alive connections, at 16 and 256 connections.
run_nginx_static() { # $1 reply file
  local name
  name="$(basename "$1")"
  mkdir -p "$work/www"
  cp "$1" "$work/www/$name"
  chmod a+rx "$work" "$work/www"; chmod a+r "$work/www/$name"  # nginx's workers are not root
  local nginx_port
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
  wait_port "$nginx_port" "/$name"
  echo "dofile(os.getenv('SPIRE_BENCH_DIR') .. '/report.lua')" > "$work/static.lua"
  nginx_label="nginx static $(stat -c %s "$1")-byte reply"
  for c in 16 256; do
    run_wrk "$nginx_label" "$c" "$work/static.lua" "http://127.0.0.1:$nginx_port/$name"
  done
}

# pgbench with 16 clients running `script`.sql of this folder straight on the database.
run_pgbench() { # $1 script name, then extra pgbench arguments
  local script=$1 tps
  shift
  tps="$("$pgbin/pgbench" -n -M prepared -c 16 -j 4 -T "$seconds" -f "$here/$script.sql" "$@" \
    -h 127.0.0.1 -p "$pg_port" -U postgres spire_bench 2>/dev/null | grep -E 'tps|latency average')"
  printf '%-40s %5s %s\n' "pgbench $script" 16 "$(echo $tps)"
}

echo "machine: $(nproc) cores; service: 2 network threads, 4 database workers on SQLite, 16 on PostgreSQL; nginx: 2 workers; wrk: 4 threads, ${seconds}s per run"
