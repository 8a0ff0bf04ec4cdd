#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing. Runs apt-get
# as root, or through sudo. Usage: scripts/install-deps.sh [--windows]
#
# With --windows it also puts the source of libspng, the PNG library, under
# /usr/src/libspng: MinGW-w64 has no package of it, so the cross build compiles
# Debian's source package (the same version as the native libspng-dev) against
# MinGW's zlib.
set -euo pipefail

packages=(cmake ninja-build g++ clang llvm libclang-rt-14-dev
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          libcli11-dev nlohmann-json3-dev libstb-dev libglm-dev libspng-dev zlib1g-dev libhwy-dev time python3
          libcpp-httplib-dev pkg-config libjs-leaflet chromium chromium-driver python3-selenium locales)
windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
if (( windows )); then
  packages+=(g++-mingw-w64-i686 wine wine32:i386 libz-mingw-w64-dev dpkg-dev)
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

# A decimal-comma locale, for the test that numbers stay C-locale whatever
# locale a module sets.
if ! locale -a 2>/dev/null | grep -ix 'de_DE.utf-\?8' >/dev/null; then
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

spng_source=/usr/src/libspng
if (( windows )) && [[ ! -f $spng_source/spng/spng.c ]]; then
  version=$(dpkg-query -W -f='${source:Version}' libspng-dev)
  # Source packages come from the same archives as the binary ones: a deb-src
  # twin of the system's Debian sources, where none is configured.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    [[ -f /etc/apt/sources.list.d/debian.sources ]] || {
      echo "install-deps.sh: no /etc/apt/sources.list.d/debian.sources to take the source archives from" >&2
      exit 1
    }
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${as_root[@]}" tee /etc/apt/sources.list.d/vn-deb-src.sources >/dev/null
  fi
  "${as_root[@]}" apt-get update -qq
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 0777 "$work"  # apt downloads as its own user
  (cd "$work" && apt-get source -qq "libspng=$version" >/dev/null)
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libspng-*' | head -n 1)
  [[ -f $unpacked/spng/spng.c ]] || { echo "install-deps.sh: the libspng source has no spng/spng.c" >&2; exit 1; }
  "${as_root[@]}" rm -rf "$spng_source"
  "${as_root[@]}" mkdir -p /usr/src
  "${as_root[@]}" cp -r "$unpacked" "$spng_source"
  echo "libspng $version source in $spng_source"
fi
