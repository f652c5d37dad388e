#!/usr/bin/env bash
# Sets the machine up (scripts/setup.sh) and runs every test. Native tests need no display; each window
# test starts a virtual display (Xvfb) and a copy of the test prefix of its own (cmake/wine-gui-test.sh),
# so all of them run side by side. Ends with the ten slowest tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
. "$root/scripts/wine-env.sh"
log="$build_dir/Testing/test-run.log"
mkdir -p "$build_dir/Testing"
status=0
ctest --test-dir "$build_dir" -j"$(nproc)" --output-on-failure --timeout 600 2>&1 | tee "$log" || status=$?
WINEPREFIX="$build_dir/wineprefix" wineserver -k 2>/dev/null || true

# ctest's result lines:  "12/940 Test  #33: name ....   Passed    7.47 sec"
echo "test: the ten slowest tests"
awk '$2 == "Test" && $3 ~ /^#[0-9]+:$/ && $NF == "sec" { printf "%9.2f s  %s\n", $(NF - 1), $4 }' "$log" |
  sort -rn | awk 'NR <= 10'   # reads all of sort's output: no SIGPIPE failing the pipeline
exit $status
