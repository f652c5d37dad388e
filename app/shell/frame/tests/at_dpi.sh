#!/bin/sh
# Runs a winelib test program in a Wine prefix of its own whose screen has the given DPI (Wine reads
# it from HKCU\Control Panel\Desktop LogPixels when a process starts), so that the shared test
# prefix and the tests running in it keep 96 DPI.
#   at_dpi.sh <dpi> <prefix folder> <wine64> <wineserver> <program> [arguments...]
# The prefix is made once (wineboot) and kept; its wineserver is ended when the program has run.
# With ZV_WITHOUT_WINE_FONTS=1 the prefix gets none of Wine's own fonts (no Marlett, no Tahoma), as on
# a system without them.
# Exits 77 (skipped) without a display.
set -u
dpi=$1 prefix=$2 wine=$3 server=$4
shift 4
[ -n "${DISPLAY:-}" ] || { echo 'no DISPLAY: skipped (run ctest under xvfb-run)'; exit 77; }
export WINEPREFIX="$prefix"
# Wine's helper processes inherit the output of the process that starts them: start the server and the
# prefix's helpers with their output on a log, so that nothing keeps ctest waiting.
mkdir -p "$prefix"
{
  "$server" -p
  fonts="sh $(dirname "$0")/../../../../scripts/wine-fonts.sh"
  [ "${ZV_WITHOUT_WINE_FONTS:-0}" = 1 ] && fonts=true
  [ -f "$prefix/zv-ready" ] || { "$wine" wineboot -i && $fonts "$prefix" && touch "$prefix/zv-ready"; }
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
} > "$prefix.log" 2>&1 < /dev/null
"$wine" "$@"
rc=$?
"$server" -k
exit $rc
