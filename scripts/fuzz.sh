#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a native-only tree and runs each for a bounded time.
#   scripts/fuzz.sh            every target, FUZZ_SECONDS (10) each
#   scripts/fuzz.sh ser_fuzz   the named targets only
# FUZZ_SEED (1) fixes the inputs libFuzzer makes, so that a run can be repeated.
# FUZZ_JOBS (the core count) targets run side by side, one a core: each is one process of one thread.
# BUILD_DIR (build-fuzz) names the tree. Each target starts from its checked-in seeds
# (fuzz/<area>/seeds/<target>, written by fuzz/make_seeds.py) and its corpus grows in $BUILD_DIR/corpus/<target>;
# a crash leaves its input in $BUILD_DIR/artifacts and makes the script fail after the other targets ran.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_BUILD_JOBS:-4}

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DZV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -rhoE 'zv_fuzzer\([a-z0-9_]+' "$root/fuzz" --include=CMakeLists.txt | sed 's/zv_fuzzer(//' | sort)
fi
cmake --build "$build_dir" -j"$jobs" --target "${targets[@]}"

# Undefined behaviour ends the run like a memory fault does (the fuzz build lets it recover otherwise).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$build_dir/artifacts"
fuzz_jobs=${FUZZ_JOBS:-$(nproc)}

# One target: its log in $build_dir/fuzz-<target>.log, its exit status in fuzz-<target>.status.
run_target() {
  local t=$1 seeds rc=0
  mkdir -p "$build_dir/corpus/$t"
  seeds=$(find "$root/fuzz" -type d -path "*/seeds/$t" | head -n 1)
  "$build_dir/fuzz/$t" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build_dir/artifacts/$t-" "$build_dir/corpus/$t" ${seeds:+"$seeds"} 2>"$build_dir/fuzz-$t.log" || rc=$?
  echo "$rc" >"$build_dir/fuzz-$t.status"
}

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $fuzz_jobs at a time"
running=0
for t in "${targets[@]}"; do
  rm -f "$build_dir/fuzz-$t.status"
  if [ "$running" -ge "$fuzz_jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait || true

# Reported in the targets' order, whatever order they ended in.
failed=()
for t in "${targets[@]}"; do
  echo "== $t (${seconds} s)"
  if [ "$(cat "$build_dir/fuzz-$t.status" 2>/dev/null)" != 0 ]; then
    failed+=("$t")
    tail -n 30 "$build_dir/fuzz-$t.log"
  else
    grep -m1 -oE 'INITED cov: [0-9]+' "$build_dir/fuzz-$t.log" | sed 's/^/seeds: /' || true
    grep -E '^stat::number_of_executed_units' "$build_dir/fuzz-$t.log" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#targets[@]} targets ran ${seconds} s each without a fault"
