#!/usr/bin/env bash
# Installs what is missing, builds Calvora and starts it. Arguments are
# passed to the program (e.g. --merge VANTOR QUELDA --output OUT).
#   scripts/run.sh --example NAME [ARGS...]   starts the example program
#                                             examples/NAME instead
#                                             (anagrafica, gallery)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=calvora
program=app/calvora
if [[ "${1:-}" == --example ]]; then
  [[ $# -ge 2 ]] || { echo "usage: $0 --example NAME [ARGS...]" >&2; exit 2; }
  target=calvora_$2
  program=examples/$2/calvora_$2
  shift 2
fi
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCALVORA_BUILD_TESTS=OFF -DCALVORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target "$target"
exec "$root/build/release/$program" "$@"
