// Package activation and the per-package animation flight loop: the first spawn, priming, the time step,
// dataref steppers, trains, spawning, spacing, moving and the overlap cleanup. Static objects and probing
// are the activation work's (anim/ActivationWork.cpp).
#include "anim/AnimationLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/Geometry.h"
#include "common/Logging.h"
#include "common/NumParse.h"
#include "common/Utf8Path.h"
#include "core/CallbackGuard.h"
#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"
#include "datarefs/DatarefRegistry.h"
#include "datarefs/Operand.h"
#include "objects/ObjectPackage.h"
#include "simobjects/InstanceBudget.h"

namespace {

// Priming runs the routes in steps of this many seconds without drawing.
constexpr float kPrimeStep = 3.0f;
// Largest time step taken from the simulator's clock, seconds: a jump forward moves objects at most this far.
constexpr double kMaxSimTimeStep = 3.0;
// The overlap cleanup runs when the frame counter has passed this, that is every 501 frames.
constexpr int kCleanupInterval = 500;
// Written to the activity dataref once the package is active and its routes are probed.
constexpr double kActiveAndProbed = 2.0;

// The simulator's datarefs every frame reads, resolved once.
const Operand& ViewX() {
    static const Operand op("sim/graphics/view/view_x", Operand::As::Name);
    return op;
}
const Operand& ViewY() {
    static const Operand op("sim/graphics/view/view_y", Operand::As::Name);
    return op;
}
const Operand& ViewZ() {
    static const Operand op("sim/graphics/view/view_z", Operand::As::Name);
    return op;
}
const Operand& LocalDateDays() {
    static const Operand op("sim/time/local_date_days", Operand::As::Name);
    return op;
}
const Operand& LocalTimeSec() {
    static const Operand op("sim/time/local_time_sec", Operand::As::Name);
    return op;
}

// Once per object: the value of one of its slots came out as no finite number, which the simulator must
// never be given. The slot kept its last value.
void TellRefusedValue(ObjectPackage& pkg, DrefStepper& stepper) {
    stepper.bValueRefused = false;
    const void* ptrObject = stepper.spObjValues.get();
    if (std::find(pkg.vctNonFiniteTold.begin(), pkg.vctNonFiniteTold.end(), ptrObject) !=
        pkg.vctNonFiniteTold.end()) {
        return;
    }
    pkg.vctNonFiniteTold.push_back(ptrObject);
    // Every object of a highway that runs the line fails alike: the first is told, the others counted.
    pkg.errorsOnce.Error(
        PlaceText(pkg.strObjectsFile, stepper.intLine,
                  "the value for tvo/anim_obj_" + std::to_string(stepper.intObjValueIndex + 1) +
                      " of a moving object is not a finite number (an operand that is infinite, not a "
                      "number or beyond a float); the object keeps its last value"));
}

bool VerboseEnabled() {
    return Logger.HasSinks(LogLevel::kVerbose);
}

void Verbose(const char* strMessage) {
    if (VerboseEnabled()) {
        Logger.Verbose(strMessage);
    }
}

bool FillsWhilePriming(const ObjectPackage& pkg, const Route& route);

// Scratch reused from frame to frame so that the overlap cleanup allocates nothing once warmed up. All
// packages share it; it only ever holds data within one call on the main thread.
std::vector<std::pair<std::uint64_t, std::size_t>> vctCleanupKeys;

// One frame of one package. Friends of nothing: everything it touches is the package's public state.
class AnimationFrame {
  public:
    AnimationFrame(ObjectPackage& package, float elapsed) : pkg(package), fltElapsed(elapsed) {}
    // What every frame of the package begins with, its activation work done or not: following the local
    // frame, the package's coordinates, the viewer.
    void Prologue();
    // The frame's animation, from the first spawn on.
    void Animate();
    void EndProbing();
    void FirstSpawn();

  private:
    void ReadViewer();
    void ChooseTimeStep();
    // The first frame that draws: every live object where it stands, also those that stand and so are not
    // redrawn (held at a stop, the cars of a waiting train), so that the roads are busy on arrival.
    void DrawWhereTheyStand();
    void UpdateSteppers();
    void MoveTrains();
    void SpawnObjects();
    void SpawnWhilePriming();
    bool SpawnLimitReached();
    float NextSpawnInterval(const Route& route) const;
    void MoveObjects();
    void RemoveOverlaps();
    void RemoveObject(std::size_t ulIndex);

    ObjectPackage& pkg;
    float fltElapsed;
    double dblViewLat = 0.0;
    double dblViewLon = 0.0;
    float dt = 0.0f;
    bool bNoDraw = false;
    bool bFirstSpawnNow = false;  // the first spawn ran in this frame
};

void AnimationFrame::Prologue() {
    pkg.FollowLocalFrame();
    pkg.ShowLoadedStatics();
    InitCoordSystem(pkg.dblOriginLat, pkg.dblOriginLon);
    ReadViewer();
}

void AnimationFrame::Animate() {
    FirstSpawn();
    ChooseTimeStep();
    if (!bNoDraw && !pkg.bDrawnSincePriming) {
        pkg.bDrawnSincePriming = true;
        if (pkg.intPrimeTime > 0) {
            DrawWhereTheyStand();
        }
    }
    UpdateSteppers();
    pkg.avoidance.Update(pkg, pkg.AvoidOn());
    pkg.giveWay.Update(pkg, pkg.GiveWayOn(), dt);
    MoveTrains();
    SpawnObjects();
    if (pkg.bSpacingEnabled) {
        pkg.spacingIndex.Update(pkg);
    }
    MoveObjects();
    if (bNoDraw) {
        SpawnWhilePriming();
    }
    if (pkg.intFrameCounter > kCleanupInterval) {
        pkg.intFrameCounter = 0;
        RemoveOverlaps();
    }
    pkg.intFrameCounter += 1;
}

void AnimationFrame::ReadViewer() {
    // Every package draws for the same viewer: it is read once a frame for all of them.
    static long lngReadInFrame = -1;
    static double dblLat = 0.0;
    static double dblLon = 0.0;
    const long lngFrame = PluginActivationWork().Frame();
    if (lngFrame != lngReadInFrame) {
        double dblX = ViewX().Read();
        double dblY = ViewY().Read();
        double dblZ = ViewZ().Read();
        double dblAlt = 0.0;
        XPLMLocalToWorld(dblX, dblY, dblZ, &dblLat, &dblLon, &dblAlt);
        lngReadInFrame = lngFrame;
    }
    dblViewLat = dblLat;
    dblViewLon = dblLon;
}

void AnimationFrame::EndProbing() {
    pkg.bProbing = false;
    pkg.ulProbeIndex = 0;
    if (!pkg.strActiveDref.empty()) {
        SetDatarefValue(pkg.strActiveDref, kActiveAndProbed);
    }
    Verbose("Done probing routes and train routes. ");
}

void AnimationFrame::FirstSpawn() {
    if (!pkg.bInitialSpawnDone) {
        SpawnFirstObjects(pkg, pkg.vctRoutes.size());
    }
    bFirstSpawnNow = pkg.bFirstSpawnUnseen;
    pkg.bFirstSpawnUnseen = false;
}

void AnimationFrame::ChooseTimeStep() {
    if (pkg.fltPrimedTime < static_cast<float>(pkg.intPrimeTime)) {
        // Priming: the routes fill up in silent steps before anything is drawn.
        dt = kPrimeStep;
        pkg.fltPrimedTime += kPrimeStep;
        bNoDraw = true;
        return;
    }
    bNoDraw = false;
    if (!PREF_bUseSimTime) {
        dt = fltElapsed;
        return;
    }
    // A paused or rewound simulator gives 0, a jump forward at most the largest step.
    double dblDays = std::trunc(LocalDateDays().Read());
    dt = pkg.simTimeStep.Step(dblDays, LocalTimeSec().Read(), fltElapsed, kMaxSimTimeStep);
}

void AnimationFrame::DrawWhereTheyStand() {
    for (AnimObj& obj : pkg.vctAnimObjs) {
        obj.DrawWhereItStands(pkg, dblViewLat, dblViewLon);
    }
    for (Train& train : pkg.vctTrains) {
        for (AnimObj& car : train.vctCars) {
            car.DrawWhereItStands(pkg, dblViewLat, dblViewLon);
        }
    }
}

void AnimationFrame::UpdateSteppers() {
    std::vector<DrefStepper>& vctSteppers = pkg.vctDrefSteppers;
    vctSteppers.erase(std::remove_if(vctSteppers.begin(), vctSteppers.end(),
                                     [](const DrefStepper& stepper) { return stepper.bDone; }),
                      vctSteppers.end());
    for (DrefStepper& stepper : vctSteppers) {
        stepper.UpdateValue(dt);
        if (stepper.bValueRefused) {
            TellRefusedValue(pkg, stepper);
        }
    }
}

void AnimationFrame::MoveTrains() {
    for (Train& train : pkg.vctTrains) {
        train.Animate(dt, pkg, bNoDraw, dblViewLat, dblViewLon);
    }
}

float AnimationFrame::NextSpawnInterval(const Route& route) const {
    if (!route.bHighway || route.fltMinSpawn < 0.0f) {
        return -1.0f;
    }
    double dblInterval = RandomSpawnInterval(route.fltMinSpawn, route.fltMaxSpawn);
    if (!route.strSpawnFactor.empty()) {
        // A dataref that reads no number (or an infinity) counts as no factor, as one below 0.001 does: the
        // interval would otherwise be NaN, which every timer passes, and the route would spawn every frame.
        double dblFactor = GetOperandValue(route.strSpawnFactor);
        if (!(dblFactor >= 0.001) || !std::isfinite(dblFactor)) {
            dblFactor = 1.0;
        }
        dblInterval *= dblFactor;
    }
    // A huge factor makes a long wait, never an infinite one that no spawn could end.
    return static_cast<float>(std::min(dblInterval, static_cast<double>(std::numeric_limits<float>::max())));
}

void AnimationFrame::SpawnObjects() {
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        Route& route = pkg.vctRoutes[r];
        if (bNoDraw && FillsWhilePriming(pkg, route)) {
            continue;  // spawned after the move (SpawnWhilePriming)
        }
        route.fltSpawnTimer += dt;
        // A frame longer than the spawn interval (a priming step of 3 s) would put a second object on the
        // one the first spawn just made, and both would move together from then on: the next one waits for
        // the next frame.
        if (bFirstSpawnNow || route.fltNextSpawn < 0.0f || route.fltSpawnTimer < route.fltNextSpawn ||
            pkg.avoidance.HoldsSpawn(r) || pkg.giveWay.HoldsSpawn(r) || SpawnLimitReached()) {
            continue;
        }
        pkg.AddAnimatedObject(static_cast<int>(r));
        Route& spawned = pkg.vctRoutes[r];
        spawned.fltNextSpawn = NextSpawnInterval(spawned);
        spawned.fltSpawnTimer = 0.0f;  // the timer only restarts on a spawn
    }
}

// A road whose objects keep a spacing still gets one object a priming step, spawned before the move: the
// following of a queue made in whole steps of 3 s leaves it standing once it is drawn.
bool FillsWhilePriming(const ObjectPackage& pkg, const Route& route) {
    return !(pkg.bSpacingEnabled && route.fltMinSpacing >= 0.0f);
}

// A priming step is as long as several spawn intervals of a busy road: it spawns every object the route's
// spawn times put into it, each moved on by the time left in the step after its spawn, so that a primed road
// is as full as one that ran that long. The objects that were there moved the whole step before, and the new
// ones keep their distance by their spawn times; the spacing pass takes them in from the next step on.
void AnimationFrame::SpawnWhilePriming() {
    for (std::size_t r = 0; r < pkg.vctRoutes.size(); ++r) {
        Route& route = pkg.vctRoutes[r];
        if (!FillsWhilePriming(pkg, route)) {
            continue;
        }
        // A spawn overdue from before (held by the aircraft, the first spawn's frame) comes at the step's
        // start, not with the whole wait as a head start.
        route.fltSpawnTimer += dt;
        if (route.fltNextSpawn >= 0.0f && route.fltSpawnTimer > route.fltNextSpawn + dt) {
            route.fltSpawnTimer = route.fltNextSpawn + dt;
        }
        while (route.fltNextSpawn >= 0.0f && route.fltSpawnTimer >= route.fltNextSpawn &&
               !pkg.avoidance.HoldsSpawn(r) && !pkg.giveWay.HoldsSpawn(r) && !SpawnLimitReached()) {
            const float fltLeft = route.fltSpawnTimer - route.fltNextSpawn;
            const std::uint64_t ulObj = pkg.AddAnimatedObject(static_cast<int>(r));
            Route& spawned = pkg.vctRoutes[r];
            spawned.fltNextSpawn = NextSpawnInterval(spawned);
            spawned.fltSpawnTimer = fltLeft;  // the timer restarts at the spawn
            if (ulObj != ObjectPackage::NoSlot &&
                !pkg.vctAnimObjs[ulObj].Animate(pkg, true, fltLeft, nullptr, nullptr, nullptr, nullptr,
                                                dblViewLat, dblViewLon)) {
                RemoveObject(ulObj);
            }
            if (!(spawned.fltNextSpawn > 0.0f)) {
                break;  // no interval: one object a step, as every frame spawns at most one then
            }
        }
    }
}

// Objects that never end (a branch cycle with no exit) must not pile up without bound: at the limit no
// object is spawned until others have ended. Said once per activation.
bool AnimationFrame::SpawnLimitReached() {
    const std::size_t ulLive = pkg.vctAnimObjs.size() - pkg.dqFreeAnimObjs.size();
    if (ulLive < pkg.ulMaxMovingObjects) {
        return false;
    }
    if (!pkg.bSpawnLimitTold) {
        pkg.bSpawnLimitTold = true;
        Logger.Warning("Package " + pkg.strName + " has " + std::to_string(ulLive) +
                       " moving objects alive; no more are spawned until some of them end (a branch cycle "
                       "without an exit? tarvelo-lint names the highway)");
    }
    return true;
}

void AnimationFrame::MoveObjects() {
    // The loop itself lives beside the object's code, where each object's pass is inlined into it.
    std::size_t i = AnimObj::AnimateFrom(pkg, 0, bNoDraw, dt, dblViewLat, dblViewLon);
    while (i < pkg.vctAnimObjs.size()) {
        RemoveObject(i);
        i = AnimObj::AnimateFrom(pkg, i + 1, bNoDraw, dt, dblViewLat, dblViewLon);
    }
}

void AnimationFrame::RemoveOverlaps() {
    // Objects on the same route and leg within the same decimetre are duplicates: keep the first.
    vctCleanupKeys.clear();
    for (std::size_t i = 0; i < pkg.vctAnimObjs.size(); ++i) {
        const AnimObj& obj = pkg.vctAnimObjs[i];
        if (!obj.bActive) {
            continue;
        }
        double dblDecimetres = std::max(obj.dblDistance * 10.0, 0.0);
        std::uint64_t ulKey = (static_cast<std::uint64_t>(obj.ulRoute) << 48) |
                              ((static_cast<std::uint64_t>(obj.ulLeg) & 0xFFFF) << 32) |
                              static_cast<std::uint64_t>(dblDecimetres);
        vctCleanupKeys.emplace_back(ulKey, i);
    }
    std::sort(vctCleanupKeys.begin(), vctCleanupKeys.end());
    for (std::size_t k = 1; k < vctCleanupKeys.size(); ++k) {
        if (vctCleanupKeys[k].first == vctCleanupKeys[k - 1].first) {
            RemoveObject(vctCleanupKeys[k].second);
        }
    }
}

void AnimationFrame::RemoveObject(std::size_t ulIndex) {
    AnimObj& obj = pkg.vctAnimObjs[ulIndex];
    if (obj.intInstance >= 0) {
        std::size_t ulInstance = static_cast<std::size_t>(obj.intInstance);
        pkg.vctInstances.at(ulInstance).Destroy();
        pkg.dqFreeInstances.push_back(ulInstance);
    }
    obj.bActive = false;
    pkg.dqFreeAnimObjs.push_back(ulIndex);
}

}  // namespace

void StopAfterAnimationFailure(const ObjectPackage* pPackage, const char* chrWhat) {
    if (pPackage == nullptr) {
        // Latched first, so that the plugin stops even when the logging fails.
        boolFatalError = true;
        Logger.Error(
            "An error has occured in the object animation flight loop, plugin will no longer function.\n");
        Logger.Error("Either refcon is invalid or package name is invalid!\n");
        return;
    }
    Logger.Error("An error has occured in the object animation flight loop of package " + pPackage->strName +
                 " (" +
                 (pPackage->strObjectsFile.empty() ? std::string("no Objects.tvo")
                                                   : ShownPath(pPackage->strObjectsFile)) +
                 "): " + chrWhat +
                 ". Its objects stop until the package is activated again; the other packages go on.\n");
}

bool StartPackageAnimation(ObjectPackage& pkg) {
    AnimationFrame frame(pkg, 0.0f);
    frame.Prologue();
    frame.EndProbing();
    if (!SpawnFirstObjects(pkg, kSpawnStepRoutes)) {
        return false;  // the other routes get theirs in steps of their own
    }
    if (pkg.fltPrimedTime < static_cast<float>(pkg.intPrimeTime)) {
        frame.Animate();  // the first priming frame, as its own frame always was
        return true;
    }
    return false;
}

bool SpawnFirstObjects(ObjectPackage& pkg, std::size_t ulMaxRoutes) {
    // Where the aircraft stands now, so that no object is spawned inside it; a route held here keeps its
    // countdown and spawns from the timer once the aircraft has gone.
    pkg.avoidance.Update(pkg, pkg.AvoidOn());
    std::size_t ulEnd = pkg.vctRoutes.size() - pkg.ulFirstSpawnRoute > ulMaxRoutes
                            ? pkg.ulFirstSpawnRoute + ulMaxRoutes
                            : pkg.vctRoutes.size();
    for (std::size_t r = pkg.ulFirstSpawnRoute; r < ulEnd; ++r) {
        if (pkg.vctRoutes[r].fltNextSpawn > 0.0f && !pkg.avoidance.HoldsSpawn(r) &&
            !pkg.giveWay.HoldsSpawn(r)) {
            pkg.AddAnimatedObject(static_cast<int>(r));
            Route& route = pkg.vctRoutes[r];
            route.fltNextSpawn = route.bHighway ? route.fltMinSpawn : -1.0f;
            if (pkg.HidesNewObjects() && FillsWhilePriming(pkg, route)) {
                route.fltSpawnTimer = 0.0f;  // priming counts the spawn times from this first one
            }
        }
    }
    pkg.ulFirstSpawnRoute = ulEnd;
    if (ulEnd < pkg.vctRoutes.size()) {
        return false;
    }
    pkg.bInitialSpawnDone = true;
    pkg.bFirstSpawnUnseen = true;
    return true;
}

void RunPrimingFrame(ObjectPackage& pkg) {
    AnimationFrame frame(pkg, 0.0f);  // priming takes fixed steps: the frame's elapsed time plays no part
    frame.Prologue();
    frame.Animate();
}

void ObjectPackage::Activate() {
    if (bActivated) {
        return;
    }
    ReserveTrafficRoom();
    vctStaticSlots.clear();
    bStaticsWaiting = false;
    NoteLocalFrame(&dblFrameX, &dblFrameY, &dblFrameZ);
    fltPrimedTime = 0.0f;
    bProbing = true;
    ulProbeIndex = 0;
    avoidance.Reset();
    giveWay.Reset();
    // The static objects are drawn and the routes probed by the activation work, within its budget.
    ulStaticIndex = 0;
    ulProbeLeg = 0;
    bLegProbeBegun = false;
    bAnimationStopped = false;

    // A loop route carries its object whenever the package is shown, not only the first time: re-arm its
    // first countdown (deactivation disarmed it). Train routes never spawn by the timer.
    for (std::size_t r = 0; r < vctRoutes.size(); ++r) {
        Route& route = vctRoutes[r];
        bool bTrainRoute = std::any_of(vctTrains.begin(), vctTrains.end(),
                                       [r](const Train& train) { return train.ulRoute == r; });
        if (!route.bHighway && !bTrainRoute && route.fltMinSpawn > 0.0f) {
            route.fltNextSpawn = route.fltMinSpawn;
        }
    }

    flidAnim.Create(&ObjectPackage::UpdateAnimatedObjectsCallback, this);
    bInitialSpawnDone = false;
    bDrawnSincePriming = false;
    ulFirstSpawnRoute = 0;
    bFirstSpawnUnseen = false;
    Verbose("Registering anim flight loop ");
    flidAnim.Schedule(-1.0f, true);
    PluginActivationWork().Queue(*this);
    bActivated = true;
}

void ObjectPackage::Deactivate() {
    Verbose("Beggining deactivating objects... ");
    if (bActivated) {
        PluginActivationWork().Withdraw(*this);
        if (flidAnim.IsLive()) {
            Verbose("Destroying anim flight loop");
            flidAnim.Destroy();
            Verbose("Destroyed flight loop");
        }
        // The terrain caches stay for the next activation, unless a scenery reload came while the package
        // was shown; a leg whose probing was cut short starts over then.
        Verbose("Clearing route altitude caches");
        for (Route& route : vctRoutes) {
            for (AnimLeg& leg : route.vctLegs) {
                if (bTerrainStale || !leg.IsProbed()) {
                    std::vector<double>().swap(leg.vctAltitudes);
                    std::vector<float>().swap(leg.vctPitches);
                }
            }
        }
        bTerrainStale = false;
        if (!vctAnimObjs.empty()) {
            Verbose("Clearing animated objects list");
            vctAnimObjs.clear();
        }
        Verbose("Clearing train cars for train routes ");
        for (Train& train : vctTrains) {
            train.Reset();
        }
        Verbose("Resetting spawn times for routes");
        for (Route& route : vctRoutes) {
            if (!route.bHighway) {
                route.fltNextSpawn = -1.0f;
            }
        }
        // Thousands of instances would stall the frame: the budget destroys what this frame's share
        // allows and the rest in the next frames, and keeps the objects they show until they are gone.
        Verbose("Destroying obj instances");
        InstanceBudget& instances = PluginInstanceBudget();
        for (ObjInstance& instance : vctInstances) {
            instance.HandOver(instances);
        }
        Verbose("Clearing obj memory. ");
        vctInstances.clear();
        vctStaticSlots.clear();
        dqFreeInstances.clear();
        dqFreeAnimObjs.clear();
        objLoader.ReportRepeatedErrors();
        errorsOnce.Report();
        if (!PREF_bPersistentCache) {
            Verbose("Clearing object cache.");
            for (const ObjLoader::CacheEntry& entry : objLoader.Cache()) {
                for (const std::shared_ptr<ObjResource>& spResource : entry.value) {
                    instances.HandOver(spResource);
                }
            }
            objLoader.ClearCache();
        } else {
            Verbose("Persistent cache on, not clearing obj cache.");
        }
        Verbose("Destroying dref steppers");
        vctDrefSteppers.clear();
        vctNonFiniteTold.clear();
        bSpawnLimitTold = false;
        bActivated = false;
    }
    Verbose("Done ending objects");
}

void ObjectPackage::ShowLoadedStatics() {
    if (!bStaticsWaiting) {
        return;
    }
    bool bWaiting = false;
    for (std::uint64_t ulSlot : vctStaticSlots) {
        bWaiting = vctInstances[ulSlot].ShowOnceLoaded() || bWaiting;
    }
    bStaticsWaiting = bWaiting;
}

void ObjectPackage::NoteLocalFrame(double* dblX, double* dblY, double* dblZ) const {
    XPLMWorldToLocal(dblOriginLat, dblOriginLon, 0.0, dblX, dblY, dblZ);
}

namespace {

// The simulator's local frame is one for all packages: whether it moved is asked once a frame, by the local
// coordinates of one fixed point, which change exactly when the frame moves. Counts the moves seen.
unsigned LocalFrameMoves() {
    static long lngCheckedInFrame = -1;
    static double dblPoint[3] = {0.0, 0.0, 0.0};
    static unsigned uMoves = 0;
    const long lngFrame = PluginActivationWork().Frame();
    if (lngFrame != lngCheckedInFrame) {
        lngCheckedInFrame = lngFrame;
        double dblX = 0.0, dblY = 0.0, dblZ = 0.0;
        XPLMWorldToLocal(0.0, 0.0, 0.0, &dblX, &dblY, &dblZ);
        if (dblX != dblPoint[0] || dblY != dblPoint[1] || dblZ != dblPoint[2]) {
            dblPoint[0] = dblX;
            dblPoint[1] = dblY;
            dblPoint[2] = dblZ;
            uMoves += 1;
        }
    }
    return uMoves;
}

}  // namespace

void ObjectPackage::FollowLocalFrame() {
    // The package's own origin decides; it is only converted when the frame may have moved.
    const unsigned uMoves = LocalFrameMoves();
    if (uMoves == uLocalFrameMoves) {
        return;
    }
    uLocalFrameMoves = uMoves;
    double dblX = 0.0;
    double dblY = 0.0;
    double dblZ = 0.0;
    NoteLocalFrame(&dblX, &dblY, &dblZ);
    if (dblX == dblFrameX && dblY == dblFrameY && dblZ == dblFrameZ) {
        return;
    }
    dblFrameX = dblX;
    dblFrameY = dblY;
    dblFrameZ = dblZ;
    Verbose("The simulator's local frame moved: placing every object again");
    static const float kNoValues[ObjInstance::kDatarefCount] = {};
    for (std::uint64_t ulSlot : vctStaticSlots) {
        vctInstances[ulSlot].Replace(kNoValues);
    }
    for (const AnimObj& obj : vctAnimObjs) {
        obj.Replace(*this);
    }
    for (const Train& train : vctTrains) {
        for (const AnimObj& car : train.vctCars) {
            car.Replace(*this);
        }
    }
}

std::uint64_t ObjectPackage::AddAnimatedObject(int intRoute) {
    std::size_t ulRoute = static_cast<std::size_t>(intRoute);
    const Route& route = vctRoutes.at(ulRoute);
    const AnimLeg& first = route.vctLegs.at(0);
    AnimObj obj;
    // Objects spawn once the routes are probed: the first sample of the first leg is the ground under the
    // first waypoint, so the new object's first pose asks the terrain nothing.
    const bool bProbed = !first.vctAltitudes.empty();
    std::uint64_t ulSlot = AddInstance(route.strObjPath, first.dblFromLat, first.dblFromLon,
                                       bProbed ? first.vctAltitudes.front() : 0.0, !bProbed, first.fltHeading,
                                       0.0, 0.0, true, kMovingObjectsListWaiting, !HidesNewObjects());
    if (ulSlot == NoSlot) {
        return NoSlot;  // the object could not be loaded (the cache said why): no object this time
    }
    obj.intInstance = static_cast<int>(ulSlot);
    obj.SetLeg(*this, ulRoute, 0);
    obj.SetCurve(*this);
    obj.bInCurve = false;  // starts at the first waypoint, on the first leg
    // Not in a curve, the curve just computed is the upcoming one: the object brakes for a stop at its
    // first waypoint exactly as it does at every later one.
    obj.GetNextCurveRadius(*this);
    if (dqFreeAnimObjs.empty()) {
        vctAnimObjs.push_back(std::move(obj));
        return vctAnimObjs.size() - 1;
    }
    std::uint64_t ulFree = dqFreeAnimObjs.back();
    dqFreeAnimObjs.pop_back();
    vctAnimObjs.at(ulFree) = std::move(obj);
    return ulFree;
}

float ObjectPackage::UpdateAnimatedObjectsCallback(float fltElapsedSinceLastCall, float, int intCounter,
                                                   void* refcon) {
    ObjectPackage* const* context = FlightLoop<ObjectPackage*>::FromRefcon(refcon);
    ObjectPackage* package = context != nullptr ? *context : nullptr;
    return GuardedCall(
        0.0f,
        [package, fltElapsedSinceLastCall, intCounter] {
            if (package == nullptr) {
                StopAfterAnimationFailure(nullptr, "no package");
                return 0.0f;  // never called again
            }
            // The frame's share of every package's activation work comes first, whichever loop runs first.
            ActivationWork& work = PluginActivationWork();
            work.Run(intCounter);
            if (package->bAnimationStopped) {
                return 0.0f;  // a step of its activation failed and said so
            }
            AnimationFrame frame(*package, fltElapsedSinceLastCall);
            frame.Prologue();
            if (work.Animating(*package)) {
                frame.Animate();
            }
            return -1.0f;
        },
        [package](const char* chrWhat) {
            if (package != nullptr) {
                // First, so that the package stays stopped even when the logging fails.
                package->bAnimationStopped = true;
            }
            StopAfterAnimationFailure(package, chrWhat);
            if (package != nullptr) {
                package->bAnimationStopped = true;  // nor is its activation work done any further
                PluginActivationWork().Withdraw(*package);
            }
        });
}
