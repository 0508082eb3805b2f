#!/bin/sh
# GetTemplateFontList throughput with wrk (Debian package "wrk"): CONNECTIONS (default 8)
# connections on loopback against a real scribora-service with a temporary data folder, for a
# bounded time. With "postgresql" the service keeps its state in a throwaway PostgreSQL server
# started here (initdb/pg_ctl of the Debian package "postgresql"; as root they run as the
# system user scribora-test), listening on loopback and a socket in the temporary folder.
# With INSTANCES=2 (or more) the calls go through nginx, configured by deploy/nginx.conf (TLS
# with a throwaway certificate), round robin over that many instances on the one database.
# Usage: fontlist_wrk.sh path/to/scribora-service [seconds] [sqlite|postgresql]
set -eu
site=$(cd "$(dirname "$0")/../.." && pwd)/deploy/nginx.conf
instances=${INSTANCES:-1}
pids=
service=${1:?usage: fontlist_wrk.sh path/to/scribora-service [seconds] [sqlite|postgresql]}
seconds=${2:-10}
engine=${3:-sqlite}
connections=${CONNECTIONS:-8}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
key=${SCRIBORA_APP_KEY:-D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D}
work=$(mktemp -d)
pid=
pgbin=
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u scribora-test -- "$@"; else "$@"; fi; }
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    for p in $pids; do kill "$p" 2>/dev/null; done
    [ -n "$pgbin" ] && as_pg "$pgbin/pg_ctl" -D "$work/pg" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

unset SCRIBORA_DATABASE_URL
if [ "$engine" = postgresql ]; then
    pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -x "$pgbin/initdb" ] || { echo "PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }
    if [ "$(id -u)" -eq 0 ]; then
        id scribora-test >/dev/null 2>&1 ||
            useradd --system --no-create-home --shell /usr/sbin/nologin scribora-test
        chown scribora-test "$work"
    fi
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    as_pg "$pgbin/initdb" -D "$work/pg" -U scribora --auth=trust -E UTF8 --locale=C >/dev/null
    as_pg "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
        -o "-p $port -k $work -c listen_addresses=127.0.0.1" start >/dev/null
    export SCRIBORA_DATABASE_URL="postgresql://scribora@127.0.0.1:$port/postgres"
elif [ "$engine" != sqlite ]; then
    echo "unknown database engine: $engine (sqlite or postgresql)" >&2; exit 1
fi

export SCRIBORA_SERVICE_FAST_HASH=1
echo bench | "$service" user add bench --data "$work/data" --name bench --menus ManuScriptGen \
    --password-stdin >/dev/null
freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
curl_opts=
if [ "$instances" -le 1 ]; then
    "$service" serve --data "$work/data" --listen 127.0.0.1:0 >"$work/out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do grep -q "listening on" "$work/out" && break; sleep 0.1; done
    url=$(sed -n 's/.*listening on \(http[^ ]*\) .*/\1/p' "$work/out")
    [ -n "$url" ] || { cat "$work/out" >&2; exit 1; }
else
    command -v nginx >/dev/null || PATH=$PATH:/usr/sbin
    tls=$(freeport)
    upstreams=
    for i in $(seq "$instances"); do
        port=$(freeport)
        "$service" serve --data "$work/data" --listen "127.0.0.1:$port" \
            --public-url "https://localhost:$tls/" --trusted-proxy 127.0.0.1 >"$work/out$i" 2>/dev/null &
        pids="$pids $!"
        for _ in $(seq 100); do grep -q "listening on" "$work/out$i" && break; sleep 0.1; done
        upstreams="$upstreams    server 127.0.0.1:$port;\n"
    done
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
        -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
    # The deployed site file, with its addresses, ports and certificate swapped for these.
    awk -v ups="$upstreams" '
        /^    server 127\.0\.0\.1:/ { if (!done) { printf "%s", ups; done = 1 } next }
        /listen \[::\]/ { next }
        { print }' "$site" |
        sed -e "s|listen 443 ssl|listen 127.0.0.1:$tls ssl|" -e "s|listen 80;|listen 127.0.0.1:$(freeport);|" \
            -e "s|/etc/ssl/certs/scribora.pem|$work/tls.pem|" \
            -e "s|/etc/ssl/private/scribora.key|$work/tls.key|" >"$work/site.conf"
    {
        echo "worker_processes 2; daemon on; pid $work/nginx.pid; error_log $work/nginx.log warn;"
        [ "$(id -u)" -eq 0 ] && echo "user root;"
        echo "events { worker_connections 1024; }"
        echo "http { access_log off; client_body_temp_path $work/body; proxy_temp_path $work/proxy;"
        echo "  fastcgi_temp_path $work/fcgi; uwsgi_temp_path $work/uwsgi; scgi_temp_path $work/scgi;"
        echo "  include $work/site.conf; }"
    } >"$work/nginx.conf"
    nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx.log"
    pids="$pids $(cat "$work/nginx.pid")"
    url="https://localhost:$tls/"
    curl_opts=-k
fi

cookie=$(curl $curl_opts -s -D - -o /dev/null -H 'Content-Type: application/json' \
    -d "{\"Method\":\"Login\",\"AppKey\":\"$key\",\"Params\":{\"Uid\":\"bench\",\"Pwd\":\"bench\"}}" \
    "${url}userauthmanagement/userloginmanagerhandler.ashx" |
    sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\);.*/\1/p')
[ -n "$cookie" ] || { echo "login failed" >&2; exit 1; }

# The call must really succeed (a refusal would also be HTTP 200).
curl $curl_opts -s -H "Cookie: $cookie" -d "{\"Method\":\"GetTemplateFontList\",\"AppKey\":\"$key\"}" \
    "${url}templatemanagement/templatemanagerhandler.ashx" | grep -q '^\[' ||
    { echo "GetTemplateFontList was refused" >&2; exit 1; }

cat >"$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"Method":"GetTemplateFontList","AppKey":"$key","Params":{}}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Cookie"] = "$cookie"
done = function(summary, latency, requests)
  io.write(string.format("calls/s: %.0f  errors: %d  non-2xx: %d  p99: %.2f ms\n",
    summary.requests / (summary.duration / 1e6),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    summary.errors.status, latency:percentile(99) / 1000))
end
LUA
echo "$engine, $instances instance(s)$([ "$instances" -gt 1 ] && echo " behind nginx over TLS"), $connections connections:"
wrk -t2 -c"$connections" -d"${seconds}s" -s "$work/post.lua" \
    "${url}templatemanagement/templatemanagerhandler.ashx"
