#!/usr/bin/env bash
# Installs what is missing, cross-builds the suite for 32-bit Windows and runs it
# under Wine. The Wine prefix lives in the build folder, so a fresh machine makes
# its own.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows

export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # a fresh prefix never waits on an installer
mkdir -p "$WINEPREFIX"

# One persistent server for the whole run, warmed by a first program (which sets
# a fresh prefix up): each test then starts in a fraction of a second.
wineserver -p
trap 'wineserver -k || true' EXIT
wine cmd /c exit

cmake --workflow --preset windows
