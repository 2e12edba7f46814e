#include "support/TrafficScene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/Geometry.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"

namespace {

constexpr double kOriginLat = 47.0;  // degrees
constexpr double kOriginLon = 8.0;
// A route pair or loop covers 20 m west to 80 m east of its line, so with 120 m between lines
// neighbours stay 20 m apart.
constexpr double kLaneWidth = 120.0;    // metres between neighbouring routes
constexpr double kReturnOffset = 60.0;  // metres east of the northbound lane for the way back
constexpr double kLegLength = 250.0;    // metres per leg, roughly
constexpr double kZigzag = 20.0;        // metres east and west of the lane line
constexpr double kObjectGap = 30.0;     // metres between objects when they are placed
constexpr float kSpacing = 8.0f;        // metres, when spacing is on
constexpr float kSpeed = 50.0f;         // km/h
constexpr float kSlowSpeed = 20.0f;     // km/h on the leg in the middle of a route
constexpr int kCarsPerTrain = 10;
constexpr double kCarSpacing = 20.0;  // metres
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 30;

// Five parallel lists with one entry per waypoint, handed together to AddRoute or AddTrain. Points
// go in through AddPoint, which extends all five and so keeps their indexes matched.
struct Waypoints {
    std::vector<double> vctLats;
    std::vector<double> vctLons;
    std::vector<ParamGeneral> vctGenerals;
    std::vector<std::vector<ParamDrefOp>> vctOps;
    std::vector<ParamBranch> vctBranches;

    void Add(double dblEast, double dblNorth, float fltKmh) {
        double dblLat = 0.0;
        double dblLon = 0.0;
        GetWorldOffset(kOriginLat, kOriginLon, dblEast, dblNorth, &dblLat, &dblLon);
        AddPoint(dblLat, dblLon, fltKmh);
    }
    void AddPoint(double dblLat, double dblLon, float fltKmh) {
        vctLats.push_back(dblLat);
        vctLons.push_back(dblLon);
        ParamGeneral general;
        general.fltSpeed = fltKmh;
        vctGenerals.push_back(general);
        vctOps.emplace_back();
        vctBranches.emplace_back();
    }
    // A lane from north0 to north1 (either way) on the zigzag around east, legs of about 250 m.
    void AddLane(double dblEast, double dblNorth0, double dblNorth1, float fltKmh) {
        // Rounding up keeps the northward step at 250 m or less: 600 m becomes 3 legs of 200 m,
        // with 4 waypoints. At least one leg is made even when both ends are equal, which also
        // avoids dividing by zero below.
        int intLegs = std::max(1, static_cast<int>(std::ceil(std::fabs(dblNorth1 - dblNorth0) / kLegLength)));
        for (int i = 0; i <= intLegs; ++i) {
            double dblNorth = dblNorth0 + (dblNorth1 - dblNorth0) * i / intLegs;
            Add(dblEast + ((i % 2) == 0 ? -kZigzag : kZigzag), dblNorth, fltKmh);
        }
    }
    // The leg from the waypoint in the middle is slow: objects close up there and follow one another.
    void AddSlowLegInTheMiddle() { vctGenerals[vctGenerals.size() / 2].fltSpeed = kSlowSpeed; }
    // Needs at least one waypoint. Both operands are the literal 1, so the condition depends on no
    // dataref.
    void BranchAtLastTo(int intRoute) {
        ParamBranch& branch = vctBranches.back();
        branch.intRoute = intRoute;
        branch.strOperand1 = "1";
        branch.chrOperator = '=';
        branch.strOperand2 = "1";
    }
};

// Room for 30 m per object, but at least one leg: 50 objects get 1500 m, 5 objects get 250 m.
double LaneLength(int intObjects) {
    return std::max(kLegLength, intObjects * kObjectGap);
}

}  // namespace

TrafficScene::TrafficScene(const TrafficSetup& specIn) : setup(specIn) {
    simhost::Reset();
    PluginActivationWork().ForgetFrames();  // the fresh simulator counts its frames from the start again
    ClearDrefCacheForTests();
    simhost::SetLocalReference(kOriginLat, kOriginLon);
    simhost::SetViewPosition(kOriginLat + 1.0, kOriginLon, 0.0);  // far away: no sound copies
    InitCoordSystem(kOriginLat, kOriginLon);
    pkg.Init(TVO_BENCH_OBJECTS_DIR, "BenchTraffic", "", 0);
    pkg.dblOriginLat = kOriginLat;
    pkg.dblOriginLon = kOriginLon;
    BuildRoutes();
    pkg.bSpacingEnabled = setup.bSpacing;
    pkg.intAvoid = setup.intAvoid > 0 ? 1 : -1;
    pkg.intGiveWay = setup.intGiveWay;
    double dblAircraftLat = 0.0;
    double dblAircraftLon = 0.0;
    GetWorldOffset(kOriginLat, kOriginLon, 0.0, setup.intAvoid == 2 ? 125.0 : -5000.0, &dblAircraftLat,
                   &dblAircraftLon);
    simhost::SetAircraftPosition(dblAircraftLat, dblAircraftLon);
    if (setup.intAvoid == 3) {
        PlaceFarTargets();
    }

    pkg.Activate();
    // Only the benchmark places objects: no route spawns by its timer, except highways when asked.
    for (Route& route : pkg.vctRoutes) {
        if (!(setup.bSpawning && route.bHighway)) {
            route.fltNextSpawn = -1.0f;
        }
    }
    while (pkg.bProbing) {
        simhost::RunFrame(kFrame);
    }
    PlaceObjects();
    simhost::RunFrames(kWarmUpFrames, kFrame);
}

// 63 TCAS targets parked in a row 5 km south of the routes, 60 m apart.
void TrafficScene::PlaceFarTargets() {
    for (int intSlot = 1; intSlot < 64; ++intSlot) {
        double dblLat = 0.0, dblLon = 0.0, x = 0.0, y = 0.0, z = 0.0;
        GetWorldOffset(kOriginLat, kOriginLon, 60.0 * intSlot, -5000.0, &dblLat, &dblLon);
        XPLMWorldToLocal(dblLat, dblLon, 0.0, &x, &y, &z);
        simhost::SetDatarefElement("sim/cockpit2/tcas/targets/modeS_id", intSlot, intSlot);
        simhost::SetDatarefElement("sim/cockpit2/tcas/targets/position/x", intSlot, x);
        simhost::SetDatarefElement("sim/cockpit2/tcas/targets/position/y", intSlot, y);
        simhost::SetDatarefElement("sim/cockpit2/tcas/targets/position/z", intSlot, z);
        simhost::SetDatarefElement("sim/cockpit2/tcas/targets/position/weight_on_wheels", intSlot, 1);
    }
}

TrafficScene::~TrafficScene() {
    pkg.Deactivate();
}

// One object in 20 is a train car, rounded down; the rest fill highway pairs and loops in turn.
// With 1000 objects and 50 per route that is 50 cars in 5 trains and 950 others, on 7 highway
// pairs and 6 loops, the last pair holding 50 and 0.
void TrafficScene::BuildRoutes() {
    int intCars = setup.bTrains ? setup.intObjects / 20 : 0;
    int intLeft = setup.intObjects - intCars;
    // A limit of zero would leave intLeft unchanged and the loop below without an end.
    int intPerRoute = std::max(1, setup.intPerRoute);
    double dblEast = 0.0;
    bool bHighways = true;
    while (intLeft > 0) {
        if (bHighways) {
            int intFirst = std::min(intLeft, intPerRoute);
            int intSecond = std::min(intLeft - intFirst, intPerRoute);
            AddHighwayPair(dblEast, intFirst, intSecond);
            intLeft -= intFirst + intSecond;
        } else {
            int intObjects = std::min(intLeft, intPerRoute);
            AddLoop(dblEast, intObjects);
            intLeft -= intObjects;
        }
        bHighways = !bHighways;
        dblEast += kLaneWidth;
    }
    while (intCars > 0) {
        int intTrainCars = std::min(intCars, kCarsPerTrain);
        AddTrain(dblEast, intTrainCars);
        intCars -= intTrainCars;
        dblEast += kLaneWidth;
    }
}

// The second highway is built even when it gets no objects, because without spawning the first one
// branches into it.
void TrafficScene::AddHighwayPair(double dblEast, int intFirst, int intSecond) {
    double dblLength = LaneLength(std::max(intFirst, intSecond));
    float fltRouteSpacing = setup.bSpacing ? kSpacing : -1.0f;
    // The branch targets are the indexes the two routes are about to get, so they must be added in
    // this order with no other route between them.
    int intNorth = static_cast<int>(pkg.vctRoutes.size());
    int intSouth = intNorth + 1;
    // North on the lane; its last waypoint is where the way back starts, and the way back ends where the
    // way north starts, each branching into the other.
    Waypoints north;
    north.AddLane(dblEast, 0.0, dblLength, kSpeed);
    north.AddSlowLegInTheMiddle();
    Waypoints south;
    south.AddPoint(north.vctLats.back(), north.vctLons.back(), kSpeed);
    // Stops 125 m short of each end, leaving room for the legs that join the other highway. For
    // 1500 m it runs from 1375 down to 125 in 5 legs; at the minimum of 250 m both ends fall on
    // 125 and a single leg crosses the zigzag.
    south.AddLane(dblEast + kReturnOffset, dblLength - kLegLength / 2.0, kLegLength / 2.0, kSpeed);
    south.AddPoint(north.vctLats.front(), north.vctLons.front(), kSpeed);
    south.AddSlowLegInTheMiddle();
    // With spawning on there are no branches, so objects reach the end of the route and new ones
    // are spawned instead.
    if (!setup.bSpawning) {
        north.BranchAtLastTo(intSouth);
        south.BranchAtLastTo(intNorth);
    }
    float fltMinSpawn = setup.bSpawning ? 2.0f : -1.0f;
    float fltMaxSpawn = setup.bSpawning ? 4.0f : -1.0f;
    pkg.AddRoute("car.obj", true, fltMinSpawn, fltMaxSpawn, -1000.0f, fltRouteSpacing, "", north.vctLats,
                 north.vctLons, north.vctGenerals, north.vctOps, north.vctBranches);
    pkg.AddRoute("car.obj", true, fltMinSpawn, fltMaxSpawn, -1000.0f, fltRouteSpacing, "", south.vctLats,
                 south.vctLons, south.vctGenerals, south.vctOps, south.vctBranches);
    // One count per route, in the order the routes were added: PlaceObjects uses the position in
    // this list as the route index.
    vctRouteObjects.push_back(intFirst);
    vctRouteObjects.push_back(intSecond);
}

void TrafficScene::AddLoop(double dblEast, int intObjects) {
    // The way out, the way back and two crossings of nominally 60 m add up to the lane length: 50
    // objects need 1500 m, so each side is 690 m.
    double dblLength = std::max(kLegLength, LaneLength(intObjects) / 2.0 - kReturnOffset);
    Waypoints loop;
    loop.AddLane(dblEast, 0.0, dblLength, kSpeed);
    loop.AddLane(dblEast + kReturnOffset, dblLength, 0.0, kSpeed);
    loop.AddSlowLegInTheMiddle();
    pkg.AddRoute("bus.obj", false, -1.0f, -1.0f, -1000.0f, setup.bSpacing ? kSpacing : -1.0f, "",
                 loop.vctLats, loop.vctLons, loop.vctGenerals, loop.vctOps, loop.vctBranches);
    vctRouteObjects.push_back(intObjects);
}

// Needs at least one car: the spacing list holds one entry fewer than the cars, and its size would
// wrap round at zero. BuildRoutes passes 1 to 10.
void TrafficScene::AddTrain(double dblEast, int intCars) {
    Waypoints loop;
    loop.AddLane(dblEast, 0.0, 1000.0, 60.0f);
    loop.AddLane(dblEast + kReturnOffset, 1000.0, 0.0, 60.0f);
    std::vector<std::string> vctCars(1, "loco.obj");
    vctCars.resize(static_cast<std::size_t>(intCars), "wagon.obj");
    std::vector<double> vctSpacings(static_cast<std::size_t>(intCars - 1), kCarSpacing);
    pkg.AddTrain(vctCars, vctSpacings, loop.vctLats, loop.vctLons, loop.vctGenerals, loop.vctOps,
                 loop.vctBranches);
    // The cars come with the train, so there is nothing to place; the zero keeps the list in step
    // with the routes.
    vctRouteObjects.push_back(0);
}

void TrafficScene::PlaceObjects() {
    for (std::size_t r = 0; r < vctRouteObjects.size(); ++r) {
        PlaceOnRoute(r, vctRouteObjects[r]);
    }
}

// Puts each object in the middle of its equal share of the route: 50 objects on 1500 m stand at
// 15, 45, 75 m and so on. These targets only grow, so the search for the leg moves forward and
// never starts again.
void TrafficScene::PlaceOnRoute(std::size_t ulRoute, int intObjects) {
    const Route& route = pkg.vctRoutes[ulRoute];
    // Highways end in a short tail leg that no object reaches: leave it out.
    std::size_t ulLegs = route.bHighway ? route.vctLegs.size() - 1 : route.vctLegs.size();
    double dblTotal = 0.0;
    for (std::size_t l = 0; l < ulLegs; ++l) {
        dblTotal += route.vctLegs[l].dblLength;
    }
    std::size_t ulLeg = 0;
    double dblLegStart = 0.0;
    for (int k = 0; k < intObjects; ++k) {
        double dblAt = (k + 0.5) * dblTotal / intObjects;
        // The last usable leg is never passed, even if rounding puts the target at its end.
        while (ulLeg + 1 < ulLegs && dblAt >= dblLegStart + route.vctLegs[ulLeg].dblLength) {
            dblLegStart += route.vctLegs[ulLeg].dblLength;
            ++ulLeg;
        }
        const AnimLeg& leg = pkg.vctRoutes[ulRoute].vctLegs[ulLeg];
        AnimObj obj;
        // The leg's start is only a first position; the object's place along the leg is set below
        // through dblDistance.
        obj.intInstance =
            static_cast<int>(pkg.AddInstance(pkg.vctRoutes[ulRoute].strObjPath, leg.dblFromLat,
                                             leg.dblFromLon, 0.0, false, leg.fltHeading, 0.0, 0.0, false));
        obj.SetLeg(pkg, ulRoute, ulLeg);
        obj.bInCurve = false;
        obj.GetNextCurveRadius(pkg);
        // On the leg, short of the curve into the next one.
        double dblRoom = std::max(leg.dblLength - obj.fltCurveOffset - 1.0, 0.0);
        // Targets inside the curve are pulled back: on a 200 m leg with a curve offset of 15 m, an
        // object due at 190 m is put at 184. The room is never negative, as clamp needs its lower
        // bound not above the upper.
        obj.dblDistance = std::clamp(dblAt - dblLegStart, 0.0, dblRoom);
        obj.fltSpeed = leg.general.fltSpeed;
        pkg.vctAnimObjs.push_back(obj);
    }
}

void TrafficScene::RunFrame() {
    simhost::RunFrame(kFrame);
}

// Counts the same objects that RunFloorFrame draws: active ones on routes, and all train cars
// without a check. The benchmarks divide by this number to get the cost per object.
int TrafficScene::ObjectCount() const {
    int intCount = 0;
    for (const AnimObj& obj : pkg.vctAnimObjs) {
        intCount += obj.bActive ? 1 : 0;
    }
    for (const Train& train : pkg.vctTrains) {
        intCount += static_cast<int>(train.vctCars.size());
    }
    return intCount;
}

void TrafficScene::RunFloorFrame() {
    // A centimetre back and forth from frame to frame, so that every frame draws something new.
    double dblBack = (++ulFloorFrame % 2) * 0.01;
    for (const AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive) {
            FloorObject(obj, dblBack);
        }
    }
    for (const Train& train : pkg.vctTrains) {
        for (const AnimObj& car : train.vctCars) {
            FloorObject(car, dblBack);
        }
    }
}

// Does the least a drawn object needs: position on the leg, conversion to local coordinates and
// one call to set the instance. It works on local copies, leaving the object's own distance
// untouched.
void TrafficScene::FloorObject(const AnimObj& obj, double dblBack) {
    const AnimLeg& leg = pkg.vctRoutes[obj.ulRoute].vctLegs[obj.ulLeg];
    // An object at the very start of its leg stays at 0 instead of going before it.
    double dblAt = std::max(obj.dblDistance - dblBack, 0.0);
    double dblLat = 0.0;
    double dblLon = 0.0;
    double dblAlt = 0.0;
    float fltPitch = 0.0f;
    float fltHeading = 0.0f;
    leg.GetPosition(&dblAt, &dblLat, &dblLon, &dblAlt, &fltPitch, &fltHeading);

    XPLMDrawInfo_t info;
    info.structSize = sizeof(XPLMDrawInfo_t);
    double dblX = 0.0;
    double dblY = 0.0;
    double dblZ = 0.0;
    XPLMWorldToLocal(dblLat, dblLon, dblAlt, &dblX, &dblY, &dblZ);
    info.x = static_cast<float>(dblX);
    info.y = static_cast<float>(dblY);
    info.z = static_cast<float>(dblZ);
    info.pitch = fltPitch;
    info.heading = fltHeading;
    info.roll = 0.0f;
    AnimObj::ValueList values{};
    values[0] = static_cast<float>(obj.dblDistTravelled);
    values[1] = obj.fltSpeed;
    // Slots 2 to 11 take the first ten shared values, after distance and speed, so the list behind
    // spObjValues must exist and hold at least ten.
    std::copy_n(obj.spObjValues->begin(), 10, values.begin() + 2);
    XPLMInstanceSetPosition(pkg.vctInstances[static_cast<std::size_t>(obj.intInstance)].instRef, &info,
                            values.data());
}
