#!/usr/bin/env bash
# Cross-compiles the parts without Qt (platform layer, data access, record
# store, network transport, client-library binding, calvora-db) for 64-bit
# Windows with MinGW-w64, to catch code that would only build on Linux.
# Installs the cross compiler when missing. The result,
# build/windows/calvora-db.exe, is not run here (scripts/test-windows.sh
# runs the binding under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    g++-mingw-w64-x86-64-posix >/dev/null
fi
cd "$root"
# The commands over sessions and the SQL monitor (Session*.cpp, Monitor*.cpp)
# need Qt, which the cross compiler does not have; the logon's cipher
# routines (and so the transport's routines and the test server that calvora-db
# serve runs) need OpenSSL, which it does not have either. The rest of the
# tool builds without them.
mapfile -t sources < <(ls tools/calvora-db/*.cpp dataaccess/sql/*.cpp dataaccess/net/*.cpp \
  dataaccess/storage/*.cpp dataaccess/oci/*.cpp platform/*.cpp |
  grep -v -e PosixSocket.cpp -e 'tools/calvora-db/Session' -e 'tools/calvora-db/Monitor' \
    -e 'tools/calvora-db/Serve' -e 'dataaccess/net/NetLogonCrypto' -e 'dataaccess/net/NetClient')
mkdir -p build/windows
"$compiler" -std=c++17 -O1 -Wall -Wextra -Werror -D_WIN32_WINNT=0x0A00 -I. "${sources[@]}" \
  -static -lws2_32 -lversion -o build/windows/calvora-db.exe
echo "build/windows/calvora-db.exe built"
