# shellcheck shell=bash
# Sourced by the benchmarks that run the whole game on loopback (bench/client, bench/fight):
# a scratch folder removed on exit with every process listed in `pids`, free ports, one secret,
# and the configurations of spire-service (SQLite), spire-rooms and the client in "$work".
#
#   source "$root/bench/local_stack.sh" NAME [ROOMS_LIMITS]
#
# NAME names the scratch folder; ROOMS_LIMITS are extra lines for spire-rooms' [limits].
bench_name=$1 rooms_limits=${2:-}
work=$(mktemp -d "/tmp/spire-bench-$bench_name-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
random_text() { head -c "$1" /dev/urandom | base64 | tr -d '\n=' | tr '+/' '-_'; }
http_port=$(free_port) rooms_port=$(free_port) chat_port=$(free_port)
secret=$(head -c 32 /dev/urandom | base64)
app_user="bench-$(random_text 6)" app_password=$(random_text 24)
cat >"$work/service.toml" <<TOML
[http]
listen = "127.0.0.1:$http_port"
base_path = "/gameservice.asmx/"
[app]
user_name = "$app_user"
password = "$app_password"
[database]
url = "sqlite:$work/service.db"
[game]
status = "x"
version_code = "0.1.0"
version_description = "Spire"
admins = []
[tickets]
secret = "$secret"
TOML
cat >"$work/rooms.toml" <<TOML
[server]
listen = "127.0.0.1:$rooms_port"
[chat]
listen = "127.0.0.1:$chat_port"
[tickets]
secret = "$secret"
[game_service]
address = "http://127.0.0.1:$http_port"
[limits]
connections_per_address = 4095  # every bot comes from this machine
$rooms_limits
TOML
cat >"$work/client.toml" <<TOML
[service]
address = "http://127.0.0.1:$http_port/gameservice.asmx/"
user_name = "$app_user"
password = "$app_password"
[rooms]
address = "127.0.0.1:$rooms_port"
[chat]
address = "127.0.0.1:$chat_port"
app_id = "spire-bench"
TOML
