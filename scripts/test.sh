#!/usr/bin/env bash
# Sets the machine up (scripts/setup.sh) and runs every test under a virtual display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
. "$root/scripts/wine-env.sh"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure --timeout 600 || status=$?
WINEPREFIX="$build_dir/wineprefix" wineserver -k 2>/dev/null || true
exit $status
