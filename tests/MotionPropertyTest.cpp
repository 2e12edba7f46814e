// How traffic moves, watched in every frame as the simulator sees it (support/MotionCheck.h): nothing stands
// still for more than 5 s unless something holds it, what stands reports speed 0, and every object's
// distance travelled is the length of the path it was drawn along. The fixture trains once froze for ever;
// a fixed sample of the generated packages covers every route kind (scripts/motion-set.sh runs the set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "anim/Geometry.h"
#include "support/MotionCheck.h"
#include "support/TestData.h"

namespace {

using motion_test::MotionFigures;
using motion_test::RunAndWatch;
using motion_test::RunSettings;

// The fixture's origin: the centre of its Init.tvo bounds, degrees.
constexpr double kFixtureLat = 39.2;
constexpr double kFixtureLon = -106.85;

std::string ReadFile(const std::string& strRelative) {
    std::ifstream in(TestDataPath(strRelative));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExpectSmooth(const MotionFigures& figures, const std::string& strWhat) {
    std::string strProblems;
    for (const std::string& strProblem : figures.vctProblems) {
        strProblems += "\n  " + strProblem;
    }
    EXPECT_GT(figures.intObjects, 0) << strWhat;
    EXPECT_EQ(figures.intFrozen, 0) << strWhat << strProblems;
    EXPECT_EQ(figures.intSpeedWhileStanding, 0) << strWhat << strProblems;
    EXPECT_EQ(figures.intDistanceOff, 0) << strWhat << strProblems;
}

const char* const kFiveCarTrain =
    "TRAIN,lib/cars/car.obj\nTRAINCAR,lib/cars/car.obj,15m\nTRAINCAR,lib/cars/car.obj,30m\n"
    "TRAINCAR,lib/cars/car.obj,45m\nTRAINCAR,lib/cars/car.obj,60m\n";

struct FixtureCase {
    const char* name;
    std::string strRouteLines;  // lines placed before the fixture's waypoints
    bool bStationStop = false;
    int intObjects = 1;  // cars and buses: each watched once, from first drawing to the end
    int intFps = 30;
};

class MotionFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// A train on three waypoints 16 km/h, no waits: it once stood 33 m before its first waypoint after one round,
// for ever, while its distance travelled kept growing; the loop over the same waypoints kept moving.
TEST_P(MotionFixtureTest, KeepsGoingRoundTwentyMinutes) {
    std::string strObjects = ReadFile("motion/train-three-waypoints/Objects.tvo");
    std::string strWaypoints = strObjects.substr(strObjects.find("WP,"));
    if (GetParam().bStationStop) {
        // A 40 s stop at the second waypoint.
        std::size_t ulSecond = strWaypoints.find("WP,", 1);
        strWaypoints.insert(ulSecond, "WAIT,40\n");
    }
    RunSettings settings;
    settings.intFps = GetParam().intFps;
    MotionFigures figures =
        RunAndWatch("motion/train-three-waypoints", GetParam().strRouteLines + strWaypoints, kFixtureLat,
                    kFixtureLon, settings);
    ExpectSmooth(figures, GetParam().name);
    EXPECT_EQ(figures.intObjects, GetParam().intObjects) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    ThreeWaypoints, MotionFixtureTest,
    ::testing::Values(FixtureCase{"OneCarTrain", "TRAIN,lib/cars/car.obj\n"},
                      FixtureCase{"FiveCarTrain", kFiveCarTrain, false, 5},
                      FixtureCase{"FiveCarTrainWithAStationStop", kFiveCarTrain, true, 5},
                      // Standing at the stop its cars end frames where they began: none is a new object.
                      FixtureCase{"FiveCarTrainWithAStationStopAt480Fps", kFiveCarTrain, true, 5, 480},
                      FixtureCase{"Loop", "LOOP,lib/cars/car.obj\n"},
                      FixtureCase{"LoopWithAStop", "LOOP,lib/cars/car.obj\n", true}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// A fixed sample of the generated set; TVO_MOTION_SET=N runs seeds 1 to N instead and prints the figures,
// TVO_MOTION_SEED=S only seed S, TVO_MOTION_FPS=F at F frames a second (30 unless told), TVO_MOTION_PRINT=1
// prints each package's Objects.tvo too.
TEST(MotionPropertyTest, GeneratedPackagesMoveSmoothly) {
    // Highways, loops, trains of 1 to 7 cars and gondolas, with waits, branches and reversals among them.
    // In 68 (train cars) and 98 (loops) a frame's step runs past a leg's end and stops at a hold or short of
    // the next curve: the distance their instances showed ran ahead of where they were drawn. In 44 and 198
    // trains are longer than their routes: their cars once raced round them while seen, placing themselves.
    // In 4 a 62 m train runs on a route of 1.1 m and turns about at its ends several times a second: the
    // way it is drawn along runs to the waypoint and back between two frames, not straight across.
    std::vector<unsigned int> vctSeeds{1, 2, 3, 4, 5, 6, 7, 8, 44, 68, 98, 198};
    if (const char* szSeed = std::getenv("TVO_MOTION_SEED")) {
        vctSeeds = {static_cast<unsigned int>(std::atoi(szSeed))};  // one package, to look into
    }
    const char* szSet = std::getenv("TVO_MOTION_SET");
    if (szSet != nullptr) {
        vctSeeds.clear();
        for (unsigned int s = 1; s <= static_cast<unsigned int>(std::atoi(szSet)); ++s) {
            vctSeeds.push_back(s);
        }
    }
    RunSettings settings;
    if (const char* szFps = std::getenv("TVO_MOTION_FPS")) {
        settings.intFps = std::max(1, std::atoi(szFps));
    }
    MotionFigures total;
    int intPackagesWithProblems = 0;
    const bool bPrint = std::getenv("TVO_MOTION_PRINT") != nullptr;
    for (unsigned int ulSeed : vctSeeds) {
        const std::string strObjects = motion_test::GeneratedObjects(ulSeed);
        if (bPrint) {
            std::cout << strObjects;
        }
        MotionFigures figures =
            RunAndWatch("anim", strObjects, motion_test::kGeneratedLat, motion_test::kGeneratedLon, settings);
        ExpectSmooth(figures, "seed " + std::to_string(ulSeed));
        if (figures.intFrozen + figures.intSpeedWhileStanding + figures.intDistanceOff > 0) {
            ++intPackagesWithProblems;
        }
        total.Add(figures);
    }
    std::cout << "packages " << vctSeeds.size() << ", with problems " << intPackagesWithProblems
              << ", objects watched " << total.intObjects << ", frozen " << total.intFrozen
              << ", speed while standing " << total.intSpeedWhileStanding << ", distance off by > 1 % "
              << total.intDistanceOff << ", worst distance error " << total.dblWorstDistanceError * 100.0
              << " %, longest unheld standstill " << total.dblLongestUnheldStill << " s\n";
}

// At a high frame rate an object setting off from a stop moves less in its first frames than its pose, a
// float in the local frame, can show 2 km from the origin: it moves, and its speed says so.
TEST(MotionPropertyTest, GeneratedPackagesAtHighFrameRates) {
    const std::pair<unsigned int, int> arrCases[] = {{61, 120}, {3, 480}};  // seed, frames a second
    for (const auto& c : arrCases) {
        RunSettings settings;
        settings.intFps = c.second;
        MotionFigures figures = RunAndWatch("anim", motion_test::GeneratedObjects(c.first),
                                            motion_test::kGeneratedLat, motion_test::kGeneratedLon, settings);
        ExpectSmooth(figures, "seed " + std::to_string(c.first) + " at " + std::to_string(c.second) + " fps");
    }
}

// A queue behind a 900 s stop, 2 km from the origin on a road running north-east: its cars close up ever
// more slowly, by less than a millimetre a frame at 240 fps, and their poses (floats) step by single floats
// in x and in z in turn. The way they go is the road's, not that staircase, longer by up to a half.
TEST(MotionPropertyTest, AQueueCreepingUpBehindALongStop) {
    std::ostringstream text;
    text.precision(12);
    text << "HIGHWAY,car.obj,4,6\nMINSPACING,13\n";
    const double arrPoints[3][2] = {{1500.0, 1500.0}, {1560.0, 1560.0}, {1700.0, 1700.0}};  // east, north (m)
    for (int i = 0; i < 3; ++i) {
        double dblLat = 0.0;
        double dblLon = 0.0;
        GetWorldOffset(motion_test::kGeneratedLat, motion_test::kGeneratedLon, arrPoints[i][0],
                       arrPoints[i][1], &dblLat, &dblLon);
        text << (i == 1 ? "WAIT,900\n" : "") << "WP," << dblLat << "," << dblLon << ",40\n";
    }
    RunSettings settings;
    settings.dblSeconds = 1000.0;
    settings.intFps = 240;
    MotionFigures figures =
        RunAndWatch("anim", text.str(), motion_test::kGeneratedLat, motion_test::kGeneratedLon, settings);
    ExpectSmooth(figures, "queue");
}

// A road that runs 400 m north and comes back 6 m to the east, with a car every 40 s: each car coming back
// meets the next one going out, head on within each other's reaction distance. Each slowed to the other's
// speed and both stood for good, while the next cars queued behind; each holds the other, so neither is
// held by anything that will move on.
TEST(MotionPropertyTest, TwoCarsMeetingHeadOnOnARouteThatTurnsBack) {
    std::ostringstream text;
    text.precision(12);
    text << "HIGHWAY,car.obj,40,40\nMINSPACING,13\n";
    const double arrPoints[4][2] = {{0.0, 0.0}, {0.0, 400.0}, {6.0, 400.0}, {6.0, 0.0}};  // east, north (m)
    for (const auto& point : arrPoints) {
        double dblLat = 0.0;
        double dblLon = 0.0;
        GetWorldOffset(motion_test::kGeneratedLat, motion_test::kGeneratedLon, point[0], point[1], &dblLat,
                       &dblLon);
        text << "WP," << dblLat << "," << dblLon << ",36\n";
    }
    for (int intFps : {30, 120}) {
        RunSettings settings;
        settings.dblSeconds = 300.0;
        settings.intFps = intFps;
        MotionFigures figures =
            RunAndWatch("anim", text.str(), motion_test::kGeneratedLat, motion_test::kGeneratedLon, settings);
        ExpectSmooth(figures, "head on at " + std::to_string(intFps) + " fps");
    }
}

}  // namespace
