#!/usr/bin/env bash
# Extra CI steps after the regular and sanitizer test runs: the plugin held against the official SDK (where
# it lies beside the project), a short load soak (10 packages, 2 simulated minutes, 4 cycles in and out,
# terrain probes of 5 us each so that the activation budget has work to share; no leaked handle, no memory
# growth from cycle 2 on), then every file reader fuzzed for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/sdk-check.sh
scripts/soak.sh --packages 10 --objects 100 --minutes 2 --cycles 4 --probe-cost-us 5
scripts/fuzz.sh
