// The per-package animation loop.
//
// AnimationLoop.cpp defines the members of ObjectPackage (declared in objects/ObjectPackage.h) that switch a
// package on and off and run it frame by frame:
//   - ObjectPackage::Activate: re-arms loop routes, queues the activation work (static objects, probing,
//     start, priming: anim/ActivationWork.h), creates and schedules the animation flight loop (flidAnim);
//   - ObjectPackage::Deactivate: destroys the loop, every instance and moving object, and (unless the cache
//     is persistent) the loaded objects;
//   - ObjectPackage::AddAnimatedObject: spawns one moving object at the start of a route;
//   - ObjectPackage::UpdateAnimatedObjectsCallback: the flight loop itself: the frame's share of the
//     activation work of all packages, then, once the package's own work is done, one AnimationFrame (the
//     time step, dataref steppers, trains, spawning, spacing, moving and the overlap cleanup), behind the
//     callback guard.
// This header holds what the loop lends the activation work (anim/ActivationWork.h), which runs the start of
// a package's animation and its priming frames as budgeted steps.
#pragma once

#include <cstddef>

class ObjectPackage;

// Ends the probing phase (the activity dataref reads 2) and spawns the first objects of the first
// kSpawnStepRoutes routes. When that was all of them and priming is still to do, it runs the first priming
// frame as well and returns true; otherwise the package's own loop runs the frame, in this same frame of the
// simulator's, or the spawning goes on in steps first.
bool StartPackageAnimation(ObjectPackage& pkg);
// The first spawn of the package's routes, at most ulMaxRoutes more of them, in route order; true once every
// route has had its turn. The next animation frame of the package sees that the first spawn has just been
// made (and spawns nothing by the timers in it).
bool SpawnFirstObjects(ObjectPackage& pkg, std::size_t ulMaxRoutes);
// One silent priming frame of the package.
void RunPrimingFrame(ObjectPackage& pkg);
// After an error in a package's animation (chrWhat: what was caught): the error is that package's, so its
// objects stop until it is activated again and the other packages go on; the log names the package and its
// Objects.tvo. Without a package (a callback whose context names none) the fault is nobody's and the
// plugin's fatal error is latched.
void StopAfterAnimationFailure(const ObjectPackage* pPackage, const char* chrWhat);
