#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The checking service under load: keep-alive clients (wrk) POST checks for 10 s while
# 1,000 idle connections are held open beside them, first on a SQLite register, then on a
# PostgreSQL one (a private cluster); prints checks per second, the p50 and p99 latency, how
# many checks were answered 200, and the service's peak resident memory.
#
#   bench/serve_bench.sh [--connections N] [--seconds S] [--idle N]
set -euo pipefail
cd "$(dirname "$0")/.."
connections=16
seconds=10
idle=1000
while [[ $# -gt 0 ]]; do
  case $1 in
    --connections) connections=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    *) echo "usage: $0 [--connections N] [--seconds S] [--idle N]" >&2; exit 2 ;;
  esac
done
# The idle connections and the service's own descriptors need more than the usual 1024.
ulimit -n "$(ulimit -Hn)"
scripts/install-deps.sh wrk >&2
# A release build of the program, and the tests' helper that registers codes to check.
cmake -S . -B build-serve-bench -DCMAKE_BUILD_TYPE=Release -DMARVANEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-serve-bench -j"$(nproc)" --target marvanel register_codes >&2
exe=$PWD/build-serve-bench/bin/marvanel
register_codes=$PWD/build-serve-bench/tests/register_codes

tmp=$(mktemp -d /tmp/marvanel-bench.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# One run: $1 names it, the rest is the register's options.
bench_one() {
  local name=$1; shift
  local location=$2 key=${4:-}
  "$register_codes" "$location" "$key" 10000 >"$tmp/$name.txt"
  "$exe" serve --listen 127.0.0.1:0 --rate-per-minute 1000000000 --rate-burst 1000000000 \
    "$@" 2>"$tmp/$name.log" &
  local pid=$!
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$tmp/$name.log" | head -n 1)
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  [[ -n "$port" ]] || { cat "$tmp/$name.log" >&2; kill "$pid"; return 1; }
  bench/idle_connections.py "$port" "$idle" "$((seconds + 2))" >"$tmp/$name.idle" &
  local idle_pid=$!
  sleep 1
  MARVANEL_BENCH_CODES="$tmp/$name.txt" wrk -t2 -c"$connections" -d"${seconds}s" --latency \
    -s bench/serve_checks.lua "http://127.0.0.1:$port/" >"$tmp/$name.wrk"
  wait "$idle_pid" || true
  local peak
  peak=$(awk '/^VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  local rate p50 p99 requests errors counted
  rate=$(awk '/^Requests\/sec/ {print $2}' "$tmp/$name.wrk")
  p50=$(awk '$1 == "50%" {print $2}' "$tmp/$name.wrk")
  p99=$(awk '$1 == "99%" {print $2}' "$tmp/$name.wrk")
  requests=$(awk '/requests in/ {print $1}' "$tmp/$name.wrk")
  errors=$(awk '/Non-2xx/ {print $NF}' "$tmp/$name.wrk")
  counted=$(grep -c '"POST /api/v1/checks" 200 ' "$tmp/$name.log" || true)
  printf '%-10s %9s checks/s  p50 %-8s p99 %-8s  %s requests, %s answered 200, non-2xx %s, peak RSS %s\n' \
    "$name" "$rate" "$p50" "$p99" "$requests" "$counted" "${errors:-0}" "$peak"
  printf '%-10s %s\n' "" "$(cat "$tmp/$name.idle")"
}

echo "marvanel serve, $connections keep-alive connections and $idle idle ones, ${seconds} s each, $(nproc) cores"
bench_one sqlite --register "$tmp/codes.db"
scripts/with-postgres.sh bash -c "$(declare -f bench_one); exe='$exe' tmp='$tmp' \
  register_codes='$register_codes' \
  connections='$connections' seconds='$seconds' idle='$idle' \
  bench_one postgresql --register \"\$MARVANEL_TEST_POSTGRES_URL\" --register-key '$tmp/pg.key'"
