// The object package model: routes and their legs, first spawn countdowns, trains, drawing instances into
// reused slots, and releasing every simulator handle.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/Geometry.h"
#include "anim/TVOGenericError.h"
#include "anim/TerrainProbe.h"
#include "core/PluginPrefs.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

// kRoot has to stay above kDepot. Both are initialised at start-up in the order they are written,
// and kDepot is built from kRoot.
const std::filesystem::path kRoot = TestDataPath("objects/xplane");
const std::string kDepot = (kRoot / "Custom Scenery" / "Depot").string();

// Parallel waypoint lists for AddRoute and AddTrain.
struct Waypoints {
    // The five lists grow together in Add, so index i in each of them describes the same waypoint.
    // AddRoute and AddTrain take them as separate arguments, and a list of another length is
    // refused with std::invalid_argument.
    std::vector<double> lats;
    std::vector<double> lons;
    std::vector<ParamGeneral> generals;
    std::vector<std::vector<ParamDrefOp>> ops;
    std::vector<ParamBranch> branches;

    // A waypoint at (lat, lon) with a speed in km/h; tag marks its records so that tests can tell them apart.
    Waypoints& Add(double lat, double lon, float speed, int tag = 0) {
        lats.push_back(lat);
        lons.push_back(lon);
        ParamGeneral general;
        general.fltSpeed = speed;
        // The tag goes into the wait time, the dataref name and the branch route, because these
        // three reach the package through separate lists. Tag 3 gives 3.0, "tag/3" and route 3, so
        // a leg that mixed records of different waypoints would show up.
        general.fltWaitTime = static_cast<float>(tag);
        generals.push_back(general);
        ParamDrefOp op;
        op.strDref = "tag/" + std::to_string(tag);
        // The outer list has one entry per waypoint, the inner one holds that waypoint's
        // operations, here a single one.
        ops.push_back({op});
        ParamBranch branch;
        branch.intRoute = tag;
        branches.push_back(branch);
        return *this;
    }
};

// Returns the index of the new route in vctRoutes. The arguments fixed here, such as the altitude
// 350 and the spacing 6, are checked again by the first route test, so change both together.
int AddHighway(ObjectPackage& package, const Waypoints& w, float minSpawn = 10.0f, float maxSpawn = 20.0f) {
    return package.AddRoute("objects/car.obj", true, minSpawn, maxSpawn, 350.0f, 6.0f, "sim/factor", w.lats,
                            w.lons, w.generals, w.ops, w.branches);
}

class ObjectPackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        simhost::SetRootPath(kRoot.string());
        PREF_strXPPath = simhost::RootPath();
        simhost::RescanLibrary();
        simhost::SetLocalReference(47.0, 8.0);
        ClearDrefCacheForTests();
        captured_log::Start();
    }
    void TearDown() override {
        ReleaseTerrainProbe();
        simhost::Counts counts = simhost::GetCounts();
        EXPECT_EQ(counts.objectMisuses, 0);
        EXPECT_EQ(counts.apiMisuses, 0);
        EXPECT_EQ(counts.callbackExceptions, 0);
    }

    // Destroys the instance in a slot and lists the slot as free, as the animation loop does.
    static void FreeSlot(ObjectPackage& package, std::uint64_t slot) {
        package.vctInstances.at(slot).Destroy();
        package.dqFreeInstances.push_back(slot);
    }

    // Slots are destroyed but not listed as free, so this is for the end of a package's use. It
    // may meet a slot that FreeSlot has already destroyed, which means that a second Destroy must
    // do no harm.
    static void DestroyAll(ObjectPackage& package) {
        for (ObjInstance& instance : package.vctInstances) {
            instance.Destroy();
        }
    }
};

// ---- Routes ----------------------------------------------------------------------------------------------

TEST_F(ObjectPackageTest, HighwayOfTwoWaypointsHasALegAndAShortLegAtItsEnd) {
    ObjectPackage package;
    Waypoints w;
    // The speeds are given in km/h and kept on the legs in m/s: 36 becomes 10 and 72 becomes 20.
    w.Add(47.0, 8.0, 36.0f, 1).Add(47.001, 8.001, 72.0f, 2);
    ASSERT_EQ(AddHighway(package, w), 0);
    const Route& route = package.vctRoutes.at(0);
    EXPECT_TRUE(route.bHighway);
    EXPECT_EQ(route.strObjPath, "objects/car.obj");
    EXPECT_EQ(route.strSpawnFactor, "sim/factor");
    EXPECT_EQ(route.fltProbeAltitude, 350.0f);
    EXPECT_EQ(route.fltMinSpacing, 6.0f);
    EXPECT_EQ(route.fltSpawnTimer, 0.0f);
    // A highway has as many legs as waypoints: here one from the first to the second, and a tiny
    // one that starts at the last waypoint and carries its records.
    ASSERT_EQ(route.vctLegs.size(), 2u);

    const AnimLeg& first = route.vctLegs[0];
    EXPECT_EQ(first.dblToLat, 47.001);
    EXPECT_EQ(first.dblToLon, 8.001);
    EXPECT_FLOAT_EQ(first.general.fltSpeed, 10.0f);
    // A leg takes the records of the waypoint it starts from, so the leg from waypoint 1 to
    // waypoint 2 has tag 1.
    EXPECT_EQ(first.branch.intRoute, 1);

    const AnimLeg& end = route.vctLegs[1];
    EXPECT_EQ(end.dblFromLat, 47.001);
    // 1e-8 of a degree of latitude is about a millimetre on the ground, so the end leg has a
    // direction to go in but hardly any length.
    EXPECT_DOUBLE_EQ(end.dblToLat, 47.001 + 1e-8);
    EXPECT_DOUBLE_EQ(end.dblToLon, 8.001 + 1e-8);
    EXPECT_LT(end.dblLength, 0.02);
    EXPECT_EQ(end.fltHeading, first.fltHeading) << "the short leg keeps the heading of the leg before it";
    EXPECT_FLOAT_EQ(end.general.fltSpeed, 20.0f);
    EXPECT_EQ(end.vctDrefOps.at(0).strDref, "tag/2");
}

TEST_F(ObjectPackageTest, LoopOfThreeWaypointsClosesWithTheLastWaypointsRecords) {
    ObjectPackage package;
    Waypoints w;
    // Three waypoints make four legs: 1 to 2, 2 to 3, the short one at 3, and the closing one from
    // 3 back to 1.
    w.Add(47.0, 8.0, 10.0f, 1).Add(47.001, 8.0, 20.0f, 2).Add(47.001, 8.001, 30.0f, 3);
    int index = package.AddRoute("objects/bus.obj", false, 30.0f, 60.0f, -600.0f, -1.0f, "", w.lats, w.lons,
                                 w.generals, w.ops, w.branches);
    ASSERT_EQ(index, 0);
    const Route& loop = package.vctRoutes[0];
    EXPECT_FALSE(loop.bHighway);
    // A loop does not use the caller's times: 30 and 60 are passed in, but 1 and 2 are stored and
    // the countdown starts at 1.
    EXPECT_EQ(loop.fltMinSpawn, 1.0f);
    EXPECT_EQ(loop.fltMaxSpawn, 2.0f);
    EXPECT_EQ(loop.fltNextSpawn, 1.0f);
    ASSERT_EQ(loop.vctLegs.size(), 4u);
    EXPECT_EQ(loop.vctLegs[1].dblToLon, 8.001);
    EXPECT_LT(loop.vctLegs[2].dblLength, 0.02);
    // The leg before runs east, at about 90 degrees. Equal tiny steps in latitude and longitude
    // would give about 34 degrees at this latitude, so an object would turn on the spot if the
    // short leg had a bearing of its own.
    EXPECT_EQ(loop.vctLegs[2].fltHeading, loop.vctLegs[1].fltHeading);

    const AnimLeg& closing = loop.vctLegs[3];
    // The closing leg starts exactly at the last waypoint, not at the slightly shifted end of the
    // short leg.
    EXPECT_EQ(closing.dblFromLat, 47.001);
    EXPECT_EQ(closing.dblFromLon, 8.001);
    EXPECT_EQ(closing.dblToLat, 47.0);
    EXPECT_EQ(closing.dblToLon, 8.0);
    EXPECT_FLOAT_EQ(closing.fltHeading,
                    static_cast<float>(fltGetBearingBetweenCoords(47.001, 8.001, 47.0, 8.0)));
    // Wait time, dataref operation and branch all come from waypoint 3, so the last waypoint's
    // records are present twice in a loop: on the short leg and on this one.
    EXPECT_EQ(closing.general.fltWaitTime, 3.0f);
    EXPECT_EQ(closing.vctDrefOps.at(0).strDref, "tag/3");
    EXPECT_EQ(closing.branch.intRoute, 3);
}

TEST_F(ObjectPackageTest, FirstSpawnCountdownOfAHighway) {
    Waypoints w;
    w.Add(47.0, 8.0, 36.0f).Add(47.001, 8.0, 36.0f);
    ObjectPackage package;
    // With both limits given, the first countdown may fall anywhere from the minimum up to, but
    // not including, the maximum. One draw would prove little, hence fifty.
    for (int i = 0; i < 50; ++i) {
        // AddHighway may reallocate the route list, which is harmless here: at() is applied to the
        // list after the call has returned, and the countdown is copied out at once.
        float next = package.vctRoutes.at(AddHighway(package, w, 10.0f, 20.0f)).fltNextSpawn;
        EXPECT_GE(next, 10.0f);
        EXPECT_LT(next, 20.0f);
    }
    struct Case {
        float minSpawn, maxSpawn, expected;
    };
    // Without a maximum the countdown is exactly the minimum. A negative minimum gives -1,
    // whatever the maximum is, and equal limits give that one value.
    for (const Case& c : {Case{10.0f, -1.0f, 10.0f}, Case{-5.0f, 20.0f, -1.0f}, Case{-1.0f, -1.0f, -1.0f},
                          Case{7.0f, 7.0f, 7.0f}}) {
        SCOPED_TRACE(std::to_string(c.minSpawn) + " " + std::to_string(c.maxSpawn));
        EXPECT_EQ(package.vctRoutes.at(AddHighway(package, w, c.minSpawn, c.maxSpawn)).fltNextSpawn,
                  c.expected);
    }
}

TEST_F(ObjectPackageTest, TrainGetsARouteThatNeverSpawnsAndATrainRecord) {
    ObjectPackage package;
    Waypoints first;
    first.Add(47.0, 8.0, 36.0f).Add(47.001, 8.0, 36.0f);
    // The highway takes index 0, so the train's route must be 1. With the train alone, a route
    // index left at zero would pass unnoticed.
    AddHighway(package, first);
    Waypoints w;
    w.Add(47.01, 8.0, 36.0f).Add(47.011, 8.0, 36.0f).Add(47.012, 8.001, 36.0f);
    package.AddTrain({"loco.obj", "car.obj", "car.obj"}, {30.0, 25.0}, w.lats, w.lons, w.generals, w.ops,
                     w.branches);
    ASSERT_EQ(package.vctRoutes.size(), 2u);
    const Route& route = package.vctRoutes[1];
    // Two legs between the waypoints and the short one at the end. A route closed like a loop
    // would have four.
    EXPECT_EQ(route.vctLegs.size(), 3u);
    // A first countdown of -1 is also what a highway without a minimum time gets, and it keeps the
    // route out of timed spawning.
    for (float value : {route.fltProbeAltitude, route.fltMinSpawn, route.fltMaxSpawn, route.fltSpawnTimer,
                        route.fltNextSpawn}) {
        EXPECT_EQ(value, -1.0f);
    }
    EXPECT_FALSE(route.bHighway);
    EXPECT_EQ(route.strObjPath, "");
    EXPECT_EQ(route.fltMinSpacing, 0.0f);
    ASSERT_EQ(package.vctTrains.size(), 1u);
    const Train& train = package.vctTrains[0];
    EXPECT_EQ(train.ulRoute, 1u);
    EXPECT_EQ(train.vctCarPaths.size(), 3u);
    // There is one gap fewer than there are cars, since the leading car has none in front of it.
    EXPECT_EQ(train.vctSpacings, (std::vector<double>{30.0, 25.0}));
    // AddTrain only records the train. Its cars are not created at this point, which the flag
    // below also reports.
    EXPECT_TRUE(train.vctCars.empty());
    EXPECT_FALSE(train.bInitialized);
}

TEST_F(ObjectPackageTest, RoutesThatCannotBeBuiltAddNothing) {
    ObjectPackage package;
    Waypoints tooLong;
    // One degree of latitude is about 111 km, too long for a single leg. The 0.001 degree steps
    // used in the other tests are about 111 m.
    tooLong.Add(47.0, 8.0, 36.0f).Add(48.0, 8.0, 36.0f);
    EXPECT_THROW(AddHighway(package, tooLong), TVOGenericError);
    EXPECT_THROW(package.AddTrain({"loco.obj"}, {}, tooLong.lats, tooLong.lons, tooLong.generals, tooLong.ops,
                                  tooLong.branches),
                 TVOGenericError);

    Waypoints single;
    single.Add(47.0, 8.0, 36.0f);
    // Input that breaks a precondition, such as one waypoint or uneven lists, gives
    // std::invalid_argument, while a leg that is too long gives TVOGenericError. Callers can tell
    // the two apart.
    EXPECT_THROW(AddHighway(package, single), std::invalid_argument);
    Waypoints uneven;
    uneven.Add(47.0, 8.0, 36.0f).Add(47.001, 8.0, 36.0f);
    uneven.branches.pop_back();
    EXPECT_THROW(AddHighway(package, uneven), std::invalid_argument);

    // After four failed calls both lists are still empty. AddTrain in particular must not leave a
    // route behind without its train.
    EXPECT_TRUE(package.vctRoutes.empty());
    EXPECT_TRUE(package.vctTrains.empty());
}

// ---- Instances -------------------------------------------------------------------------------------------

TEST_F(ObjectPackageTest, StaticObjectsAreOnlyRecorded) {
    ObjectPackage package;
    package.Init(kDepot, "Depot", "tvo/depot_active", 30);
    EXPECT_EQ(package.strPath, kDepot);
    EXPECT_EQ(package.strName, "Depot");
    EXPECT_EQ(package.strActiveDref, "tvo/depot_active");
    EXPECT_EQ(package.intPrimeTime, 30);
    package.AddStaticObject("objects/house.obj", 47.0, 8.0, 5.0, true, 90.0, 1.0, 2.0);
    // A static object is spread over parallel lists, one for each of its values. The path and the
    // roll are the first and last arguments of the call.
    EXPECT_EQ(package.vctObjPaths.size(), 1u);
    EXPECT_EQ(package.vctObjRolls.size(), 1u);
    EXPECT_TRUE(package.vctInstances.empty());
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 0);
}

TEST_F(ObjectPackageTest, InstanceAltitudeIsAboveTheTerrainOnlyWithTheGroundFlag) {
    simhost::SetTerrainElevation(300.0);
    ObjectPackage package;
    package.Init(kDepot, "Depot", "", 0);
    std::uint64_t agl = package.AddInstance("objects/house.obj", 47.0, 8.0, 5.0, true, 90.0, 0.0, 0.0, false);
    std::uint64_t msl =
        package.AddInstance("objects/house.obj", 47.0, 8.0, 5.0, false, 90.0, 0.0, 0.0, false);
    ASSERT_EQ(agl, 0u);
    ASSERT_EQ(msl, 1u);
    // 300 of terrain plus 5 gives 305. The tolerance allows for rounding in the ground query,
    // while the altitude without the flag is stored as given and compared exactly.
    EXPECT_NEAR(package.vctInstances[agl].dblAlt, 305.0, 1e-3);
    EXPECT_EQ(package.vctInstances[msl].dblAlt, 5.0);
    EXPECT_EQ(package.vctInstances[agl].dblHeading, 90.0);
    // Both are drawn at once, from one loaded object.
    std::vector<simhost::InstanceInfo> drawn = simhost::Instances();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(drawn[0].positioned);
    // Both instances name the same path, so the second one uses the object loaded for the first.
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 1);
    EXPECT_EQ(simhost::GetCounts().probesLive, 0) << "the ground query uses its own probes";
    DestroyAll(package);
}

TEST_F(ObjectPackageTest, FreedSlotsAreReusedMostRecentlyFreedFirst) {
    ObjectPackage package;
    package.Init(kDepot, "Depot", "", 0);
    // While no slot is free, each instance is appended, which gives slots 0 to 7 in order.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(package.AddInstance("objects/car.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0, false),
                  static_cast<std::uint64_t>(i));
    }
    // Freed slots go to the back of the queue and are taken from the back again: after freeing 3
    // and then 7, the next instances get 7, then 3, and then the new slot 8.
    FreeSlot(package, 3);
    FreeSlot(package, 7);
    EXPECT_EQ(package.AddInstance("objects/car.obj", 47.1, 8.0, 0.0, false, 0.0, 0.0, 0.0, false), 7u);
    EXPECT_EQ(package.AddInstance("objects/car.obj", 47.2, 8.0, 0.0, false, 0.0, 0.0, 0.0, false), 3u);
    EXPECT_EQ(package.AddInstance("objects/car.obj", 47.3, 8.0, 0.0, false, 0.0, 0.0, 0.0, false), 8u);
    EXPECT_EQ(package.vctInstances.size(), 9u);
    EXPECT_EQ(package.vctInstances[3].dblLat, 47.2);
    // Eight were drawn, two destroyed and three added, which leaves nine.
    EXPECT_EQ(simhost::GetCounts().instancesLive, 9);
    DestroyAll(package);
}

TEST_F(ObjectPackageTest, ObjectThatCannotBeFoundAddsNoInstanceAndKeepsTheFreeSlots) {
    ObjectPackage package;
    package.Init(kDepot, "Depot", "", 0);
    package.AddInstance("objects/car.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0, false);
    package.AddInstance("objects/car.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0, false);
    FreeSlot(package, 0);
    // The ground flag is set here on purpose: terrain would be probed if the altitude were worked
    // out before the object was found. Slot 0 is free and must still be free after the failure.
    EXPECT_EQ(package.AddInstance("objects/nowhere.obj", 47.0, 8.0, 0.0, true, 0.0, 0.0, 0.0, false),
              ObjectPackage::NoSlot);
    EXPECT_EQ(package.vctInstances.size(), 2u);
    EXPECT_EQ(package.dqFreeInstances.size(), 1u);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 0) << "nothing is probed for an object that is not drawn";
    EXPECT_EQ(captured_log::Messages(LogLevel::kVerbose).at(0), "Attempting to load OBJ objects/car.obj");
    DestroyAll(package);
}

// ---- Releasing simulator handles -------------------------------------------------------------------------

TEST_F(ObjectPackageTest, NothingLeaksAfterTheCacheIsCleared) {
    ObjectPackage package;
    package.Init(kDepot, "Depot", "", 0);
    package.AddInstance("objects/house.obj", 47.0, 8.0, 0.0, true, 0.0, 0.0, 0.0, false);
    package.AddInstance("objects/car.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0, true);
    simhost::RunFrames(3, 0.1f);  // completes the asynchronous load
    EXPECT_EQ(simhost::GetCounts().objectsLive, 2);
    // Instances go first and the loaded objects after them, since an instance is drawn from its
    // object.
    DestroyAll(package);
    package.objLoader.ClearCache();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

TEST_F(ObjectPackageTest, DestroyingAPackageReleasesItsObjectsAndAnActivePackageItsLoopAndInstances) {
    {
        ObjectPackage package;
        package.Init(kDepot, "Depot", "", 0);
        package.AddInstance("objects/house.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0, false);
        DestroyAll(package);
    }
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    {
        ObjectPackage package;
        package.Init(kDepot, "Depot", "", 0);
        package.AddStaticObject("objects/house.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0);
        PluginActivationWork().ForgetFrames();  // the simulator was started anew
        package.Activate();
        simhost::RunFrames(2, 0.1f);  // the static object is asked for in the first frame, drawn in the next
        EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
        EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    }
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

TEST_F(ObjectPackageTest, InactivePackageCopiesFreelyActiveOneRefuses) {
    std::vector<ObjectPackage> packages;  // scenery packages are kept by value in a growing list
    packages.emplace_back();
    packages[0].Init(kDepot, "Depot", "", 0);
    packages[0].Load(TestDataPath("objects/town.tvo"), false);
    packages[0].AddInstance("objects/house.obj", 47.0, 8.0, 0.0, false, 0.0, 0.0, 0.0, false);
    // The instances are destroyed before copying, so that no two copies hold the same simulator
    // instance. The loaded object stays and is shared.
    DestroyAll(packages[0]);
    for (int i = 0; i < 5; ++i) {
        packages.push_back(packages[0]);  // reallocations copy, and destroy the old copies
    }
    EXPECT_EQ(simhost::GetCounts().objectsLive, 1) << "copies share the loaded object";
    EXPECT_EQ(packages[5].vctRoutes.size(), packages[0].vctRoutes.size());
    // Erasing the front moves the others down by assignment and destroys one package. The object
    // has to survive, because the remaining copies still use it.
    packages.erase(packages.begin());
    EXPECT_EQ(simhost::GetCounts().objectsLive, 1);

    // A running copy has the room reserved for traffic, so its lists do not reallocate while it runs.
    packages[0].Activate();
    // This package is never activated. It only reserves the same room, so that its capacities
    // serve as the lower bound for the running one.
    ObjectPackage running;
    running.ReserveTrafficRoom();
    EXPECT_GE(packages[0].vctInstances.capacity(), running.vctInstances.capacity());
    EXPECT_GE(packages[0].vctAnimObjs.capacity(), running.vctAnimObjs.capacity());
    EXPECT_GE(packages[0].vctRoutes.capacity(), running.vctRoutes.capacity());
    EXPECT_THROW(ObjectPackage copy(packages[0]), std::logic_error);
    // Stopping the package makes its teardown explicit before the list is cleared. The package
    // named running is still alive at the final count, but it holds memory only, no handles.
    packages[0].Deactivate();
    packages.clear();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

}  // namespace
