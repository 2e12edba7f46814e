// Settings of the per-package animation loop (ObjectPackage::Activate, Deactivate, AddAnimatedObject and
// UpdateAnimatedObjectsCallback live in AnimationLoop.cpp).
#pragma once

#include <cstdint>

// Monotonic clock used to budget terrain probing per frame, in nanoseconds. Tests install their own to make
// the budget deterministic; nullptr restores the steady clock.
using ProbeClock = std::int64_t (*)();
void SetProbeClock(ProbeClock clock);
std::int64_t ProbeClockNow();

// Wall-clock time terrain probing may take per frame before it yields to the next frame, nanoseconds;
// checked after each whole route.
constexpr std::int64_t intProbeBudgetNs = 4999999;
