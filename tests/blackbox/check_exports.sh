#!/usr/bin/env bash
# The plugin module must export exactly the five entry points the simulator looks up, nothing else.
set -euo pipefail
module=$1
expected=$'XPluginDisable\nXPluginEnable\nXPluginReceiveMessage\nXPluginStart\nXPluginStop'
actual=$(nm -D --defined-only "$module" | awk '{print $NF}' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols of $module differ from the five entry points:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
# The XPLM functions come from the host at load time.
undefined=$(nm -D --undefined-only "$module")
if ! grep -q ' XPLMDebugString$' <<<"$undefined"; then
  echo "$module does not leave XPLMDebugString to the host" >&2
  exit 1
fi
echo "exports ok"
