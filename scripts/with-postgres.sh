#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command beside a private PostgreSQL cluster and stops the cluster afterwards.
#
#   scripts/with-postgres.sh COMMAND [ARG...]
#
# The cluster lives in a temporary folder, belongs to an unprivileged user (postgres when
# run as root, else the caller), listens on 127.0.0.1 only, on a free port, and takes a
# password made for this run. The command gets its URL in MARVANEL_TEST_POSTGRES_URL and
# the command's exit status is the script's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh" postgresql >&2

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x "$bin/initdb" ]] || { echo "with-postgres: no initdb under /usr/lib/postgresql" >&2; exit 1; }

as_owner=()
owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  as_owner=(runuser -u postgres --)
fi

dir=$(mktemp -d /tmp/marvanel-pg.XXXXXX)
chmod 0711 "$dir"
data="$dir/data"
mkdir -m 0700 "$data"
chown "$owner" "$data"
password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
install -m 0600 -o "$owner" /dev/null "$dir/pwfile"
printf '%s\n' "$password" >"$dir/pwfile"

stop() {
  local status=$?
  "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  exit "$status"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${as_owner[@]}" "$bin/initdb" -D "$data" -U marvanel --pwfile="$dir/pwfile" \
  --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$dir/pwfile"

# A port that was free a moment ago; a clash with another starter is retried.
started=false
for _ in 1 2 3 4 5; do
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  if "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -l "$data/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -p $port -k $data -c max_connections=100 -c fsync=on" \
       start >/dev/null 2>&1; then
    started=true
    break
  fi
done
$started || { echo "with-postgres: the cluster did not start" >&2; cat "$data/server.log" >&2 || true; exit 1; }

export MARVANEL_TEST_POSTGRES_URL="postgresql://marvanel:${password}@127.0.0.1:${port}/postgres"
echo "with-postgres: private cluster on 127.0.0.1:$port" >&2
set +e
"$@"
status=$?
set -e
exit "$status"
