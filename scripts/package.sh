#!/usr/bin/env bash
# Makes the release packages in build/packages: VariousNodes-VERSION-Linux-ARCH.tar.gz
# from a native Release build (build/package-linux) and VariousNodes-VERSION-win32.zip
# from the 32-bit Windows cross-build in Release (build/package-windows), each
# without tests or benchmarks.
# Usage: scripts/package.sh [--linux] [--windows]   (none: both)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
while (( $# )); do
  case "$1" in
    --linux) targets+=(linux) ;;
    --windows) targets+=(windows) ;;
    *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
(( ${#targets[@]} )) || targets=(linux windows)

if [[ " ${targets[*]} " == *" windows "* ]]; then
  scripts/install-deps.sh --windows
else
  scripts/install-deps.sh
fi

out=$PWD/build/packages
mkdir -p "$out"
for target in "${targets[@]}"; do
  dir=build/package-$target
  case "$target" in
    linux) cmake --preset release -B "$dir" -DVN_BUILD_TESTS=OFF -DVN_BUILD_BENCH=OFF ;;
    windows) cmake --preset windows -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVN_BUILD_TESTS=OFF ;;
  esac
  cmake --build "$dir"
  cpack --config "$dir/CPackConfig.cmake" -B "$out"
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"
