// Routes giving way to each other where their roads cross, driven frame by frame through the stand-in
// simulator: busy roads crossing at right angles for twenty minutes, a train crossing a road, a road that
// runs along a stretch of another, and the switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/AircraftAvoidance.h"
#include "anim/Geometry.h"
#include "anim/GiveWay.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "support/AnimScene.h"

namespace {

using anim_test::AnimScene;
using anim_test::RouteSetup;
using anim_test::Wp;

constexpr float kDt = 0.1f;  // seconds per frame

std::int64_t StoppedClock() {
    return 0;
}

struct Mover {
    const AnimObj* obj;
    double dblEast, dblNorth;  // metres from the origin, where it was drawn
};

// Every object that moves along a route: the package's own and its trains' cars.
std::vector<Mover> Movers(const ObjectPackage& pkg) {
    std::vector<Mover> movers;
    auto add = [&movers](const AnimObj& obj) {
        Mover mover{&obj, 0.0, 0.0};
        anim_test::Local(obj.dblDrawnLat, obj.dblDrawnLon, &mover.dblEast, &mover.dblNorth);
        movers.push_back(mover);
    };
    for (const AnimObj& obj : pkg.vctAnimObjs) {
        if (obj.bActive && obj.IsShown(pkg)) {
            add(obj);
        }
    }
    for (const Train& train : pkg.vctTrains) {
        for (const AnimObj& car : train.vctCars) {
            add(car);
        }
    }
    return movers;
}

// What a run showed, over every frame.
struct Outcome {
    double dblClosest = 1e9;           // metres between two objects of different routes
    float fltLongestWait = 0.0f;       // seconds an object gave way without a break
    int intWaits = 0;                  // times an object began to give way
    double dblMostSpeedDrop = 0.0;     // m/s in one frame, of an object giving way
    std::vector<double> vctTravelled;  // per route: metres its objects drove in all
};

class GiveWayTest : public ::testing::Test {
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
        outcome.vctTravelled.assign(scene.pkg.vctRoutes.size(), 0.0);
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            std::vector<std::pair<double, double>> before;  // distance travelled and speed, by object
            for (const AnimObj& obj : scene.pkg.vctAnimObjs) {
                before.emplace_back(obj.dblDistTravelled, obj.fltSpeed);
            }
            simhost::RunFrame(kDt);
            for (std::size_t o = 0; o < scene.pkg.vctAnimObjs.size() && o < before.size(); ++o) {
                const AnimObj& obj = scene.pkg.vctAnimObjs[o];
                if (obj.dblDistTravelled < before[o].first) {
                    continue;  // the list moved up past a removed object: another object
                }
                if (obj.fltGiveWayRoom >= 0.0f) {
                    outcome.dblMostSpeedDrop =
                        std::max(outcome.dblMostSpeedDrop, before[o].second - obj.fltSpeed);
                }
                outcome.vctTravelled[obj.ulRoute] += obj.dblDistTravelled - before[o].first;
            }
            const std::vector<Mover> movers = Movers(scene.pkg);
            for (std::size_t a = 0; a < movers.size(); ++a) {
                const AnimObj& obj = *movers[a].obj;
                outcome.fltLongestWait = std::max(outcome.fltLongestWait, obj.fltGiveWayWait);
                outcome.intWaits += obj.fltGiveWayWait > 0.0f && obj.fltGiveWayWait <= kDt * 1.01f ? 1 : 0;
                for (std::size_t b = a + 1; b < movers.size(); ++b) {
                    if (movers[b].obj->ulRoute != obj.ulRoute) {
                        outcome.dblClosest =
                            std::min(outcome.dblClosest, std::hypot(movers[a].dblEast - movers[b].dblEast,
                                                                    movers[a].dblNorth - movers[b].dblNorth));
                    }
                }
            }
        }
        return outcome;
    }

    AnimScene scene;
};

// Two busy roads crossing at right angles, a car every 3 to 6 s on each at 36 km/h, for twenty minutes: no
// two cars of the two roads ever come within 2 m, no car gives way for as long as the release time, and both
// roads keep flowing. Switched off, the cars drive through each other.
TEST_F(GiveWayTest, BusyRoadsCrossingAtRightAnglesTakeTurns) {
    RouteSetup setup;
    setup.fltMinSpawn = 3.0f;
    setup.fltMaxSpawn = 6.0f;
    setup.fltMinSpacing = 8.0f;
    scene.AddRoute({Wp(-300, 0), Wp(300, 0)}, setup);
    scene.AddRoute({Wp(0, -300), Wp(0, 300)}, setup);
    scene.pkg.bSpacingEnabled = true;
    scene.pkg.intGiveWay = 1;
    Start();
    const Outcome on = Run(20.0 * 60.0);
    std::printf(
        "[ figures  ] closest %.2f m, longest wait %.1f s, %d waits, travelled %.0f m and %.0f m, "
        "sharpest braking %.2f m/s in a frame\n",
        on.dblClosest, on.fltLongestWait, on.intWaits, on.vctTravelled[0], on.vctTravelled[1],
        on.dblMostSpeedDrop);
    EXPECT_EQ(scene.pkg.giveWay.CrossingCount(), 1u);
    EXPECT_GE(on.dblClosest, 2.0);
    EXPECT_LT(on.fltLongestWait, kGiveWayRelease);
    EXPECT_GT(on.intWaits, 20);
    // Each road moved at least half of what it would have alone (a car every 4.5 s at 10 m/s).
    for (double dblTravelled : on.vctTravelled) {
        EXPECT_GT(dblTravelled, 0.5 * 1200.0 / 4.5 * 600.0);
    }
    EXPECT_LE(on.dblMostSpeedDrop, kAvoidDeceleration * kDt + 0.05);

    scene.pkg.intGiveWay = 0;
    const Outcome off = Run(5.0 * 60.0);
    EXPECT_LT(off.dblClosest, 2.0);
    EXPECT_EQ(off.intWaits, 0);
}

// A train of four cars on a loop that a busy road crosses twice: the train gives way and is given way to as
// a whole, so no car of the road comes within 2 m of any car of the train, and both keep going.
TEST_F(GiveWayTest, ATrainGivesWayAndIsGivenWayToAsAWhole) {
    RouteSetup setup;
    setup.fltMinSpawn = 3.0f;
    setup.fltMaxSpawn = 6.0f;
    setup.fltMinSpacing = 8.0f;
    scene.AddRoute({Wp(0, -300), Wp(0, 300)}, setup);
    scene.AddTrain({"loco.obj", "wagon.obj", "wagon.obj", "wagon.obj"}, {15.0, 15.0, 15.0},
                   {Wp(-150, -100), Wp(150, -100), Wp(150, 100), Wp(-150, 100)});
    scene.pkg.bSpacingEnabled = true;
    scene.pkg.intGiveWay = 1;
    Start();
    const Outcome on = Run(10.0 * 60.0);
    EXPECT_EQ(scene.pkg.giveWay.CrossingCount(), 2u);
    EXPECT_GE(on.dblClosest, 2.0);
    EXPECT_LT(on.fltLongestWait, kGiveWayRelease);
    EXPECT_GT(on.vctTravelled[0], 0.5 * 600.0 / 4.5 * 600.0);
    ASSERT_FALSE(scene.pkg.vctTrains.empty());
    ASSERT_FALSE(scene.pkg.vctTrains.front().vctCars.empty());
    EXPECT_GT(scene.pkg.vctTrains.front().vctCars.front().dblDistTravelled, 0.5 * 600.0 * 10.0);
}

// A car of one road stopped for good in the crossing (a stop of 1000 s on its waypoint there): the car of
// the other road waits before it, no longer than the release time, and then drives on.
TEST_F(GiveWayTest, ACarHeldForGoodIsReleasedAfterItsWait) {
    RouteSetup once;
    once.fltMinSpawn = 1000.0f;
    scene.AddRoute({Wp(-300, 0), Wp(0, 0, 36.0f, 1000.0f), Wp(300, 0)}, once);
    scene.AddRoute({Wp(0, -400), Wp(0, 300)}, once);
    scene.pkg.intGiveWay = 1;
    Start();
    Run(70.0);  // the first car stands in the crossing from 30 s on, the second before it from about 37 s
    ASSERT_EQ(scene.pkg.vctAnimObjs.size(), 2u);
    EXPECT_GT(scene.pkg.vctAnimObjs[1].fltGiveWayWait, 20.0f);
    EXPECT_LT(scene.pkg.vctAnimObjs[1].dblDistTravelled, 400.0);
    const Outcome released = Run(60.0);
    EXPECT_LT(released.fltLongestWait, kGiveWayRelease + kDt);
    EXPECT_GT(scene.pkg.vctAnimObjs[1].dblDistTravelled, 450.0);
}

// Giving way follows stopping for the aircraft unless the package says otherwise: off by default, on with
// the plugin-wide switch or the package's AVOID line, and GIVEWAY over both.
TEST_F(GiveWayTest, SwitchesDecideWhetherRoutesGiveWay) {
    struct Switches {
        bool bPref;
        int intAvoid;
        int intGiveWay;
        bool bGivesWay;
    };
    for (Switches s :
         {Switches{false, -1, -1, false}, Switches{true, -1, -1, true}, Switches{false, 1, -1, true},
          Switches{true, 0, -1, false}, Switches{false, -1, 1, true}, Switches{true, 1, 0, false}}) {
        AnimScene roads;
        RouteSetup setup;
        setup.fltMinSpawn = 3.0f;
        roads.AddRoute({Wp(-300, 0), Wp(300, 0)}, setup);
        roads.AddRoute({Wp(0, -300), Wp(0, 300)}, setup);
        roads.pkg.intAvoid = s.intAvoid;
        roads.pkg.intGiveWay = s.intGiveWay;
        PREF_bAvoid = s.bPref;
        simhost::SetAircraftPosition(anim_test::At(0, 5000).lat, anim_test::At(0, 5000).lon);
        roads.pkg.Activate();
        bool bWaited = false;
        for (int i = 0; i < 1200; ++i) {
            simhost::RunFrame(kDt);
            for (const AnimObj& obj : roads.pkg.vctAnimObjs) {
                bWaited = bWaited || obj.fltGiveWayRoom >= 0.0f;
            }
        }
        EXPECT_EQ(bWaited, s.bGivesWay) << s.bPref << " " << s.intAvoid << " " << s.intGiveWay;
    }
}

// A road that starts in the middle of a busy one (its first waypoint on the other's leg): it spawns only
// while the crossing there is free, so no new car appears on one of the busy road.
TEST_F(GiveWayTest, NothingSpawnsInACrossingAnotherRouteHolds) {
    RouteSetup busy;
    busy.fltMinSpawn = 2.0f;
    busy.fltMaxSpawn = 3.0f;
    RouteSetup branch;
    branch.fltMinSpawn = 1.0f;
    branch.fltMaxSpawn = 2.0f;
    scene.AddRoute({Wp(-300, 0), Wp(300, 0)}, busy);
    scene.AddRoute({Wp(0, 0), Wp(0, 300)}, branch);
    scene.pkg.intGiveWay = 1;
    Start();
    const Outcome on = Run(5.0 * 60.0);
    EXPECT_GE(on.dblClosest, 2.0);
    EXPECT_LT(on.fltLongestWait, kGiveWayRelease);
    EXPECT_GT(on.vctTravelled[1], 10 * 300.0);  // the new road still gets its turns: ten cars or more
}

}  // namespace
