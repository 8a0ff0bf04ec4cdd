#!/usr/bin/env bash
# The main job: installs what is missing, builds in Release and lists the
# plug-in's nodes as a host that loads it sees them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
build/release/bin/nodehost list
