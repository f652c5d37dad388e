#!/usr/bin/env bash
# Sets the machine up (scripts/setup.sh) and runs every test. Native tests need no display; each window
# test starts a virtual display (Xvfb) and a copy of the test prefix of its own (cmake/wine-gui-test.sh),
# so all of them run side by side. Ends with the ten slowest tests.
#
# Tests that compute run one a core; window tests mostly wait for the windows they drive, so more of them
# run at once than there are cores: ZV_WINDOW_TEST_SLOTS of them (by default as many as the cores, at
# least six, as many as the free memory holds at ZV_WINDOW_TEST_MB each), with at least eight tests at a
# time in all. More than that on eight cores starved the tests that count frames against the clock. A ctest resource file sizes the two kinds of
# slot (the tests' RESOURCE_GROUPS, cmake/Project.cmake).
#
# Arguments go to ctest (scripts/test.sh -R vidlink). ZV_SKIP_SETUP=1 runs the tests of a tree that
# scripts/setup.sh has built already (.ci/run times the two apart).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
[ "${ZV_SKIP_SETUP:-0}" = 1 ] || "$root/scripts/setup.sh"
. "$root/scripts/wine-env.sh"
log="$build_dir/Testing/test-run.log"
mkdir -p "$build_dir/Testing"
cores=$(nproc)
window_slots=${ZV_WINDOW_TEST_SLOTS:-}
if [ -z "$window_slots" ]; then
  window_slots=$((cores < 6 ? 6 : cores))
  free_mb=$(awk '$1 == "MemAvailable:" { print int($2 / 1024) }' /proc/meminfo)
  by_memory=$(( (free_mb - 1024) / ${ZV_WINDOW_TEST_MB:-600} ))
  [ "$by_memory" -ge "$window_slots" ] || window_slots=$by_memory
  [ "$window_slots" -ge 1 ] || window_slots=1
fi
resources="$build_dir/Testing/test-slots.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}], "window": [{"id": "0", "slots": %d}]}]}\n' \
  "$cores" "$window_slots" >"$resources"
jobs=$((cores < 8 ? 8 : cores))
echo "test: $jobs tests at a time, of them at most $cores that compute and $window_slots window tests"
status=0
ctest --test-dir "$build_dir" -j"$jobs" --resource-spec-file "$resources" --output-on-failure --timeout 600 "$@" 2>&1 |
  tee "$log" || status=$?
WINEPREFIX="$build_dir/wineprefix" wineserver -k 2>/dev/null || true

# ctest's result lines:  "12/940 Test  #33: name ....   Passed    7.47 sec"
echo "test: the ten slowest tests"
awk '$2 == "Test" && $3 ~ /^#[0-9]+:$/ && $NF == "sec" { printf "%9.2f s  %s\n", $(NF - 1), $4 }' "$log" |
  sort -rn | awk 'NR <= 10'   # reads all of sort's output: no SIGPIPE failing the pipeline
exit $status
