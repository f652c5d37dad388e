#!/usr/bin/env bash
# Sets the machine up (scripts/setup.sh) and starts zoltview on the user's display, or on a virtual
# one when there is none (a screenshot of it is then written to $BUILD_DIR/screenshot.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
. "$root/scripts/wine-env.sh"
export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix-run}
bin="$build_dir/winbin"

mkdir -p "$WINEPREFIX"
wine64 wineboot -i > "$build_dir/wineboot-run.log" 2>&1
sh "$root/scripts/wine-fonts.sh" "$WINEPREFIX"
wine64 regsvr32 /s "$bin/brenorcam.ax" >> "$build_dir/wineboot-run.log" 2>&1 || echo "run: driver registration failed"

if [ -n "${DISPLAY:-}" ]; then
  exec wine64 "$bin/zoltview.exe"
fi
echo "run: no DISPLAY, starting zoltview on a virtual display"
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
  wine64 explorer /desktop=zoltview,1280x1024 '$bin/zoltview.exe' & pid=\$!
  sleep \${ZV_SCREENSHOT_DELAY:-8}; import -window root '$build_dir/screenshot.png' && echo 'run: screenshot in $build_dir/screenshot.png'
  wait \$pid"
