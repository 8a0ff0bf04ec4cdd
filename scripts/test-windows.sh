#!/usr/bin/env bash
# Installs what is missing, cross-builds the suite for 32-bit Windows and runs it
# under Wine. The Wine prefix lives in the build folder, so a fresh machine makes
# its own. --reversed builds with the overload groups of function.h declared the
# other way round (preset windows-reversed, build/windows-reversed), in the same
# prefix.
# Usage: scripts/test-windows.sh [--reversed]
set -euo pipefail
cd "$(dirname "$0")/.."

preset=windows
case "${1:-}" in
  "") ;;
  --reversed) preset=windows-reversed ;;
  *) echo "test-windows.sh: unknown option $1" >&2; exit 2 ;;
esac

scripts/install-deps.sh --windows

export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # a fresh prefix never waits on an installer
mkdir -p "$WINEPREFIX"

# One persistent server for the whole run, warmed by a first program (which sets
# a fresh prefix up): each test then starts in a fraction of a second. A server
# already running for the prefix is used and left running. The warm-up's output
# goes nowhere: the services it starts would hold a pipe open until the server
# ends.
if wineserver -p >/dev/null 2>&1; then
  trap 'wineserver -k || true' EXIT
fi
if ! wine cmd /c exit </dev/null >/dev/null 2>&1; then
  echo "test-windows.sh: wine cannot start a program in $WINEPREFIX" >&2
  exit 1
fi

cmake --workflow --preset "$preset"
