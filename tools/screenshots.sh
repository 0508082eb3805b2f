#!/usr/bin/env bash
# Makes the README's pictures: builds what it needs, starts the reference service on a free
# loopback port with a throw-away data folder and two accounts (one may open every tool, one
# only the character-table tools), runs the real windows under Xvfb and writes PNGs into
# docs/screenshots/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SCRIBORA_BUILD_DIR:-$root/build}
out="$root/docs/screenshots"

"$root/tools/deps.sh"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" -j2 scribora-service scribora-screenshots bench_font_build
service="$build/bin/scribora-service"

work=$(mktemp -d)
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export SCRIBORA_SERVICE_FAST_HASH=1
data="$work/data"
full_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
restricted_password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
printf '%s\n' "$full_password" | "$service" user add zhangsan --data "$data" --name "张三" \
    --title "字体设计师" --dept "字库部" \
    --menus TextManager,ManuScriptGen,PersonnelAssignment --password-stdin >/dev/null
printf '%s\n' "$restricted_password" | "$service" user add lisi --data "$data" --name "李四" \
    --title "实习设计师" --dept "字库部" --menus TextManager --password-stdin >/dev/null

# Port 0: the service picks a free one and says which.
"$service" serve --data "$data" --listen 127.0.0.1:0 >"$work/service.log" 2>&1 &
service_pid=$!
url=
for _ in $(seq 1 100); do
    url=$(sed -n 's|.*listening on \(http://[^ ]*\)/ .*|\1|p' "$work/service.log" | head -n 1)
    [ -n "$url" ] && break
    sleep 0.1
done
[ -n "$url" ] || { echo "The service did not start:" >&2; cat "$work/service.log" >&2; exit 1; }

mkdir -p "$out"
# A cut folder of 120 characters written twice in a Kai hand, for 字形审校.
QT_QPA_PLATFORM=offscreen "$build/bin/bench_font_build" --make-cut-folder "$work/切字" 120 >/dev/null
printf '%s\n%s\n' "$full_password" "$restricted_password" |
    SCRIBORA_SERVICE_URL="$url" QTWEBENGINE_DISABLE_SANDBOX=1 \
        SCRIBORA_SCREENSHOT_CUT_FOLDER="$work/切字" \
        xvfb-run -a -s "-screen 0 1366x768x24" \
        "$build/bin/scribora-screenshots" "$out" zhangsan lisi
