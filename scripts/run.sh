#!/usr/bin/env bash
# Installs what is missing, builds Calvora and starts it. Arguments are
# passed to the program (e.g. --merge VANTOR QUELDA --output OUT).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCALVORA_BUILD_TESTS=OFF -DCALVORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target calvora
exec "$root/build/release/app/calvora" "$@"
