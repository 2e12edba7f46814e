#!/usr/bin/env bash
# Extra CI steps after the regular and sanitizer test runs: the plugin held against the official SDK (where
# it lies beside the project), then every file reader fuzzed for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/sdk-check.sh
scripts/fuzz.sh
