#!/usr/bin/env bash
# The main job: installs what is missing, builds in Release, lists the
# plug-in's nodes as a host that loads it sees them, and renders the default
# planet through the seven nodes to build/release/planet.png.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
build/release/bin/nodehost list
build/release/bin/nodehost render -o build/release/planet.png
