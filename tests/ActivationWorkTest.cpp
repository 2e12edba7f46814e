// The one frame budget for every package's activation work: probing in steps of a few hundred metres,
// static objects and priming frames under the same budget, packages taking turns, the result the same as
// probing a whole route at once, and an error in a step blamed on its own package. The budget's clock is the
// test's: each reading moves it on by a fixed time, so that a frame holds a known number of steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "simobjects/InstanceBudget.h"
#include "support/AnimScene.h"
#include "support/CapturedLog.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using anim_test::AnimScene;
using anim_test::RouteSetup;
using anim_test::Wp;

// Moves 3 ms at every reading: the frame's work starts with one reading and takes one after each step, so
// the budget (a little under 5 ms) allows two steps in a frame.
std::int64_t intSteppingNow = 0;
std::int64_t SteppingClock() {
    intSteppingNow += 3000000;
    return intSteppingNow;
}

// Stands still: the budget is never spent.
std::int64_t StoppedClock() {
    return 0;
}

bool Logged(LogLevel level, const std::string& message) {
    std::vector<std::string> vctMessages = captured_log::Messages(level);
    return std::find(vctMessages.begin(), vctMessages.end(), message) != vctMessages.end();
}

std::size_t Samples(const ObjectPackage& pkg) {
    std::size_t ulTotal = 0;
    for (const Route& route : pkg.vctRoutes) {
        for (const AnimLeg& leg : route.vctLegs) {
            ulTotal += leg.vctAltitudes.size();
        }
    }
    return ulTotal;
}

class ActivationWorkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        intSteppingNow = 0;
        SetActivationClock(&SteppingClock);
        PREF_bUseSimTime = false;
        boolFatalError = false;
        simhost::AddSimDataref("test/active", xplmType_Double, 0.0);
    }
    void TearDown() override {
        SetActivationClock(nullptr);
        boolFatalError = false;
    }

    // A one-way road of that many metres northward, x metres east of the origin, spawning every 10 s.
    void AddRoad(double dblEast, double dblMetres) {
        RouteSetup setup;
        setup.fltMinSpawn = 10.0f;
        scene.AddRoute({Wp(dblEast, 0), Wp(dblEast, dblMetres)}, setup);
    }

    AnimScene scene;
};

TEST_F(ActivationWorkTest, ProbingTakesStepsOfAHundredMetresUntilTheFrameBudgetIsSpent) {
    // Hills, so that a sample probed from the wrong height or out of order would show.
    simhost::SetTerrainFunction(
        [](double dblLat, double dblLon) { return 300.0 + 40.0 * std::sin(dblLat * 3000.0) + dblLon; });
    scene.pkg.strActiveDref = "test/active";
    AddRoad(0.0, 1000.0);
    scene.pkg.Activate();
    simhost::SetDataref("test/active", 1.0);  // as the scenery package writes it on activation

    std::vector<std::size_t> vctSamples;
    std::vector<int> vctProbes;
    while (scene.pkg.bProbing && vctSamples.size() < 20) {
        int intBefore = simhost::GetCounts().probeCalls;
        simhost::RunFrame(0.1f);
        vctSamples.push_back(Samples(scene.pkg));
        vctProbes.push_back(simhost::GetCounts().probeCalls - intBefore);
        if (scene.pkg.bProbing) {
            // Nothing moves and nothing is spawned while the route is not probed to its end.
            EXPECT_TRUE(scene.pkg.vctAnimObjs.empty());
            EXPECT_EQ(simhost::GetDataref("test/active"), 1.0);
        }
    }
    // Two steps of 100 samples a frame, the rest of the 1006 in the sixth; the start comes in the frame
    // after the last route was probed. Over these hills most samples but not all are probed.
    ASSERT_EQ(vctSamples.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(vctSamples[i], 200u * (i + 1));
        EXPECT_GT(vctProbes[i], 20);
        EXPECT_LT(vctProbes[i], 200);
    }
    EXPECT_EQ(vctSamples[5], vctSamples[6]);
    // The first spawn asks the terrain nothing: the object's first pose stands on the first sample.
    EXPECT_EQ(vctProbes[6], 0);
    EXPECT_EQ(simhost::GetDataref("test/active"), 2.0);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 1u);
    EXPECT_TRUE(
        Logged(LogLevel::kVerbose, "Probing cycle complete in 6ms. 0 / 1 (0.000000) of routes probed. "));

    // The caches are those of probing each leg whole, from the height where the one before it ended.
    double dblHeight = -1.0;
    for (const AnimLeg& probed : scene.pkg.vctRoutes[0].vctLegs) {
        AnimLeg whole = probed;
        whole.vctAltitudes.clear();
        whole.vctPitches.clear();
        dblHeight = whole.GetAltitudes(dblHeight);
        EXPECT_EQ(whole.vctAltitudes, probed.vctAltitudes);
        EXPECT_EQ(whole.vctPitches, probed.vctPitches);
    }
}

// Probes in the frames of the package's probing: the frames that end with probing still going on (the start
// and its first spawn come in a frame of their own).
int ProbeUntilProbed(ObjectPackage& pkg) {
    int intProbes = 0;
    for (int frame = 0; frame < 100 && pkg.bProbing; ++frame) {
        int intBefore = simhost::GetCounts().probeCalls;
        simhost::RunFrame(0.1f);
        if (pkg.bProbing) {
            intProbes += simhost::GetCounts().probeCalls - intBefore;
        }
    }
    return intProbes;
}

std::vector<double> Altitudes(const ObjectPackage& pkg) {
    std::vector<double> vctAll;
    for (const Route& route : pkg.vctRoutes) {
        for (const AnimLeg& leg : route.vctLegs) {
            vctAll.insert(vctAll.end(), leg.vctAltitudes.begin(), leg.vctAltitudes.end());
        }
    }
    return vctAll;
}

TEST_F(ActivationWorkTest, ComingBackProbesNothingUntilSceneryIsLoaded) {
    auto hills = [](double dblLat, double dblLon) {
        return 300.0 + 40.0 * std::sin(dblLat * 3000.0) + dblLon;
    };
    simhost::SetTerrainFunction(hills);
    AddRoad(0.0, 1000.0);
    AddRoad(50.0, 230.0);
    scene.pkg.Activate();
    int intFirst = ProbeUntilProbed(scene.pkg);
    std::vector<double> vctFirst = Altitudes(scene.pkg);
    ASSERT_GT(intFirst, 300);
    ASSERT_EQ(vctFirst.size(), 1006u + 236u);

    // Gone and back: the caches kept at deactivation serve the second activation as they are.
    scene.pkg.Deactivate();
    scene.pkg.Activate();
    EXPECT_EQ(ProbeUntilProbed(scene.pkg), 0);
    EXPECT_EQ(Altitudes(scene.pkg), vctFirst);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 2u);

    // Scenery loaded while the package is shown: its objects go on standing on the caches, which go at the
    // deactivation; the next activation probes the new terrain.
    auto raised = [hills](double dblLat, double dblLon) { return hills(dblLat, dblLon) + 25.0; };
    simhost::SetTerrainFunction(raised);
    scene.pkg.ForgetTerrain();
    EXPECT_EQ(Altitudes(scene.pkg), vctFirst);
    scene.pkg.Deactivate();
    EXPECT_TRUE(Altitudes(scene.pkg).empty());
    scene.pkg.Activate();
    EXPECT_EQ(ProbeUntilProbed(scene.pkg), intFirst);
    std::vector<double> vctRaised = Altitudes(scene.pkg);
    ASSERT_EQ(vctRaised.size(), vctFirst.size());
    for (std::size_t i = 0; i < vctRaised.size(); ++i) {
        ASSERT_NEAR(vctRaised[i], vctFirst[i] + 25.0, 1e-6) << i;
    }

    // Scenery loaded while the package is not shown: the caches go at once.
    scene.pkg.Deactivate();
    scene.pkg.ForgetTerrain();
    EXPECT_TRUE(Altitudes(scene.pkg).empty());
}

TEST_F(ActivationWorkTest, ALegWhoseProbingADeactivationCutShortStartsOver) {
    simhost::SetTerrainFunction(
        [](double dblLat, double dblLon) { return 300.0 + 40.0 * std::sin(dblLat * 3000.0) + dblLon; });
    AddRoad(0.0, 1000.0);
    scene.pkg.Activate();
    simhost::RunFrames(2, 0.1f);  // 400 of the leg's 1006 samples
    ASSERT_EQ(Samples(scene.pkg), 400u);
    scene.pkg.Deactivate();
    EXPECT_EQ(Samples(scene.pkg), 0u);

    scene.pkg.Activate();
    ProbeUntilProbed(scene.pkg);
    AnimLeg& probed = scene.pkg.vctRoutes[0].vctLegs[0];
    AnimLeg whole = probed;
    whole.vctAltitudes.clear();
    whole.vctPitches.clear();
    whole.GetAltitudes(-1.0);
    EXPECT_TRUE(probed.IsProbed());
    EXPECT_EQ(probed.vctAltitudes, whole.vctAltitudes);
    EXPECT_EQ(probed.vctPitches, whole.vctPitches);
}

// Moves 1 ms at every reading: five steps fit in a frame's budget.
std::int64_t intMillisecondNow = 0;
std::int64_t MillisecondClock() {
    intMillisecondNow += 1000000;
    return intMillisecondNow;
}

TEST_F(ActivationWorkTest, ATurnIsFourStepsAndPassesOnPastAWithdrawnPackage) {
    SetActivationClock(&MillisecondClock);
    AddRoad(0.0, 3000.0);
    ObjectPackage second = scene.pkg;
    ObjectPackage third = scene.pkg;
    scene.pkg.Activate();
    second.Activate();
    third.Activate();

    // Five steps a frame: four for the first package's turn, one for the second's; the third is due next.
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Samples(scene.pkg), 400u);
    EXPECT_EQ(Samples(second), 100u);
    EXPECT_EQ(Samples(third), 0u);

    // Withdrawn while due next: the turn goes round to the first package. Withdrawn before the one due next
    // (the first, with the second due): that one keeps its turn, and takes the whole frame.
    PluginActivationWork().Withdraw(third);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Samples(scene.pkg), 800u);
    EXPECT_EQ(Samples(second), 200u);
    PluginActivationWork().Withdraw(scene.pkg);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Samples(scene.pkg), 800u);
    EXPECT_EQ(Samples(second), 700u);
    second.Deactivate();
    third.Deactivate();
}

TEST_F(ActivationWorkTest, EachLegStartsFromTheHeightWhereTheLegBeforeItEnded) {
    // Every probe misses, so every sample is the height it was probed from: the route's probe altitude,
    // carried from leg to leg across the steps and frames the probing takes.
    simhost::FaultSwitches().probeResult = xplm_ProbeMissed;
    RouteSetup setup;
    setup.fltMinSpawn = 10.0f;
    setup.fltProbeAltitude = 250.7f;
    scene.AddRoute({Wp(0, 0), Wp(0, 150), Wp(150, 150), Wp(150, 330)}, setup);
    scene.pkg.Activate();
    simhost::RunFrames(6, 0.1f);
    simhost::FaultSwitches() = simhost::Faults();
    ASSERT_FALSE(scene.pkg.bProbing);
    ASSERT_GE(scene.pkg.vctRoutes[0].vctLegs.size(), 3u);
    for (const AnimLeg& leg : scene.pkg.vctRoutes[0].vctLegs) {
        ASSERT_TRUE(leg.IsProbed());
        for (double dblAlt : leg.vctAltitudes) {
            ASSERT_EQ(dblAlt, 250.0);
        }
    }
}

TEST_F(ActivationWorkTest, TheFirstSpawnOfManyRoutesTakesStepsOfAHundredRoutes) {
    SetActivationClock(&StoppedClock);  // the probing as fast as the curves' nominal cost allows
    RouteSetup loop;
    loop.bOneWay = false;
    for (int i = 0; i < 250; ++i) {
        scene.AddRoute({Wp(i * 30.0, 0), Wp(i * 30.0, 20), Wp(i * 30.0 + 20, 20)}, loop);
    }
    scene.pkg.Activate();
    for (int frame = 0; frame < 10 && scene.pkg.ulProbeIndex < scene.pkg.vctRoutes.size(); ++frame) {
        simhost::RunFrame(0.1f);
    }
    ASSERT_EQ(scene.pkg.ulProbeIndex, scene.pkg.vctRoutes.size());
    ASSERT_FALSE(PluginActivationWork().Animating(scene.pkg));
    ASSERT_TRUE(scene.pkg.vctAnimObjs.empty());

    // Two steps a frame from here: the start with the first hundred routes and a hundred more, then the rest;
    // the package animates from the frame its last route got its object in.
    SetActivationClock(&SteppingClock);
    std::vector<std::size_t> vctObjects;
    for (int frame = 0; frame < 3; ++frame) {
        simhost::RunFrame(0.1f);
        vctObjects.push_back(scene.pkg.vctAnimObjs.size());
    }
    EXPECT_EQ(vctObjects, (std::vector<std::size_t>{200, 250, 250}));
    EXPECT_TRUE(scene.pkg.bInitialSpawnDone);
    EXPECT_TRUE(PluginActivationWork().Animating(scene.pkg));
    for (std::size_t i = 0; i < 250; ++i) {
        EXPECT_EQ(scene.pkg.vctAnimObjs[i].ulRoute, i) << "one object for each route, in route order";
    }
}

TEST_F(ActivationWorkTest, OneBudgetServesAllPackagesInTurnsEachResumingWhereItStopped) {
    AddRoad(0.0, 1000.0);
    ObjectPackage other = scene.pkg;  // an inactive package copies freely
    other.strName = "Other";
    scene.pkg.Activate();
    other.Activate();

    // Two steps a frame for both packages together; the turn goes round, each resuming where it stopped.
    struct Frame {
        std::size_t ulFirst;
        std::size_t ulOther;
    };
    const Frame expected[] = {{200, 0}, {200, 200}, {400, 200}, {400, 400}};
    for (const Frame& frame : expected) {
        simhost::RunFrame(0.1f);
        EXPECT_EQ(Samples(scene.pkg), frame.ulFirst);
        EXPECT_EQ(Samples(other), frame.ulOther);
    }
    simhost::RunFrames(9, 0.1f);
    EXPECT_FALSE(scene.pkg.bProbing);
    EXPECT_FALSE(other.bProbing);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 1u);
    EXPECT_EQ(other.vctAnimObjs.size(), 1u);
    other.Deactivate();
}

TEST_F(ActivationWorkTest, StaticObjectsAndPrimingFramesTakeTheirStepsUnderTheBudget) {
    for (int i = 0; i < 5; ++i) {
        anim_test::LatLon at = anim_test::At(i * 10.0, -20.0);
        scene.pkg.AddStaticObject("car.obj", at.lat, at.lon, 0.0, true, 0.0, 0.0, 0.0);
    }
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0), Wp(0, 20), Wp(20, 20)}, loop);  // under 100 samples: one step
    scene.pkg.intPrimeTime = 6;                               // two silent frames of 3 s
    scene.pkg.Activate();

    std::vector<int> vctStatics;
    std::vector<float> vctPrimed;
    for (int frame = 0; frame < 6; ++frame) {
        simhost::RunFrame(0.1f);
        vctStatics.push_back(static_cast<int>(scene.pkg.vctStaticSlots.size()));
        vctPrimed.push_back(scene.pkg.fltPrimedTime);
    }
    // Two steps a frame: the static objects two by two, then the last one with the probing of the loop;
    // the start with the first priming frame in the next frame, the second priming frame in the one after:
    // one priming frame a frame, as when each package had a frame of its own.
    EXPECT_EQ(vctStatics, (std::vector<int>{2, 4, 5, 5, 5, 5}));
    EXPECT_EQ(vctPrimed, (std::vector<float>{0, 0, 0, 3, 6, 6}));
    EXPECT_FALSE(scene.pkg.bProbing);
    EXPECT_EQ(scene.pkg.vctAnimObjs.size(), 1u);
}

TEST_F(ActivationWorkTest, ProbingMessageKeepsItsDecimalPointUnderAnyLocale) {
    std::string strOld = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "no German locale here to set a decimal comma";
    }
    for (int i = 0; i < 3; ++i) {
        AddRoad(i * 50.0, 75.0);  // about 81 samples each: two steps end inside the third route
    }
    scene.pkg.Activate();
    simhost::RunFrame(0.1f);
    std::setlocale(LC_ALL, strOld.c_str());
    EXPECT_TRUE(
        Logged(LogLevel::kVerbose, "Probing cycle complete in 6ms. 2 / 3 (0.666667) of routes probed. "));
}

TEST_F(ActivationWorkTest, AnErrorInAStepStopsOnlyThePackageItBelongsTo) {
    SetActivationClock(&StoppedClock);
    AddRoad(0.0, 300.0);
    ObjectPackage steady = scene.pkg;
    steady.strName = "Steady";
    // The faulty package branches to a route it does not have; it meets the branch while priming, in a step
    // of the activation work that the other package's loop (created first, so run first) may well run.
    std::vector<anim_test::Waypoint> road = {Wp(100, 0), Wp(100, 100), Wp(100, 200)};
    road[1].branch.intRoute = 9;
    road[1].branch.fltChance = 1.0f;
    RouteSetup setup;
    setup.fltMinSpawn = 10.0f;
    scene.pkg.vctRoutes.clear();
    scene.AddRoute(road, setup);
    scene.pkg.strName = "Faulty";
    scene.pkg.intPrimeTime = 60;
    steady.Activate();
    scene.pkg.Activate();

    simhost::RunFrames(20, 0.1f);
    EXPECT_FALSE(boolFatalError) << "the fault is the package's, not the plugin's";
    const std::string strErrors = captured_log::Text(LogLevel::kError);
    EXPECT_THAT(strErrors, HasSubstr("object animation flight loop of package Faulty ("));
    EXPECT_THAT(strErrors, Not(HasSubstr("of package Steady")));
    EXPECT_TRUE(scene.pkg.bAnimationStopped);
    EXPECT_FALSE(PluginActivationWork().IsQueued(scene.pkg));
    // The faulty package's loop has stopped; the other one still animates its traffic.
    std::vector<simhost::FlightLoopInfo> vctLoops = simhost::FlightLoops();
    ASSERT_EQ(vctLoops.size(), 2u);
    EXPECT_TRUE(vctLoops[0].scheduled);
    EXPECT_FALSE(vctLoops[1].scheduled);
    EXPECT_EQ(steady.vctAnimObjs.size(), 1u);
    steady.Deactivate();
}

// The budget as the plugin meets it in the stand-in: the clock its start adopts advances by the modelled
// costs of the simulator's calls alone, so a host that is slow to probe (busy with other work) takes its
// probing in the same frames as a quick one. With the wall clock (X-Plane's case, where nothing is lent) the
// slow host spreads it over more frames.
TEST_F(ActivationWorkTest, TheStandInsModelledClockMakesTheBudgetTheSameOnASlowHost) {
    simhost::SetTerrainFunction(
        [](double dblLat, double dblLon) { return 300.0 + 40.0 * std::sin(dblLat * 3000.0) + dblLon; });
    for (int intRoad = 0; intRoad < 6; ++intRoad) {
        AddRoad(60.0 * intRoad, 2000.0);
    }
    auto FramesToProbe = [this](double dblHostMicros) {
        scene.pkg.Deactivate();
        scene.pkg.ForgetTerrain();  // as after new scenery: every leg is probed again
        simhost::FaultSwitches().dblHostProbeMicros = dblHostMicros;
        scene.pkg.Activate();
        int intFrames = 0;
        while (scene.pkg.bProbing && intFrames < 500) {
            simhost::RunFrame(0.1f);
            ++intFrames;
        }
        simhost::FaultSwitches().dblHostProbeMicros = 0.0;
        return intFrames;
    };
    simhost::SetBudgetClock(simhost::BudgetClock::Modelled);
    AdoptHostActivationClock();
    const int intQuick = FramesToProbe(0.0);
    EXPECT_GT(intQuick, 3) << "the probes' modelled cost spreads the work over frames";
    EXPECT_EQ(FramesToProbe(20.0), intQuick);

    simhost::SetBudgetClock(simhost::BudgetClock::Wall);
    AdoptHostActivationClock();  // finds nothing, as in X-Plane: the steady clock
    EXPECT_GT(FramesToProbe(20.0), intQuick);
    simhost::SetBudgetClock(simhost::BudgetClock::Modelled);
}

// Arrival and departure under the frame budget, with the stand-in's clock of the simulator's costs as the
// budget's clock (the tests' default clock stands still here): only the nominal costs of the plugin's own
// work and of the instance calls spread the work over frames.
class ArrivalAndDepartureTest : public ActivationWorkTest, public ::testing::WithParamInterface<bool> {
  protected:
    static constexpr int kLoops = 2000;

    void SetUp() override {
        ActivationWorkTest::SetUp();
        SetActivationClock(&StoppedClock);
        PREF_bPersistentCache = GetParam();
        // One road in a package of its own, shown throughout: its loop runs the frame's budget after the
        // big package has gone, as the activation loop does in the plugin.
        AddRoad(0.0, 100.0);
        keeper = scene.pkg;
        keeper.strName = "Keeper";
        scene.pkg.vctRoutes.clear();
        RouteSetup loop;
        loop.bOneWay = false;
        loop.strObjPath = "bus.obj";  // an object of its own, not the keeper's car
        for (int i = 0; i < kLoops; ++i) {
            double dblEast = 100.0 + (i % 50) * 30.0;
            double dblNorth = (i / 50) * 30.0;
            scene.AddRoute(
                {Wp(dblEast, dblNorth), Wp(dblEast, dblNorth + 20), Wp(dblEast + 20, dblNorth + 20)}, loop);
        }
        keeper.Activate();
        simhost::RunFrames(5, 0.1f);
    }
    void TearDown() override {
        keeper.Deactivate();
        scene.pkg.Deactivate();
        PluginInstanceBudget().ReleaseAll();
        EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
        EXPECT_EQ(simhost::GetCounts().Misuses(), 0);
        PREF_bPersistentCache = false;
        ActivationWorkTest::TearDown();
    }

    // Frames until every object of the big package is shown, each frame's new objects and new instances.
    struct Arrival {
        std::vector<int> vctSpawned;
        std::vector<int> vctCreated;
    };
    Arrival Arrive() {
        Arrival arrival;
        scene.pkg.Activate();
        int intObjects = 0;
        for (int frame = 0; frame < 100 && Shown() < kLoops; ++frame) {
            const int intCreatedBefore = simhost::GetCounts().instancesCreated;
            simhost::RunFrame(0.1f);
            const int intNow = static_cast<int>(scene.pkg.vctAnimObjs.size());
            arrival.vctSpawned.push_back(intNow - intObjects);
            arrival.vctCreated.push_back(simhost::GetCounts().instancesCreated - intCreatedBefore);
            intObjects = intNow;
            EXPECT_EQ(simhost::GetCounts().Misuses(), 0) << "frame " << frame;
        }
        return arrival;
    }
    int Shown() const {
        int intShown = 0;
        for (const AnimObj& obj : scene.pkg.vctAnimObjs) {
            intShown += obj.IsShown(scene.pkg) ? 1 : 0;
        }
        return intShown;
    }

    ObjectPackage keeper;
};

TEST_P(ArrivalAndDepartureTest, ArrivingSpreadsTheFirstSpawnAndTheInstancesOverFrames) {
    Arrival arrival = Arrive();
    ASSERT_EQ(Shown(), kLoops);
    // At 8 us a route the budget takes seven steps of a hundred routes a frame, and at 10 us an instance
    // five hundred instances: together they once took a single frame.
    EXPECT_LE(*std::max_element(arrival.vctSpawned.begin(), arrival.vctSpawned.end()), 700);
    EXPECT_LE(*std::max_element(arrival.vctCreated.begin(), arrival.vctCreated.end()), 500);
    EXPECT_GE(arrival.vctSpawned.size(), 6u);
    // Every object was spawned once and got one instance.
    EXPECT_EQ(std::accumulate(arrival.vctSpawned.begin(), arrival.vctSpawned.end(), 0), kLoops);
    EXPECT_EQ(std::accumulate(arrival.vctCreated.begin(), arrival.vctCreated.end(), 0), kLoops);
}

TEST_P(ArrivalAndDepartureTest, LeavingReleasesTheInstancesOverFramesAndTheirObjectsAfterTheLastOne) {
    Arrive();
    ASSERT_EQ(Shown(), kLoops);
    const int intKept = simhost::GetCounts().instancesLive - kLoops;  // the keeper's
    scene.pkg.Deactivate();
    std::vector<int> vctLive{simhost::GetCounts().instancesLive - intKept};
    EXPECT_GT(vctLive.back(), 0) << "a frame's share does not cover thousands of instances";
    for (int frame = 0; frame < 20 && vctLive.back() > 0; ++frame) {
        // The bus stays loaded as long as one of its instances is left, beside the keeper's car.
        EXPECT_EQ(simhost::GetCounts().objectsLive, 2) << "frame " << frame;
        simhost::RunFrame(0.1f);
        vctLive.push_back(simhost::GetCounts().instancesLive - intKept);
        // At 5 us an instance, a thousand a frame at most.
        EXPECT_LE(vctLive[vctLive.size() - 2] - vctLive.back(), 1000);
        EXPECT_EQ(simhost::GetCounts().Misuses(), 0) << "frame " << frame;
    }
    EXPECT_EQ(vctLive.back(), 0);
    EXPECT_GE(vctLive.size(), 3u);
    // Without the persistent cache the bus goes with its last instance; the keeper's car stays.
    EXPECT_EQ(simhost::GetCounts().objectsLive, PREF_bPersistentCache ? 2 : 1);
}

TEST_P(ArrivalAndDepartureTest, APackageBackWhileItsOldInstancesAreStillReleasedIsShownAnew) {
    Arrive();
    scene.pkg.Deactivate();
    ASSERT_GT(simhost::GetCounts().instancesLive, kLoops / 2);
    Arrival second = Arrive();
    EXPECT_EQ(Shown(), kLoops);
    EXPECT_EQ(simhost::GetCounts().instancesLive, kLoops + 1) << "the old instances are gone, the new shown";
    EXPECT_EQ(std::accumulate(second.vctCreated.begin(), second.vctCreated.end(), 0), kLoops);
    EXPECT_EQ(PluginInstanceBudget().Waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cache, ArrivalAndDepartureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Persistent") : std::string("Cleared");
                         });

}  // namespace

namespace {

// The objects of a package set off together; the curves they round first are measured while the routes are
// probed, under the budget, not by thousands of objects in the frame they all reach their first corner.
TEST_F(ActivationWorkTest, TheCurvesAtTheLegsEndsAreMeasuredWhileTheRoutesAreProbed) {
    RouteSetup loop;
    loop.bOneWay = false;
    scene.AddRoute({Wp(0, 0), Wp(0, 60), Wp(60, 60), Wp(60, 0)}, loop);
    scene.AddRoute({Wp(100, 0), Wp(100, 60), Wp(160, 60)});  // one-way: no curve after its last leg
    scene.pkg.Activate();
    ProbeUntilProbed(scene.pkg);
    // Every leg's curve into the next leg of its route is in its memo; none after a one-way route's end.
    for (const Route& route : scene.pkg.vctRoutes) {
        for (std::size_t l = 0; l < route.vctLegs.size(); ++l) {
            const bool bEnd = route.bHighway && l + 1 == route.vctLegs.size();
            EXPECT_EQ(route.vctLegs[l].curveMemo.dblLength >= 0.0, !bEnd) << "leg " << l;
        }
    }
    // An object rounding the corner asks for exactly that curve: the memo serves it and stays as it was.
    const AnimLeg& corner = scene.pkg.vctRoutes[0].vctLegs[1];
    const std::vector<double> vctPoints(corner.curveMemo.dblPoints, corner.curveMemo.dblPoints + 6);
    AnimObj obj = scene.MakeObject(0);
    obj.SetLeg(scene.pkg, 0, 1);
    obj.SetCurve(scene.pkg);
    EXPECT_FLOAT_EQ(obj.fltCurveLength, static_cast<float>(corner.curveMemo.dblLength));
    EXPECT_EQ(std::vector<double>(corner.curveMemo.dblPoints, corner.curveMemo.dblPoints + 6), vctPoints);
}

}  // namespace
