// Moving objects: curves at waypoints, reverse changes, holds and braking, the end of a one-way route, loops,
// overshoot carried into the next leg or curve, forced steps, face points, drawing and acceleration.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/AnimObj.h"
#include "anim/Geometry.h"
#include "simhost/SimHost.h"
#include "support/AnimScene.h"

namespace {

using anim_test::AnimScene;
using anim_test::At;
using anim_test::LatLon;
using anim_test::RouteSetup;
using anim_test::TotalPositionUpdates;
using anim_test::Waypoint;
using anim_test::Wp;

// Runs the object frame by frame until the predicate holds (or the frame budget is spent).
template <typename Pred>
int RunUntil(AnimScene& scene, AnimObj& obj, double dt, int maxFrames, Pred done) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done()) {
            return frame;
        }
        obj.Animate(scene.pkg, false, dt, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    }
    return maxFrames;
}

double DistanceTo(double lat, double lon, const LatLon& point) {
    return GetWorldDistance(lat, lon, point.lat, point.lon);
}

struct CurveCase {
    const char* name;
    std::vector<Waypoint> waypoints;
    double dblOffset;  // metres
};

class AnimObjCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(AnimObjCurveTest, CurveStartsAndEndsTheOffsetAwayFromTheWaypoint) {
    const CurveCase& c = GetParam();
    AnimScene scene;
    int route = scene.AddRoute(c.waypoints);
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);

    EXPECT_NEAR(obj.fltCurveOffset, c.dblOffset, 0.01);
    EXPECT_NEAR(obj.fltNextCurveOffset, c.dblOffset, 0.01);
    LatLon waypoint = At(c.waypoints[1].east, c.waypoints[1].north);
    EXPECT_NEAR(DistanceTo(obj.dblCurveLat0, obj.dblCurveLon0, waypoint), c.dblOffset, 0.01);
    EXPECT_NEAR(DistanceTo(obj.dblCurveLat2, obj.dblCurveLon2, waypoint), c.dblOffset, 0.01);
    EXPECT_DOUBLE_EQ(obj.dblCurveLat1, waypoint.lat);
    EXPECT_DOUBLE_EQ(obj.dblCurveLon1, waypoint.lon);
    // The curve is no longer than the two straight pieces it cuts off.
    EXPECT_LE(obj.fltCurveLength, 2.0 * c.dblOffset + 0.01);
    EXPECT_GT(obj.fltCurveLength, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Waypoints, AnimObjCurveTest,
    ::testing::Values(CurveCase{"RightAngle", {Wp(0, 0), Wp(0, 200), Wp(200, 200)}, 30.0},
                      CurveCase{"StraightOn", {Wp(0, 0), Wp(0, 200), Wp(0, 400)}, 0.1},
                      CurveCase{"UTurn", {Wp(0, 0), Wp(0, 200), Wp(0, 0)}, 0.1},
                      // Half of the 40 m leg (plus its 0.01 m margin) limits the right-angle curve.
                      CurveCase{"ShortLegLimits", {Wp(0, 0), Wp(0, 40), Wp(200, 40)}, 20.005}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

TEST(AnimObjTest, ReverseChangeRunsToTheWaypointWithoutCurveAndFlipsTheDrawnHeading) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 100, 36.0f, -1.0f, true), Wp(0, 200, 36.0f, -1.0f, true)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    ASSERT_EQ(obj.fltCurveOffset, 0.0f);

    bool bEverInCurve = false;
    double dblHeadingBefore = -1.0;
    for (int frame = 0; frame < 1000 && obj.ulLeg == 0; ++frame) {
        obj.Animate(scene.pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
        bEverInCurve = bEverInCurve || obj.bInCurve;
        if (obj.ulLeg == 0) {
            dblHeadingBefore = obj.dblDrawnHeading;
        }
    }
    ASSERT_EQ(obj.ulLeg, 1u);
    EXPECT_FALSE(bEverInCurve);
    EXPECT_NEAR(dblHeadingBefore, 0.0, 0.01);
    // One more frame on the reversed leg: drawn turned about, continuing from the leg's start.
    obj.Animate(scene.pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    EXPECT_NEAR(obj.dblDrawnHeading, 180.0, 0.01);
    EXPECT_LT(obj.dblDistance, 5.0);
    double east = 0.0;
    double north = 0.0;
    anim_test::Local(obj.dblDrawnLat, obj.dblDrawnLon, &east, &north);
    EXPECT_GT(north, 100.0);
}

TEST(AnimObjTest, WaitAtWaypointBrakesHoldsUndrawnThenAccelerates) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200, 36.0f, 10.0f), Wp(200, 200)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    obj.fltSpeed = 10.0f;

    const double dt = 0.1;
    float fltSpeedBeforeHold = -1.0f;
    int frame = 0;
    for (; frame < 1000 && !obj.bHolding; ++frame) {
        fltSpeedBeforeHold = obj.fltSpeed;
        obj.Animate(scene.pkg, false, dt, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    }
    ASSERT_TRUE(obj.bHolding);
    // Braked from 10 m/s towards the creep speed of 0.1 m/s: the stop is reached slowly, not at full speed.
    EXPECT_LT(fltSpeedBeforeHold, 1.0f);
    EXPECT_TRUE(obj.bInCurve);
    EXPECT_EQ(obj.ulLeg, 1u);
    LatLon waypoint = At(0, 200);
    EXPECT_NEAR(DistanceTo(obj.dblDrawnLat, obj.dblDrawnLon, waypoint), 30.0, 0.05);

    int intDrawn = TotalPositionUpdates();
    int intHeldFrames = 1;  // the frame that found the hold
    double stepOut = -1.0;
    while (intHeldFrames < 200) {
        obj.Animate(scene.pkg, false, dt, &stepOut, nullptr, nullptr, nullptr, 0.0, 0.0);
        if (obj.fltSpeed != 0.0f) {
            break;
        }
        EXPECT_EQ(stepOut, 0.0);
        ++intHeldFrames;
    }
    // 10 s of held time in steps of 0.1 s, give or take the rounding of the summed float.
    EXPECT_GE(intHeldFrames, 99);
    EXPECT_LE(intHeldFrames, 101);
    EXPECT_EQ(TotalPositionUpdates(), intDrawn + 1);  // redrawn only by the frame that left the hold
    EXPECT_GE(obj.fltAccel, 2.0f);
    EXPECT_LE(obj.fltAccel, 10.0f);
}

// Held at a waypoint on an eastbound leg up a slope, the object stands and is drawn heading east and
// pitched up the slope. (Northbound on flat ground both are 0, and a swap of the two would show nowhere.)
TEST(AnimObjTest, WaitOnAnEastboundSlopeKeepsHeadingAndPitchApart) {
    AnimScene scene;
    constexpr double kRise = 0.05;  // metres up per metre east
    simhost::SetTerrainFunction([](double lat, double lon) {
        double east = 0.0;
        double north = 0.0;
        anim_test::Local(lat, lon, &east, &north);
        return kRise * east;
    });
    int route = scene.AddRoute({Wp(0, 0), Wp(200, 0, 36.0f, 10.0f), Wp(200, 200)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    const double dblPitch = std::atan(kRise) * 57.29577951308232;  // degrees: 2.86

    float fltHeadingOut = -1.0f;
    double lat = 0.0;
    double lon = 0.0;
    int frame = 0;
    for (; frame < 2000 && !obj.bHolding; ++frame) {
        obj.Animate(scene.pkg, false, 0.1, nullptr, &lat, &lon, &fltHeadingOut, 0.0, 0.0);
    }
    ASSERT_TRUE(obj.bHolding);
    EXPECT_NEAR(obj.fltCurveHeading0, 90.0, 0.1);
    EXPECT_NEAR(obj.fltCurvePitch0, dblPitch, 0.1);
    for (int held = 0; held < 50; ++held) {
        obj.Animate(scene.pkg, false, 0.1, nullptr, &lat, &lon, &fltHeadingOut, 0.0, 0.0);
        ASSERT_EQ(obj.fltSpeed, 0.0f);
        EXPECT_NEAR(fltHeadingOut, 90.0, 0.1);
    }
    const std::vector<simhost::InstanceInfo> instances = simhost::Instances();
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_NEAR(instances[0].pose.heading, 90.0, 0.5);
    EXPECT_NEAR(instances[0].pose.pitch, dblPitch, 0.2);
    // The frame that leaves the hold draws it again, at the curve's start as it stood.
    const int intUpdates = instances[0].positionUpdates;
    while (obj.fltSpeed == 0.0f && frame++ < 4000) {
        obj.Animate(scene.pkg, false, 0.1, nullptr, &lat, &lon, &fltHeadingOut, 0.0, 0.0);
    }
    ASSERT_NE(obj.fltSpeed, 0.0f);
    const simhost::InstanceInfo moving = simhost::Instances().at(0);
    EXPECT_EQ(moving.positionUpdates, intUpdates + 1);
    EXPECT_NEAR(moving.pose.heading, 90.0, 5.0);
    EXPECT_NEAR(moving.pose.pitch, dblPitch, 0.5);
}

TEST(AnimObjTest, HighwayObjectEndsAtItsLastLegAndIsNotDrawnThen) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 50)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);

    bool bAlive = true;
    int intDrawn = 0;
    for (int frame = 0; frame < 1000 && bAlive; ++frame) {
        intDrawn = TotalPositionUpdates();
        bAlive = obj.Animate(scene.pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    }
    ASSERT_FALSE(bAlive);
    EXPECT_FALSE(obj.bActive);
    EXPECT_EQ(obj.ulLeg, 1u);
    EXPECT_EQ(TotalPositionUpdates(), intDrawn);
    // Dead objects stay dead and drop their overrides.
    obj.SetOverrides(3.0, 1.0, 1.0);
    EXPECT_FALSE(obj.Animate(scene.pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0));
    EXPECT_EQ(obj.dblForcedStep, -1.0);
    EXPECT_EQ(obj.dblFaceLat, -1000.0);
}

TEST(AnimObjTest, LoopObjectWrapsFromItsLastLegToItsFirst) {
    AnimScene scene;
    RouteSetup setup;
    setup.bOneWay = false;
    int route = scene.AddRoute({Wp(0, 0, 72.0f), Wp(0, 100, 72.0f), Wp(100, 100, 72.0f)}, setup);
    scene.ProbeAll();
    ASSERT_EQ(scene.pkg.vctRoutes[0].vctLegs.size(), 4u);
    AnimObj obj = scene.MakeObject(route);

    std::vector<std::size_t> vctLegs{obj.ulLeg};
    for (int frame = 0; frame < 5000 && vctLegs.size() < 6; ++frame) {
        ASSERT_TRUE(obj.Animate(scene.pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0));
        if (obj.ulLeg != vctLegs.back()) {
            vctLegs.push_back(obj.ulLeg);
        }
    }
    EXPECT_EQ(vctLegs, (std::vector<std::size_t>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(obj.ulRoute, 0u);
}

TEST(AnimObjTest, OvershootIsTravelledInTheCurveWithinTheSameFrame) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200), Wp(200, 200)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    double dblCurveStart = scene.pkg.vctRoutes[0].vctLegs[0].dblLength - obj.fltCurveOffset;
    obj.dblDistance = dblCurveStart - 1.0;
    obj.SetOverrides(6.0, -1000.0, -1000.0);

    double stepOut = -1.0;
    ASSERT_TRUE(obj.Animate(scene.pkg, false, 0.1, &stepOut, nullptr, nullptr, nullptr, 0.0, 0.0));
    EXPECT_TRUE(obj.bInCurve);
    EXPECT_EQ(obj.ulLeg, 1u);
    EXPECT_NEAR(obj.dblDistance, 5.0, 1e-9);
    EXPECT_NEAR(stepOut, 1.0, 1e-9);  // the reported step ends at the curve start
    // The overshoot is counted once in the distance travelled, not again when it is carried.
    EXPECT_NEAR(obj.dblDistTravelled, 6.0, 1e-9);
}

TEST(AnimObjTest, OvershootPastTheCurveEndStaysInTheLeftover) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200), Wp(0, 400)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    double dblCurveStart = scene.pkg.vctRoutes[0].vctLegs[0].dblLength - obj.fltCurveOffset;
    float fltCurveLength = obj.fltCurveLength;
    obj.dblDistance = dblCurveStart - 1.0;
    obj.SetOverrides(6.0, -1000.0, -1000.0);

    double stepOut = -1.0;
    ASSERT_TRUE(obj.Animate(scene.pkg, false, 0.1, &stepOut, nullptr, nullptr, nullptr, 0.0, 0.0));
    EXPECT_FALSE(obj.bInCurve);
    EXPECT_EQ(obj.ulLeg, 1u);
    EXPECT_NEAR(obj.dblDistance, 0.1, 1e-6);  // the curve's end, 0.1 m into the new leg
    EXPECT_NEAR(obj.dblLeftover, 5.0 - fltCurveLength, 1e-6);
    // What the frame reports is what it travelled up to the curve start; the carried rest is not taken
    // out of it a second time.
    EXPECT_NEAR(stepOut, 1.0, 1e-9);
}

TEST(AnimObjTest, ArrivingAtAHoldInTheSameFrameReportsTheDistanceUpToIt) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200, 36.0f, 100.0f), Wp(200, 200)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    double dblCurveStart = scene.pkg.vctRoutes[0].vctLegs[0].dblLength - obj.fltCurveOffset;
    obj.dblDistance = dblCurveStart - 2.0;
    obj.SetOverrides(5.0, -1000.0, -1000.0);

    double stepOut = -1.0;
    ASSERT_TRUE(obj.Animate(scene.pkg, false, 0.1, &stepOut, nullptr, nullptr, nullptr, 0.0, 0.0));
    EXPECT_TRUE(obj.bHolding);
    EXPECT_EQ(obj.dblDistance, 0.0);
    // A train behind this lead car still closes up the 2 m it really moved.
    EXPECT_NEAR(stepOut, 2.0, 1e-9);
    // Wheels turn by what the instance is told: 2 m, the point it is drawn at, not the 5 m of the step.
    EXPECT_NEAR(obj.dblDistTravelled, 2.0, 1e-9);
    const simhost::InstanceInfo* pInfo =
        simhost::FindInstance(scene.pkg.vctInstances.at(static_cast<std::size_t>(obj.intInstance)).instRef);
    ASSERT_NE(pInfo, nullptr);
    ASSERT_GE(pInfo->values.size(), 1u);
    EXPECT_NEAR(pInfo->values[0], 2.0f, 1e-5f);
}

TEST(AnimObjTest, NoDrawMovesWithoutTouchingInstanceDrawnPositionOrOutputs) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    obj.Animate(scene.pkg, false, 0.5, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    double dblDrawnLat = obj.dblDrawnLat;
    double dblDistance = obj.dblDistance;
    int intDrawn = TotalPositionUpdates();

    double stepOut = -7.0;
    double latOut = -7.0;
    double lonOut = -7.0;
    float headingOut = -7.0f;
    ASSERT_TRUE(obj.Animate(scene.pkg, true, 0.5, &stepOut, &latOut, &lonOut, &headingOut, 0.0, 0.0));
    EXPECT_GT(obj.dblDistance, dblDistance);
    EXPECT_GT(stepOut, 0.0);  // the step is still reported
    EXPECT_EQ(obj.dblDrawnLat, dblDrawnLat);
    EXPECT_EQ(TotalPositionUpdates(), intDrawn);
    EXPECT_EQ(latOut, -7.0);
    EXPECT_EQ(lonOut, -7.0);
    EXPECT_EQ(headingOut, -7.0f);
}

TEST(AnimObjTest, ForcedStepMovesExactlyThatFarAndReleasesAHold) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200, 36.0f, 100.0f), Wp(200, 200)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    obj.fltSpeed = 10.0f;
    obj.dblDistance = 50.0;

    double stepOut = 0.0;
    obj.SetOverrides(3.0, -1000.0, -1000.0);
    obj.Animate(scene.pkg, false, 1.0, &stepOut, nullptr, nullptr, nullptr, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(obj.dblDistance, 53.0);
    EXPECT_DOUBLE_EQ(stepOut, 3.0);
    EXPECT_EQ(obj.dblForcedStep, -1.0);  // used once

    RunUntil(scene, obj, 0.5, 2000, [&] { return obj.bHolding; });
    ASSERT_TRUE(obj.bHolding);
    obj.Animate(scene.pkg, false, 0.5, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    ASSERT_EQ(obj.fltSpeed, 0.0f);  // still held
    // The distance overshot when the hold was reached is added to the forced step.
    double dblLeftover = obj.dblLeftover;
    obj.SetOverrides(3.0, -1000.0, -1000.0);
    obj.Animate(scene.pkg, false, 0.5, &stepOut, nullptr, nullptr, nullptr, 0.0, 0.0);
    EXPECT_TRUE(obj.bInCurve);
    EXPECT_NEAR(obj.dblDistance, 3.0 + dblLeftover, 1e-9);
    EXPECT_DOUBLE_EQ(stepOut, 3.0 + dblLeftover);
}

TEST(AnimObjTest, FacePointDecidesTheDrawnHeadingEvenOnAReversedLeg) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0, 36.0f, -1.0f, true), Wp(0, 200, 36.0f, -1.0f, true)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);

    obj.Animate(scene.pkg, false, 1.0, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    EXPECT_NEAR(obj.dblDrawnHeading, 180.0, 0.01);

    LatLon face = At(100, 50);
    float headingOut = -1.0f;
    obj.SetOverrides(2.0, face.lat, face.lon);
    obj.Animate(scene.pkg, false, 1.0, nullptr, nullptr, nullptr, &headingOut, 0.0, 0.0);
    double dblExpected = GetWorldHeading(obj.dblDrawnLat, obj.dblDrawnLon, face.lat, face.lon);
    EXPECT_NEAR(obj.dblDrawnHeading, dblExpected, 1e-9);
    EXPECT_NEAR(headingOut, dblExpected, 1e-4);
    EXPECT_GT(dblExpected, 45.0);
    EXPECT_LT(dblExpected, 90.0);
    ASSERT_EQ(simhost::Instances().size(), 1u);
    EXPECT_NEAR(simhost::Instances()[0].pose.heading, dblExpected, 1e-4);
}

struct AccelCase {
    double dblLeft;  // metres left on the leg
    float fltAccel;  // m/s²
};

class AnimObjAccelTest : public ::testing::TestWithParam<AccelCase> {};

TEST_P(AnimObjAccelTest, AccelerationToTheLegSpeedIsKeptWithinItsLimits) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0, 72.0f), Wp(0, 200, 72.0f), Wp(0, 400, 72.0f)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    obj.fltSpeed = 0.0f;
    obj.fltAccel = 0.0f;
    obj.dblDistance = scene.pkg.vctRoutes[0].vctLegs[0].dblLength - GetParam().dblLeft;

    obj.Animate(scene.pkg, false, 0.001, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
    EXPECT_NEAR(obj.fltAccel, GetParam().fltAccel, 1e-4);
    EXPECT_NEAR(obj.fltSpeed, GetParam().fltAccel * 0.001, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(ZeroToTwenty, AnimObjAccelTest,
                         ::testing::Values(AccelCase{100.0, 2.0f},    // 400 / 200: within the limits
                                           AccelCase{10.0, 10.0f},    // 400 / 20 = 20: capped
                                           AccelCase{1000.0, 2.0f}),  // far away: at least 2
                         [](const ::testing::TestParamInfo<AccelCase>& info) {
                             return "Left" + std::to_string(static_cast<int>(info.param.dblLeft)) + "m";
                         });

TEST(AnimObjTest, BadIndicesRaiseOutOfRange) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200)});
    scene.ProbeAll();

    AnimObj noInstance = scene.MakeObject(route);
    noInstance.intInstance = 99;
    EXPECT_THROW(noInstance.Animate(scene.pkg, false, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0),
                 std::out_of_range);
    // Not drawing, the bad instance slot is never touched.
    EXPECT_TRUE(noInstance.Animate(scene.pkg, true, 0.1, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0));

    AnimObj obj;
    EXPECT_THROW(obj.SetLeg(scene.pkg, 5, 0), std::out_of_range);
    EXPECT_THROW(obj.SetLeg(scene.pkg, 0, 7), std::out_of_range);

    // A leg whose terrain was never probed has no positions to give.
    int unprobed = scene.AddRoute({Wp(0, 0), Wp(0, 100), Wp(100, 100)});
    EXPECT_THROW(obj.SetLeg(scene.pkg, static_cast<std::size_t>(unprobed), 0), std::out_of_range);
}

// A straight road (the route returned, added first) whose middle waypoint always branches onto a side road
// (route 1), both probed.
int AddAlwaysBranchingRoutes(AnimScene& scene) {
    std::vector<Waypoint> main{Wp(0, 0), Wp(0, 100), Wp(0, 200)};
    main[1].branch.intRoute = 1;
    main[1].branch.fltChance = 1.0f;
    int route = scene.AddRoute(main);
    scene.AddRoute({Wp(0, 100), Wp(100, 100)});
    scene.ProbeAll();
    return route;
}

TEST(AnimObjTest, BranchTakenAtTheWaypointLeadsOntoTheOtherRoute) {
    AnimScene scene;
    int route = AddAlwaysBranchingRoutes(scene);
    AnimObj obj = scene.MakeObject(route);
    EXPECT_EQ(obj.ulNextRoute, 1u);
    EXPECT_EQ(obj.ulNextLeg, 0u);

    RunUntil(scene, obj, 0.1, 2000, [&] { return obj.ulRoute == 1 && !obj.bInCurve; });
    EXPECT_EQ(obj.ulRoute, 1u);

    // A branch to a route that does not exist fails as the leg before it is entered.
    std::vector<Waypoint> broken{Wp(0, 0), Wp(0, 100), Wp(0, 200)};
    broken[1].branch.intRoute = 9;
    broken[1].branch.fltChance = 1.0f;
    int bad = scene.AddRoute(broken);
    scene.ProbeAll();
    AnimObj other;
    EXPECT_THROW(other.SetLeg(scene.pkg, static_cast<std::size_t>(bad), 0), std::out_of_range);
}

// Objects leaving one leg for different next legs (a branch taken or not) each get the length of their own
// curve, in any order, as measured afresh: the leg's memory of the last curve answers only for that curve.
TEST(AnimObjTest, CurvesOutOfOneLegIntoDifferentLegsKeepTheirOwnLengths) {
    AnimScene scene;
    int route = AddAlwaysBranchingRoutes(scene);
    AnimObj turning = scene.MakeObject(route);
    ASSERT_EQ(turning.ulNextRoute, 1u);
    AnimObj straight = turning;
    straight.ulNextRoute = static_cast<std::size_t>(route);
    straight.ulNextLeg = 1;

    auto fresh = [](const AnimObj& obj) {
        return static_cast<float>(MeasureSimpleCurveWorld(obj.dblCurveLon0, obj.dblCurveLat0,
                                                          obj.dblCurveLon1, obj.dblCurveLat1,
                                                          obj.dblCurveLon2, obj.dblCurveLat2, 100));
    };
    for (AnimObj* pObj : {&straight, &turning, &straight, &straight, &turning}) {
        pObj->SetCurve(scene.pkg);
        EXPECT_EQ(pObj->fltCurveLength, fresh(*pObj));
    }
    EXPECT_GT(straight.fltCurveLength, 0.0f);
    EXPECT_NE(straight.fltCurveLength, turning.fltCurveLength);
}

TEST(AnimObjTest, SyncLegAndNextCopiesCurveAndLegStateButNotTheNextCurveOffset) {
    AnimScene scene;
    int route = scene.AddRoute({Wp(0, 0), Wp(0, 200), Wp(200, 200)});
    scene.ProbeAll();
    AnimObj lead = scene.MakeObject(route);
    lead.bInCurve = true;
    lead.fltNextCurveOffset = 12.0f;
    AnimObj follower;
    follower.fltNextCurveOffset = 3.0f;
    follower.SyncLegAndNextFromObj(lead);

    EXPECT_EQ(follower.dblCurveLat0, lead.dblCurveLat0);
    EXPECT_EQ(follower.dblCurveLon2, lead.dblCurveLon2);
    EXPECT_EQ(follower.fltCurveLength, lead.fltCurveLength);
    EXPECT_EQ(follower.fltCurveOffset, lead.fltCurveOffset);
    EXPECT_EQ(follower.ulNextRoute, lead.ulNextRoute);
    EXPECT_EQ(follower.ulNextLeg, lead.ulNextLeg);
    EXPECT_TRUE(follower.bInCurve);
    EXPECT_EQ(follower.fltNextCurveOffset, 3.0f);
}

}  // namespace

namespace {

TEST(AnimObjTest, RepeatedWaypointsArePassedWithoutLosingTheObject) {
    // A double click in the editor: the same point three times, with a speed change there.
    AnimScene scene;
    int route = scene.AddRoute(
        {Wp(0, 0, 72.0f), Wp(0, 100, 72.0f), Wp(0, 100, 36.0f), Wp(0, 100, 36.0f), Wp(100, 100, 36.0f)});
    scene.ProbeAll();
    AnimObj obj = scene.MakeObject(route);
    obj.fltSpeed = 20.0f;
    bool bAlive = true;
    for (int frame = 0; frame < 2000 && bAlive; ++frame) {
        bAlive = obj.Animate(scene.pkg, false, 0.05, nullptr, nullptr, nullptr, nullptr, 0.0, 0.0);
        ASSERT_TRUE(std::isfinite(obj.dblDistance)) << "frame " << frame;
        ASSERT_TRUE(std::isfinite(obj.fltSpeed)) << "frame " << frame;
    }
    EXPECT_FALSE(bAlive);  // reached the end of the road
    EXPECT_EQ(obj.ulLeg, 4u);
}

}  // namespace

// In a curve an object faces along it: the rhumb line from its point on the curve's first arm to its point
// on the second, at the parameter it has reached, however the curve turns.
TEST(AnimObjTest, CurveHeadingsFollowTheRhumbLineBetweenTheArms) {
    struct Turn {
        const char* name;
        Waypoint to;  // where the second leg leads from the waypoint at (0, 200)
    };
    const std::vector<Turn> vctTurns = {{"right angle east", Wp(200, 200)},
                                        {"gentle right", Wp(60, 400)},
                                        {"sharp left", Wp(-150, 20)},
                                        {"right angle west", Wp(-200, 200)}};
    for (const Turn& turn : vctTurns) {
        SCOPED_TRACE(turn.name);
        AnimScene scene;
        int route = scene.AddRoute({Wp(0, 0), Wp(0, 200), turn.to});
        scene.ProbeAll();
        AnimObj obj = scene.MakeObject(route);
        obj.dblDistance = scene.pkg.vctRoutes[0].vctLegs[0].dblLength - obj.fltCurveOffset - 0.5;
        int intInCurve = 0;
        // The curve into the second leg is travelled once the object is on that leg.
        for (int frame = 0; frame < 400 && !(obj.ulLeg == 1 && !obj.bInCurve); ++frame) {
            float fltHeading = 0.0f;
            obj.Animate(scene.pkg, false, 0.02, nullptr, nullptr, nullptr, &fltHeading, 0.0, 0.0);
            if (!obj.bInCurve || obj.dblDistance <= 0.0) {
                continue;
            }
            double t = obj.dblDistance / obj.fltCurveLength;
            double dblExpected =
                GetWorldHeading(obj.dblCurveLat0 + (obj.dblCurveLat1 - obj.dblCurveLat0) * t,
                                obj.dblCurveLon0 + (obj.dblCurveLon1 - obj.dblCurveLon0) * t,
                                obj.dblCurveLat1 + (obj.dblCurveLat2 - obj.dblCurveLat1) * t,
                                obj.dblCurveLon1 + (obj.dblCurveLon2 - obj.dblCurveLon1) * t);
            EXPECT_NEAR(fltHeading, static_cast<float>(dblExpected), 1e-4) << "t " << t;
            ++intInCurve;
        }
        EXPECT_GT(intInCurve, 10);
    }
}
