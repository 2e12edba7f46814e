#!/usr/bin/env bash
# The generated set of random packages (highways, loops, trains of 1 to 8 cars, gondolas; legs from 1 m to
# 2 km, turns up to U-turns, waits, branches, reversals), each run 20 simulated minutes (30 fps) and watched
# in every frame as the simulator sees it (tests/support/MotionCheck.h). Prints the figures and the first
# problems of each package that has any: scripts/motion-set.sh [COUNT] [FPS] (default 200 packages, 30 fps).
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-200}
fps=${2:-30}
scripts/build.sh build >/dev/null
cmake --build build --target MotionPropertyTest >/dev/null
TVO_MOTION_SET=$count TVO_MOTION_FPS=$fps build/tests/MotionPropertyTest --gtest_filter='MotionPropertyTest.GeneratedPackagesMoveSmoothly' \
  --gtest_brief=1 2>&1 | grep -E '^(seed [0-9]+$|  (object|train) |packages )' || true
