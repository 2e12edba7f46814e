#!/usr/bin/env bash
# Extra CI steps after the regular and sanitizer test runs: every file reader fuzzed for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/fuzz.sh
