#!/bin/sh
# GetTemplateFontList throughput with wrk (Debian package "wrk"): 8 connections on loopback
# against a real scribora-service with a temporary data folder, for a bounded time.
# Usage: fontlist_wrk.sh path/to/scribora-service [seconds]
set -eu
service=${1:?usage: fontlist_wrk.sh path/to/scribora-service [seconds]}
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
key=${SCRIBORA_APP_KEY:-D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D}
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT INT TERM

export SCRIBORA_SERVICE_FAST_HASH=1
echo bench | "$service" user add bench --data "$work/data" --name bench --menus ManuScriptGen \
    --password-stdin >/dev/null
"$service" serve --data "$work/data" --listen 127.0.0.1:0 >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/out" && break; sleep 0.1; done
url=$(sed -n 's/.*listening on \(http[^ ]*\) .*/\1/p' "$work/out")
[ -n "$url" ] || { cat "$work/out" >&2; exit 1; }

cookie=$(curl -s -D - -o /dev/null -H 'Content-Type: application/json' \
    -d "{\"Method\":\"Login\",\"AppKey\":\"$key\",\"Params\":{\"Uid\":\"bench\",\"Pwd\":\"bench\"}}" \
    "${url}userauthmanagement/userloginmanagerhandler.ashx" |
    sed -n 's/^Set-Cookie: \([^;]*\);.*/\1/p')
[ -n "$cookie" ] || { echo "login failed" >&2; exit 1; }

# The call must really succeed (a refusal would also be HTTP 200).
curl -s -H "Cookie: $cookie" -d "{\"Method\":\"GetTemplateFontList\",\"AppKey\":\"$key\"}" \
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
wrk -t2 -c8 -d"${seconds}s" -s "$work/post.lua" \
    "${url}templatemanagement/templatemanagerhandler.ashx"
