// Building an object package's model: static objects, routes with their legs, trains, and the instances
// that draw them.
#include "objects/ObjectPackage.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "anim/TerrainProbe.h"
#include "common/Logging.h"
#include "common/Utf8Path.h"

namespace {

// Room kept so that the lists do not reallocate while traffic builds up. It is taken at the first
// activation, so that a package that is only read (the scenery list's inactive packages, lint, a fuzzing
// run) does not hold some megabytes it never uses.
constexpr std::size_t kReservedInstances = 10000;
constexpr std::size_t kReservedAnimObjs = 10000;
constexpr std::size_t kReservedRoutes = 250;

// The short leg at a route's last waypoint ends this far north and east of it, degrees.
constexpr double kEndLegOffset = 1e-8;

// First spawn countdown of a route, seconds: never (-1) for a negative minimum, otherwise a random
// interval between the bounds.
float FirstSpawnCountdown(float fltMin, float fltMax) {
    if (fltMin < 0.0f) {
        return -1.0f;
    }
    return static_cast<float>(RandomSpawnInterval(fltMin, fltMax));
}

// The legs of a route, one per waypoint: waypoint i to i + 1, and a leg of almost no length at the last
// waypoint that keeps the heading of the leg before it. With bClose, one more leg from the last waypoint
// back to the first closes a loop. InitLeg's TVOGenericError for an over-long leg passes through.
std::vector<AnimLeg> BuildLegs(const std::vector<double>& vctLats, const std::vector<double>& vctLons,
                               const std::vector<ParamGeneral>& vctGenerals,
                               const std::vector<std::vector<ParamDrefOp>>& vctOps,
                               const std::vector<ParamBranch>& vctBranches, bool bClose) {
    std::size_t n = vctLats.size();
    std::vector<AnimLeg> vctLegs;
    vctLegs.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        bool bLast = i + 1 == n;
        double dblEndLat = bLast ? vctLats[i] + kEndLegOffset : vctLats[i + 1];
        double dblEndLon = bLast ? vctLons[i] + kEndLegOffset : vctLons[i + 1];
        const ParamGeneral* pNext = bLast ? nullptr : &vctGenerals[i + 1];
        AnimLeg leg;
        leg.InitLeg(vctLats[i], vctLons[i], dblEndLat, dblEndLon, &vctGenerals[i], pNext, &vctOps[i],
                    &vctBranches[i]);
        if (bLast && !vctLegs.empty()) {
            leg.fltHeading = vctLegs.back().fltHeading;
        }
        vctLegs.push_back(std::move(leg));
    }
    if (bClose && n > 0) {
        AnimLeg leg;
        leg.InitLeg(vctLats[n - 1], vctLons[n - 1], vctLats[0], vctLons[0], &vctGenerals[n - 1], nullptr,
                    &vctOps[n - 1], &vctBranches[n - 1]);
        vctLegs.push_back(std::move(leg));
    }
    return vctLegs;
}

// The waypoint lists come from the file reader, which keeps them parallel and gives at least two
// waypoints; a caller that does not is told so instead of reading past the end of a list or building a
// route without legs that would stop the animation loop later.
void CheckWaypointLists(const std::vector<double>& vctLats, const std::vector<double>& vctLons,
                        const std::vector<ParamGeneral>& vctGenerals,
                        const std::vector<std::vector<ParamDrefOp>>& vctOps,
                        const std::vector<ParamBranch>& vctBranches) {
    std::size_t n = vctLats.size();
    if (n < 2) {
        throw std::invalid_argument("a route needs at least two waypoints");
    }
    if (vctLons.size() != n || vctGenerals.size() != n || vctOps.size() != n || vctBranches.size() != n) {
        throw std::invalid_argument("route waypoint lists differ in length");
    }
}

}  // namespace

ObjectPackage::ObjectPackage() = default;

void ObjectPackage::ReserveTrafficRoom() {
    vctInstances.reserve(kReservedInstances);
    vctAnimObjs.reserve(kReservedAnimObjs);
    vctRoutes.reserve(kReservedRoutes);
}

ObjectPackage::ObjectPackage(const ObjectPackage& other) : ObjectPackage() {
    *this = other;
}

ObjectPackage::~ObjectPackage() {
    // Instances and the flight loop must go before the resources they draw from.
    try {
        if (bActivated) {
            Deactivate();
        }
        objLoader.ClearCache();
    } catch (...) {
        // A destructor must not throw; whatever failed has been logged where it failed.
    }
}

void ObjectPackage::ForgetTerrain() {
    if (bActivated) {
        bTerrainStale = true;
        return;
    }
    for (Route& route : vctRoutes) {
        for (AnimLeg& leg : route.vctLegs) {
            std::vector<double>().swap(leg.vctAltitudes);
            std::vector<float>().swap(leg.vctPitches);
        }
    }
}

void ObjectPackage::Init(std::string strPathIn, std::string strNameIn, std::string strActiveDrefIn,
                         int intPrimeTimeIn) {
    strPath = std::move(strPathIn);
    strName = std::move(strNameIn);
    strActiveDref = std::move(strActiveDrefIn);
    intPrimeTime = intPrimeTimeIn;
}

void ObjectPackage::AddStaticObject(std::string strObjPath, double dblLat, double dblLon, double dblAlt,
                                    bool bAGL, double dblHeading, double dblPitch, double dblRoll) {
    vctObjPaths.push_back(std::move(strObjPath));
    vctObjLats.push_back(dblLat);
    vctObjLons.push_back(dblLon);
    vctObjAlts.push_back(dblAlt);
    vctObjAGL.push_back(bAGL);
    vctObjHeadings.push_back(dblHeading);
    vctObjPitches.push_back(dblPitch);
    vctObjRolls.push_back(dblRoll);
}

int ObjectPackage::AddRoute(std::string strObjPath, bool bOneWay, float fltMinSpawn, float fltMaxSpawn,
                            float fltProbeAltitude, float fltMinSpacing, std::string strSpawnFactor,
                            std::vector<double> vctLats, std::vector<double> vctLons,
                            std::vector<ParamGeneral> vctGenerals,
                            std::vector<std::vector<ParamDrefOp>> vctOps,
                            std::vector<ParamBranch> vctBranches) {
    CheckWaypointLists(vctLats, vctLons, vctGenerals, vctOps, vctBranches);
    Route route;
    route.fltProbeAltitude = fltProbeAltitude;
    route.fltMinSpawn = fltMinSpawn;
    route.fltMaxSpawn = fltMaxSpawn;
    route.fltSpawnTimer = 0.0f;
    route.strObjPath = std::move(strObjPath);
    route.strSpawnFactor = std::move(strSpawnFactor);
    route.fltMinSpacing = fltMinSpacing;
    route.bHighway = bOneWay;
    if (!bOneWay) {
        // A loop carries one object, spawned at once on the first animation frame.
        route.fltMinSpawn = 1.0f;
        route.fltMaxSpawn = 2.0f;
    }
    route.fltNextSpawn = FirstSpawnCountdown(route.fltMinSpawn, route.fltMaxSpawn);
    route.vctLegs = BuildLegs(vctLats, vctLons, vctGenerals, vctOps, vctBranches, !bOneWay);
    vctRoutes.push_back(std::move(route));
    return static_cast<int>(vctRoutes.size() - 1);
}

void ObjectPackage::AddTrain(std::vector<std::string> vctCarPathsIn, std::vector<double> vctSpacingsIn,
                             std::vector<double> vctLats, std::vector<double> vctLons,
                             std::vector<ParamGeneral> vctGenerals,
                             std::vector<std::vector<ParamDrefOp>> vctOps,
                             std::vector<ParamBranch> vctBranches) {
    CheckWaypointLists(vctLats, vctLons, vctGenerals, vctOps, vctBranches);
    // A train's route never spawns by the timer: the train itself puts its cars on it.
    Route route;
    route.fltProbeAltitude = -1.0f;
    route.fltMinSpawn = -1.0f;
    route.fltMaxSpawn = -1.0f;
    route.fltSpawnTimer = -1.0f;
    route.fltNextSpawn = -1.0f;
    route.bHighway = false;
    route.fltMinSpacing = 0.0f;
    route.vctLegs = BuildLegs(vctLats, vctLons, vctGenerals, vctOps, vctBranches, false);
    vctRoutes.push_back(std::move(route));

    Train train;
    train.ulRoute = vctRoutes.size() - 1;
    train.vctCarPaths = std::move(vctCarPathsIn);
    train.vctSpacings = std::move(vctSpacingsIn);
    train.bInitialized = false;
    vctTrains.push_back(std::move(train));
}

std::uint64_t ObjectPackage::AddInstance(std::string strObjPath, double dblLat, double dblLon, double dblAlt,
                                         bool bAGL, double dblHeading, double dblPitch, double dblRoll,
                                         bool bAsync, bool bListsWaiting, bool bShow) {
    Logger.Verbose("Attempting to load OBJ " + strObjPath);
    const auto line = mapObjectLines.find(strObjPath);
    ObjResource* pResource =
        objLoader.GetObj(PathFromUtf8(strObjPath), PathFromUtf8(strPath), dblLat, dblLon, bAsync,
                         strObjectsFile, line == mapObjectLines.end() ? 0 : line->second);
    if (pResource == nullptr) {
        return NoSlot;
    }
    // What a moving object waits for is told where routes give way to each other: only there can it be a
    // vehicle, and elsewhere the instances keep the datarefs they always had.
    ObjInstance instance(pResource, pResource->GetSoundRange(), bListsWaiting, GiveWayOn());

    std::uint64_t ulSlot;
    if (!dqFreeInstances.empty()) {
        // The most recently freed slot first.
        ulSlot = dqFreeInstances.back();
        vctInstances.at(ulSlot) = instance;
        dqFreeInstances.pop_back();
    } else {
        vctInstances.push_back(instance);
        ulSlot = vctInstances.size() - 1;
    }

    if (bAGL) {
        dblAlt += dblGetTerrainMSL(dblLat, dblLon, -1);
    }
    if (!bShow) {
        vctInstances[ulSlot].KeepPose(dblLat, dblLon, dblAlt, dblHeading, dblPitch, dblRoll);
        return ulSlot;
    }
    static const float kNoValues[ObjInstance::kDatarefCount + 2] = {};  // as many as a moving object lists
    vctInstances[ulSlot].SetPosition(dblLat, dblLon, dblAlt, dblHeading, dblPitch, dblRoll, kNoValues, 0.0,
                                     0.0);
    return ulSlot;
}
