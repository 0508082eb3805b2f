#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Scribora need, if any is
# missing. Safe to run again: it does nothing when everything is there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-httpserver-dev qt6-websockets-dev
    qt6-webengine-dev qt6-pdf-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql qt6-qpa-plugins
    libgl-dev libsodium-dev libbenchmark-dev nginx openssl libqrencode-dev libzxing-dev
    libopencv-dev libpoppler-cpp-dev qt6-svg-dev librsvg2-dev libcairo2-dev libfreetype-dev libpango1.0-dev libpotrace-dev
    libfontconfig-dev
    fontmake opentype-sanitizer
    fonts-noto-cjk fonts-hanazono fonts-babelstone-han fonts-arphic-gkai00mp qt6-translations-l10n
    xvfb xauth locales
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
