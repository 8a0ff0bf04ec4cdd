#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing. Runs apt-get
# as root, or through sudo. Usage: scripts/install-deps.sh [--windows]
set -euo pipefail

packages=(cmake ninja-build g++ clang llvm libclang-rt-14-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          libcli11-dev nlohmann-json3-dev libstb-dev libglm-dev zlib1g-dev libhwy-dev time python3
          libcpp-httplib-dev pkg-config libjs-leaflet chromium chromium-driver python3-selenium)
windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
if (( windows )); then
  packages+=(g++-mingw-w64-i686 wine wine32:i386 libz-mingw-w64-dev)
fi

as_root=()
(( EUID == 0 )) || as_root=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} > 0 )); then
  if (( windows )) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  echo "installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
