#include "support/AnimScene.h"

#include "core/PluginPrefs.h"

#include "anim/ActivationWork.h"
#include "anim/Geometry.h"
#include "anim/TerrainProbe.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "simobjects/InstanceBudget.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace anim_test {

LatLon At(double east, double north) {
    LatLon point;
    GetWorldOffset(kOriginLat, kOriginLon, east, north, &point.lat, &point.lon);
    return point;
}

// Sets the reference point again on each call, so the result counts from the scene origin even if
// other code has moved it.
void Local(double lat, double lon, double* east, double* north) {
    InitCoordSystem(kOriginLat, kOriginLon);
    ToLocal(lat, lon, east, north);
}

Waypoint Wp(double east, double north, float kmh, float wait, bool reverse) {
    Waypoint wp;
    wp.east = east;
    wp.north = north;
    wp.general.fltSpeed = kmh;
    wp.general.fltWaitTime = wait;
    wp.general.bReverse = reverse;
    return wp;
}

namespace {

struct WaypointLists {
    std::vector<double> vctLats;
    std::vector<double> vctLons;
    std::vector<ParamGeneral> vctGenerals;
    std::vector<std::vector<ParamDrefOp>> vctOps;
    std::vector<ParamBranch> vctBranches;
};

// Adds one entry per waypoint to all five lists, so an index means the same waypoint in each.
WaypointLists Split(const std::vector<Waypoint>& waypoints) {
    WaypointLists lists;
    for (const Waypoint& wp : waypoints) {
        LatLon point = At(wp.east, wp.north);
        lists.vctLats.push_back(point.lat);
        lists.vctLons.push_back(point.lon);
        lists.vctGenerals.push_back(wp.general);
        lists.vctOps.push_back(wp.ops);
        lists.vctBranches.push_back(wp.branch);
    }
    return lists;
}

}  // namespace

AnimScene::AnimScene() {
    // The plugin's terrain probe, kept from one leg to the next, belongs to the simulator of the test before;
    // the plugin gives it back when it stops, which a test's scene does not do.
    ReleaseTerrainProbe();
    // So do the instances a test's deactivation left to later frames.
    PluginInstanceBudget().ReleaseAll();
    PluginInstanceBudget().Grant(InstanceBudget::kUnlimited);
    simhost::Reset();
    // The test data stands for the X-Plane folder, which the plugin names its object files relative to.
    simhost::SetRootPath(TestDataPath(".").string());
    PREF_strXPPath = simhost::RootPath();
    PluginActivationWork().ForgetFrames();  // the fresh simulator counts its frames from the start again
    ClearDrefCacheForTests();
    captured_log::Start();
    simhost::SetLocalReference(kOriginLat, kOriginLon);
    // The viewer far away, so no sound copies are involved.
    simhost::SetViewPosition(kOriginLat + 1.0, kOriginLon, 0.0);
    InitCoordSystem(kOriginLat, kOriginLon);
    pkg.Init(TestDataPath("anim").string(), "AnimTestPackage", "", 0);
    pkg.dblOriginLat = kOriginLat;
    pkg.dblOriginLon = kOriginLon;
}

// Destroys the instances only while the package is not activated.
AnimScene::~AnimScene() {
    if (!pkg.bActivated) {
        for (ObjInstance& instance : pkg.vctInstances) {
            instance.Destroy();
        }
    }
}

int AnimScene::AddRoute(const std::vector<Waypoint>& waypoints, const RouteSetup& setup) {
    WaypointLists lists = Split(waypoints);
    // Zero also switches spacing on; a negative value leaves the package-wide flag as earlier
    // routes set it.
    if (setup.fltMinSpacing >= 0.0f) {
        pkg.bSpacingEnabled = true;  // as the file reader does for a route with a minimum spacing
    }
    return pkg.AddRoute(setup.strObjPath, setup.bOneWay, setup.fltMinSpawn, setup.fltMaxSpawn,
                        setup.fltProbeAltitude, setup.fltMinSpacing, setup.strSpawnFactor, lists.vctLats,
                        lists.vctLons, lists.vctGenerals, lists.vctOps, lists.vctBranches);
}

void AnimScene::AddTrain(const std::vector<std::string>& cars, const std::vector<double>& spacings,
                         const std::vector<Waypoint>& waypoints) {
    WaypointLists lists = Split(waypoints);
    pkg.AddTrain(cars, spacings, lists.vctLats, lists.vctLons, lists.vctGenerals, lists.vctOps,
                 lists.vctBranches);
}

// Call once per scene, because probing a leg again appends to its altitude cache instead of
// replacing it.
void AnimScene::ProbeAll() {
    for (Route& route : pkg.vctRoutes) {
        // A hint of -1 makes each route start with a fresh terrain query; after that, the last
        // altitude of one leg is the hint for the next.
        double dblHint = -1.0;
        for (AnimLeg& leg : route.vctLegs) {
            dblHint = leg.GetAltitudes(dblHint);
        }
    }
}

// Needs a route with at least one leg, otherwise at() throws. The object refers to its instance by
// index and starts on leg 0.
AnimObj AnimScene::MakeObject(int route, const std::string& objPath) {
    const AnimLeg& first = pkg.vctRoutes.at(static_cast<std::size_t>(route)).vctLegs.at(0);
    AnimObj obj;
    obj.intInstance = static_cast<int>(pkg.AddInstance(objPath, first.dblFromLat, first.dblFromLon, 0.0,
                                                       false, first.fltHeading, 0.0, 0.0, false));
    obj.SetLeg(pkg, static_cast<std::size_t>(route), 0);
    obj.SetCurve(pkg);
    // Starts the object outside a curve, whatever SetCurve left in the flag.
    obj.bInCurve = false;
    obj.GetNextCurveRadius(pkg);
    return obj;
}

// Sums over all instances the host lists, so an unchanged total between two calls shows that
// nothing was moved.
int TotalPositionUpdates() {
    int intTotal = 0;
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        intTotal += info.positionUpdates;
    }
    return intTotal;
}

}  // namespace anim_test
