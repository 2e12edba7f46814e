// Traffic that stops for the user's aircraft, driven frame by frame through the stand-in simulator: where the
// aircraft stands (on the path ahead, beside it, behind the object, above it in flight) against each kind of
// route, a queue that forms behind the stopped object and dissolves when the aircraft leaves, a branch that
// leads away from the aircraft, and the switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/AircraftAvoidance.h"
#include "anim/Geometry.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "support/AnimScene.h"

namespace {

using anim_test::AnimScene;
using anim_test::RouteSetup;
using anim_test::Waypoint;
using anim_test::Wp;

constexpr float kDt = 0.1f;  // seconds per frame
const char* const kAgl = "sim/flightmodel/position/y_agl";

std::int64_t StoppedClock() {
    return 0;
}

// The stand-in's aircraft: the larger of its half span and half length, plus the default clearance.
double AircraftRadius() {
    return std::max(simhost::GetDataref("sim/aircraft/view/acf_size_x"),
                    simhost::GetDataref("sim/aircraft/view/acf_size_z")) +
           kDefaultAvoidClearance;
}

void PlaceAircraft(double east, double north, double agl = 0.0) {
    anim_test::LatLon at = anim_test::At(east, north);
    simhost::SetAircraftPosition(at.lat, at.lon);
    simhost::SetDataref(kAgl, agl);
}

double DistanceToAircraft(const AnimObj& obj) {
    return GetWorldDistance(obj.dblDrawnLat, obj.dblDrawnLon,
                            simhost::GetDataref("sim/flightmodel/position/latitude"),
                            simhost::GetDataref("sim/flightmodel/position/longitude"));
}

// Every object that moves along a route: the package's own and its trains' cars.
std::vector<const AnimObj*> Movers(const ObjectPackage& pkg) {
    std::vector<const AnimObj*> movers;
    for (const AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive) {
            movers.push_back(&obj);
        }
    }
    for (const Train& train : pkg.vctTrains) {
        for (const AnimObj& car : train.vctCars) {
            movers.push_back(&car);
        }
    }
    return movers;
}

// What a run showed: how close any object came to the aircraft, how far the first object travelled, and
// whether any waited for the aircraft.
struct Outcome {
    double dblClosest = 1e9;  // metres
    double dblTravelled = 0.0;
    bool bWaited = false;
};

class AircraftAvoidanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetActivationClock(&StoppedClock);
        PREF_bAvoid = false;
    }
    void TearDown() override {
        SetActivationClock(nullptr);
        PREF_bAvoid = false;
    }

    void Start() {
        scene.pkg.Activate();
        simhost::RunFrame(kDt);  // probing
    }

    Outcome Run(double seconds) {
        Outcome outcome;
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            simhost::RunFrame(kDt);
            for (const AnimObj* obj : Movers(scene.pkg)) {
                outcome.dblClosest = std::min(outcome.dblClosest, DistanceToAircraft(*obj));
                outcome.bWaited = outcome.bWaited || obj->bWaitingForAircraft;
            }
        }
        std::vector<const AnimObj*> movers = Movers(scene.pkg);
        if (!movers.empty()) {
            outcome.dblTravelled = movers.front()->dblDistTravelled;
        }
        return outcome;
    }

    AnimScene scene;
};

enum class Kind { Highway, Loop, Train, Gondola };
enum class Place { Ahead, Beside, Behind, Flying };

struct Case {
    Kind kind;
    Place place;
    bool bStops;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    const char* kinds[] = {"Highway", "Loop", "Train", "Gondola"};
    const char* places[] = {"Ahead", "Beside", "Behind", "Flying"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) + places[static_cast<int>(info.param.place)];
}

class AircraftPlaces : public AircraftAvoidanceTest, public ::testing::WithParamInterface<Case> {};

// A road 600 m north from the origin at 36 km/h; the loop comes back 20 m east of it. The aircraft stands
// 200 m up the road, 45 m west of it (clear of its circle), 12 m behind the object's start (inside its
// circle, but behind), or 200 m up the road 200 m above it.
TEST_P(AircraftPlaces, StopsOnlyForAnAircraftOnTheGroundOnThePathAhead) {
    const Case c = GetParam();
    std::vector<Waypoint> road = {Wp(0, 0), Wp(0, 600)};
    if (c.kind != Kind::Highway) {
        road = {Wp(0, 0), Wp(0, 600), Wp(20, 600), Wp(20, -40), Wp(0, -40)};
    }
    RouteSetup setup;
    setup.fltMinSpawn = 100.0f;  // one object at the first frame
    setup.bOneWay = c.kind == Kind::Highway;
    if (c.kind == Kind::Gondola) {
        for (Waypoint& wp : road) {
            wp.general.bGondola = true;
        }
    }
    if (c.kind == Kind::Train) {
        scene.AddTrain({"loco.obj", "wagon.obj"}, {15.0}, road);
    } else {
        scene.AddRoute(road, setup);
    }
    scene.pkg.intAvoid = 1;
    switch (c.place) {
        case Place::Ahead:
            PlaceAircraft(0, 200);
            break;
        case Place::Beside:
            PlaceAircraft(-45, 200);
            break;
        case Place::Behind:
            PlaceAircraft(0, -12);
            break;
        case Place::Flying:
            PlaceAircraft(0, 200, 200.0);
            break;
    }
    Start();
    // 30 s at 10 m/s: a free object passes the aircraft's place and is more than 250 m on.
    Outcome outcome = Run(30.0);
    if (c.bStops) {
        EXPECT_TRUE(outcome.bWaited);
        EXPECT_LT(outcome.dblTravelled, 200.0);
        EXPECT_GE(outcome.dblClosest, AircraftRadius() - 0.5);  // never inside the aircraft's circle
        EXPECT_LT(Movers(scene.pkg).front()->fltSpeed, 0.01f);  // standing
    } else {
        EXPECT_FALSE(outcome.bWaited);
        EXPECT_GT(outcome.dblTravelled, 250.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndPlaces, AircraftPlaces,
    ::testing::Values(Case{Kind::Highway, Place::Ahead, true}, Case{Kind::Highway, Place::Beside, false},
                      Case{Kind::Highway, Place::Behind, false}, Case{Kind::Highway, Place::Flying, false},
                      Case{Kind::Loop, Place::Ahead, true}, Case{Kind::Loop, Place::Beside, false},
                      Case{Kind::Loop, Place::Behind, false}, Case{Kind::Loop, Place::Flying, false},
                      Case{Kind::Train, Place::Ahead, true}, Case{Kind::Train, Place::Beside, false},
                      Case{Kind::Train, Place::Behind, false}, Case{Kind::Train, Place::Flying, false},
                      // A gondola hangs from its cable: an aircraft on the ground stops it nowhere.
                      Case{Kind::Gondola, Place::Ahead, false}, Case{Kind::Gondola, Place::Beside, false},
                      Case{Kind::Gondola, Place::Behind, false}, Case{Kind::Gondola, Place::Flying, false}),
    Name);

// Cars every 3 s on a road with a minimum spacing of 8 m queue behind the first, which stands before the
// aircraft; when the aircraft has gone, they all drive on through its place.
TEST_F(AircraftAvoidanceTest, AQueueFormsBehindTheStoppedCarAndDissolvesWhenTheAircraftLeaves) {
    RouteSetup setup;
    setup.fltMinSpawn = 3.0f;
    setup.fltMinSpacing = 8.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 1000)}, setup);
    scene.pkg.bSpacingEnabled = true;
    scene.pkg.intAvoid = 1;
    PlaceAircraft(0, 300);
    Start();
    Outcome parked = Run(60.0);
    EXPECT_GE(parked.dblClosest, AircraftRadius() - 0.5);

    std::vector<double> standing;  // metres south of the aircraft
    for (const AnimObj* obj : Movers(scene.pkg)) {
        if (obj->fltSpeed < 0.05f) {
            standing.push_back(DistanceToAircraft(*obj));
        }
    }
    std::sort(standing.begin(), standing.end());
    ASSERT_GE(standing.size(), 4u);
    // The first stands at the edge of the circle, each of the others a spacing or more behind the one ahead.
    EXPECT_NEAR(standing[0], AircraftRadius(), 1.0);
    for (std::size_t i = 1; i < standing.size(); ++i) {
        EXPECT_GT(standing[i] - standing[i - 1], 6.0) << "car " << i << " of the queue";
    }

    PlaceAircraft(500, 300);  // taxied away, 500 m east
    Outcome gone = Run(60.0);
    EXPECT_FALSE(gone.bWaited);
    int intPastTheSpot = 0;
    for (const AnimObj* obj : Movers(scene.pkg)) {
        EXPECT_GT(obj->fltSpeed, 1.0f);
        double east = 0.0, north = 0.0;
        anim_test::Local(obj->dblDrawnLat, obj->dblDrawnLon, &east, &north);
        intPastTheSpot += north > 300.0 ? 1 : 0;
    }
    EXPECT_GE(intPastTheSpot, 3);
}

// An aircraft parked on the road's first waypoint: a car spawned there would stand inside it, so the road
// spawns nothing until the aircraft has gone, and then at once.
TEST_F(AircraftAvoidanceTest, NoObjectSpawnsUnderAnAircraftParkedOnTheFirstWaypoint) {
    RouteSetup setup;
    setup.fltMinSpawn = 3.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 1000)}, setup);
    scene.pkg.intAvoid = 1;
    PlaceAircraft(0, 10);
    Start();
    Outcome parked = Run(30.0);
    EXPECT_TRUE(Movers(scene.pkg).empty());
    EXPECT_GE(parked.dblClosest, AircraftRadius() - 0.5);

    PlaceAircraft(500, 10);  // taxied away, 500 m east
    Outcome gone = Run(30.0);
    EXPECT_FALSE(gone.bWaited);
    EXPECT_GT(gone.dblTravelled, 100.0);
}

// The way a car stops, on roads that make it hard: a fast road (braking no harder than 2.5 m/s² in any frame,
// coming to rest short of the circle), a slow road that passes 3 m inside the circle beside the aircraft
// (it must wait although it never heads for the aircraft), and a highway of 5 m legs (the car starts braking
// at least its braking distance before the circle, though the circle lies many legs ahead).
TEST_F(AircraftAvoidanceTest, CarsBrakeEvenlyAndStandShortOfTheCircleOnEveryKindOfRoad) {
    struct RoadCase {
        const char* szName;
        float fltKmh;
        double dblAside;  // metres between the road and the aircraft's reference point, east
        double dblLeg;    // metres per leg
    };
    const double dblRadius = AircraftRadius();
    const RoadCase cases[] = {
        {"fast road", 72.0f, 0.0, 600.0},
        {"slow road 3 m inside the circle", 10.0f, dblRadius - 3.0, 600.0},
        {"highway of 5 m legs", 54.0f, 0.0, 5.0},
    };
    for (const RoadCase& c : cases) {
        AnimScene road;
        RouteSetup setup;
        setup.fltMinSpawn = 1000.0f;
        std::vector<Waypoint> points;
        for (double north = 0.0; north <= 600.0 + 1e-9; north += c.dblLeg) {
            points.push_back(Wp(0, north, c.fltKmh));
        }
        road.AddRoute(points, setup);
        road.pkg.intAvoid = 1;
        PlaceAircraft(c.dblAside, 200);
        road.pkg.Activate();
        simhost::RunFrame(kDt);

        const double dblTop = c.fltKmh / 3.6;
        float fltLast = -1.0f;
        double dblFirstWaitGap = -1.0;  // metres from the circle when the car first waited
        double dblClosest = 1e9;
        for (int i = 0; i < 1500; ++i) {
            simhost::RunFrame(kDt);
            const AnimObj& car = road.pkg.vctAnimObjs.front();
            if (fltLast >= 0.0f) {
                EXPECT_LE(fltLast - car.fltSpeed, kAvoidDeceleration * kDt * 1.1 + 0.01)
                    << c.szName << ", frame " << i;
            }
            fltLast = car.fltSpeed;
            const double dblDistance = DistanceToAircraft(car);
            dblClosest = std::min(dblClosest, dblDistance);
            if (car.bWaitingForAircraft && dblFirstWaitGap < 0.0) {
                double east = 0.0, north = 0.0;
                anim_test::Local(car.dblDrawnLat, car.dblDrawnLon, &east, &north);
                const double dblEdge = 200.0 - std::sqrt(dblRadius * dblRadius - c.dblAside * c.dblAside);
                dblFirstWaitGap = dblEdge - north;
            }
        }
        const AnimObj& car = road.pkg.vctAnimObjs.front();
        EXPECT_LT(car.fltSpeed, 0.05f) << c.szName << ": at rest";
        EXPECT_GE(dblClosest, std::min(dblRadius, c.dblAside + 1.0) - 0.5)
            << c.szName << ": short of the circle";
        EXPECT_GE(dblFirstWaitGap, dblTop * dblTop / (2.0 * kAvoidDeceleration) - 0.5)
            << c.szName << ": waiting starts a braking distance before the circle";
    }
}

// An aircraft standing exactly on a road's first waypoint: nothing spawns under it, however the road is made.
TEST_F(AircraftAvoidanceTest, NothingSpawnsUnderAnAircraftExactlyOnTheFirstWaypoint) {
    for (bool bHighway : {true, false}) {
        AnimScene road;
        RouteSetup setup;
        setup.fltMinSpawn = 3.0f;
        setup.bOneWay = bHighway;
        road.AddRoute({Wp(0, 0), Wp(0, 300), Wp(40, 300)}, setup);
        road.pkg.intAvoid = 1;
        PlaceAircraft(0, 0);
        road.pkg.Activate();
        simhost::RunFrames(300, kDt);
        int intAlive = 0;
        for (const AnimObj& obj : road.pkg.vctAnimObjs) {
            intAlive += obj.bActive ? 1 : 0;
        }
        EXPECT_EQ(intAlive, 0) << (bHighway ? "highway" : "loop");
    }
}

// The road forks 100 m on: a branch taken there (chance 1) leads east, away from an aircraft on the straight
// road; without the branch the object stops.
TEST_F(AircraftAvoidanceTest, ABranchLeadingAwayFromTheAircraftIsNotBlocked) {
    for (float fltChance : {1.0f, 0.0f}) {
        AnimScene fork;
        RouteSetup setup;
        setup.fltMinSpawn = 100.0f;
        std::vector<Waypoint> main = {Wp(0, 0), Wp(0, 100), Wp(0, 600)};
        main[1].branch.intRoute = 1;
        main[1].branch.fltChance = fltChance;
        main[1].branch.strOperand1 = "0";
        main[1].branch.chrOperator = '>';
        main[1].branch.strOperand2 = "1";  // never taken as a condition
        fork.AddRoute(main, setup);
        RouteSetup east;
        fork.AddRoute({Wp(0, 100), Wp(600, 100)}, east);
        fork.pkg.intAvoid = 1;
        PlaceAircraft(0, 250);
        fork.pkg.Activate();
        simhost::RunFrame(kDt);
        bool bWaited = false;
        for (int i = 0; i < 300; ++i) {
            simhost::RunFrame(kDt);
            bWaited = bWaited || fork.pkg.vctAnimObjs.front().bWaitingForAircraft;
        }
        const AnimObj& car = fork.pkg.vctAnimObjs.front();
        if (fltChance > 0.5f) {
            EXPECT_FALSE(bWaited);
            EXPECT_EQ(car.ulRoute, 1u);
            EXPECT_GT(car.dblDistTravelled, 250.0);
        } else {
            EXPECT_TRUE(bWaited);
            EXPECT_LT(car.dblDistTravelled, 250.0);
        }
    }
}

// Off (the default), an aircraft on the road stops nothing and no object is marked; the plugin-wide switch
// turns it on for a package without a say of its own, and a package that says no stays off.
TEST_F(AircraftAvoidanceTest, SwitchesDecideWhetherTrafficStops) {
    struct Switches {
        bool bPref;
        int intPackage;
        bool bStops;
    };
    for (Switches s : {Switches{false, -1, false}, Switches{true, -1, true}, Switches{true, 0, false},
                       Switches{false, 1, true}}) {
        AnimScene road;
        RouteSetup setup;
        setup.fltMinSpawn = 100.0f;
        road.AddRoute({Wp(0, 0), Wp(0, 600)}, setup);
        road.pkg.intAvoid = s.intPackage;
        PREF_bAvoid = s.bPref;
        PlaceAircraft(0, 200);
        road.pkg.Activate();
        simhost::RunFrame(kDt);
        simhost::RunFrames(300, kDt);
        const AnimObj& car = road.pkg.vctAnimObjs.front();
        EXPECT_EQ(car.dblDistTravelled < 200.0, s.bStops) << s.bPref << " " << s.intPackage;
        // Every moving object carries the waiting value; it is 1 only where it stops. Where traffic stops,
        // its routes give way to each other too, and the objects also say what they wait for.
        const std::vector<simhost::InstanceInfo> instances = simhost::Instances();
        ASSERT_EQ(instances.size(), 1u);
        ASSERT_EQ(instances[0].datarefs.size(), s.bStops ? 14u : 13u);
        EXPECT_EQ(instances[0].datarefs[12], kWaitingDataref);
        EXPECT_EQ(instances[0].values[12], s.bStops ? 1.0f : 0.0f);
        if (s.bStops) {
            EXPECT_EQ(instances[0].datarefs[13], kWaitingForDataref);
            EXPECT_EQ(instances[0].values[13], static_cast<float>(AnimObj::kWaitingForUser));
        }
    }
}

}  // namespace
