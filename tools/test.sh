#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SCRIBORA_BUILD_DIR:-$root/build}
"$root/tools/deps.sh"
"$root/tools/build.sh" -DSCRIBORA_BUILD_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel 2 --timeout 600
