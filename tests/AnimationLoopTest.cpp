// The animation loop of an active package, driven frame by frame through the stand-in simulator: probing
// spread over frames, priming, time steps, spawning, spacing, slot reuse, the overlap cleanup, steppers, the
// error latch, and activation and deactivation leaving nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/Geometry.h"
#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "support/AnimScene.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

using ::testing::HasSubstr;

using anim_test::AnimScene;
using anim_test::RouteSetup;
using anim_test::Waypoint;
using anim_test::Wp;

// An activation clock that stands still: all activation work fits the budget, so probing takes one frame.
std::int64_t StoppedClock() {
    return 0;
}

std::vector<Waypoint> LongRoad() {
    return {Wp(0, 0), Wp(0, 1000), Wp(0, 2000)};
}

int ActiveObjects(const ObjectPackage& pkg) {
    return static_cast<int>(std::count_if(pkg.vctAnimObjs.begin(), pkg.vctAnimObjs.end(),
                                          [](const AnimObj& o) { return o.bActive; }));
}

// Simulator handles an active package owns: flight loops, instances and loaded objects. (The terrain probe
// shared by hinted queries lives for the plugin's whole run and is not the package's.)
int PackageHandlesLive() {
    simhost::Counts counts = simhost::GetCounts();
    return counts.flightLoopsLive + counts.instancesLive + counts.objectsLive;
}

bool Logged(LogLevel level, const std::string& message) {
    std::vector<std::string> vctMessages = captured_log::Messages(level);
    return std::find(vctMessages.begin(), vctMessages.end(), message) != vctMessages.end();
}

class AnimationLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetActivationClock(&StoppedClock);
        PREF_bUseSimTime = false;
        PREF_bPersistentCache = false;
        boolFatalError = false;
    }
    void TearDown() override {
        SetActivationClock(nullptr);
        PREF_bUseSimTime = false;
        PREF_bPersistentCache = false;
        boolFatalError = false;
    }

    // Activates and runs the probing frame; the next frame is the first animation frame.
    void ActivateAndProbe(float dt = 0.1f) {
        scene.pkg.Activate();
        simhost::RunFrame(dt);
        ASSERT_TRUE(scene.pkg.bProbing);
        ASSERT_EQ(scene.pkg.ulProbeIndex, scene.pkg.vctRoutes.size());
    }

    AnimScene scene;
};

TEST_F(AnimationLoopTest, PackageWithoutRoutesEndsProbingInItsFirstFrame) {
    simhost::AddSimDataref("test/active", xplmType_Double, 1.0);
    scene.pkg.strActiveDref = "test/active";
    scene.pkg.AddStaticObject("car.obj", anim_test::At(10, 10).lat, anim_test::At(10, 10).lon, 3.0, true,
                              45.0, 0.0, 0.0);
    scene.pkg.Activate();
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);  // static objects are drawn by the activation work
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);

    simhost::RunFrame(0.1f);
    // The object is asked for in the first frame and shown in the next, once the simulator loaded it:
    // the frame never waits for a load.
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 0);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 1);
    EXPECT_FALSE(scene.pkg.bProbing);
    EXPECT_EQ(simhost::GetDataref("test/active"), 2.0);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
    EXPECT_TRUE(Logged(LogLevel::kVerbose, "Done probing routes and train routes. "));
}

struct PrimeCase {
    int intPrimeTime;  // seconds
    int intSilentFrames;
};

class AnimationLoopPrimeTest : public AnimationLoopTest, public ::testing::WithParamInterface<PrimeCase> {};

TEST_P(AnimationLoopPrimeTest, PrimingRunsSilentThreeSecondFramesFirst) {
    scene.pkg.intPrimeTime = GetParam().intPrimeTime;
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0), Wp(0, 3000), Wp(100, 3000)}, loop);
    ActivateAndProbe();

    int intSilent = 0;
    double dblTravelled = 0.0;
    for (int frame = 0; frame < 20; ++frame) {
        simhost::RunFrame(0.1f);
        ASSERT_EQ(scene.pkg.vctAnimObjs.size(), 1u);
        const AnimObj& obj = scene.pkg.vctAnimObjs[0];
        if (obj.dblDrawnLat != 0.0) {
            break;
        }
        EXPECT_NEAR(obj.dblDistTravelled - dblTravelled, obj.fltSpeed * 3.0, 1e-3);  // a 3 s step
        dblTravelled = obj.dblDistTravelled;
        ++intSilent;
    }
    EXPECT_EQ(intSilent, GetParam().intSilentFrames);
    EXPECT_EQ(scene.pkg.fltPrimedTime, 3.0f * GetParam().intSilentFrames);
}

INSTANTIATE_TEST_SUITE_P(PrimeTimes, AnimationLoopPrimeTest,
                         ::testing::Values(PrimeCase{0, 0}, PrimeCase{7, 3}, PrimeCase{30, 10}),
                         [](const ::testing::TestParamInfo<PrimeCase>& info) {
                             return "Prime" + std::to_string(info.param.intPrimeTime) + "s";
                         });

TEST_F(AnimationLoopTest, SimulatorTimeStepsAreClampedToZeroToThreeSeconds) {
    PREF_bUseSimTime = true;
    simhost::SetDataref("sim/time/local_time_sec", 1000.0);
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0), Wp(0, 3000), Wp(100, 3000)}, loop);
    ActivateAndProbe(0.0f);
    simhost::RunFrame(0.0f);  // first animation frame: the clock moved on from 0, so a 3 s step
    const AnimObj& obj = scene.pkg.vctAnimObjs.at(0);

    struct Step {
        const char* what;
        double dblClockChange;  // seconds set on the simulator clock before the frame
        float fltFrame;         // the frame's own elapsed time
        double dblExpected;     // the step the objects take
    };
    const Step steps[] = {{"paused", 0.0, 0.0f, 0.0},
                          {"running", 0.0, 0.5f, 0.5},
                          {"jump forward", 60.0, 0.0f, 3.0},
                          {"rewound", -100.0, 0.0f, 0.0},
                          {"running again", 0.0, 0.25f, 0.25}};
    for (const Step& step : steps) {
        double dblTravelled = obj.dblDistTravelled;
        double dblClock = simhost::GetDataref("sim/time/local_time_sec");
        simhost::SetDataref("sim/time/local_time_sec", dblClock + step.dblClockChange);
        simhost::RunFrame(step.fltFrame);
        EXPECT_NEAR(obj.dblDistTravelled - dblTravelled, obj.fltSpeed * step.dblExpected, 1e-3) << step.what;
    }
}

// Late in the day the simulator's float clock reads to 7.8 ms: a loop object at constant speed still moves
// the same distance every 60 fps frame (to 1 %), and over a minute exactly as far as the clock went on.
TEST_F(AnimationLoopTest, SimulatorTimeMovesObjectsSmoothlyLateInTheDay) {
    PREF_bUseSimTime = true;
    simhost::SetDataref("sim/time/local_time_sec", 66600.0);  // 18:30
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0, 36.0f), Wp(0, 3000, 36.0f), Wp(100, 3000, 36.0f)}, loop);
    ActivateAndProbe(0.0f);
    const float kFrame = 1.0f / 60.0f;
    simhost::RunFrames(600, kFrame);  // up to speed, and the clock's rate learnt
    const AnimObj& obj = scene.pkg.vctAnimObjs.at(0);
    ASSERT_FLOAT_EQ(obj.fltSpeed, 10.0f);
    const double dblClockFrom = simhost::GetDataref("sim/time/local_time_sec");
    const double dblFrom = obj.dblDistTravelled;
    double dblWorst = 0.0;
    for (int frame = 0; frame < 3600; ++frame) {
        double dblBefore = obj.dblDistTravelled;
        simhost::RunFrame(kFrame);
        double dblStep = (obj.dblDistTravelled - dblBefore) / obj.fltSpeed;
        dblWorst = std::max(dblWorst, std::fabs(dblStep - kFrame) / kFrame);
    }
    EXPECT_LT(dblWorst, 0.01);
    const double dblClockAdvance = simhost::GetDataref("sim/time/local_time_sec") - dblClockFrom;
    EXPECT_NEAR((obj.dblDistTravelled - dblFrom) / obj.fltSpeed, dblClockAdvance, 0.02);
}

// A pause and the simulation's speed, in each time mode: with the simulator's time objects stand in a pause
// and go K times as far at speed K; with the frames' own time they go on as the frames go, whatever the
// simulator's clocks do.
struct TimeModeCase {
    const char* what;
    bool bUseSimTime;
    int intPaused;
    int intSpeed;
    double dblFactor;  // distance against a running simulator at speed 1
};

class AnimationLoopTimeModeTest : public AnimationLoopTest,
                                  public ::testing::WithParamInterface<TimeModeCase> {};

TEST_P(AnimationLoopTimeModeTest, APauseAndTheSimSpeedMoveObjectsAsTheTimeModeSays) {
    PREF_bUseSimTime = GetParam().bUseSimTime;
    simhost::SetDataref("sim/time/local_time_sec", 36000.0);
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0, 36.0f), Wp(0, 30000, 36.0f), Wp(100, 30000, 36.0f)}, loop);
    ActivateAndProbe(0.0f);
    const float kFrame = 1.0f / 30.0f;
    simhost::RunFrames(300, kFrame);  // up to speed
    const AnimObj& obj = scene.pkg.vctAnimObjs.at(0);
    ASSERT_FLOAT_EQ(obj.fltSpeed, 10.0f);
    simhost::SetDataref("sim/time/paused", GetParam().intPaused);
    simhost::SetDataref("sim/time/sim_speed", GetParam().intSpeed);
    simhost::RunFrames(30, kFrame);  // a second to settle
    const double dblFrom = obj.dblDistTravelled;
    simhost::RunFrames(60, kFrame);  // two seconds of frames
    EXPECT_NEAR((obj.dblDistTravelled - dblFrom) / (obj.fltSpeed * 2.0), GetParam().dblFactor, 0.02);
    simhost::SetDataref("sim/time/paused", 0);
    simhost::SetDataref("sim/time/sim_speed", 1);
}

INSTANTIATE_TEST_SUITE_P(TimeModes, AnimationLoopTimeModeTest,
                         ::testing::Values(TimeModeCase{"SimTimePaused", true, 1, 1, 0.0},
                                           TimeModeCase{"SimTimeAtSpeedTwo", true, 0, 2, 2.0},
                                           TimeModeCase{"SimTimeRunning", true, 0, 1, 1.0},
                                           TimeModeCase{"FrameTimePaused", false, 1, 1, 1.0},
                                           TimeModeCase{"FrameTimeAtSpeedTwo", false, 0, 2, 1.0}),
                         [](const ::testing::TestParamInfo<TimeModeCase>& info) {
                             return std::string(info.param.what);
                         });

// Priming fills the roads before the aircraft arrives: in the first drawn frame every live object is drawn
// where it stands, also the ones held at a 60 s stop then (a car queue and a whole train), which are not
// redrawn until their wait is over.
TEST_F(AnimationLoopTest, EveryLiveObjectIsDrawnWhereItStandsInTheFirstFrameAfterPriming) {
    scene.pkg.intPrimeTime = 200;
    RouteSetup highway;
    highway.fltMinSpawn = 15.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 400, 36.0f, 60.0f), Wp(0, 800)}, highway);
    scene.AddTrain({"loco.obj", "wagon.obj", "wagon.obj"}, {20.0, 20.0},
                   {Wp(500, 0), Wp(500, 300, 36.0f, 60.0f), Wp(800, 300)});
    ActivateAndProbe(0.1f);
    for (int frame = 0; frame < 500 && scene.pkg.fltPrimedTime < 200.0f; ++frame) {
        simhost::RunFrame(0.1f);
    }
    simhost::RunFrame(0.1f);  // the first drawn frame

    std::vector<const AnimObj*> vctLive;
    for (const AnimObj& obj : scene.pkg.vctAnimObjs) {
        if (obj.bActive) {
            vctLive.push_back(&obj);
        }
    }
    for (const AnimObj& car : scene.pkg.vctTrains.at(0).vctCars) {
        vctLive.push_back(&car);
    }
    ASSERT_GE(vctLive.size(), 5u);
    int intHeld = 0;
    for (const AnimObj* obj : vctLive) {
        const ObjInstance& instance = scene.pkg.vctInstances.at(static_cast<std::size_t>(obj->intInstance));
        const simhost::InstanceInfo* info = simhost::FindInstance(instance.instRef);
        ASSERT_NE(info, nullptr) << "an object not drawn";
        bool bHeld = obj->bInCurve && obj->dblDistance <= 0.01;
        intHeld += bHeld ? 1 : 0;
        double dblLat = bHeld ? obj->dblCurveLat0 : obj->dblDrawnLat;
        double dblLon = bHeld ? obj->dblCurveLon0 : obj->dblDrawnLon;
        double dblX = 0.0;
        double dblY = 0.0;
        double dblZ = 0.0;
        XPLMWorldToLocal(dblLat, dblLon, 0.0, &dblX, &dblY, &dblZ);
        EXPECT_LT(std::hypot(info->pose.x - dblX, info->pose.z - dblZ), 1.0)
            << "drawn away from where it stands";
        EXPECT_EQ(info->values.at(1), obj->fltSpeed);
    }
    EXPECT_GE(intHeld, 2);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

// Priming runs without drawing: an object spawned while priming is seen nowhere until priming ends, not
// stacked at its route's start with the others made then, and is then drawn where it stands. Held for a
// highway's cars and a train's cars, in every frame from the first.
TEST_F(AnimationLoopTest, ObjectsSpawnedWhilePrimingAreNotSeenUntilPrimingEnds) {
    scene.pkg.intPrimeTime = 30;
    RouteSetup highway;
    highway.fltMinSpawn = 4.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 1500), Wp(0, 3000)}, highway);
    scene.AddTrain({"loco.obj", "wagon.obj", "wagon.obj"}, {20.0, 20.0}, {Wp(500, 0), Wp(500, 3000)});
    ActivateAndProbe(0.1f);
    // (The probing frame may release a terrain probe an earlier test left: that misuse is not this run's.)
    const simhost::Counts before = simhost::GetCounts();

    double dblClosest = 1e9;
    std::size_t ulMostSeenWhilePriming = 0;
    std::size_t ulSeenAfterPriming = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const bool bPriming = scene.pkg.fltPrimedTime < 30.0f;
        simhost::RunFrame(0.1f);
        std::vector<simhost::InstanceInfo> vctSeen;
        for (const simhost::InstanceInfo& info : simhost::Instances()) {
            if (info.positioned) {
                vctSeen.push_back(info);
            }
        }
        for (std::size_t i = 0; i < vctSeen.size(); ++i) {
            for (std::size_t j = i + 1; j < vctSeen.size(); ++j) {
                dblClosest = std::min<double>(dblClosest, std::hypot(vctSeen[i].pose.x - vctSeen[j].pose.x,
                                                                     vctSeen[i].pose.z - vctSeen[j].pose.z));
            }
        }
        if (bPriming) {
            ulMostSeenWhilePriming = std::max(ulMostSeenWhilePriming, vctSeen.size());
        } else if (ulSeenAfterPriming == 0) {
            ulSeenAfterPriming = vctSeen.size();
        }
    }
    EXPECT_EQ(ulMostSeenWhilePriming, 0u);
    EXPECT_GE(ulSeenAfterPriming, 3u + 5u);  // the train and the highway's cars made while priming
    EXPECT_GT(dblClosest, 2.0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, before.apiMisuses);
    EXPECT_EQ(simhost::GetCounts().objectMisuses, before.objectMisuses);
}

// The objects of a route once it has run for intSeconds: primed for that long (and then one drawn frame),
// or driven in frames of 0.1 s.
int ObjectsAfter(float fltMinSpawn, float fltMinSpacing, bool bPrimed, int intSeconds) {
    AnimScene scene;
    scene.pkg.intPrimeTime = bPrimed ? intSeconds : 0;
    RouteSetup highway;
    highway.fltMinSpawn = fltMinSpawn;
    highway.fltMinSpacing = fltMinSpacing;
    scene.pkg.bSpacingEnabled = fltMinSpacing >= 0.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 1500), Wp(0, 3000)}, highway);
    scene.pkg.Activate();
    simhost::RunFrame(0.1f);  // probing
    for (int frame = 0; frame < 1000 && scene.pkg.fltPrimedTime < scene.pkg.intPrimeTime; ++frame) {
        simhost::RunFrame(0.1f);
    }
    for (int frame = 0; frame < (bPrimed ? 1 : intSeconds * 10); ++frame) {
        simhost::RunFrame(0.1f);  // the first drawn frame after priming, or all of them
    }
    int intDrawn = 0;
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        intDrawn += info.positioned ? 1 : 0;
    }
    EXPECT_EQ(intDrawn, ActiveObjects(scene.pkg));
    scene.pkg.Deactivate();
    return intDrawn;
}

struct FillCase {
    const char* name;
    float fltMinSpawn;    // seconds
    float fltMinSpacing;  // metres, -1 for none
};

class AnimationLoopFillTest : public AnimationLoopTest, public ::testing::WithParamInterface<FillCase> {};

// A primed road is as full when it is first drawn as one that ran that long, also where a car comes more
// often than once a priming step.
TEST_P(AnimationLoopFillTest, APrimedRoadIsAsFullAsOneThatRanThatLong) {
    const int intDriven = ObjectsAfter(GetParam().fltMinSpawn, GetParam().fltMinSpacing, false, 60);
    const int intPrimed = ObjectsAfter(GetParam().fltMinSpawn, GetParam().fltMinSpacing, true, 60);
    ASSERT_GT(intDriven, 5);
    EXPECT_NEAR(intPrimed, intDriven, 0.2 * intDriven);
}

INSTANTIATE_TEST_SUITE_P(Roads, AnimationLoopFillTest,
                         ::testing::Values(FillCase{"CarEvery07s", 0.7f, -1.0f},
                                           FillCase{"CarEvery1_5s", 1.5f, -1.0f},
                                           FillCase{"CarEvery5s", 5.0f, -1.0f}),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                             return std::string(info.param.name);
                         });

struct SpawnCase {
    const char* name;
    float fltMinSpawn;
    std::string strFactor;
    std::vector<int> vctSpawnFrames;  // animation frames of 0.5 s in which an object spawns
};

class AnimationLoopSpawnTest : public AnimationLoopTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(AnimationLoopSpawnTest, HighwaySpawnsAtActivationAndThenAtItsInterval) {
    simhost::AddSimDataref("test/half", xplmType_Float, 0.5);
    simhost::AddSimDataref("test/zero", xplmType_Float, 0.0);
    simhost::AddSimDataref("test/nan", xplmType_Double, std::numeric_limits<double>::quiet_NaN());
    simhost::AddSimDataref("test/inf", xplmType_Double, std::numeric_limits<double>::infinity());
    RouteSetup setup;
    setup.fltMinSpawn = GetParam().fltMinSpawn;
    setup.strSpawnFactor = GetParam().strFactor;
    scene.AddRoute(LongRoad(), setup);
    ActivateAndProbe(0.5f);

    std::vector<int> vctSpawned;
    for (int frame = 0; frame < 61; ++frame) {
        std::size_t ulBefore = scene.pkg.vctAnimObjs.size();
        simhost::RunFrame(0.5f);
        if (scene.pkg.vctAnimObjs.size() > ulBefore) {
            vctSpawned.push_back(frame);
        }
    }
    EXPECT_EQ(vctSpawned, GetParam().vctSpawnFrames);
}

// The spawn timer counts the first animation frame too, so the first interval ends one frame early.
INSTANTIATE_TEST_SUITE_P(
    Intervals, AnimationLoopSpawnTest,
    ::testing::Values(SpawnCase{"Every10s", 10.0f, "", {0, 19, 39, 59}},
                      SpawnCase{"FactorDatarefHalves", 10.0f, "test/half", {0, 19, 29, 39, 49, 59}},
                      SpawnCase{"FactorZeroCountsAsOne", 10.0f, "test/zero", {0, 19, 39, 59}},
                      SpawnCase{"LiteralFactorDoubles", 10.0f, "2", {0, 19, 59}},
                      // A factor that is no number must not make an interval that every timer passes.
                      SpawnCase{"FactorNaNCountsAsOne", 10.0f, "test/nan", {0, 19, 39, 59}},
                      SpawnCase{"FactorInfinityCountsAsOne", 10.0f, "test/inf", {0, 19, 39, 59}},
                      SpawnCase{"HugeFactorWaitsLong", 10.0f, "1e300", {0, 19}},
                      SpawnCase{"NegativeMinimumNever", -1.0f, "", {}}),
    [](const ::testing::TestParamInfo<SpawnCase>& info) { return std::string(info.param.name); });

// A highway whose second waypoint always branches back to its start: no object ever ends. Spawning is held
// at the package's limit of live objects, said once, and goes on as soon as an object has gone.
TEST_F(AnimationLoopTest, ObjectsThatNeverEndStopPilingUpAtTheLimit) {
    std::vector<Waypoint> road = {Wp(0, 0), Wp(0, 50), Wp(0, 100)};
    road[1].branch.intRoute = 0;
    road[1].branch.fltChance = 1.0f;
    RouteSetup setup;
    setup.fltMinSpawn = 1.0f;
    scene.AddRoute(road, setup);
    scene.pkg.ulMaxMovingObjects = 5;
    ActivateAndProbe(0.5f);
    for (int frame = 0; frame < 200; ++frame) {
        simhost::RunFrame(0.5f);
        ASSERT_LE(ActiveObjects(scene.pkg), 5) << "frame " << frame;
    }
    EXPECT_EQ(ActiveObjects(scene.pkg), 5);
    const std::vector<std::string> vctWarnings = captured_log::Messages(LogLevel::kWarning);
    EXPECT_EQ(std::count_if(vctWarnings.begin(), vctWarnings.end(),
                            [](const std::string& strLine) {
                                return strLine.find("moving objects alive; no more are spawned") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_FALSE(boolFatalError);
}

TEST_F(AnimationLoopTest, RandomIntervalsLieBetweenMinimumAndMaximumInWholeSeconds) {
    RouteSetup setup;
    setup.fltMinSpawn = 10.0f;
    setup.fltMaxSpawn = 20.0f;
    scene.AddRoute({Wp(0, 0), Wp(0, 5000), Wp(0, 10000)}, setup);
    ActivateAndProbe(0.5f);
    std::vector<int> vctSpawned;
    for (int frame = 0; frame < 400; ++frame) {
        std::size_t ulBefore = scene.pkg.vctAnimObjs.size();
        simhost::RunFrame(0.5f);
        if (scene.pkg.vctAnimObjs.size() > ulBefore) {
            vctSpawned.push_back(frame);
        }
        const Route& route = scene.pkg.vctRoutes[0];
        ASSERT_GE(route.fltNextSpawn, 10.0f);
        ASSERT_LT(route.fltNextSpawn, 20.0f);
        ASSERT_EQ(route.fltNextSpawn, static_cast<float>(static_cast<int>(route.fltNextSpawn)));
    }
    ASSERT_GE(vctSpawned.size(), 4u);
    for (std::size_t i = 2; i < vctSpawned.size(); ++i) {
        int intFrames = vctSpawned[i] - vctSpawned[i - 1];
        EXPECT_GE(intFrames, 20);
        EXPECT_LT(intFrames, 40);
    }
}

TEST_F(AnimationLoopTest, EqualMinimumAndMaximumSpawnAtTheMinimumInsteadOfStopping) {
    RouteSetup setup;
    setup.fltMinSpawn = 5.0f;
    setup.fltMaxSpawn = 5.0f;
    scene.AddRoute(LongRoad(), setup);
    ActivateAndProbe(0.5f);
    simhost::RunFrames(41, 0.5f);
    EXPECT_EQ(scene.pkg.vctRoutes[0].fltNextSpawn, 5.0f);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 5u);  // frames 0, 9, 19, 29, 39
}

TEST_F(AnimationLoopTest, LoopRouteGetsOneObjectAtEveryActivation) {
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0), Wp(0, 100), Wp(100, 100)}, loop);
    ActivateAndProbe();
    simhost::RunFrame(0.1f);
    EXPECT_EQ(ActiveObjects(scene.pkg), 1);
    simhost::RunFrames(300, 0.1f);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 1u);
    EXPECT_EQ(ActiveObjects(scene.pkg), 1);

    // Leaving and coming back: the loop carries its object again.
    scene.pkg.Deactivate();
    EXPECT_EQ(scene.pkg.vctRoutes[0].fltNextSpawn, -1.0f);
    ActivateAndProbe();
    simhost::RunFrame(0.1f);
    EXPECT_EQ(ActiveObjects(scene.pkg), 1);
    simhost::RunFrames(50, 0.1f);
    EXPECT_EQ(ActiveObjects(scene.pkg), 1);
}

TEST_F(AnimationLoopTest, HighwayObjectsEndAndTheirSlotsAreReused) {
    RouteSetup setup;
    setup.fltMinSpawn = 2.0f;
    scene.AddRoute({Wp(0, 0, 72.0f), Wp(0, 40, 72.0f)}, setup);
    ActivateAndProbe();
    int intMostActive = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        simhost::RunFrame(0.1f);
        intMostActive = std::max(intMostActive, ActiveObjects(scene.pkg));
        // An ended object's instance is gone at once; a new one appears when its load completes.
        int intLive = simhost::GetCounts().instancesLive;
        ASSERT_LE(intLive, ActiveObjects(scene.pkg)) << "frame " << frame;
        ASSERT_GE(intLive, ActiveObjects(scene.pkg) - 1) << "frame " << frame;
    }
    // About 50 objects spawned over 100 s, never more than a few on the road at once: the lists stay short.
    EXPECT_LE(intMostActive, 4);
    EXPECT_LE(scene.pkg.vctAnimObjs.size(), static_cast<std::size_t>(intMostActive + 1));
    EXPECT_LE(scene.pkg.vctInstances.size(), static_cast<std::size_t>(intMostActive + 1));
    EXPECT_GT(simhost::GetCounts().instancesCreated, 40);
}

TEST_F(AnimationLoopTest, StepperFinishedInOneFrameIsRemovedInTheNext) {
    simhost::AddSimDataref("test/target", xplmType_Double, 0.0);
    std::vector<Waypoint> road = LongRoad();
    ParamDrefOp op;
    op.strDref = "test/target";
    op.strValue = "5";
    op.fltTransitionTime = 0.0f;
    road[0].ops.push_back(op);
    RouteSetup setup;
    setup.fltMinSpawn = 1000.0f;
    scene.AddRoute(road, setup);
    ActivateAndProbe();

    simhost::RunFrame(0.1f);  // spawns: the object enters its first leg and starts the operation
    // Steppers run after the first spawn in the frame, so it has already reached its target.
    EXPECT_EQ(simhost::GetDataref("test/target"), 5.0);
    ASSERT_EQ(scene.pkg.vctDrefSteppers.size(), 1u);
    EXPECT_TRUE(scene.pkg.vctDrefSteppers[0].bDone);
    simhost::RunFrame(0.1f);
    EXPECT_TRUE(scene.pkg.vctDrefSteppers.empty());
}

struct NonFiniteCase {
    const char* name;
    const char* operand;
    float fltTransition;  // seconds
    bool bMovesFirst;     // finite values reach the object before the operation goes beyond a float
};

class AnimationLoopNonFiniteTest : public AnimationLoopTest,
                                   public ::testing::WithParamInterface<NonFiniteCase> {};

// An author's operand can give no finite number. The simulator must never get one: the object's value keeps
// its last finite value, and the Objects.tvo line of the operation is named once for the object.
TEST_P(AnimationLoopNonFiniteTest, AnObjectValueThatIsNotFiniteKeepsItsLastValueAndIsNamedOnce) {
    simhost::AddSimDataref("test/nan", xplmType_Double, std::nan(""));
    simhost::AddSimDataref("test/inf", xplmType_Double, INFINITY);
    std::vector<Waypoint> road = LongRoad();
    ParamDrefOp op;
    op.intObjValueIndex = 2;  // tvo/anim_obj_3, the instance's fifth value
    op.strValue = GetParam().operand;
    op.fltTransitionTime = GetParam().fltTransition;
    op.intLine = 7;
    road[0].ops.push_back(op);
    RouteSetup setup;
    setup.fltMinSpawn = 1000.0f;
    scene.pkg.strObjectsFile = "/pkg/Objects.tvo";
    scene.AddRoute(road, setup);
    ActivateAndProbe();
    simhost::RunFrames(60, 0.1f);

    std::vector<simhost::InstanceInfo> instances = simhost::Instances();
    ASSERT_EQ(instances.size(), 1u);
    ASSERT_EQ(instances[0].values.size(), 13u);  // the twelve and the waiting value
    const float fltValue = instances[0].values[4];
    EXPECT_TRUE(std::isfinite(fltValue));
    if (GetParam().bMovesFirst) {
        EXPECT_GT(fltValue, 1e38f);
    } else {
        EXPECT_EQ(fltValue, 0.0f);
    }
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    EXPECT_EQ(captured_log::Messages(LogLevel::kError, "/pkg/Objects.tvo:7: ").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Operands, AnimationLoopNonFiniteTest,
                         ::testing::Values(NonFiniteCase{"LiteralBeyondAFloat", "1e39", 10.0f, true},
                                           NonFiniteCase{"DatarefNotANumber", "test/nan", 0.0f, false},
                                           NonFiniteCase{"DatarefInfinite", "test/inf", 1.0f, false}),
                         [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return info.param.name; });

struct SpacingCase {
    const char* name;
    float fltMinSpacing;  // metres; below 0 off
    double dblMinGap;     // metres between the two stopped objects
    double dblMaxGap;
};

class AnimationLoopSpacingTest : public AnimationLoopTest,
                                 public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(AnimationLoopSpacingTest, FollowerBrakesBehindAStoppedObject) {
    RouteSetup setup;
    setup.fltMinSpawn = 5.0f;
    setup.fltMinSpacing = GetParam().fltMinSpacing;
    // The first object waits a long time at the second waypoint; the next one comes up behind it.
    scene.AddRoute({Wp(0, 0, 72.0f), Wp(0, 400, 72.0f, 1000.0f), Wp(400, 400, 72.0f)}, setup);
    scene.pkg.bSpacingEnabled = true;
    ActivateAndProbe();

    double dblMinGap = 1e9;
    // 45 s: both have arrived, and the overlap cleanup (every 501 frames) has not yet run.
    for (int frame = 0; frame < 450; ++frame) {
        simhost::RunFrame(0.1f);
        if (scene.pkg.vctAnimObjs.size() < 2 || scene.pkg.vctAnimObjs[1].dblDrawnLat == 0.0) {
            continue;
        }
        const AnimObj& first = scene.pkg.vctAnimObjs[0];
        const AnimObj& second = scene.pkg.vctAnimObjs[1];
        dblMinGap = std::min(dblMinGap, GetWorldDistance(first.dblDrawnLat, first.dblDrawnLon,
                                                         second.dblDrawnLat, second.dblDrawnLon));
    }
    const AnimObj& first = scene.pkg.vctAnimObjs.at(0);
    const AnimObj& second = scene.pkg.vctAnimObjs.at(1);
    ASSERT_TRUE(first.bHolding);
    EXPECT_LT(second.fltSpeed, 0.1f);
    EXPECT_GE(dblMinGap, GetParam().dblMinGap);
    EXPECT_LE(dblMinGap, GetParam().dblMaxGap);
    EXPECT_EQ(second.bFollowBraked, GetParam().fltMinSpacing > 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Spacings, AnimationLoopSpacingTest,
                         ::testing::Values(SpacingCase{"Ten", 10.0f, 8.0, 10.5},
                                           SpacingCase{"Off", -1.0f, 0.0, 0.5}),
                         [](const ::testing::TestParamInfo<SpacingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AnimationLoopTest, OverlapCleanupKeepsTheFirstOfObjectsOnTheSameDecimetre) {
    RouteSetup setup;  // no spawning by the timer
    scene.AddRoute({Wp(0, 0), Wp(0, 3000), Wp(0, 6000)}, setup);
    ActivateAndProbe();
    simhost::RunFrame(0.1f);
    scene.pkg.AddAnimatedObject(0);
    scene.pkg.AddAnimatedObject(0);
    simhost::RunFrames(5, 0.1f);
    scene.pkg.AddAnimatedObject(0);  // a few metres behind: not a duplicate
    ASSERT_EQ(scene.pkg.vctAnimObjs.size(), 3u);
    int intFirstInstance = scene.pkg.vctAnimObjs[0].intInstance;
    int intSecondInstance = scene.pkg.vctAnimObjs[1].intInstance;

    simhost::RunFrames(490, 0.1f);
    EXPECT_EQ(ActiveObjects(scene.pkg), 3);  // not yet: the cleanup runs every 501 frames
    simhost::RunFrames(10, 0.1f);
    EXPECT_TRUE(scene.pkg.vctAnimObjs[0].bActive);
    EXPECT_FALSE(scene.pkg.vctAnimObjs[1].bActive);
    EXPECT_TRUE(scene.pkg.vctAnimObjs[2].bActive);
    EXPECT_EQ(scene.pkg.dqFreeAnimObjs, std::deque<std::uint64_t>{1});
    EXPECT_EQ(scene.pkg.dqFreeInstances,
              std::deque<std::uint64_t>{static_cast<std::uint64_t>(intSecondInstance)});
    EXPECT_TRUE(scene.pkg.vctInstances[static_cast<std::size_t>(intFirstInstance)].bCreated);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 2);

    // The freed slots are the next ones used.
    scene.pkg.AddAnimatedObject(0);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 3u);
    EXPECT_TRUE(scene.pkg.vctAnimObjs[1].bActive);
    EXPECT_EQ(scene.pkg.vctAnimObjs[1].intInstance, intSecondInstance);
}

TEST_F(AnimationLoopTest, ObjectsListedAfterOneThatEndsMoveInTheSameFrame) {
    // Two objects end on a short road, each followed in the list by one on a long road: both long-road
    // objects must go on moving in the very frame in which the one before them ends and is removed.
    RouteSetup setup;  // no spawning by the timer
    scene.AddRoute({Wp(0, 0, 72.0f), Wp(0, 30, 72.0f)}, setup);
    scene.AddRoute(LongRoad(), setup);
    ActivateAndProbe();
    simhost::RunFrame(0.1f);
    for (int route : {0, 1, 0, 1}) {
        scene.pkg.AddAnimatedObject(route);
    }
    ASSERT_EQ(scene.pkg.vctAnimObjs.size(), 4u);
    bool bEnded = false;
    for (int frame = 0; frame < 100 && !bEnded; ++frame) {
        double dblBefore1 = scene.pkg.vctAnimObjs[1].dblDistTravelled;
        double dblBefore3 = scene.pkg.vctAnimObjs[3].dblDistTravelled;
        simhost::RunFrame(0.1f);
        bEnded = !scene.pkg.vctAnimObjs[0].bActive;
        EXPECT_EQ(bEnded, !scene.pkg.vctAnimObjs[2].bActive) << "frame " << frame;
        EXPECT_GT(scene.pkg.vctAnimObjs[1].dblDistTravelled, dblBefore1) << "frame " << frame;
        EXPECT_GT(scene.pkg.vctAnimObjs[3].dblDistTravelled, dblBefore3) << "frame " << frame;
    }
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(ActiveObjects(scene.pkg), 2);
    EXPECT_EQ(scene.pkg.dqFreeAnimObjs, (std::deque<std::uint64_t>{0, 2}));
}

TEST_F(AnimationLoopTest, ObjectThatCannotBeLoadedLeavesTheRouteEmptyWithoutError) {
    RouteSetup setup;
    setup.strObjPath = "not_there.obj";
    setup.fltMinSpawn = 1.0f;
    scene.AddRoute(LongRoad(), setup);
    ActivateAndProbe();
    simhost::RunFrames(30, 0.1f);
    EXPECT_TRUE(scene.pkg.vctAnimObjs.empty());
    EXPECT_FALSE(boolFatalError);
    EXPECT_FALSE(captured_log::Text(LogLevel::kError).empty());  // the cache says why, once per attempt
    EXPECT_EQ(simhost::FlightLoops().at(0).calls, 31);
}

// The fault lies in the package's data, so it stops that package and not the plugin.
TEST_F(AnimationLoopTest, AnErrorStopsThePackagesLoopAndNamesThePackageWithoutTheLatch) {
    std::vector<Waypoint> road = LongRoad();
    road[1].branch.intRoute = 9;  // no such route
    road[1].branch.fltChance = 1.0f;
    RouteSetup setup;
    setup.fltMinSpawn = 10.0f;
    scene.AddRoute(road, setup);
    ActivateAndProbe();

    simhost::RunFrame(0.1f);
    EXPECT_FALSE(boolFatalError);
    EXPECT_TRUE(scene.pkg.bAnimationStopped);
    std::vector<std::string> vctErrors = captured_log::Messages(LogLevel::kError);
    ASSERT_GE(vctErrors.size(), 1u);
    EXPECT_THAT(vctErrors.back(),
                ::testing::StartsWith(
                    "An error has occured in the object animation flight loop of package AnimTestPackage ("));
    EXPECT_THAT(vctErrors.back(),
                HasSubstr("Its objects stop until the package is activated again; the other "
                          "packages go on.\n"));
    int intCalls = simhost::FlightLoops().at(0).calls;
    simhost::RunFrames(5, 0.1f);
    EXPECT_EQ(simhost::FlightLoops().at(0).calls, intCalls);  // never called again

    scene.pkg.Deactivate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
}

TEST_F(AnimationLoopTest, CallbackWithoutItsPackageFailsSafely) {
    captured_log::Start();
    EXPECT_EQ(ObjectPackage::UpdateAnimatedObjectsCallback(0.1f, 0.1f, 1, nullptr), 0.0f);
    EXPECT_TRUE(boolFatalError);
    EXPECT_EQ(
        captured_log::Messages(LogLevel::kError),
        (std::vector<std::string>{
            "An error has occured in the object animation flight loop, plugin will no longer function.\n",
            "Either refcon is invalid or package name is invalid!\n"}));
}

// A package with one of everything: a static object, a highway, a loop, a train and a dataref operation.
void FillPackage(AnimScene& scene) {
    simhost::AddSimDataref("test/target", xplmType_Double, 0.0);
    scene.pkg.AddStaticObject("bus.obj", anim_test::At(5, 5).lat, anim_test::At(5, 5).lon, 0.0, false, 0.0,
                              0.0, 0.0);
    std::vector<Waypoint> road = LongRoad();
    ParamDrefOp op;
    op.strDref = "test/target";
    op.strValue = "1";
    op.fltTransitionTime = 100.0f;
    road[0].ops.push_back(op);
    RouteSetup highway;
    highway.fltMinSpawn = 3.0f;
    scene.AddRoute(road, highway);
    RouteSetup loop;
    loop.bOneWay = false;
    loop.strObjPath = "bus.obj";
    scene.AddRoute({Wp(200, 0), Wp(200, 100), Wp(300, 100)}, loop);
    scene.AddTrain({"loco.obj", "wagon.obj"}, {15.0}, {Wp(-200, 0), Wp(-200, 500), Wp(-300, 500)});
}

TEST_F(AnimationLoopTest, DeactivationLeavesNothingBehindAndReactivationStartsOver) {
    FillPackage(scene);
    ActivateAndProbe();
    simhost::RunFrames(100, 0.1f);
    ASSERT_GE(simhost::GetCounts().instancesLive, 5);  // static, highway objects, loop object, two cars
    ASSERT_FALSE(scene.pkg.vctDrefSteppers.empty());

    scene.pkg.Deactivate();
    simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.flightLoopsLive, 0);
    EXPECT_EQ(counts.instancesLive, 0);
    EXPECT_EQ(counts.objectsLive, 0);
    EXPECT_FALSE(scene.pkg.bActivated);
    EXPECT_TRUE(scene.pkg.vctAnimObjs.empty());
    EXPECT_TRUE(scene.pkg.vctInstances.empty());
    EXPECT_TRUE(scene.pkg.vctDrefSteppers.empty());
    EXPECT_FALSE(scene.pkg.vctTrains[0].bInitialized);
    for (const Route& route : scene.pkg.vctRoutes) {
        for (const AnimLeg& leg : route.vctLegs) {
            EXPECT_TRUE(leg.IsProbed()) << "the terrain caches are kept for the next activation";
        }
    }
    EXPECT_EQ(scene.pkg.vctRoutes[0].fltNextSpawn, 3.0f);  // one-way routes keep their countdown

    simhost::RunFrames(3, 0.1f);  // late completions of loads still pending are released too
    EXPECT_EQ(PackageHandlesLive(), 0);

    ActivateAndProbe();
    simhost::RunFrames(20, 0.1f);
    EXPECT_TRUE(scene.pkg.vctTrains[0].bInitialized);
    EXPECT_EQ(scene.pkg.vctTrains[0].vctCars.size(), 2u);
    EXPECT_GE(ActiveObjects(scene.pkg), 2);  // the highway's and the loop's
    scene.pkg.Deactivate();
    EXPECT_EQ(PackageHandlesLive(), 0);
}

TEST_F(AnimationLoopTest, DeactivationRightAfterSpawningReleasesTheLateLoads) {
    FillPackage(scene);
    ActivateAndProbe();
    simhost::RunFrame(0.1f);  // spawns; the asynchronous loads are still pending
    ASSERT_GT(simhost::PendingAsyncLoads(), 0);
    scene.pkg.Deactivate();
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(PackageHandlesLive(), 0);
}

TEST_F(AnimationLoopTest, PersistentCacheKeepsLoadedObjectsAcrossDeactivation) {
    PREF_bPersistentCache = true;
    FillPackage(scene);
    ActivateAndProbe();
    simhost::RunFrames(50, 0.1f);
    scene.pkg.Deactivate();
    simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.instancesLive, 0);
    EXPECT_EQ(counts.flightLoopsLive, 0);
    EXPECT_EQ(counts.objectsLive, 4);  // bus, car, loco, wagon

    ActivateAndProbe();
    simhost::RunFrames(50, 0.1f);
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, counts.objectsLoaded);  // nothing loaded again
    scene.pkg.Deactivate();
    scene.pkg.objLoader.ClearCache();
    EXPECT_EQ(PackageHandlesLive(), 0);
}

TEST_F(AnimationLoopTest, ActivateAndDeactivateAreSafeInEitherState) {
    FillPackage(scene);
    scene.pkg.Deactivate();
    EXPECT_FALSE(scene.pkg.bActivated);
    scene.pkg.Activate();
    scene.pkg.Activate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    simhost::RunFrames(2, 0.1f);
    ASSERT_EQ(scene.pkg.vctStaticSlots.size(), 1u);  // the static object once, shown once it has loaded
    EXPECT_TRUE(scene.pkg.vctInstances[scene.pkg.vctStaticSlots[0]].bCreated);
    scene.pkg.Deactivate();
    scene.pkg.Deactivate();
    EXPECT_EQ(PackageHandlesLive(), 0);
}

TEST_F(AnimationLoopTest, ActivePackageCannotBeCopiedButAnInactiveCopyRunsOnItsOwn) {
    FillPackage(scene);
    scene.pkg.Activate();
    EXPECT_THROW(ObjectPackage copy(scene.pkg), std::logic_error);
    ObjectPackage other;
    EXPECT_THROW(scene.pkg = other, std::logic_error);
    EXPECT_TRUE(scene.pkg.flidAnim.IsLive());
    scene.pkg.Deactivate();

    // Packages are copied while the scenery list grows; the copy's loop must find the copy, not the original.
    std::vector<ObjectPackage> vctPackages;
    vctPackages.push_back(scene.pkg);
    vctPackages.push_back(scene.pkg);
    vctPackages[1].Activate();
    simhost::RunFrames(30, 0.1f);
    EXPECT_TRUE(scene.pkg.vctAnimObjs.empty());
    EXPECT_TRUE(vctPackages[0].vctAnimObjs.empty());
    EXPECT_FALSE(vctPackages[1].vctAnimObjs.empty());
    EXPECT_FALSE(vctPackages[1].bProbing);
    vctPackages[1].Deactivate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
}

TEST_F(AnimationLoopTest, DestroyingAnActivePackageRemovesItsLoopAndInstances) {
    {
        auto* pkg = new ObjectPackage();
        pkg->Init(scene.pkg.strPath, "Temporary", "", 0);
        pkg->AddStaticObject("car.obj", anim_test::kOriginLat, anim_test::kOriginLon, 0.0, false, 0.0, 0.0,
                             0.0);
        pkg->Activate();
        simhost::RunFrame(0.1f);
        delete pkg;
    }
    simhost::RunFrames(2, 0.1f);  // a loop left behind would now call into freed memory
    EXPECT_EQ(PackageHandlesLive(), 0);
}

}  // namespace

namespace {

TEST_F(AnimationLoopTest, SmallTownFromAnObjectsFileRunsAndLeavesNothingBehind) {
    scene.pkg.Load(TestDataPath("anim/Objects.tvo"), false);
    ASSERT_EQ(scene.pkg.vctRoutes.size(), 3u);
    ASSERT_EQ(scene.pkg.vctTrains.size(), 1u);
    ActivateAndProbe(0.05f);
    for (int frame = 0; frame < 2400; ++frame) {
        simhost::RunFrame(0.05f);
        ASSERT_FALSE(boolFatalError) << "frame " << frame;
    }
    EXPECT_EQ(scene.pkg.vctTrains[0].vctCars.size(), 3u);
    int intCars = 0;
    int intBuses = 0;
    bool bBusValueSet = false;
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        std::string strFile = std::filesystem::path(info.objectPath).filename().string();
        intCars += strFile == "car.obj" ? 1 : 0;
        intBuses += strFile == "bus.obj" ? 1 : 0;
        // The loop bus's first object value, set at its first waypoint, reaches its instance.
        bBusValueSet =
            bBusValueSet || (strFile == "bus.obj" && info.values.size() >= 12 && info.values[2] == 5.0f);
        // Everything stays in town: within about a kilometre of the origin, on the ground.
        EXPECT_LT(std::abs(info.pose.x), 1000.0f);
        EXPECT_LT(std::abs(info.pose.z), 1000.0f);
        EXPECT_NEAR(info.pose.y, 0.0f, 0.01f);
    }
    EXPECT_GE(intCars, 3);
    EXPECT_EQ(intBuses, 2);  // the static one and the loop's
    EXPECT_TRUE(bBusValueSet);

    scene.pkg.Deactivate();
    simhost::RunFrames(3, 0.05f);
    EXPECT_EQ(PackageHandlesLive(), 0);
}

}  // namespace
