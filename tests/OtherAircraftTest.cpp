// Traffic that stops for the other aircraft on the ground, as X-Plane publishes them: the TCAS target arrays
// and the multiplayer slots. Which aircraft count (on the ground, in a filled slot, once when both sources
// hold it), and a road's cars stopping short of a parked one, queueing, and driving on when it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/AircraftAvoidance.h"
#include "anim/Geometry.h"
#include "anim/GroundAircraft.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "support/AnimScene.h"

namespace {

using anim_test::AnimScene;
using anim_test::RouteSetup;
using anim_test::Wp;

constexpr float kDt = 0.1f;
const char* const kTcas = "sim/cockpit2/tcas/targets/";

std::int64_t StoppedClock() {
    return 0;
}

// The simulator's local frame at a point east and north of the scene's origin, height metres over the ground.
void LocalAt(double east, double north, double height, double* x, double* y, double* z) {
    const anim_test::LatLon at = anim_test::At(east, north);
    XPLMWorldToLocal(at.lat, at.lon, 0.0, x, y, z);
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    XPLMProbeInfo_t info;
    info.structSize = sizeof(info);
    if (XPLMProbeTerrainXYZ(probe, static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*z),
                            &info) == xplm_ProbeHitTerrain) {
        *y = static_cast<double>(info.locationY);
    }
    XPLMDestroyProbe(probe);
    *y += height;
}

void Tcas(const std::string& name, int slot, double value) {
    simhost::SetDatarefElement(kTcas + name, slot, value);
}

// A TCAS target in a slot; id 0 empties it.
void PlaceTcas(int slot, int id, double east, double north, bool onWheels, double span = 0.0) {
    double x = 0.0, y = 0.0, z = 0.0;
    LocalAt(east, north, 0.0, &x, &y, &z);
    Tcas("modeS_id", slot, id);
    Tcas("position/x", slot, x);
    Tcas("position/y", slot, y);
    Tcas("position/z", slot, z);
    Tcas("position/weight_on_wheels", slot, onWheels ? 1 : 0);
    Tcas("wake/wing_span_m", slot, span);
}

// A multiplayer slot (1 to 19) with its gear down or up, height metres over the ground.
void PlaceMultiplayer(int plane, double east, double north, bool gearDown, double height = 0.0) {
    double x = 0.0, y = 0.0, z = 0.0;
    LocalAt(east, north, height, &x, &y, &z);
    const std::string prefix = "sim/multiplayer/position/plane" + std::to_string(plane);
    simhost::SetDataref(prefix + "_x", x);
    simhost::SetDataref(prefix + "_y", y);
    simhost::SetDataref(prefix + "_z", z);
    simhost::SetDatarefElement(prefix + "_gear_deploy", 0, gearDown ? 1.0 : 0.0);
}

class OtherAircraftTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetActivationClock(&StoppedClock);
        PREF_bAvoid = false;
        // The user's aircraft flies high above: only the others are in the way.
        simhost::SetDataref("sim/flightmodel/position/y_agl", 500.0);
    }
    void TearDown() override {
        SetActivationClock(nullptr);
        PREF_bAvoid = false;
    }
    AnimScene scene;
};

struct SourceCase {
    const char* szName;
    void (*place)();
    std::vector<AircraftSource> expected;
    double dblHalfSize;  // of the first one listed
};

TEST_F(OtherAircraftTest, OnlyAircraftOnTheGroundInFilledSlotsCountAndEachOnce) {
    const SourceCase cases[] = {
        {"a TCAS target on its wheels",
         [] { PlaceTcas(3, 0xABC, 0, 100, true, 36.0); },
         {AircraftSource::Tcas},
         18.0},
        {"a TCAS target of no span",
         [] { PlaceTcas(3, 0xABC, 0, 100, true); },
         {AircraftSource::Tcas},
         kDefaultAircraftHalfSize},
        {"a TCAS target in the air", [] { PlaceTcas(3, 0xABC, 0, 100, false); }, {}, 0.0},
        {"an empty TCAS slot", [] { PlaceTcas(3, 0, 0, 100, true); }, {}, 0.0},
        {"slot 0, the user's own", [] { PlaceTcas(0, 0xABC, 0, 100, true); }, {}, 0.0},
        {"a multiplayer aircraft with its gear down",
         [] { PlaceMultiplayer(2, 0, 100, true); },
         {AircraftSource::Multiplayer},
         kDefaultAircraftHalfSize},
        {"one with its gear up", [] { PlaceMultiplayer(2, 0, 100, false); }, {}, 0.0},
        {"one with its gear down 100 m up", [] { PlaceMultiplayer(2, 0, 100, true, 100.0); }, {}, 0.0},
        {"one aircraft in both",
         [] {
             PlaceTcas(3, 0xABC, 0, 100, true, 36.0);
             PlaceMultiplayer(2, 0, 100, true);
         },
         {AircraftSource::Tcas},
         18.0},
        {"two aircraft, one in each",
         [] {
             PlaceTcas(3, 0xABC, 0, 100, true, 36.0);
             PlaceMultiplayer(2, 0, 160, true);
         },
         {AircraftSource::Tcas, AircraftSource::Multiplayer},
         18.0},
    };
    for (const SourceCase& c : cases) {
        AnimScene world;
        RouteSetup setup;
        world.AddRoute({Wp(0, 0), Wp(0, 600)}, setup);
        world.pkg.intAvoid = 1;
        simhost::SetDataref("sim/flightmodel/position/y_agl", 500.0);
        c.place();
        world.pkg.Activate();
        simhost::RunFrame(kDt);
        const std::vector<GroundAircraft>& list = AircraftOnTheGround();
        std::vector<AircraftSource> sources;
        for (const GroundAircraft& aircraft : list) {
            sources.push_back(aircraft.source);
        }
        EXPECT_EQ(sources, c.expected) << c.szName;
        if (!list.empty()) {
            EXPECT_DOUBLE_EQ(list.front().dblHalfSize, c.dblHalfSize) << c.szName;
            double east = 0.0, north = 0.0;
            anim_test::Local(list.front().dblLat, list.front().dblLon, &east, &north);
            EXPECT_NEAR(east, 0.0, 0.5) << c.szName;
            EXPECT_NEAR(north, 100.0, 0.5) << c.szName;
        }
    }
}

// An aircraft parked across a road 300 m up, published by either source: the cars stop short of its circle
// and queue; when it leaves (its slot emptied, its gear up as it takes off) they drive on; with stopping off
// they drive through.
TEST_F(OtherAircraftTest, CarsStopShortOfAParkedAircraftQueueAndDriveOnWhenItLeaves) {
    struct Case {
        const char* szName;
        void (*park)();
        void (*leave)();
        double dblRadius;
    };
    const Case cases[] = {
        {"TCAS", [] { PlaceTcas(5, 0x123, 0, 300, true, 30.0); }, [] { PlaceTcas(5, 0, 0, 300, true); },
         15.0 + kDefaultAvoidClearance},
        {"multiplayer", [] { PlaceMultiplayer(7, 0, 300, true); }, [] { PlaceMultiplayer(7, 0, 300, false); },
         kDefaultAircraftHalfSize + kDefaultAvoidClearance},
    };
    for (const Case& c : cases) {
        for (int intAvoid : {1, 0}) {
            AnimScene road;
            RouteSetup setup;
            setup.fltMinSpawn = 3.0f;
            setup.fltMinSpacing = 8.0f;
            road.AddRoute({Wp(0, 0), Wp(0, 1000)}, setup);
            road.pkg.bSpacingEnabled = true;
            road.pkg.intAvoid = intAvoid;
            simhost::SetDataref("sim/flightmodel/position/y_agl", 500.0);
            c.park();
            road.pkg.Activate();
            double dblNorthmost = -1e9;
            for (int i = 0; i < 600; ++i) {
                simhost::RunFrame(kDt);
                for (const AnimObj& obj : road.pkg.vctAnimObjs) {
                    if (obj.bActive) {
                        double east = 0.0, north = 0.0;
                        anim_test::Local(obj.dblDrawnLat, obj.dblDrawnLon, &east, &north);
                        dblNorthmost = std::max(dblNorthmost, north);
                    }
                }
            }
            if (intAvoid == 0) {
                EXPECT_GT(dblNorthmost, 400.0) << c.szName << ": drives through with stopping off";
                continue;
            }
            EXPECT_LE(dblNorthmost, 300.0 - c.dblRadius + 0.5) << c.szName;
            EXPECT_GE(dblNorthmost, 300.0 - c.dblRadius - 1.0) << c.szName << ": stands at the circle's edge";
            int intStanding = 0;
            for (const AnimObj& obj : road.pkg.vctAnimObjs) {
                intStanding += obj.bActive && obj.fltSpeed < 0.05f ? 1 : 0;
            }
            EXPECT_GE(intStanding, 3) << c.szName << ": a queue";

            c.leave();
            simhost::RunFrames(600, kDt);
            int intPast = 0;
            for (const AnimObj& obj : road.pkg.vctAnimObjs) {
                double east = 0.0, north = 0.0;
                anim_test::Local(obj.dblDrawnLat, obj.dblDrawnLon, &east, &north);
                intPast += obj.bActive && north > 300.0 ? 1 : 0;
                EXPECT_FALSE(obj.bWaitingForAircraft) << c.szName;
            }
            EXPECT_GE(intPast, 3) << c.szName << ": drives on";
        }
    }
}

// A target taxiing across the road: the car meets it where it will be, so it starts braking while the
// aircraft is still well beside the road. Braking no harder than 2.5 m/s² for a circle that keeps coming
// closer, it may stand a little inside the clearance, never near the aircraft's outline.
TEST_F(OtherAircraftTest, AnAircraftTaxiingTowardsTheRoadIsMetWhereItWillBe) {
    RouteSetup setup;
    setup.fltMinSpawn = 1000.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 1000)}, setup);
    scene.pkg.intAvoid = 1;
    scene.pkg.Activate();
    simhost::RunFrame(kDt);
    // 120 m east of the road at 200 m, taxiing west at 5 m/s.
    double dblEast = 120.0;
    double dblClosest = 1e9;
    bool bWaitedBeforeItCame = false;
    for (int i = 0; i < 400; ++i) {
        dblEast = std::max(dblEast - 5.0 * kDt, 0.0);
        PlaceTcas(1, 0x77, dblEast, 200.0, true, 30.0);
        Tcas("position/vx", 1, dblEast > 0.0 ? -5.0 : 0.0);
        simhost::RunFrame(kDt);
        const AnimObj& car = scene.pkg.vctAnimObjs.front();
        double east = 0.0, north = 0.0;
        anim_test::Local(car.dblDrawnLat, car.dblDrawnLon, &east, &north);
        dblClosest = std::min(dblClosest, std::hypot(east - dblEast, north - 200.0));
        bWaitedBeforeItCame = bWaitedBeforeItCame || (car.bWaitingForAircraft && dblEast > 20.0);
    }
    EXPECT_TRUE(bWaitedBeforeItCame);
    EXPECT_GE(dblClosest, 15.0 + 0.5 * kDefaultAvoidClearance);
}

}  // namespace
