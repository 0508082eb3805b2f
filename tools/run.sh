#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts the reference service on loopback
# with a demo account (unless a service already answers there), and opens the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SCRIBORA_BUILD_DIR:-$root/build}
listen=${SCRIBORA_LISTEN:-127.0.0.1:8790}
url="http://$listen"
data=${SCRIBORA_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/scribora/service}
password_file="$data/demo-password"

"$root/tools/deps.sh"
"$root/tools/build.sh" -DSCRIBORA_BUILD_TESTS=OFF -DSCRIBORA_BUILD_BENCH=OFF
service="$build/bin/scribora-service"

answering() { "$service" ping --url "$url" >/dev/null 2>&1; }

mkdir -p "$data"
chmod 700 "$data"

if answering; then
    echo "Scribora service already running at $url"
else
    if [ ! -s "$password_file" ]; then
        password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
        # An account left from an earlier data folder keeps its name; it only gets the new password.
        if ! printf '%s' "$password" | "$service" user add demo --data "$data" --name "演示用户" \
            --title "字体设计师" --dept "字库部" \
            --menus TextManager,ManuScriptGen,PersonnelAssignment --password-stdin 2>/dev/null; then
            printf '%s' "$password" | "$service" user passwd demo --data "$data" --password-stdin
        fi
        (umask 077 && printf '%s\n' "$password" >"$password_file")
        chmod 600 "$password_file"
        echo "Demo account created. User ID: demo  Password: $password"
        echo "(The password is kept in $password_file, readable only by you.)"
    else
        echo "Demo account: demo (password in $password_file)"
    fi
    echo "Starting the Scribora service at $url (data in $data, log in $data/service.log)"
    nohup "$service" serve --data "$data" --listen "$listen" >>"$data/service.log" 2>&1 &
    for _ in $(seq 1 100); do
        answering && break
        sleep 0.1
    done
    answering || { echo "The service did not start; see $data/service.log" >&2; exit 1; }
fi

export SCRIBORA_SERVICE_URL="$url"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: running the app on a virtual X display (xvfb-run)."
    exec xvfb-run -a "$build/bin/Scribora"
fi
exec "$build/bin/Scribora"
