#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and one with AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings are errors. The package step makes the Debian packages from the
# normal build's tree, checks them with lintian and builds and runs
# examples/consumer against them (scripts/test-package.sh). The windows step
# cross-builds the client-library binding with MinGW-w64 and plays its
# finding cases under Wine (scripts/test-windows.sh). Then each fuzz target
# runs for a short time (CALVORA_FUZZ_SECONDS, default 30). Set
# CALVORA_TEST_BUILDS to a subset of "normal package sanitize windows fuzz"
# to run only those steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
builds=${CALVORA_TEST_BUILDS:-"normal package sanitize windows fuzz"}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Configures the build folder of a kind. The normal build installs under
# /usr, as the Debian packages made from its tree do.
configure() {
  local kind=$1 dir=$2
  local flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALVORA_WERROR=ON)
  if [[ $kind == normal ]]; then
    flags+=(-DCMAKE_INSTALL_PREFIX=/usr)
  elif [[ $kind == sanitize ]]; then
    flags+=(-DCALVORA_SANITIZE=ON -DCALVORA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  fi
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
}

passed=0
failed=0
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for kind in $builds; do
  if [[ $kind == fuzz ]]; then
    echo "=== fuzz targets ==="
    if "$root/scripts/fuzz.sh" "${CALVORA_FUZZ_SECONDS:-30}"; then
      passed=$((passed + $(ls -d "$root"/fuzz/corpus/*/ | wc -l)))
    else
      failed=$((failed + 1))
      echo "calvora: $passed passed, $failed failed"
      exit 1
    fi
    continue
  fi
  if [[ $kind == windows || $kind == package ]]; then
    status=0
    if [[ $kind == windows ]]; then
      echo "=== windows: client-library binding under Wine ==="
      "$root/scripts/test-windows.sh" | tee "$summary" || status=1
    else
      echo "=== package: Debian packages from the normal build ==="
      configure normal "$root/build/test-normal"
      "$root/scripts/test-package.sh" "$root/build/test-normal" | tee "$summary" || status=1
    fi
    # "Wine: N of T finding cases passed", "Package: N of T checks passed"
    read -r n t < <(sed -nE 's/^(Wine|Package): ([0-9]+) of ([0-9]+) .*/\2 \3/p' "$summary" |
      tail -n 1) || true
    passed=$((passed + ${n:-0}))
    failed=$((failed + ${t:-0} - ${n:-0}))
    if ((status != 0)); then
      ((failed > 0)) || failed=1
      echo "calvora: $passed passed, $failed failed"
      exit 1
    fi
    continue
  fi
  dir="$root/build/test-$kind"
  echo "=== $kind build ==="
  configure "$kind" "$dir"
  cmake --build "$dir" -j "$jobs"
  echo "=== $kind tests ==="
  status=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$summary" || status=1
  # "N% tests passed, F tests failed out of T"
  read -r f t < <(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$summary" | tail -n 1) || true
  passed=$((passed + ${t:-0} - ${f:-0}))
  failed=$((failed + ${f:-0}))
  if ((status != 0)); then
    ((failed > 0)) || failed=1
    echo "calvora: $passed passed, $failed failed"
    exit 1
  fi
done
echo "calvora: $passed passed, $failed failed"
