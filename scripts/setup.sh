#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only
# those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev libssl-dev
  fonts-dejavu-core fonts-liberation fonts-urw-base35
  xvfb xauth
)
if [[ "${CALVORA_FUZZ:-0}" == 1 ]]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The package step: CPack's shared-library dependencies (file,
# dpkg-shlibdeps), lintian, and sqlite3 for the stand-in's database.
if [[ "${CALVORA_PACKAGE:-0}" == 1 ]]; then
  packages+=(file dpkg-dev lintian sqlite3)
fi
# The Windows step: MinGW-w64 cross-compiles, Wine runs the result.
if [[ "${CALVORA_WINDOWS:-0}" == 1 ]]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
