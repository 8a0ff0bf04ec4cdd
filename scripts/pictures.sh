#!/usr/bin/env bash
# Makes every picture in docs/ anew from nodehost, built in Release: the default
# planet (render) and the blend-type sheet and the maps of the scalar nodes
# (gallery). Run it after a change that alters what a picture shows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
nodehost=build/release/bin/nodehost
"$nodehost" render -o docs/planet.png --size 1024x512
"$nodehost" gallery -o docs
