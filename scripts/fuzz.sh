#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time
# (default 30 s; the first argument sets it), starting from a copy of its
# seed corpus. Fails on any finding. Run one target for longer with e.g.
#   scripts/fuzz.sh 600 fuzz_merge
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
CALVORA_FUZZ=1 "$root/scripts/setup.sh"
seconds=${1:-30}
shift || true
dir="$root/build/fuzz"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCALVORA_FUZZ=ON \
  -DCALVORA_BUILD_TESTS=OFF -DCALVORA_BUILD_BENCH=OFF -DCALVORA_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$dir" --target fuzzers -j "$(nproc)"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for corpus in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
for target in "${targets[@]}"; do
  binary=$(find "$dir" -type f -name "$target" -perm -u+x | head -n 1)
  mkdir -p "$work/$target" "$work/$target-artifacts"
  cp -r "$root/fuzz/corpus/$target/." "$work/$target/" 2>/dev/null || true
  echo "=== $target: ${seconds}s ==="
  if "$binary" "$work/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$target-artifacts/" -print_final_stats=1 >"$work/$target.log" 2>&1; then
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$work/$target.log" || true
  else
    failed=1
    tail -n 60 "$work/$target.log"
    mkdir -p "$root/build/fuzz-findings"
    cp "$work/$target-artifacts/"* "$root/build/fuzz-findings/" 2>/dev/null || true
    echo "FINDING in $target (inputs kept in build/fuzz-findings/)"
  fi
done
exit $failed
