// Arriving at a package or leaving it brings simulator instances by the thousand, and each creation or
// destruction takes X-Plane real time on the main thread. The frame budget (anim/ActivationWork.h) shares
// them over frames, in nanoseconds of a nominal cost per call, so that a run is the same on any machine:
//   - each frame grants what is left of the budget (and always a little): an instance refused a creation
//     keeps its pose unshown, and the next draw that places it (every frame for a moving object, also while
//     it stands) or the next look at a waiting static object shows it;
//   - a deactivated package hands over its instances instead of destroying them, and after them the
//     objects they were drawn from. What this frame's grant covers is released at once, the rest in later
//     frames in the order handed over: an object is let go of (unloaded when no cache holds it any more)
//     only after the last instance handed over before it is gone. Disable and stop release everything.
// Every handle has this one owner from the hand-over on, so nothing is released twice or never.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>

#include "core/XPLMInterface.h"

class ObjResource;

class InstanceBudget {
  public:
    // Nominal costs of one simulator call, nanoseconds.
    static constexpr std::int64_t kCreateNs = 10000;
    static constexpr std::int64_t kReleaseNs = 5000;
    // No limit: before any frame was counted (tools and tests that draw without the animation loop).
    static constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();

    InstanceBudget() = default;
    // Whatever is still handed over at exit is left to the process's end: the simulator is gone by then.
    ~InstanceBudget() = default;
    InstanceBudget(const InstanceBudget&) = delete;
    InstanceBudget& operator=(const InstanceBudget&) = delete;

    // This frame's share of the budget, nanoseconds (kUnlimited: no limit).
    void Grant(std::int64_t intNs) { intLeftNs = intNs; }
    std::int64_t Left() const { return intLeftNs; }
    // One creation out of this frame's share; false when the share is spent.
    bool TakeCreation() { return Take(kCreateNs); }

    // Takes over a simulator instance to destroy (null: nothing). Destroyed now while the frame's share
    // lasts and nothing waits before it, otherwise later.
    void HandOver(XPLMInstanceRef instRef);
    // Takes over a reference to an object, dropped once every instance handed over before it is destroyed.
    void HandOver(std::shared_ptr<ObjResource> spResource);
    // Destroys what waits, in order, while the share of the frame lasts and at most ulMax instances;
    // returns the instances destroyed.
    std::size_t ReleaseSome(std::size_t ulMax);
    // Destroys everything that waits, whatever the share (disable, stop).
    void ReleaseAll();
    // Instances and objects waiting to be released.
    std::size_t Waiting() const { return dqWaiting.size(); }

  private:
    struct Handed {
        XPLMInstanceRef instRef = nullptr;
        std::shared_ptr<ObjResource> spResource;
    };
    bool Take(std::int64_t intNs);
    // Lets go of the objects at the front of the queue, up to the first instance.
    void DropLeadingResources();

    std::deque<Handed> dqWaiting;
    std::int64_t intLeftNs = kUnlimited;
};

// The plugin's one budget of instances (main thread only).
InstanceBudget& PluginInstanceBudget();
