#!/usr/bin/env bash
# Makes every picture in docs/ anew from nodehost, built in Release: the default
# planet (render), the blend-type sheet and the maps of the scalar nodes
# (gallery), and a map of each example graph in examples/graphs (docs/graphs).
# Run it after a change that alters what a picture shows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
nodehost=build/release/bin/nodehost
"$nodehost" render -o docs/planet.png --size 1024x512
"$nodehost" gallery -o docs
mkdir -p docs/graphs
for graph in examples/graphs/*.json; do
  [[ "$graph" == */planet.json ]] && continue  # docs/planet.png
  "$nodehost" render "$graph" -o "docs/graphs/$(basename "$graph" .json).png" --size 1024x512
done
