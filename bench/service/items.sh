#!/usr/bin/env bash
# Benchmark of spire-service's item procedures: wrk with keep-alive at 16 and 256 connections
# against sp_PlayerGetInventory (a 40-item inventory) and a personal-shop purchase (one request:
# the offer taken over, its prices paid to the seller in the same transaction),
# on SQLite and on PostgreSQL, with the peers of the same run: nginx serving a static reply of
# the inventory reply's size, and pgbench running the same statements. Needs wrk, nginx and
# PostgreSQL 15 (`scripts/setup --bench`). Usage: bench/service/items.sh [BUILD_DIR]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/release}"
seconds="${SPIRE_BENCH_SECONDS:-10}"
accounts=2000
offers=200000   # enough unsold offers for every purchase run
bench_name=items.sh
source "$here/stack.sh"

# Accounts bench1..benchN with money and room, 40 carried items each, then the offers: item
# number k (from 1) of the offers belongs to bench((k mod N) + 1), price 10 gold.
seed_items() { # $1 backend
  seed_players "$1" items.db 1000000000 100000 100000
  local inv="SELECT 3 + (j % 43), 1, 1, 1, p.id FROM players p, n40 WHERE p.user_name LIKE 'bench%'"
  local offer="SELECT 9, 1, 1, 3, p.id, 10 FROM nk JOIN players p ON p.user_name = 'bench' || ((k % $accounts) + 1) ORDER BY k"
  if [ "$1" = sqlite ]; then
    bench_sql sqlite items.db "
      WITH RECURSIVE n40(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM n40 WHERE j < 40)
        INSERT INTO items (template_code, item_level, stack, place, owner_id) $inv ORDER BY p.id, j;
      WITH RECURSIVE nk(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM nk WHERE k < $offers)
        INSERT INTO items (template_code, item_level, stack, place, owner_id, gold_price) $offer;"
  else
    bench_sql postgres items.db "INSERT INTO items (template_code, item_level, stack, place, owner_id)
      $(echo "$inv" | sed 's/n40/generate_series(1, 40) j/') ORDER BY p.id, j;" >/dev/null
    bench_sql postgres items.db "INSERT INTO items (template_code, item_level, stack, place, owner_id, gold_price)
      $(echo "$offer" | sed "s/FROM nk/FROM generate_series(1, $offers) k/")" >/dev/null
    bench_sql postgres items.db "ANALYZE" >/dev/null
  fi
}

for backend in sqlite postgres; do
  start_service "$backend" items.db
  seed_items "$backend"
  login_players
  export SPIRE_OFFER_FIRST="$(bench_sql "$backend" items.db "SELECT MIN(code) FROM items WHERE place = 3")"
  slice=0
  for c in 16 256; do
    run_wrk "$backend sp_PlayerGetInventory (40 items)" "$c" "$here/inventory.lua" "http://127.0.0.1:$port/"
    # Each run buys from its own half of the offers, so none is sold twice.
    export SPIRE_OFFER_FROM=$((SPIRE_OFFER_FIRST + slice * offers / 2)) SPIRE_OFFER_COUNT=$((offers / 2))
    run_wrk "$backend personal-shop purchase" "$c" "$here/purchase.lua" "http://127.0.0.1:$port/"
    slice=$((slice + 1))
  done
  # bench1's own inventory, with its ticket (the first line of the sessions), as nginx's reply.
  curl -s -H "Authorization: Bearer $(awk '$1 == "bench1" { print $2 }' "$SPIRE_TICKETS")" \
    "http://127.0.0.1:$port$base&name=sp_PlayerGetInventory&parametreler=%27bench1%27" >"$work/inventory.xml"
  stop_service
done

run_nginx_static "$work/inventory.xml"
# The purchase script runs the statements whether or not its offer is still unsold: the same work.
for script in pg_inventory pg_purchase; do
  run_pgbench "$script" -D accounts="$accounts" -D first="$SPIRE_OFFER_FIRST" -D offers="$offers"
done
