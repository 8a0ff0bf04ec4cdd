#!/usr/bin/env bash
# Makes the release packages in build/packages, each without tests or benchmarks.
usage() {
  cat <<'TEXT'
Usage: scripts/package.sh [--linux] [--windows] [--asan]   (none: --linux --windows)

Makes the release packages in build/packages:
  --linux    VariousNodes-VERSION-Linux-ARCH.tar.gz, from a native Release build
             (build/package-linux)
  --windows  VariousNodes-VERSION-win32-mingw-reference.zip, from the 32-bit Windows
             cross-build with MinGW-w64 in Release (build/package-windows)
  --asan     VariousNodes-VERSION-Linux-ARCH-asan-ubsan.tar.gz: the Linux package
             with nodehost, vorn, VornUtil and the plug-in built with
             AddressSanitizer (LeakSanitizer in it) and UndefinedBehaviorSanitizer,
             as the CMake preset asan builds them (build/package-linux-asan), to
             run a module under the sanitizers without building this project
             (docs/module-authors.md)

Each holds the plug-in, the reference host nodehost, the stand-in of the host's
libraries, the SDK and INSTALL.txt. Both are for trying the plug-in in nodehost
(the .zip under Windows or Wine) and for building modules to try there; neither
plug-in is for the real host, which loads only an MSVC build against its own
headers and import libraries (the CMake preset msvc-x86; see INSTALL.txt).
TEXT
}
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
while (( $# )); do
  case "$1" in
    --linux) targets+=(linux) ;;
    --windows) targets+=(windows) ;;
    --asan) targets+=(linux-asan) ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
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
    linux-asan) cmake --preset asan -B "$dir" -DVN_BUILD_TESTS=OFF -DVN_BUILD_BENCH=OFF ;;
  esac
  cmake --build "$dir"
  cpack --config "$dir/CPackConfig.cmake" -B "$out"
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"
