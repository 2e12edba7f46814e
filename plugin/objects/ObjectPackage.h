// Everything one scenery package knows about objects: the static objects and routes read from its
// Objects.tvo, the trains built from them and, while the package is active, the drawn instances, the moving
// objects and the dataref operations in progress.
//
// Building the model (Init, Load and the Add operations) lives in ObjectPackage.cpp and
// ObjectPackageLoad.cpp; activation and the per-frame animation loop in anim/AnimationLoop.cpp.
//
// Packages are copied while the scenery list is built. A copy of an inactive package is a full, independent
// package (the object cache shares its resources, see ObjLoader); copying an active one throws
// std::logic_error, because its flight loop and instances cannot have two owners.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "anim/AircraftAvoidance.h"
#include "anim/AnimObj.h"
#include "anim/DrefStepper.h"
#include "anim/GiveWay.h"
#include "anim/SimTimeStep.h"
#include "anim/SpacingIndex.h"
#include "anim/Train.h"
#include "core/FlightLoop.h"
#include "core/PluginPrefs.h"
#include "core/RepeatedErrors.h"
#include "objects/ParamBranch.h"
#include "objects/ParamDrefOp.h"
#include "objects/ParamGeneral.h"
#include "objects/Route.h"
#include "simobjects/ObjInstance.h"
#include "simobjects/ObjLoader.h"

class DiagnosticSink;

// Every moving object's instance lists tvo/anim_obj_waiting: the dataref is registered at start, so it
// reaches objects that were loaded before stopping for the aircraft was switched on from the menu.
constexpr bool kMovingObjectsListWaiting = true;

class ObjectPackage {
  public:
    // "No instance could be made": all bits set.
    static constexpr std::uint64_t NoSlot = ~std::uint64_t{0};
    // The most moving objects a package keeps alive: beyond it nothing is spawned until some have ended.
    static constexpr std::size_t kMaxMovingObjects = 10000;

    ObjectPackage();
    // Deactivates an active package first, so that no instance or flight loop outlives it, then empties
    // the object cache.
    ~ObjectPackage();
    // A copy starts as a new package and is then assigned the other's contents. flidAnim is the first member
    // so that copying an active package fails before anything is copied.
    ObjectPackage(const ObjectPackage& other);
    ObjectPackage& operator=(const ObjectPackage& other) = default;

    void Init(std::string strPath, std::string strName, std::string strActiveDref, int intPrimeTime);

    // Reads Objects.tvo and adds its static objects, routes and trains. Adds to what is there; throws
    // std::invalid_argument / std::out_of_range naming the file, line, command and field for a malformed
    // number, and TVOGenericError for a leg over 100 km (what was added before the bad line stays). With a
    // sink, every finding goes there instead and reading goes on (see core/ReadDiagnostics.h).
    void Load(const std::filesystem::path& pathFile, bool bDebug, DiagnosticSink* ptrSink = nullptr);
    // The same reading from text in memory; strFileName names the file in messages.
    void LoadFromText(std::string_view strText, const std::string& strFileName, bool bDebug,
                      DiagnosticSink* ptrSink = nullptr);

    // Records a static object; it is drawn only while the package is active. Degrees, metres, degrees.
    void AddStaticObject(std::string strObjPath, double dblLat, double dblLon, double dblAlt, bool bAGL,
                         double dblHeading, double dblPitch, double dblRoll);

    // Builds a highway (bOneWay) or loop route from parallel waypoint lists (at least two waypoints) and
    // returns its index in vctRoutes. Spawn times in seconds, probe altitude and spacing in metres.
    int AddRoute(std::string strObjPath, bool bOneWay, float fltMinSpawn, float fltMaxSpawn,
                 float fltProbeAltitude, float fltMinSpacing, std::string strSpawnFactor,
                 std::vector<double> vctLats, std::vector<double> vctLons,
                 std::vector<ParamGeneral> vctGenerals, std::vector<std::vector<ParamDrefOp>> vctOps,
                 std::vector<ParamBranch> vctBranches);

    // Builds a train: its route (never spawning by the timer) and the train record. Spacings are the gaps
    // in metres between each car and the car in front, one per car after the lead car.
    void AddTrain(std::vector<std::string> vctCarPathsIn, std::vector<double> vctSpacingsIn,
                  std::vector<double> vctLats, std::vector<double> vctLons,
                  std::vector<ParamGeneral> vctGenerals, std::vector<std::vector<ParamDrefOp>> vctOps,
                  std::vector<ParamBranch> vctBranches);

    // Draws one instance of an object (most recently freed slot first) and returns its slot in
    // vctInstances, or NoSlot when the object could not be found or loaded. With bAGL the altitude is
    // taken above the terrain. With bListsWaiting the instance also carries tvo/anim_obj_waiting. Without
    // bShow the instance only keeps its pose and is shown by the first draw that places it.
    std::uint64_t AddInstance(std::string strObjPath, double dblLat, double dblLon, double dblAlt, bool bAGL,
                              double dblHeading, double dblPitch, double dblRoll, bool bAsync,
                              bool bListsWaiting = false, bool bShow = true);
    // Priming runs the routes without drawing them: an object spawned before the first frame that draws
    // must not be seen where it was spawned, only where it stands once priming is over.
    bool HidesNewObjects() const { return intPrimeTime > 0 && !bDrawnSincePriming; }

    // Activation and the animation loop (anim/AnimationLoop.cpp).
    void Activate();
    // The room that keeps the instance, moving-object and route lists from reallocating while traffic
    // builds up; taken at activation.
    void ReserveTrafficRoom();
    // Deactivation keeps the routes' terrain caches, so that coming back costs no probing.
    void Deactivate();
    // The simulator loaded scenery: the terrain under the routes may have changed. The caches go now, or,
    // while the package is shown (its objects stand on them), at its deactivation.
    void ForgetTerrain();
    // Spawns one moving object at the start of a route; its index in vctAnimObjs, or NoSlot when its object
    // could not be loaded.
    std::uint64_t AddAnimatedObject(int intRoute);
    // The simulator's local frame moves under the aircraft now and then, and instances keep their local
    // coordinates when it does. Checked at the start of every animation frame by converting one fixed point
    // (the package's origin): when its local coordinates changed, everything drawn is placed again, static
    // objects and objects that stand still included.
    void FollowLocalFrame();
    // Shows the static objects whose objects have loaded since they were placed.
    void ShowLoadedStatics();
    void NoteLocalFrame(double* dblX, double* dblY, double* dblZ) const;
    static float UpdateAnimatedObjectsCallback(float fltElapsedSinceLastCall, float fltElapsedSinceLastLoop,
                                               int intCounter, void* refcon);

    // The package's animation flight loop, while active; its context names the package. A package never
    // moves (it has no move members, so a move copies, which throws while active), so the name stays true.
    FlightLoop<ObjectPackage*> flidAnim;
    bool bActivated = false;
    std::vector<std::string> vctObjPaths;  // static objects, one entry each in the eight lists
    std::vector<double> vctObjLats;        // degrees
    std::vector<double> vctObjLons;
    std::vector<double> vctObjAlts;      // metres
    std::vector<bool> vctObjAGL;         // altitude above ground level
    std::vector<double> vctObjHeadings;  // degrees
    std::vector<double> vctObjPitches;
    std::vector<double> vctObjRolls;
    std::vector<ObjInstance>
        vctInstances;  // every drawn instance: static objects, moving objects, train cars
    std::deque<std::uint64_t> dqFreeInstances;  // slots of destroyed instances, free for reuse
    std::vector<AnimObj> vctAnimObjs;           // moving objects of highways and loops
    std::deque<std::uint64_t> dqFreeAnimObjs;   // slots of vctAnimObjs free for reuse
    std::vector<Route> vctRoutes;               // every route, train routes included, in the order finished
    std::vector<Train> vctTrains;
    std::vector<DrefStepper> vctDrefSteppers;   // dataref operations in progress
    std::string strPath;                        // the package folder
    std::string strObjectsFile;                 // the Objects.tvo read last, for messages
    std::map<std::string, int> mapObjectLines;  // the first line of strObjectsFile naming each object path
    std::vector<const void*> vctNonFiniteTold;  // objects whose values were refused and said so
    RepeatedErrors errorsOnce;                  // what many moving objects fail at alike, told once
    std::string strName;                        // display name, for messages
    std::string strActiveDref;                  // activity dataref name, possibly empty
    int intPrimeTime = 0;                       // seconds
    float fltPrimedTime = 0.0f;                 // seconds simulated while priming
    SimTimeStep simTimeStep;                    // the time step from the simulator's clock
    bool bProbing = true;                       // terrain probing of the routes is in progress
    bool bInitialSpawnDone = false;             // the first spawn pass after activation is done
    bool bDrawnSincePriming = false;            // a frame after priming has drawn the objects
    std::size_t ulFirstSpawnRoute = 0;          // the next route of that pass, made in steps
    bool bFirstSpawnUnseen = false;             // no animation frame has run since the pass was done
    bool bSpacingEnabled = false;               // some route has a minimum spacing
    std::uint64_t ulProbeIndex = 0;             // next route to probe
    // Where the package's activation work stands: it is done in steps under one budget for all packages
    // (anim/ActivationWork.h), frames counted as ActivationWork counts them.
    std::size_t ulStaticIndex = 0;      // next static object to draw
    std::size_t ulProbeLeg = 0;         // next leg of route ulProbeIndex to probe
    bool bLegProbeBegun = false;        // that leg's probe has begun
    AnimLeg::Probe legProbe;            // and stands here
    double dblRouteProbeHeight = -1.0;  // metres: the next leg of the route is probed from here
    bool bTerrainStale = false;         // scenery was loaded while shown: drop the caches at deactivation
    long lngQueuedFrame = 0;            // the work was queued in this frame and starts in a later one
    long lngProbedFrame = 0;            // the last route was probed in this frame; the start comes later
    long lngWorkFrame = 0;              // the activation work ran one of the package's frames in this one
    bool bAnimationStopped = false;     // an error ended the package's animation until it is activated again
    std::size_t ulMaxMovingObjects = kMaxMovingObjects;  // the limit in force (a test may lower it)
    bool bSpawnLimitTold = false;                        // the log said that the limit held spawning back
    ObjLoader objLoader;                                 // the package's object cache
    double dblOriginLat = 0.0;  // the package's centre, origin of its local frame (degrees)
    double dblOriginLon = 0.0;
    int intFrameCounter = 0;                    // animation frames since the last overlap cleanup
    std::vector<std::uint64_t> vctStaticSlots;  // instances of the static objects, placed once at activation
    bool bStaticsWaiting = false;               // some of them wait for their object to load
    // The local coordinates of the package's origin when the instances were last placed (metres).
    double dblFrameX = 0.0;
    double dblFrameY = 0.0;
    double dblFrameZ = 0.0;
    unsigned uLocalFrameMoves = 0;  // moves of the local frame counted when the package last followed it
    // The spacing pass's buffers and the order it keeps its objects in from frame to frame.
    SpacingIndex spacingIndex;
    // Stopping for the user's aircraft: -1 as the plugin-wide switch says (Prefs.tvo AVOID, the menu), 0 off
    // and 1 on by the package's Init.tvo; the clearance kept beyond the aircraft's outline, metres.
    int intAvoid = -1;
    float fltAvoidClearance = kDefaultAvoidClearance;
    AircraftAvoidance avoidance;
    bool AvoidOn() const { return intAvoid == 1 || (intAvoid == -1 && PREF_bAvoid); }
    // Giving way between routes at crossings: -1 as stopping for the aircraft is, 0 off and 1 on by the
    // package's Init.tvo.
    int intGiveWay = -1;
    GiveWay giveWay;
    bool GiveWayOn() const { return intGiveWay == 1 || (intGiveWay == -1 && AvoidOn()); }
};
