#!/usr/bin/env bash
# Builds the client-library binding for 64-bit Windows with MinGW-w64 and
# plays the shared finding cases (tests/dataaccess/oci/OciFindCases.cpp)
# under Wine against the real registry, version resources, PATH and
# loader. Each case's libraries are small fake DLLs built here with a
# VERSIONINFO resource. Every run gets a fresh Wine prefix in a temporary
# folder; no display is needed. When Wine cannot start, this says why and
# fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
CALVORA_WINDOWS=1 "$root/scripts/setup.sh"

cxx=x86_64-w64-mingw32-g++-posix
windres=x86_64-w64-mingw32-windres
dlltool=x86_64-w64-mingw32-dlltool
# Debian's wine64 keeps its programs off the PATH.
wine=$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n 1 || true)
wineserver=$(dpkg -L wine64 2>/dev/null | grep -E '/wineserver64$' | head -n 1 || true)
if [[ -z $wine || ! -x $wine || -z $wineserver ]]; then
  echo "Wine cannot start: the wine64 package is not installed" >&2
  exit 1
fi

cd "$root"
out=build/windows-oci
src=tests/dataaccess/oci
rm -rf "$out"
mkdir -p "$out/dlls" "$out/rc"
flags=(-std=c++17 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0A00 -I.)

echo "--- fake client libraries"
g++ -std=c++17 -I. "$src/windows/FakeDllSources.cpp" "$src/OciFindCases.cpp" \
  -o "$out/fake-dll-sources"
"$out/fake-dll-sources" "$out/rc" >"$out/dlls.txt"
"$cxx" "${flags[@]}" -c "$src/windows/FakeOci.cpp" -o "$out/fake-oci.o"
"$cxx" "${flags[@]}" -DCALVORA_MISSING_IMPORT -c "$src/windows/FakeOci.cpp" \
  -o "$out/fake-oci-import.o"
"$dlltool" -d "$src/windows/absent.def" -l "$out/libcalvora_absent.a"
while read -r name kind script; do
  objects=("$out/fake-oci.o")
  libs=()
  if [[ $kind == import ]]; then
    objects=("$out/fake-oci-import.o")
    libs=(-L"$out" -lcalvora_absent)
  fi
  if [[ $script != - ]]; then
    "$windres" "$script" -O coff -o "$out/rc/$name.o"
    objects+=("$out/rc/$name.o")
  fi
  "$cxx" -shared -static "${objects[@]}" "${libs[@]}" -o "$out/dlls/$name"
done <"$out/dlls.txt"

echo "--- runner"
"$cxx" "${flags[@]}" "$src/windows/OciFindWine.cpp" "$src/OciFindCases.cpp" "$src/OciFindRun.cpp" \
  dataaccess/oci/*.cpp platform/Registry.cpp platform/FileVersion.cpp platform/Environment.cpp \
  platform/FileFinder.cpp platform/SharedLibrary.cpp -static -lversion -o "$out/oci-find-wine.exe"

echo "--- Wine"
prefix=$(mktemp -d)
cleanup() {
  WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
# No Mono or Gecko prompts in a fresh prefix.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if ! "$wine" wineboot --init >"$out/wineboot.log" 2>&1; then
  echo "Wine cannot start: making the prefix $prefix failed:" >&2
  tail -n 20 "$out/wineboot.log" >&2
  exit 1
fi
status=0
"$wine" "$out/oci-find-wine.exe" "Z:${root//\//\\}\\build\\windows-oci\\dlls" 'C:\calvora-cases' ||
  status=$?
# The runner itself answers 0 or 1; anything else is Wine failing to run it.
if ((status > 1)); then
  echo "Wine cannot start the runner: exit status $status" >&2
fi
exit "$status"
