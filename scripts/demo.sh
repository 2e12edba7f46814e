#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [ -x build/tarvelo-sim ] && [ -f build/Tarvelo/64/lin.xpl ]; then
  build/tarvelo-sim --root examples/xplane --plugin build/Tarvelo/64/lin.xpl --seconds 60 --summary
else
  build/simhost-smoke
fi
