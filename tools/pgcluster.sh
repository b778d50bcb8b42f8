#!/usr/bin/env bash
# A private PostgreSQL server for the tests: its own cluster in a temporary
# folder, run as the postgres user, reached through a Unix socket in that
# folder with peer authentication (the invoking user gets a role of the
# same name that may create databases and roles, as the line's
# administrator who runs fixture-server), and over TCP on 127.0.0.1 only with
# scram-sha-256, for a role with a password (a station that logs in through
# its password file). The port is a free one; the password is made anew for
# each cluster and kept only in INFO (mode 0600).
#
#   tools/pgcluster.sh start INFO   start one; INFO receives the connection
#                                   ("host=... port=... user=..."), the
#                                   password role ("tcp_user=...",
#                                   "tcp_password=...") and the folder, or
#                                   the reason none could start
#   tools/pgcluster.sh stop INFO    stop it (fast) and keep its folder
#   tools/pgcluster.sh resume INFO  start the stopped server again
#   tools/pgcluster.sh remove INFO  stop it and remove its folder
#
# When no server can be started, `start` says why on stderr and in INFO and
# exits 0: the tests that need one then skip with that reason.
set -euo pipefail

cmd="${1:-}"
info="${2:-}"
tcp_host=127.0.0.1
tcp_user=fixture_station
port_tries=10
[ -n "$cmd" ] && [ -n "$info" ] || { echo "usage: $0 start|stop|resume|remove INFO" >&2; exit 2; }

unavailable() {
    echo "unavailable=$*" >"$info"
    echo "[pgcluster] no PostgreSQL server for the tests: $*" >&2
    exit 0
}

server_bin() {
    ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1
}

# The server refuses to run as root; a plain user runs it as itself.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

folder_of() {
    sed -n 's/^folder=//p' "$info" 2>/dev/null
}

port_of() {
    sed -n 's/^port=//p' "$info" 2>/dev/null
}

server_options() {
    echo "-k $1 -p $2 -c listen_addresses=$tcp_host"
}

# Another worktree's cluster may hold a port: try a few at random.
start_on_free_port() {
    local dir="$1" try
    for try in $(seq "$port_tries"); do
        port=$((20000 + RANDOM % 30000))
        if pg_ctl_in "$dir" -w -t 60 -l "$dir/server.log" -o "$(server_options "$dir" "$port")" start >/dev/null; then
            return 0
        fi
    done
    return 1
}

pg_ctl_in() {
    local dir="$1"; shift
    as_owner "$(server_bin)/pg_ctl" -D "$dir/data" "$@"
}

start() {
    local bin dir user
    bin="$(server_bin)"
    [ -n "$bin" ] && [ -x "$bin/initdb" ] || unavailable "PostgreSQL's server is not installed"
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || unavailable "there is no postgres user"
    fi
    [ -f "$info" ] && remove_cluster
    dir="$(mktemp -d /tmp/fixture-pg.XXXXXX)"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    user="$(id -un)"
    if ! as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth-local=peer --auth-host=scram-sha-256 \
            >"$dir/initdb.log" 2>&1; then
        unavailable "initdb failed: $(tail -n 1 "$dir/initdb.log")"
    fi
    if ! start_on_free_port "$dir"; then
        unavailable "the server did not start: $(tail -n 1 "$dir/server.log")"
    fi
    if [ "$user" != postgres ]; then
        as_owner "$bin/psql" -q -h "$dir" -p "$port" -U postgres -d postgres \
            -c "CREATE ROLE \"$user\" LOGIN CREATEDB CREATEROLE" >/dev/null
    fi
    local password
    password="$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
    # Read from standard input: the password is on no command line.
    as_owner "$bin/psql" -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres >/dev/null <<SQL
SET password_encryption = 'scram-sha-256';
CREATE ROLE $tcp_user LOGIN PASSWORD '$password';
SQL
    # The tests read, as the invoking user, what the station's role wrote.
    if [ "$user" != postgres ]; then
        as_owner "$bin/psql" -q -h "$dir" -p "$port" -U postgres -d postgres \
            -c "GRANT $tcp_user TO \"$user\"" >/dev/null
    fi
    (umask 077; printf 'folder=%s\nhost=%s\nport=%s\nuser=%s\ntcp_host=%s\ntcp_user=%s\ntcp_password=%s\n' \
        "$dir" "$dir" "$port" "$user" "$tcp_host" "$tcp_user" "$password" >"$info")
    echo "[pgcluster] private server on $dir (port $port) for $user, TCP on $tcp_host for $tcp_user" >&2
}

stop() {
    local dir
    dir="$(folder_of)"
    [ -n "$dir" ] && [ -d "$dir/data" ] || return 0
    pg_ctl_in "$dir" -m fast -w stop >/dev/null 2>&1 || true
}

resume() {
    local dir
    dir="$(folder_of)"
    [ -n "$dir" ] || { echo "[pgcluster] nothing to resume" >&2; exit 1; }
    pg_ctl_in "$dir" -w -t 60 -l "$dir/server.log" -o "$(server_options "$dir" "$(port_of)")" start >/dev/null
}

remove_cluster() {
    local dir
    dir="$(folder_of)"
    stop
    [ -n "$dir" ] && case "$dir" in /tmp/fixture-pg.*) rm -rf "$dir" ;; esac
    rm -f "$info"
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    resume) resume ;;
    remove) remove_cluster ;;
    *) echo "usage: $0 start|stop|resume|remove INFO" >&2; exit 2 ;;
esac
