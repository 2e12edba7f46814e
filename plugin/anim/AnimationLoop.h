// The per-package animation loop.
//
// AnimationLoop.cpp defines the members of ObjectPackage (declared in objects/ObjectPackage.h) that switch a
// package on and off and run it frame by frame:
//   - ObjectPackage::Activate: draws the static objects, re-arms loop routes, creates and schedules the
//     animation flight loop (flidAnim);
//   - ObjectPackage::Deactivate: destroys the loop, every instance and moving object, and (unless the cache
//     is persistent) the loaded objects;
//   - ObjectPackage::AddAnimatedObject: spawns one moving object at the start of a route;
//   - ObjectPackage::UpdateAnimatedObjectsCallback: the flight loop itself, one AnimationFrame per frame
//     (terrain probing spread over frames, first spawn, priming, the time step, dataref steppers, trains,
//     spawning, spacing, moving and the overlap cleanup), behind the callback guard.
// This header holds what the loop exposes beyond those members: the probing clock and its budget.
#pragma once

#include <cstdint>

// Monotonic clock used to budget terrain probing per frame, in nanoseconds. Tests install their own to make
// the budget deterministic; nullptr restores the steady clock.
using ProbeClock = std::int64_t (*)();
void SetProbeClock(ProbeClock fnClock);
std::int64_t ProbeClockNow();

// Wall-clock time terrain probing may take per frame before it yields to the next frame, nanoseconds;
// checked after each whole route.
constexpr std::int64_t kProbeBudgetNs = 4999999;
