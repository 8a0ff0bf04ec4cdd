#!/usr/bin/env bash
# Makes every picture in docs/ anew from nodehost, built in Release: the default
# planet (render), the gallery in docs/nodes (the blend-type sheet and a map of
# each node's output), a map of each example graph in docs/graphs and the live
# viewer's page in docs/serve.png; then docs/nodes.md from the module. Run it after a change that alters what a
# picture shows: no picture is drawn by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
nodehost=build/release/bin/nodehost
"$nodehost" render -o docs/planet.png --size 1024x512
"$nodehost" gallery -o docs/nodes
mkdir -p docs/graphs
for graph in examples/graphs/*.json; do
  [[ "$graph" == */planet.json ]] && continue  # docs/planet.png
  "$nodehost" render "$graph" -o "docs/graphs/$(basename "$graph" .json).png" --size 1024x512
done
python3 scripts/nodes_doc.py "$nodehost"
# The README's picture of the live viewer, taken by the browser test in
# headless Chromium (Debian's own Python has Selenium).
/usr/bin/python3 tests/browser/serve_browser_test.py --nodehost "$nodehost" \
  --plugin build/release/bin/VariousNodes.so --graphs examples/graphs --screenshot docs/serve.png
