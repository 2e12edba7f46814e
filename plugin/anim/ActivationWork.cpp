// The one budget per frame for every package's activation work: static objects, probing, start, priming.
#include "anim/ActivationWork.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "anim/AnimationLoop.h"
#include "common/Logging.h"
#include "common/NumParse.h"
#include "core/CallbackGuard.h"
#include "core/XPLMInterface.h"
#include "objects/ObjectPackage.h"
#include "simobjects/InstanceBudget.h"

namespace {

std::int64_t SteadyClockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ActivationClock fnActivationClock = &SteadyClockNow;

// Below this altitude a route's probe altitude means "none", metres.
constexpr float kNoProbeAltitude = -500.0f;

enum class Stage { Statics, Probing, Start, Spawning, Priming, Done };

Stage StageOf(const ObjectPackage& pkg) {
    if (pkg.ulStaticIndex < pkg.vctObjPaths.size()) {
        return Stage::Statics;
    }
    if (pkg.bProbing) {
        return pkg.ulProbeIndex < pkg.vctRoutes.size() ? Stage::Probing : Stage::Start;
    }
    if (!pkg.bInitialSpawnDone) {
        return Stage::Spawning;
    }
    if (pkg.fltPrimedTime < static_cast<float>(pkg.intPrimeTime)) {
        return Stage::Priming;
    }
    return Stage::Done;
}

// A step may be taken in this frame: none in the frame the package was queued in, the start only after the
// frame its last route was probed in, one priming frame per frame.
bool MayStep(const ObjectPackage& pkg, Stage stage, long lngFrame) {
    if (lngFrame == pkg.lngQueuedFrame) {
        return false;
    }
    switch (stage) {
        case Stage::Statics:
        case Stage::Probing:
        case Stage::Spawning:
            return true;
        case Stage::Start:
            return lngFrame != pkg.lngProbedFrame;
        case Stage::Priming:
            return lngFrame != pkg.lngWorkFrame;
        case Stage::Done:
            break;
    }
    return false;
}

void DrawStaticObject(ObjectPackage& pkg) {
    std::size_t i = pkg.ulStaticIndex++;
    if (i == 0 && Logger.HasSinks(LogLevel::kVerbose)) {
        Logger.Verbose("Adding static objects... ");
    }
    std::uint64_t ulSlot = pkg.AddInstance(pkg.vctObjPaths[i], pkg.vctObjLats[i], pkg.vctObjLons[i],
                                           pkg.vctObjAlts[i], pkg.vctObjAGL[i], pkg.vctObjHeadings[i],
                                           pkg.vctObjPitches[i], pkg.vctObjRolls[i], true);
    if (ulSlot != ObjectPackage::NoSlot) {
        // Loaded as the simulator finds time, never inside the frame: shown from the package's loop once
        // the object has arrived.
        pkg.vctStaticSlots.push_back(ulSlot);
        pkg.bStaticsWaiting = true;
        pkg.vctInstances[ulSlot].AskAutoShift();
    }
    if (pkg.ulStaticIndex == pkg.vctObjPaths.size() && Logger.HasSinks(LogLevel::kVerbose)) {
        Logger.Verbose("Finished adding static objects. ");
    }
}

// The curve out of a leg into the next leg of its route, measured now and kept in the leg's memo. Objects of
// a package set off together and round their first corners in the same frame; measured there, thousands of
// curves would stall it. A leg whose successor branches is left to the object, which decides the branch on
// each visit. True when a curve was measured.
bool MeasureCurveAhead(ObjectPackage& pkg, std::size_t ulRoute, std::size_t ulLeg) {
    const Route& route = pkg.vctRoutes[ulRoute];
    const std::size_t ulNext = (ulLeg + 1) % route.vctLegs.size();
    if (route.vctLegs[ulNext].branch.intRoute != -1 || route.vctLegs[ulLeg].curveMemo.dblLength >= 0.0) {
        return false;
    }
    AnimObj scratch;
    scratch.ulRoute = ulRoute;
    scratch.ulLeg = ulLeg;
    scratch.ulNextRoute = ulRoute;
    scratch.ulNextLeg = ulNext;
    scratch.SetCurve(pkg);
    return true;
}

// A leg has been probed: the curve into it from the leg before can be measured now, and on a loop the
// curve from the last leg into the first (probed before it). Returns the curves measured.
std::size_t MeasureCurvesInto(ObjectPackage& pkg, std::size_t ulRoute, std::size_t ulLeg) {
    const Route& route = pkg.vctRoutes[ulRoute];
    std::size_t ulCurves = 0;
    if (ulLeg > 0 && MeasureCurveAhead(pkg, ulRoute, ulLeg - 1)) {
        ulCurves += 1;
    }
    if (!route.bHighway && ulLeg + 1 == route.vctLegs.size() && MeasureCurveAhead(pkg, ulRoute, ulLeg)) {
        ulCurves += 1;
    }
    return ulCurves;
}

// About kProbeStepSamples metres of the package's routes, leg after leg and route after route. Each route
// starts from its probe altitude and each leg from the height where the one before it ended, as when a
// whole route was probed at once. Legs whose caches are kept from an earlier activation are passed over.
// Each leg's curve is measured as its probing ends; returns the curves measured.
std::size_t ProbeSomeRoutes(ObjectPackage& pkg, long lngFrame) {
    std::size_t ulProbed = 0;
    std::size_t ulCurves = 0;
    while (ulProbed < kProbeStepSamples && pkg.ulProbeIndex < pkg.vctRoutes.size()) {
        Route& route = pkg.vctRoutes[pkg.ulProbeIndex];
        if (pkg.ulProbeLeg >= route.vctLegs.size()) {
            pkg.ulProbeIndex += 1;
            pkg.ulProbeLeg = 0;
            continue;
        }
        AnimLeg& leg = route.vctLegs[pkg.ulProbeLeg];
        if (!pkg.bLegProbeBegun) {
            if (pkg.ulProbeLeg == 0) {
                pkg.dblRouteProbeHeight =
                    route.fltProbeAltitude > kNoProbeAltitude ? route.fltProbeAltitude : -1.0;
            }
            if (leg.IsProbed()) {
                // Probed at an earlier activation: the terrain has not changed since (a scenery reload
                // drops the caches). A step passes over at most kProbeStepSamples such legs.
                pkg.dblRouteProbeHeight = leg.vctAltitudes.back();
                ulCurves += MeasureCurvesInto(pkg, pkg.ulProbeIndex, pkg.ulProbeLeg);
                pkg.ulProbeLeg += 1;
                ulProbed += 1;
                continue;
            }
            // A probing cut short by a deactivation starts over.
            leg.vctAltitudes.clear();
            leg.vctPitches.clear();
            pkg.legProbe = leg.BeginProbe(pkg.dblRouteProbeHeight);
            pkg.bLegProbeBegun = true;
        }
        if (leg.ContinueProbe(pkg.legProbe, kProbeStepSamples - ulProbed, &ulProbed)) {
            pkg.bLegProbeBegun = false;
            pkg.dblRouteProbeHeight = pkg.legProbe.dblHeight;
            ulCurves += MeasureCurvesInto(pkg, pkg.ulProbeIndex, pkg.ulProbeLeg);
            pkg.ulProbeLeg += 1;
        }
    }
    if (pkg.ulProbeIndex == pkg.vctRoutes.size()) {
        pkg.lngProbedFrame = lngFrame;
    }
    return ulCurves;
}

void LogProbing(const ObjectPackage& pkg, std::int64_t intElapsedNs) {
    if (!Logger.HasSinks(LogLevel::kVerbose)) {
        return;
    }
    double dblShare = static_cast<double>(pkg.ulProbeIndex) / static_cast<double>(pkg.vctRoutes.size());
    Logger.Verbose("Probing cycle complete in " + std::to_string(intElapsedNs / 1000000) + "ms. " +
                   std::to_string(pkg.ulProbeIndex) + " / " + std::to_string(pkg.vctRoutes.size()) + " (" +
                   FormatFixed(dblShare, 6) + ") of routes probed. ");
}

// What a priming frame of the package moves: its objects and the cars of its trains.
std::size_t MovingObjects(const ObjectPackage& pkg) {
    std::size_t ulCount = pkg.vctAnimObjs.size() - pkg.dqFreeAnimObjs.size();
    for (const Train& train : pkg.vctTrains) {
        ulCount += train.vctCars.size();
    }
    return ulCount;
}

// One step of the stage; true when it ran a frame of the package. *pNominalNs: what the step costs at
// least, whatever the clock says: the plugin's own work is invisible to a clock of the simulator's costs.
bool TakeStep(ObjectPackage& pkg, Stage stage, long lngFrame, std::int64_t* pNominalNs) {
    const std::size_t ulSpawnedBefore = pkg.ulFirstSpawnRoute;
    std::size_t ulCurves = 0;
    bool bRanFrame = false;
    switch (stage) {
        case Stage::Statics:
            DrawStaticObject(pkg);
            break;
        case Stage::Probing:
            ulCurves = ProbeSomeRoutes(pkg, lngFrame);
            break;
        case Stage::Start:
            bRanFrame = StartPackageAnimation(pkg);
            break;
        case Stage::Spawning:
            SpawnFirstObjects(pkg, kSpawnStepRoutes);
            break;
        case Stage::Priming:
            RunPrimingFrame(pkg);
            bRanFrame = true;
            break;
        case Stage::Done:
            break;
    }
    // Routes given their first object: the pass only goes forward.
    const std::size_t ulSpawned = pkg.ulFirstSpawnRoute - ulSpawnedBefore;
    *pNominalNs = static_cast<std::int64_t>(ulSpawned) * kNominalSpawnNs +
                  static_cast<std::int64_t>(ulCurves) * kNominalCurveNs;
    if (bRanFrame) {
        *pNominalNs += static_cast<std::int64_t>(MovingObjects(pkg)) * kNominalMoveNs;
    }
    return bRanFrame;
}

}  // namespace

void SetActivationClock(ActivationClock fnClock) {
    fnActivationClock = fnClock != nullptr ? fnClock : &SteadyClockNow;
}

void AdoptHostActivationClock() {
    void* ptrClock = XPLMFindSymbol("simhost_ModelledClockNanos");
    SetActivationClock(reinterpret_cast<ActivationClock>(ptrClock));
}

std::int64_t ActivationClockNow() {
    return fnActivationClock();
}

void ActivationWork::Queue(ObjectPackage& pkg) {
    Withdraw(pkg);
    pkg.lngQueuedFrame = lngFrame;
    pkg.lngProbedFrame = lngFrame;  // a package without routes may start in its first frame
    pkg.lngWorkFrame = lngFrame;
    vctQueue.push_back(&pkg);
}

void ActivationWork::Withdraw(const ObjectPackage& pkg) {
    auto found = std::find(vctQueue.begin(), vctQueue.end(), &pkg);
    if (found == vctQueue.end()) {
        return;
    }
    std::size_t ulIndex = static_cast<std::size_t>(found - vctQueue.begin());
    vctQueue.erase(found);
    if (ulIndex < ulNext) {
        ulNext -= 1;  // the same package keeps the next turn
    }
}

void ActivationWork::NoteFrame(int intCounter) {
    // The counter only grows while the simulator runs; any other value is another frame (a count that went
    // back is a simulator started anew).
    if (bHaveCounter && intCounter == intLastCounter) {
        return;
    }
    bHaveCounter = true;
    intLastCounter = intCounter;
    lngFrame += 1;
    intSpentNs = 0;
    bFrameDone = false;
}

void ActivationWork::ForgetFrames() {
    bHaveCounter = false;
}

bool ActivationWork::IsQueued(const ObjectPackage& pkg) const {
    return std::find(vctQueue.begin(), vctQueue.end(), &pkg) != vctQueue.end();
}

bool ActivationWork::Animating(const ObjectPackage& pkg) const {
    return pkg.lngWorkFrame != lngFrame && !IsQueued(pkg);
}

void ActivationWork::Run(int intCounter) {
    NoteFrame(intCounter);
    if (bFrameDone) {
        return;
    }
    bFrameDone = true;
    InstanceBudget& instances = PluginInstanceBudget();
    ReleaseHandedOver(instances);
    RunSteps();
    // What the steps left is the share of the instances the packages' loops create in this frame, and
    // always a little, so that shown packages fill up while others probe.
    instances.Grant(std::max(kMinInstanceShareNs, kActivationBudgetNs - intSpentNs));
}

void ActivationWork::ReleaseHandedOver(InstanceBudget& instances) {
    if (instances.Waiting() == 0) {
        return;
    }
    // Leaving one package and arriving at another share the frame.
    const std::int64_t intShare = vctQueue.empty() ? kActivationBudgetNs : kActivationBudgetNs / 2;
    instances.Grant(intShare);
    const std::int64_t intStart = fnActivationClock();
    instances.ReleaseSome(instances.Waiting());
    intSpentNs += std::max(fnActivationClock() - intStart, intShare - instances.Left());
}

void ActivationWork::RunSteps() {
    if (vctQueue.empty()) {
        return;
    }
    std::int64_t intNow = fnActivationClock();
    std::size_t ulIdle = 0;  // packages in a row that had nothing to do in this frame
    while (intSpentNs <= kActivationBudgetNs && ulIdle < vctQueue.size()) {
        if (ulNext >= vctQueue.size()) {
            ulNext = 0;
        }
        switch (TakeTurn(*vctQueue[ulNext], intNow)) {
            case Turn::Idle:
                ulIdle += 1;
                ulNext += 1;
                break;
            case Turn::Worked:
                ulIdle = 0;
                ulNext += 1;
                break;
            case Turn::Finished:
                ulIdle = 0;
                vctQueue.erase(vctQueue.begin() + static_cast<std::ptrdiff_t>(ulNext));  // the next moved up
                break;
        }
    }
}

ActivationWork::Turn ActivationWork::TakeTurn(ObjectPackage& pkg, std::int64_t& intNow) {
    const std::int64_t intTurnStart = intNow;
    bool bWorked = false;
    bool bProbed = false;
    bool bFailed = false;
    for (int intStep = 0; intStep < kStepsPerTurn && intSpentNs <= kActivationBudgetNs && !bFailed;
         ++intStep) {
        Stage stage = StageOf(pkg);
        if (!MayStep(pkg, stage, lngFrame)) {
            break;
        }
        bool bRanFrame = false;
        std::int64_t intNominalNs = 0;
        InstanceBudget& instances = PluginInstanceBudget();
        const std::int64_t intInstanceShare = kActivationBudgetNs - intSpentNs;
        instances.Grant(intInstanceShare);
        // A step's error is the package's, whichever loop this frame's work runs in: it stops that package.
        GuardedCall([&] { bRanFrame = TakeStep(pkg, stage, lngFrame, &intNominalNs); },
                    [&](const char* chrWhat) {
                        bFailed = true;
                        StopAfterAnimationFailure(&pkg, chrWhat);
                    });
        std::int64_t intAfter = fnActivationClock();
        // Instances the step showed (static objects, a start's first frame) count as the loops' would.
        intNominalNs += intInstanceShare - instances.Left();
        intSpentNs += std::max(intAfter - intNow, intNominalNs);
        intNow = intAfter;
        bWorked = true;
        bProbed = bProbed || stage == Stage::Probing;
        if (bRanFrame) {
            pkg.lngWorkFrame = lngFrame;
            break;  // one frame of the package per frame
        }
    }
    if (bProbed && !bFailed) {
        LogProbing(pkg, intNow - intTurnStart);
    }
    if (bFailed) {
        pkg.bAnimationStopped = true;
        return Turn::Finished;
    }
    if (StageOf(pkg) == Stage::Done) {
        return Turn::Finished;
    }
    return bWorked ? Turn::Worked : Turn::Idle;
}

ActivationWork& PluginActivationWork() {
    static ActivationWork work;
    return work;
}
