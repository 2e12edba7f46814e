#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the demo: the built plugin inside tarvelo-sim on the
# packages of examples/xplane for a simulated minute, with three push-to-talk clicks on the harbour's radio
# frequency at 20 s. Prints the plugin's log lines, then the summary; the per-second trace of every drawn
# object and of the harbour lights goes to build/demo-trace.csv, and a picture of the packages with the run
# over them to build/demo-preview.html (open it in a browser), whose path is printed last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
build/tarvelo-sim --root examples/xplane --plugin build/Tarvelo/64/lin.xpl --seconds 60 \
  --set sim/cockpit2/radios/actuators/com1_frequency_hz=12345 \
  --command tvo/ptt_for_lights@20 --command tvo/ptt_for_lights@20.5 --command tvo/ptt_for_lights@21 \
  --watch tvo/demo/harbour_lights --trace build/demo-trace.csv --html build/demo-preview.html --summary
echo "Preview page: $(pwd)/build/demo-preview.html"
