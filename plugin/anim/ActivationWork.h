// One budget per frame for the work that activating a package brings: drawing its static objects (each may
// load an object), probing the terrain under its routes, the first spawn (instances and object load
// requests for every route) and the silent priming frames. All packages share it, so that packages coming
// into range together never stall a frame, however many there are and however long their routes.
//
// The work is cut into small steps: one static object, kProbeStepSamples metres of leg (with the curves at
// the ends of the legs probed), the end of probing, the first objects of kSpawnStepRoutes routes, one priming
// frame. The steps are taken package by package in turns, round the queue, each package resuming where it
// stopped; after every step the budget is checked, so that a frame overruns it by one step at most. A
// package's turn is at most kStepsPerTurn steps, and at most one of them runs a frame of the package, so
// priming takes one frame per frame, as it always did.
//
// Leaving a package costs a frame as well: the instances a deactivated package hands over are destroyed
// here first, as far as their share of the frame goes, and what the steps leave is the share of the
// instances the packages' loops create in the frame (simobjects/InstanceBudget.h). The budget's clock sees
// only what it can measure (with the stand-in's clock of the simulator's costs, none of the plugin's own
// work), so each step is charged at least a nominal cost of its work.
//
// The work runs from the packages' animation loops and the activation loop: the first loop of a frame spends
// the frame's budget, the others find it spent or the work done. The steps keep the order the package always
// took them in (static objects, probing, then in a later frame the start and the first spawn, then priming),
// and a package animates from the frame after its work is done, or in the frame of its start when it has no
// priming: a package that meets no contention keeps the frames it had when each package probed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class InstanceBudget;
class ObjectPackage;

// Monotonic clock of the budget, nanoseconds. Tests install their own to make the budget deterministic;
// nullptr restores the steady clock. Read once when a frame's work starts and once after every step.
using ActivationClock = std::int64_t (*)();
void SetActivationClock(ActivationClock fnClock);
// A host that models what the simulator's calls cost (our stand-in simulator, not X-Plane) lends the budget
// its clock of those costs, so that a run does not depend on how busy the host's machine is. In X-Plane
// nothing is found and the budget keeps the steady clock. Called at start; stop restores the steady clock.
void AdoptHostActivationClock();
std::int64_t ActivationClockNow();

// Wall time the activation work of all packages may take in a frame: no step starts once more than this has
// been spent, nanoseconds.
constexpr std::int64_t kActivationBudgetNs = 4999999;
// Terrain samples, one per metre of leg, in one step of probing.
constexpr std::size_t kProbeStepSamples = 100;
// Routes given their first object in one step of the start.
constexpr std::size_t kSpawnStepRoutes = 100;
// Steps one package takes in a row before the next package's turn.
constexpr int kStepsPerTurn = 4;
// What the plugin's own work in a step costs at least, nanoseconds: the first spawn of one route (an object,
// its first leg and curve), and one moving object in a priming frame.
constexpr std::int64_t kNominalSpawnNs = 8000;
constexpr std::int64_t kNominalMoveNs = 500;
// Measuring the curve at a leg's end.
constexpr std::int64_t kNominalCurveNs = 5000;
// The least share of a frame that instance creations get after the steps took theirs, nanoseconds.
constexpr std::int64_t kMinInstanceShareNs = 500000;

class ActivationWork {
  public:
    // Queues an activated package; its work starts in the frame after this one. The package must stay at
    // its address until it is withdrawn (deactivation withdraws it).
    void Queue(ObjectPackage& pkg);
    void Withdraw(const ObjectPackage& pkg);

    // Notes the frame by the flight loops' counter, which the simulator bumps once per frame and passes to
    // every loop of that frame.
    void NoteFrame(int intCounter);
    // Spends what is left of this frame's budget: the releases of instances that deactivated packages
    // handed over (simobjects/InstanceBudget.h), the queued packages' steps, and then, as the instance
    // budget's share for the frame, what is left for the loops' creations.
    void Run(int intCounter);
    // The package's own loop animates it in this frame: its work is done, and no step of it ran a frame of
    // the package in this one.
    bool Animating(const ObjectPackage& pkg) const;
    bool IsQueued(const ObjectPackage& pkg) const;
    // The frame by the work's own count: what is read once a frame for all packages is read again when it
    // changes.
    long Frame() const { return lngFrame; }

    // Forgets the frame count, for a host whose frames count from the start again (a fresh simulator).
    void ForgetFrames();

  private:
    enum class Turn { Idle, Worked, Finished };
    // Instances and objects that deactivated packages handed over, as far as the frame's share goes.
    void ReleaseHandedOver(InstanceBudget& instances);
    void RunSteps();
    Turn TakeTurn(ObjectPackage& pkg, std::int64_t& intNow);

    std::vector<ObjectPackage*> vctQueue;  // in the order queued
    std::size_t ulNext = 0;                // whose turn comes next
    bool bHaveCounter = false;
    int intLastCounter = 0;
    long lngFrame = 0;            // frames seen, counted by the work itself
    std::int64_t intSpentNs = 0;  // of this frame's budget
    bool bFrameDone = false;      // this frame's work has been done as far as it goes
};

// The plugin's one queue of activation work (main thread only).
ActivationWork& PluginActivationWork();
