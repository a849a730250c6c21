#!/usr/bin/env bash
# Makes the Debian packages from a build folder configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/test.sh passes its normal build),
# checks them with lintian (no errors allowed), unpacks them into a fresh
# root, and there:
#   - checks that every dependency they declare is met on this machine;
#   - checks that the stand-in client library is not on the loader's path;
#   - compiles each installed header on its own against the installed tree;
#   - builds examples/consumer with find_package(Calvora) and runs it on a
#     stand-in database; builds the same source through pkg-config;
#   - runs the installed calvora-db on the installed libraries.
# Ends with "Package: N of T checks passed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
CALVORA_PACKAGE=1 "$root/scripts/setup.sh"
build=$(cd "${1:?usage: test-package.sh BUILD_DIR}" && pwd)
jobs=$(nproc)

passed=0
total=0
check() {  # check NAME COMMAND...: runs a check, counts it, says when it fails
  local name=$1
  shift
  total=$((total + 1))
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
  fi
}
finish() {
  echo "Package: $passed of $total checks passed"
  ((passed == total))
}

echo "--- building what is installed, and the packages"
cmake --build "$build" --target calvora_installed -j "$jobs"
packages="$build/packages"
rm -rf "$packages"
(cd "$build" && cpack -G DEB -B "$packages" >"$build/cpack.log" 2>&1) || {
  cat "$build/cpack.log"
  exit 1
}
mapfile -t debs < <(ls "$packages"/*.deb)
((${#debs[@]} == 5)) || {
  echo "cpack made ${#debs[@]} packages, not 5"
  exit 1
}
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "--- lintian"
for deb in "${debs[@]}"; do
  check "lintian $(basename "$deb")" lintian --fail-on error --tag-display-limit 0 "$deb"
done

echo "--- unpacked into $work/root"
ours=()
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$work/root"
  ours+=("$(dpkg-deb -f "$deb" Package)")
done
# Dependencies on our own packages are met by the unpacked ones; every
# other one must be met by what this machine has installed.
foreign_depends() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//' | grep -v -E "^($(
    IFS='|'
    echo "${ours[*]}"
  ))( |$)" | paste -sd, -
}
for deb in "${debs[@]}"; do
  check "dependencies of $(basename "$deb")" dpkg-checkbuilddeps -d "$(foreign_depends "$deb")" /dev/null
done

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir="$work/root/usr/lib/$multiarch"
standin_home="$libdir/calvora-test-standin/oracle-home"
only_private_clntsh() {
  [[ $(find "$work/root" -name 'libclntsh*') == "$standin_home/lib/libclntsh.so" ]]
}
check "libclntsh.so only in the stand-in's own folder" only_private_clntsh

echo "--- each installed header on its own"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
CALVORA_HEADER_CFLAGS=$(pkg-config --cflags calvora-controls)
CALVORA_HEADER_LOGS="$work/headers"
export CALVORA_HEADER_CFLAGS CALVORA_HEADER_LOGS
mkdir -p "$CALVORA_HEADER_LOGS"
compile_alone() {  # compile_alone HEADER: HEADER.ok when it compiles alone, else HEADER.log
  local log="$CALVORA_HEADER_LOGS/${1//\//_}"
  # shellcheck disable=SC2086
  printf '#include "%s"\n' "$1" |
    c++ -std=c++17 -fPIC -fsyntax-only $CALVORA_HEADER_CFLAGS -x c++ - >"$log.log" 2>&1 &&
    touch "$log.ok"
}
export -f compile_alone
mapfile -t headers < <(cd "$work/root/usr/include/calvora" && find . -name '*.h' | sed 's|^\./||' | sort)
printf '%s\n' "${headers[@]}" | xargs -P "$jobs" -I{} bash -c 'compile_alone "$1" || true' _ {}
compiled_alone() {
  local log="$CALVORA_HEADER_LOGS/${1//\//_}"
  [[ -e $log.ok ]] || { cat "$log.log"; false; }
}
for header in "${headers[@]}"; do
  check "$header compiles alone" compiled_alone "$header"
done
echo "${#headers[@]} headers installed"

echo "--- examples/consumer against the installed packages"
db="$work/shop.db"
sqlite3 "$db" "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT NOT NULL);
  INSERT INTO ACCOUNTS VALUES('scott', 'tiger');
  CREATE TABLE ITEMS(NAME VARCHAR2(20), PRICE NUMBER);
  INSERT INTO ITEMS VALUES('pen', 2), ('lamp', 25), ('desk', 180), ('chair', 45);"
sql="SELECT NAME, PRICE FROM ITEMS WHERE PRICE >= :MINPRICE ORDER BY NAME"
expected=$'chair\t45\ndesk\t180\nlamp\t25'
export ORACLE_HOME=$standin_home
cmake -S "$root/examples/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/root/usr" >/dev/null
check "consumer built with find_package" cmake --build "$work/consumer"
runs_consumer() {  # runs_consumer BINARY: its rows are the expected ones
  local out
  out=$("$1" "scott/tiger@$db" "$sql" 10) || return 1
  [[ $out == "$expected" ]] || {
    echo "unexpected rows:"
    echo "$out"
    return 1
  }
}
check "consumer (find_package) lists the rows" runs_consumer "$work/consumer/calvora-consumer"
build_with_pkg_config() {
  # shellcheck disable=SC2046
  c++ -std=c++17 -fPIC "$root/examples/consumer/consumer.cpp" -o "$work/consumer-pc" \
    $(pkg-config --cflags --libs calvora-dataaccess) -Wl,-rpath,"$libdir"
}
check "consumer built with pkg-config" build_with_pkg_config
check "consumer (pkg-config) lists the rows" runs_consumer "$work/consumer-pc"
uses_installed_libraries() {  # the consumer loads the unpacked library, not a build's
  local loaded
  loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$work/consumer/calvora-consumer")
  [[ $loaded == *"libcalvora-dataaccess.so.0 => $libdir/"* ]]
}
check "consumer loads the installed library" uses_installed_libraries

installed_tool_runs() {
  local out
  out=$(LD_LIBRARY_PATH="$libdir" "$work/root/usr/bin/calvora-db" sql --param MINPRICE=100 \
    "scott/tiger@$db" "$sql") || return 1
  [[ $out == $'NAME\tPRICE\ndesk\t180' ]]
}
check "installed calvora-db queries the stand-in" installed_tool_runs
installed_program_runs() {
  LD_LIBRARY_PATH="$libdir" "$work/root/usr/bin/calvora" --help >/dev/null
}
check "installed calvora starts" installed_program_runs

finish
