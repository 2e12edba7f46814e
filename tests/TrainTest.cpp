// Trains: building and placing the cars, the whole train on the lead car's leg, a spread train following the
// lead car's steps, a held lead car, missing cars and spacings, priming and rebuilding.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "anim/Geometry.h"
#include "anim/Train.h"
#include "simhost/SimHost.h"
#include "support/AnimScene.h"

namespace {

using anim_test::AnimScene;
using anim_test::TotalPositionUpdates;
using anim_test::Waypoint;
using anim_test::Wp;

const std::vector<std::string> kThreeCars{"loco.obj", "wagon.obj", "bus.obj"};
const std::vector<double> kSpacings{20.0, 15.0};  // S = 35 m

// A train on a long straight route north, built by its first Animate and its car objects loaded.
struct TrainScene {
    explicit TrainScene(const std::vector<Waypoint>& waypoints,
                        const std::vector<std::string>& cars = kThreeCars,
                        const std::vector<double>& spacings = kSpacings) {
        scene.AddTrain(cars, spacings, waypoints);
        scene.ProbeAll();
        Train().Animate(0.1f, scene.pkg, false, 0.0, 0.0);
        simhost::RunFrame(0.0f);  // completes the cars' asynchronous loads
    }
    ::Train& Train() { return scene.pkg.vctTrains.at(0); }
    void Frame(float dt = 0.1f, bool noDraw = false) { Train().Animate(dt, scene.pkg, noDraw, 0.0, 0.0); }

    AnimScene scene;
};

std::vector<Waypoint> Straight() {
    return {Wp(0, 0, 36.0f), Wp(0, 500, 36.0f), Wp(0, 1000, 36.0f)};
}

std::vector<double> Distances(const Train& train) {
    std::vector<double> vctDistances;
    for (const AnimObj& car : train.vctCars) {
        vctDistances.push_back(car.dblDistance);
    }
    return vctDistances;
}

TEST(TrainTest, BuildingPlacesEachCarOneMetrePlusTheSpacingsBehindItAlongTheRoute) {
    TrainScene t(Straight());
    Train& train = t.Train();
    ASSERT_TRUE(train.bInitialized);
    ASSERT_EQ(train.vctCars.size(), 3u);
    std::vector<double> vctDistances = Distances(train);
    EXPECT_NEAR(vctDistances[0], 36.0, 1e-9);
    EXPECT_NEAR(vctDistances[1], 16.0, 1e-9);
    EXPECT_NEAR(vctDistances[2], 1.0, 1e-9);
    for (const AnimObj& car : train.vctCars) {
        EXPECT_EQ(car.ulLeg, 0u);
        EXPECT_EQ(car.dblDrawnLat, 0.0);  // nothing is drawn while building
    }
    EXPECT_EQ(TotalPositionUpdates(), 0);
}

TEST(TrainTest, TrainLongerThanItsRouteStandsAtItsPlacesWhenFirstDrawn) {
    // A 35 m train on a route of three legs of 5 to 7 m: each car's place lies several times round it.
    TrainScene t({Wp(0, 0, 36.0f), Wp(0, 5, 36.0f), Wp(5, 5, 36.0f)});
    Train& train = t.Train();
    ASSERT_EQ(train.vctCars.size(), 3u);
    const double arrPlaced[3] = {36.0, 16.0, 1.0};  // 1 m plus the spacings from each car on
    std::vector<double> vctPlaced;
    for (std::size_t i = 0; i < train.vctCars.size(); ++i) {
        EXPECT_LT(train.vctCars[i].dblLeftover, 0.01) << "car " << i;
        EXPECT_NEAR(train.vctCars[i].dblDistTravelled, arrPlaced[i], 0.01) << "car " << i;
        vctPlaced.push_back(train.vctCars[i].dblDistTravelled);
    }
    // Drawn from then on, no car goes further than the lead car does (round the route by what was left of its
    // placing).
    for (int frame = 0; frame < 30; ++frame) {
        t.Frame();
    }
    const double dblLeadMoved = train.vctCars[0].dblDistTravelled - vctPlaced[0];
    ASSERT_GT(dblLeadMoved, 10.0);
    for (std::size_t i = 1; i < train.vctCars.size(); ++i) {
        EXPECT_LE(train.vctCars[i].dblDistTravelled - vctPlaced[i], dblLeadMoved + 0.01) << "car " << i;
    }
}

TEST(TrainTest, WholeTrainOnTheLeadLegKeepsExactSpacingsAndFacesTheCouplings) {
    // A right angle at the second waypoint, so the train has to spread over a curve and close up again.
    TrainScene t({Wp(0, 0, 36.0f), Wp(0, 500, 36.0f), Wp(500, 500, 36.0f), Wp(500, 1000, 36.0f)});
    Train& train = t.Train();
    bool bSawSpread = false;
    int intCheckedOnLeg1 = 0;
    for (int frame = 0; frame < 2000 && intCheckedOnLeg1 < 20; ++frame) {
        const std::size_t ulLastLeg = train.vctCars[2].ulLeg;
        const bool bLastInCurve = train.vctCars[2].bInCurve;
        t.Frame();
        const AnimObj& lead = train.vctCars[0];
        const AnimObj& b = train.vctCars[1];
        const AnimObj& c = train.vctCars[2];
        // Whole once the lead car is further into its leg than the train is long and the last car had come
        // out of the curve onto that leg too.
        if (lead.dblDistance <= 35.0 || ulLastLeg != lead.ulLeg || bLastInCurve) {
            bSawSpread = bSawSpread || lead.ulLeg == 1;
            continue;
        }
        ASSERT_EQ(b.ulLeg, lead.ulLeg);
        ASSERT_EQ(c.ulLeg, lead.ulLeg);
        ASSERT_NEAR(b.dblDistance, lead.dblDistance - 20.0, 1e-6);
        ASSERT_NEAR(c.dblDistance, lead.dblDistance - 35.0, 1e-6);
        // B faces A's drawn position; C faces the middle of the B-C coupling, 7.5 m behind B.
        EXPECT_NEAR(b.dblDrawnHeading,
                    GetWorldHeading(b.dblDrawnLat, b.dblDrawnLon, lead.dblDrawnLat, lead.dblDrawnLon), 1e-9);
        double x = 0.0;
        double y = 0.0;
        ToLocal(b.dblDrawnLat, b.dblDrawnLon, &x, &y);
        ExtrudePoint(x, y, 7.5, b.dblDrawnHeading + 180.0, &x, &y);
        double dblCouplingLat = 0.0;
        double dblCouplingLon = 0.0;
        ToWorld(x, y, &dblCouplingLat, &dblCouplingLon);
        EXPECT_NEAR(c.dblDrawnHeading,
                    GetWorldHeading(c.dblDrawnLat, c.dblDrawnLon, dblCouplingLat, dblCouplingLon), 1e-6);
        if (lead.ulLeg == 1) {
            ++intCheckedOnLeg1;
        }
    }
    EXPECT_TRUE(bSawSpread);
    EXPECT_EQ(intCheckedOnLeg1, 20);
    // On the second leg, now heading east, the cars point east too.
    EXPECT_NEAR(train.vctCars[2].dblDrawnHeading, 90.0, 0.5);
}

TEST(TrainTest, HeldLeadCarFreezesTheWholeTrainUndrawn) {
    TrainScene t({Wp(0, 0, 36.0f), Wp(0, 300, 36.0f, 30.0f), Wp(0, 600, 36.0f)});
    Train& train = t.Train();
    for (int frame = 0; frame < 3000 && !train.vctCars[0].bHolding; ++frame) {
        t.Frame();
    }
    ASSERT_TRUE(train.vctCars[0].bHolding);
    t.Frame();  // the first held frame may still carry the followers' last step
    std::vector<double> vctHeld = Distances(train);
    int intDrawn = TotalPositionUpdates();
    ASSERT_GT(intDrawn, 0);
    for (int frame = 0; frame < 50; ++frame) {
        t.Frame();
        ASSERT_EQ(train.vctCars[0].fltSpeed, 0.0f);
    }
    EXPECT_EQ(Distances(train), vctHeld);
    EXPECT_EQ(TotalPositionUpdates(), intDrawn);
}

TEST(TrainTest, MissingCarIsLeftOutAndTheOthersTakeSpacingsByPosition) {
    TrainScene t(Straight(), {"loco.obj", "no_such_car.obj", "bus.obj"});
    Train& train = t.Train();
    ASSERT_EQ(train.vctCars.size(), 2u);
    std::vector<double> vctDistances = Distances(train);
    EXPECT_NEAR(vctDistances[0], 36.0, 1e-9);
    EXPECT_NEAR(vctDistances[1], 16.0, 1e-9);
    // Moving on, the second car keeps the second spacing's place relative to the lead.
    t.Frame();
    EXPECT_NEAR(train.vctCars[1].dblDistance, train.vctCars[0].dblDistance - 20.0, 1e-6);
}

TEST(TrainTest, PrimingMovesTheWholeTrainWithoutDrawingIt) {
    TrainScene t(Straight());
    Train& train = t.Train();
    std::vector<double> vctBefore = Distances(train);
    for (int frame = 0; frame < 5; ++frame) {
        t.Frame(3.0f, true);
    }
    std::vector<double> vctAfter = Distances(train);
    for (std::size_t i = 0; i < vctAfter.size(); ++i) {
        EXPECT_GT(vctAfter[i], vctBefore[i] + 10.0) << "car " << i;
        EXPECT_EQ(train.vctCars[i].dblDrawnLat, 0.0) << "car " << i;
    }
    EXPECT_EQ(TotalPositionUpdates(), 0);
}

TEST(TrainTest, ResetThenAnimateRebuildsTheTrainAtTheRouteStart) {
    TrainScene t(Straight());
    Train& train = t.Train();
    for (int frame = 0; frame < 100; ++frame) {
        t.Frame();
    }
    ASSERT_GT(train.vctCars[0].dblDistance, 60.0);
    // The package destroys the cars' instances itself before it resets its trains.
    for (ObjInstance& instance : t.scene.pkg.vctInstances) {
        instance.Destroy();
    }
    train.Reset();
    EXPECT_FALSE(train.bInitialized);
    EXPECT_TRUE(train.vctCars.empty());

    t.Frame();
    std::vector<double> vctDistances = Distances(train);
    ASSERT_EQ(vctDistances.size(), 3u);
    EXPECT_NEAR(vctDistances[0], 36.0, 1e-9);
    EXPECT_NEAR(vctDistances[1], 16.0, 1e-9);
    EXPECT_NEAR(vctDistances[2], 1.0, 1e-9);
}

TEST(TrainTest, MissingSpacingEntryRaisesOutOfRangeOnceTheTrainIsWhole) {
    TrainScene t(Straight(), kThreeCars, {20.0});
    EXPECT_THROW(t.Frame(), std::out_of_range);
}

TEST(TrainTest, TrainWithoutLoadableCarsDoesNothing) {
    TrainScene t(Straight(), {"gone.obj", "also_gone.obj"});
    EXPECT_TRUE(t.Train().bInitialized);
    EXPECT_TRUE(t.Train().vctCars.empty());
    t.Frame();
    EXPECT_TRUE(t.Train().vctCars.empty());
}

}  // namespace

namespace {

// Once the whole train runs on one straight leg (here one that runs north-east), each car's distance
// travelled grows by the way it is drawn moving from frame to frame, whichever way the leg runs.
TEST(TrainTest, WholeTrainCarsTravelTheWayTheyAreDrawnMoving) {
    TrainScene t({Wp(0, 0, 36.0f), Wp(300, 400, 36.0f), Wp(300, 900, 36.0f)});
    Train& train = t.Train();
    ASSERT_EQ(train.vctCars.size(), 3u);
    const AnimObj& lead = train.vctCars.front();
    for (int frame = 0; frame < 400 && !(lead.dblDistance > 60.0 && !train.vctCars.back().bInCurve);
         ++frame) {
        t.Frame();
    }
    int intCompared = 0;
    for (int frame = 0; frame < 200 && lead.ulLeg == 0; ++frame) {
        std::vector<AnimObj> vctBefore = train.vctCars;
        t.Frame();
        for (std::size_t i = 1; i < train.vctCars.size(); ++i) {
            const AnimObj& car = train.vctCars[i];
            if (car.ulLeg != 0 || car.bInCurve) {
                continue;
            }
            double dblDrawnMoving = GetWorldDistance(vctBefore[i].dblDrawnLat, vctBefore[i].dblDrawnLon,
                                                     car.dblDrawnLat, car.dblDrawnLon);
            EXPECT_NEAR(car.dblDistTravelled - vctBefore[i].dblDistTravelled, dblDrawnMoving, 1e-4)
                << "car " << i << ", frame " << frame;
            ++intCompared;
        }
    }
    EXPECT_GT(intCompared, 100);
}

}  // namespace
