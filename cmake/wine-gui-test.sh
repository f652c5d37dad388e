#!/bin/sh
# Window tests under Wine, each on an X display and in a Wine prefix of its own, so that any number of
# them run side by side.
#
#   wine-gui-test.sh snapshot <prefix> <template>
#       Copies the (stopped) test prefix to <template>, the pristine start of every window test.
#   wine-gui-test.sh run <template> <work-root> <program> [args...]
#       Starts an Xvfb on a free display number, clones <template> to a new prefix under <work-root>,
#       runs the program there with DISPLAY and WINEPREFIX set, and exits with its status. Afterwards
#       (also when the test fails, is interrupted or is killed by ctest's timeout) it stops the clone's
#       wineserver with every Wine process of it, stops the Xvfb and removes the clone.
#
# A display of its own is not enough: all Wine processes of one prefix share one wineserver, and with it
# one Windows desktop: the foreground window, keyboard focus, the cursor and posted input, the stacking
# of top-level windows (which clips what each window paints) and the desktop's explorer process, which
# lives on the display of whichever test started it. Two window tests in one prefix steal each other's
# focus, input and pixels, so every window test gets a prefix of its own. The prefix's program files
# (system32, winsxs, about 700 MB) are hard links to the template's, which nothing writes at run time;
# the registry, the configuration files and everything else are copied (about 15 MB).
set -u

# clone <from> <to>: a prefix <to> with its own registry and files, sharing <from>'s program files.
# The socket-directory note ("wineserver") stays behind so that the clone gets a wineserver of its own.
# Wine links the user's Documents, Pictures, Videos, Desktop... to the host's home folder, which every
# test (and every other prefix of the machine) would then share: a test that clears or counts its
# recordings there meets the files of the tests beside it. The clone gets folders of its own instead.
clone() {
  mkdir -p "$2" &&
    tar -C "$1" --exclude=./wineserver --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs \
      -cf - . | tar -C "$2" -xf - &&
    for d in system32 winsxs; do
      [ -d "$1/drive_c/windows/$d" ] || continue
      # Hard links need one file system; a full copy does otherwise.
      cp -al "$1/drive_c/windows/$d" "$2/drive_c/windows/" 2>/dev/null || cp -a "$1/drive_c/windows/$d" "$2/drive_c/windows/" ||
        return 1
    done &&
    for link in "$2"/drive_c/users/*/*; do
      [ -L "$link" ] || continue
      case $(readlink "$link") in
        /*) rm -f "$link" && mkdir "$link" || return 1 ;;
      esac
    done
}

case "${1:-}" in
  snapshot)
    [ $# -eq 3 ] || { echo "usage: $0 snapshot <prefix> <template>" >&2; exit 2; }
    rm -rf "$3" && clone "$2" "$3"
    exit
    ;;
  run)
    [ $# -ge 4 ] || { echo "usage: $0 run <template> <work-root> <program> [args...]" >&2; exit 2; }
    template=$2
    work_root=$3
    shift 3
    ;;
  *)
    echo "usage: $0 snapshot|run ..." >&2
    exit 2
    ;;
esac

command -v Xvfb >/dev/null 2>&1 || { echo 'no Xvfb: skipped (install the xvfb package)'; exit 77; }
[ -f "$template/system.reg" ] || { echo "wine-gui-test: no prefix template at $template (run the wine.prefix_init test)"; exit 1; }
wineserver=${WINESERVER:-wineserver}
mkdir -p "$work_root" && work=$(mktemp -d "$work_root/run.XXXXXX") || exit 1
xvfb=""
child=""
guard=""

# Stops everything this run started; runs once, from the exit trap or from the guard below.
stop() {
  trap - EXIT INT TERM HUP
  [ -z "$guard" ] || kill "$guard" 2>/dev/null
  [ -z "$child" ] || kill -KILL "$child" 2>/dev/null
  if [ -f "$work/prefix/system.reg" ]; then
    # Ends every Wine process of the clone (helpers, explorer, programs the test started) and the server.
    WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null
    WINEPREFIX="$work/prefix" timeout 30 "$wineserver" -w 2>/dev/null
    # Debian's Wine keeps the server's socket directory under /tmp, named in the prefix.
    if [ -f "$work/prefix/wineserver" ]; then
      socket_dir=$(cat "$work/prefix/wineserver")
      case "$socket_dir" in wine-?*) rm -rf "/tmp/$socket_dir" ;; esac
    fi
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$work"
}
trap 'status=$?; stop; exit $status' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# -displayfd: the server picks a free display number itself and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb=$!
tries=0
until [ -s "$work/display" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null || [ $tries -ge 300 ]; then
    echo "wine-gui-test: Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
read -r display <"$work/display"
clone "$template" "$work/prefix" || { echo "wine-gui-test: cannot copy the prefix template $template"; exit 1; }
export DISPLAY=":$display" WINEPREFIX="$work/prefix"

"$@" &
child=$!
# ctest ends a test that runs out of time with SIGKILL to this shell alone, which no trap sees: the
# guard then stops the test's processes and the display in its place.
(
  trap '' INT TERM HUP
  while kill -0 $$ 2>/dev/null; do sleep 1; done
  guard=""
  stop
) </dev/null >/dev/null 2>&1 &
guard=$!
wait "$child"
status=$?
child=""
exit $status
