// The Objects.tvo reader: every command with its field counts and the fields it reads, how per-waypoint
// lines attach to waypoints, where a route definition ends, skipped routes, train-car spacings, line ends,
// messages, and malformed numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/TVOGenericError.h"
#include "objects/ObjectPackage.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

// The smallest input that makes a route: two points about 111 m apart. The text ends with a line
// feed, so another command can be appended directly.
const char* const kTwoWaypoints = "WP,47.000,8.000,36\nWP,47.001,8.000,36\n";

class ObjectsParserTest : public ::testing::Test {
  protected:
    void SetUp() override { captured_log::Start(); }

    void Load(const std::string& text, bool debug = false) {
        package.Load(dir.Write("Objects.tvo", text), debug);
    }

    // Loads a highway of two waypoints with the given lines before its first WP line, and returns the
    // highway's first leg.
    const AnimLeg& FirstLegWith(const std::string& lines) {
        // Three more routes, so that the branches of the cases lead somewhere.
        Load("HIGHWAY,car.obj,10,20\n" + lines + "\n" + kTwoWaypoints + "LOOP,a.obj\n" + kTwoWaypoints +
             "LOOP,b.obj\n" + kTwoWaypoints + "LOOP,c.obj\n" + kTwoWaypoints);
        EXPECT_EQ(package.vctRoutes.size(), 4u);
        return package.vctRoutes.at(0).vctLegs.at(0);
    }

    // One value per leg, and so one per waypoint for a highway, because the short leg at its end
    // carries the mode of the last waypoint.
    std::vector<bool> GondolaPerLeg(std::size_t route) const {
        std::vector<bool> modes;
        for (const AnimLeg& leg : package.vctRoutes.at(route).vctLegs) {
            modes.push_back(leg.general.bGondola);
        }
        return modes;
    }

    TempDir dir;
    ObjectPackage package;
};

// ---- Static objects --------------------------------------------------------------------------------------

TEST_F(ObjectsParserTest, ObjectLinesOfEveryFormAndOnlyThose) {
    // The values after added are compared only for lines that add an object. In the rejected rows
    // they are fillers.
    struct Case {
        const char* line;
        bool added;
        double alt;
        bool agl;
        double heading, pitch, roll;
    };
    // Counting the keyword, lines of 4, 7, 9 and 10 fields are accepted, and 5, 6, 8 and 11 are
    // not. The ground flag is on only if its field is exactly "1", so "true", " 1" and "1 " switch
    // it off, but the short form without that field has it on. The path is trimmed, text after a
    // number is ignored, and the keyword must match in case and start the line.
    const Case cases[] = {
        {"OBJECT,obj/house.obj,47.5,8.25", true, 0, true, 0, 0, 0},
        {"OBJECT, obj/house.obj ,47.5,8.25,120,1,90", true, 120, true, 90, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120,true,90", true, 120, false, 90, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120, 1,90", true, 120, false, 90, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120,1 ,90", true, 120, false, 90, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120,0,90,5,-3", true, 120, false, 90, 5, -3},
        {"OBJECT,obj/house.obj,47.5,8.25,120,1,90,5,-3,ignored", true, 120, true, 90, 5, -3},
        {"OBJECT,obj/house.obj,47.5deg,8.25", true, 0, true, 0, 0, 0},
        {"OBJECT,obj/house.obj,,47.5,,8.25,", true, 0, true, 0, 0, 0},  // empty fields vanish
        {"OBJECT,obj/house.obj,47.5,8.25,120", false, 0, false, 0, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120,1", false, 0, false, 0, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120,1,90,5", false, 0, false, 0, 0, 0},
        {"OBJECT,obj/house.obj,47.5,8.25,120,1,90,5,-3,x,y", false, 0, false, 0, 0, 0},
        {"oBJECT,obj/house.obj,47.5,8.25", false, 0, false, 0, 0, 0},
        {" OBJECT,obj/house.obj,47.5,8.25", false, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ObjectPackage fresh;
        fresh.Load(dir.Write("Objects.tvo", std::string(c.line) + "\n"), false);
        // This has to be an ASSERT, because the lines below read element 0 of each list.
        ASSERT_EQ(fresh.vctObjPaths.size(), c.added ? 1u : 0u);
        EXPECT_TRUE(fresh.vctInstances.empty());
        if (!c.added) {
            continue;
        }
        EXPECT_EQ(fresh.vctObjPaths[0], "obj/house.obj");
        // 47.5 and 8.25 have exact binary forms, so plain equality is enough.
        EXPECT_EQ(fresh.vctObjLats[0], 47.5);
        EXPECT_EQ(fresh.vctObjLons[0], 8.25);
        EXPECT_EQ(fresh.vctObjAlts[0], c.alt);
        EXPECT_EQ(fresh.vctObjAGL[0], c.agl);
        EXPECT_EQ(fresh.vctObjHeadings[0], c.heading);
        EXPECT_EQ(fresh.vctObjPitches[0], c.pitch);
        EXPECT_EQ(fresh.vctObjRolls[0], c.roll);
    }
}

// ---- Route lines and route settings ----------------------------------------------------------------------

TEST_F(ObjectsParserTest, HighwayLineReadsPathSpawnTimesAndAltitudeHint) {
    Load(std::string("HIGHWAY, car.obj ,30,30\n") + kTwoWaypoints +  // equal times: no maximum
         "HIGHWAY,car.obj,10,40,350,xyz\n" + kTwoWaypoints +         // hint read, the rest ignored
         "HIGHWAY,NULL,-1,-1\n" + kTwoWaypoints);                    // never spawns by the timer
    ASSERT_EQ(package.vctRoutes.size(), 3u);
    const Route& fixed = package.vctRoutes[0];
    EXPECT_EQ(fixed.strObjPath, "car.obj");
    EXPECT_TRUE(fixed.bHighway);
    EXPECT_EQ(fixed.fltMinSpawn, 30.0f);
    // Equal times mean a fixed interval: 30 and 30 are stored as minimum 30 and no maximum, which
    // makes the first countdown exactly 30 instead of a random draw.
    EXPECT_EQ(fixed.fltMaxSpawn, -1.0f);
    EXPECT_EQ(fixed.fltNextSpawn, 30.0f);
    EXPECT_EQ(fixed.fltProbeAltitude, -600.0f);
    const Route& hinted = package.vctRoutes[1];
    EXPECT_EQ(hinted.fltMinSpawn, 10.0f);
    EXPECT_EQ(hinted.fltMaxSpawn, 40.0f);
    // The fifth field is the altitude hint. A sixth one is accepted without being read, so "xyz"
    // causes no conversion error.
    EXPECT_EQ(hinted.fltProbeAltitude, 350.0f);
    const Route& silent = package.vctRoutes[2];
    // The reader keeps "NULL" as an ordinary path and gives it no special treatment.
    EXPECT_EQ(silent.strObjPath, "NULL");
    EXPECT_EQ(silent.fltNextSpawn, -1.0f);
    EXPECT_EQ(silent.fltProbeAltitude, -600.0f) << "the hint does not carry over to the next route";
}

TEST_F(ObjectsParserTest, RouteSettingsBelongToTheRouteBeingDefined) {
    Load(std::string("HIGHWAY,a.obj,10,20\nMINSPACING,12.5\nSPAWNFACTOR,sim/x\n") + kTwoWaypoints +
         "HIGHWAY,b.obj,10,20\n" + kTwoWaypoints +
         // Placed before a route line, a setting goes to the route that line ends.
         "LOOP,c.obj\n" + kTwoWaypoints + "SPAWNFACTOR,late\nMINSPACING,3\nLOOP,d.obj\n" + kTwoWaypoints);
    ASSERT_EQ(package.vctRoutes.size(), 4u);
    EXPECT_EQ(package.vctRoutes[0].fltMinSpacing, 12.5f);
    EXPECT_EQ(package.vctRoutes[0].strSpawnFactor, "sim/x");
    // The settings go back to their defaults once a route is finished, so 12.5 and "sim/x" of the
    // first highway do not reach the second.
    EXPECT_EQ(package.vctRoutes[1].fltMinSpacing, -1.0f);
    EXPECT_EQ(package.vctRoutes[1].strSpawnFactor, "");
    // A route stays open after its last waypoint. "LOOP,d.obj" is what finishes c.obj, so the two
    // settings just before that line still belong to c.obj.
    EXPECT_EQ(package.vctRoutes[2].strSpawnFactor, "late");
    EXPECT_EQ(package.vctRoutes[2].fltMinSpacing, 3.0f);
    EXPECT_EQ(package.vctRoutes[3].strSpawnFactor, "");
    // The flag is for the whole package: it is on although b.obj and d.obj have no spacing of
    // their own.
    EXPECT_TRUE(package.bSpacingEnabled);
}

TEST_F(ObjectsParserTest, SpacingStaysOffWithoutAMinSpacingLine) {
    // The extra field makes this a MINSPACING line of three fields, which is not accepted, so
    // neither the route nor the package flag changes.
    Load(std::string("HIGHWAY,a.obj,10,20\nMINSPACING,1,2\n") + kTwoWaypoints);
    EXPECT_FALSE(package.bSpacingEnabled);
    EXPECT_EQ(package.vctRoutes.at(0).fltMinSpacing, -1.0f);
}

TEST_F(ObjectsParserTest, RouteIndicesFollowTheOrderRoutesAreFinishedTrainsIncluded) {
    Load(std::string("HIGHWAY,a.obj,10,20\n") + kTwoWaypoints + "TRAIN,loco.obj\n" + kTwoWaypoints +
         "LOOP,bus.obj\n" + kTwoWaypoints + "TRAIN,loco2.obj\nWP,47,8,10\nWP,47.001,8,10\nWP,47.002,8,10\n");
    ASSERT_EQ(package.vctRoutes.size(), 4u);
    // Trains take their numbers from the same sequence, which makes bus.obj route 2, not 1.
    // Branches name their target by number, so a change in this order would send them elsewhere.
    EXPECT_EQ(package.vctRoutes[0].strObjPath, "a.obj");
    EXPECT_EQ(package.vctRoutes[2].strObjPath, "bus.obj");
    EXPECT_FALSE(package.vctRoutes[2].bHighway);
    // Two waypoints give three legs for a loop: out, the short one at the far end, and back.
    EXPECT_EQ(package.vctRoutes[2].vctLegs.size(), 3u) << "a loop closes on itself";
    ASSERT_EQ(package.vctTrains.size(), 2u);
    EXPECT_EQ(package.vctTrains[0].ulRoute, 1u);
    EXPECT_EQ(package.vctTrains[1].ulRoute, 3u);
    // Three waypoints give two legs between them and the short end leg. Closing the route would
    // make it four.
    EXPECT_EQ(package.vctRoutes[3].vctLegs.size(), 3u) << "a train route is not closed";
    EXPECT_EQ(package.vctTrains[1].vctCarPaths, std::vector<std::string>{"loco2.obj"});
}

// ---- Trains ----------------------------------------------------------------------------------------------

TEST_F(ObjectsParserTest, TrainCarSpacingsInSecondsOrMetresBecomeGapsToTheCarInFront) {
    Load(
        "TRAIN, loco.obj \nTRAINCAR,c.obj,3\nTRAINCAR, d.obj ,60m\nTRAINCAR,e.obj,100M\nTRAINCAR,f.obj,10\n"
        "WP,47,8,36\nWP,47.001,8,72\n");
    ASSERT_EQ(package.vctTrains.size(), 1u);
    const Train& train = package.vctTrains[0];
    // The spaces around "loco.obj" and "d.obj" are trimmed. The leading car comes from the TRAIN
    // line and is first in the list, followed by the TRAINCAR lines in file order.
    EXPECT_EQ(train.vctCarPaths, (std::vector<std::string>{"loco.obj", "c.obj", "d.obj", "e.obj", "f.obj"}));
    // 3 s and 10 s at the first waypoint's 36 km/h: 30 m and 100 m behind the lead car.
    ASSERT_EQ(train.vctSpacings.size(), 4u);
    // The file gives each car's distance behind the lead car, here 30, 60, 100 and 100 m. The
    // train stores the differences between neighbours, 30, 30, 40 and 0. A unit of m or M marks
    // metres, and a bare number is seconds.
    EXPECT_NEAR(train.vctSpacings[0], 30.0, 1e-9);
    EXPECT_NEAR(train.vctSpacings[1], 30.0, 1e-9);
    EXPECT_NEAR(train.vctSpacings[2], 40.0, 1e-9);
    EXPECT_NEAR(train.vctSpacings[3], 0.0, 1e-9);
    EXPECT_TRUE(train.vctCars.empty());
    EXPECT_FALSE(train.bInitialized);
    // The train's path is an ordinary entry in the route list, with no object path and no
    // countdown, so that timed traffic does not use it.
    const Route& route = package.vctRoutes.at(train.ulRoute);
    EXPECT_EQ(route.fltNextSpawn, -1.0f);
    EXPECT_EQ(route.strObjPath, "");
}

TEST_F(ObjectsParserTest, CarsOfOneTrainDoNotRideOnTheNext) {
    Load(std::string("TRAIN,a.obj\nTRAINCAR,c.obj,5m\n") + kTwoWaypoints + "TRAIN,b.obj\n" + kTwoWaypoints +
         // A train skipped for want of waypoints takes its cars with it.
         "TRAIN,x.obj\nTRAINCAR,c.obj,5m\nWP,47,8,10\nTRAIN,y.obj\n" + kTwoWaypoints);
    // Four trains are in the text, but x.obj has only one waypoint and is dropped, which leaves
    // a.obj, b.obj and y.obj.
    ASSERT_EQ(package.vctTrains.size(), 3u);
    EXPECT_EQ(package.vctTrains[0].vctCarPaths.size(), 2u);
    EXPECT_EQ(package.vctTrains[1].vctCarPaths, std::vector<std::string>{"b.obj"});
    EXPECT_EQ(package.vctTrains[2].vctCarPaths, std::vector<std::string>{"y.obj"});
    // The 5 m gap was read for x.obj. If it were kept after the skip, y.obj would have a gap with
    // no car to go with it.
    EXPECT_TRUE(package.vctTrains[2].vctSpacings.empty());
}

TEST_F(ObjectsParserTest, CarSpacingOfOnlyAUnitIsAConversionError) {
    // Without its unit the field is empty, and an empty text cannot be converted to a number.
    EXPECT_THROW(Load(std::string("TRAIN,a.obj\nTRAINCAR,c.obj,m\n") + kTwoWaypoints), std::invalid_argument);
    EXPECT_TRUE(package.vctRoutes.empty());
}

// ---- Per-waypoint lines ----------------------------------------------------------------------------------

TEST_F(ObjectsParserTest, PerWaypointLinesAndTheirFieldCounts) {
    // Each check gets the first leg of a newly loaded highway, the one that carries the records of
    // the waypoint after the given lines.
    struct Case {
        const char* lines;
        std::function<void(const AnimLeg&)> check;
    };
    // at() makes a missing operation an exception, which fails the case, where plain indexing
    // would read outside the list.
    auto op = [](const AnimLeg& leg) -> const ParamDrefOp& { return leg.vctDrefOps.at(0); };
    // A line with a wrong field count is skipped and leaves the defaults: wait -1, modes off, no
    // operations, branch route -1. Empty fields vanish before counting but blank ones do not, so
    // "WAIT,5," has two fields and works, while "WAIT,5, " has three and is skipped. REVERSE and
    // the mode lines accept one extra field, but not two.
    const Case cases[] = {
        {"WAIT,5", [](const AnimLeg& l) { EXPECT_EQ(l.general.fltWaitTime, 5.0f); }},
        {"WAIT,5,", [](const AnimLeg& l) { EXPECT_EQ(l.general.fltWaitTime, 5.0f); }},
        {"WAIT,5, ", [](const AnimLeg& l) { EXPECT_EQ(l.general.fltWaitTime, -1.0f); }},
        {"WAIT,2\nWAIT,7", [](const AnimLeg& l) { EXPECT_EQ(l.general.fltWaitTime, 7.0f); }},
        {"REVERSE", [](const AnimLeg& l) { EXPECT_TRUE(l.general.bReverse); }},
        {"REVERSE,now", [](const AnimLeg& l) { EXPECT_TRUE(l.general.bReverse); }},
        {"REVERSE,now,please", [](const AnimLeg& l) { EXPECT_FALSE(l.general.bReverse); }},
        {"PITCHLESSSTART", [](const AnimLeg& l) { EXPECT_TRUE(l.general.bPitchless); }},
        {"GONDOLASTART,x", [](const AnimLeg& l) { EXPECT_TRUE(l.general.bGondola); }},
        {"GONDOLASTART,x,y", [](const AnimLeg& l) { EXPECT_FALSE(l.general.bGondola); }},
        {"DREFOP,a/b,1,2,c/d,<,5",
         [&](const AnimLeg& l) {
             EXPECT_EQ(op(l).strDref, "a/b");
             EXPECT_EQ(op(l).strValue, "1");
             EXPECT_EQ(op(l).fltTransitionTime, 2.0f);
             EXPECT_EQ(op(l).strWaitDref, "c/d");
             EXPECT_EQ(op(l).chrWaitOperator, '<');
             EXPECT_EQ(op(l).strWaitValue, "5");
             // -1 says that the target is a dataref named in strDref and not one of the object's
             // own value slots.
             EXPECT_EQ(op(l).intObjValueIndex, -1);
             EXPECT_FALSE(op(l).bCycle);
         }},
        {"DREFOP,x,a/b,1,2,y,c/d,<=ignored,5",
         [&](const AnimLeg& l) {
             // This is the form with nine fields: x and y are passed over, and the others mean the
             // same as in the form with seven. Only the first character of the operator field is
             // kept, so "<=ignored" is read as '<'.
             EXPECT_EQ(op(l).strDref, "a/b");
             EXPECT_EQ(op(l).strValue, "1");
             EXPECT_EQ(op(l).fltTransitionTime, 2.0f);
             EXPECT_EQ(op(l).strWaitDref, "c/d");
             EXPECT_EQ(op(l).chrWaitOperator, '<');
             EXPECT_EQ(op(l).strWaitValue, "5");
         }},
        {"DREFOP,a/b,1,2,c/d,<", [](const AnimLeg& l) { EXPECT_TRUE(l.vctDrefOps.empty()); }},
        {"DREFOP,x,a/b,1,2,y,c/d,<,5,z", [](const AnimLeg& l) { EXPECT_TRUE(l.vctDrefOps.empty()); }},
        {"DREFSET, a/b ,sim/v,1.5",
         [&](const AnimLeg& l) {
             EXPECT_EQ(op(l).strDref, " a/b ") << "not trimmed";
             EXPECT_EQ(op(l).strValue, "sim/v");
             EXPECT_EQ(op(l).fltTransitionTime, 1.5f);
             EXPECT_EQ(op(l).intPriority, 0);
             // "NULL" in the wait name means that the operation has no condition to wait for. In
             // strDref it likewise means that no named dataref is set.
             EXPECT_EQ(op(l).strWaitDref, "NULL");
         }},
        {"DREFSET,a/b,1,2,7", [&](const AnimLeg& l) { EXPECT_EQ(op(l).intPriority, 7); }},
        {"DREFSET,a/b,1", [](const AnimLeg& l) { EXPECT_TRUE(l.vctDrefOps.empty()); }},
        {"DREFWAIT,sim/w,>,3",
         [&](const AnimLeg& l) {
             // DREFWAIT only waits. It uses the same record as the lines that set a value, with
             // the target left at "NULL".
             EXPECT_EQ(op(l).strDref, "NULL");
             EXPECT_EQ(op(l).strWaitDref, "sim/w");
             EXPECT_EQ(op(l).chrWaitOperator, '>');
             EXPECT_EQ(op(l).strWaitValue, "3");
         }},
        {"DREFCYCLE,a/b,1,4",
         [&](const AnimLeg& l) {
             EXPECT_EQ(op(l).strDref, "a/b");
             EXPECT_EQ(op(l).fltTransitionTime, 4.0f);
             EXPECT_TRUE(op(l).bCycle);
         }},
        {"DREFSET,a,1,0\nDREFWAIT,b,=,2\nDREFCYCLE,c,3,1",
         [](const AnimLeg& l) {
             // The three kinds of line append to one list in file order, so none of them replaces
             // an earlier one, unlike WAIT, where the last line wins.
             ASSERT_EQ(l.vctDrefOps.size(), 3u);
             EXPECT_EQ(l.vctDrefOps[0].strDref, "a");
             EXPECT_EQ(l.vctDrefOps[1].strWaitDref, "b");
             EXPECT_EQ(l.vctDrefOps[2].strDref, "c");
         }},
        {"BRANCH,2,0.25",
         [](const AnimLeg& l) {
             EXPECT_EQ(l.branch.intRoute, 2);
             EXPECT_EQ(l.branch.fltChance, 0.25f);
         }},
        {"BRANCHIF,2, sim/x ,>, 3 ",
         [](const AnimLeg& l) {
             EXPECT_EQ(l.branch.intRoute, 2);
             // Operands are trimmed here, whereas DREFSET keeps the spaces around its target.
             EXPECT_EQ(l.branch.strOperand1, "sim/x");
             EXPECT_EQ(l.branch.chrOperator, '>');
             EXPECT_EQ(l.branch.strOperand2, "3");
             // BRANCHIF sets no chance, so the field stays at -1.
             EXPECT_EQ(l.branch.fltChance, -1.0f);
         }},
        // A second branch line overwrites only the fields it writes.
        {"BRANCH,1,0.5\nBRANCHIF,3,a,=,b",
         [](const AnimLeg& l) {
             EXPECT_EQ(l.branch.intRoute, 3);
             // 0.5 is left from the BRANCH line, since BRANCHIF does not write the chance.
             EXPECT_EQ(l.branch.fltChance, 0.5f);
             EXPECT_EQ(l.branch.strOperand1, "a");
         }},
        {"BRANCH,2", [](const AnimLeg& l) { EXPECT_EQ(l.branch.intRoute, -1); }},
        {"# WAIT,5", [](const AnimLeg& l) { EXPECT_EQ(l.general.fltWaitTime, -1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        package = ObjectPackage();
        // The package is emptied before each case, because FirstLegWith expects exactly one route.
        // The leg passed to the check belongs to that package and must not be kept.
        c.check(FirstLegWith(c.lines));
    }
}

// A highway whose objects can never reach an end is named at its line; the package still loads.
TEST_F(ObjectsParserTest, AHighwayWhoseObjectsNeverEndIsNamedAtItsLine) {
    Load(
        "HIGHWAY,car.obj,1,2\nWP,47.000,8.000,36\nBRANCH,1,0.5\nWP,47.001,8.000,36\nWP,47.002,8.000,36\n"
        "LOOP,boat.obj\n" +
        std::string(kTwoWaypoints) + "HIGHWAY,bus.obj,1,2\nWP,47.000,8.000,36\nBRANCH,2,0.5\n" +
        kTwoWaypoints);
    EXPECT_EQ(package.vctRoutes.size(), 3u);
    EXPECT_THAT(
        captured_log::Messages(LogLevel::kWarning),
        ::testing::ElementsAre(::testing::HasSubstr(
            "Objects.tvo:1: HIGHWAY: its objects can reach route 1 (numbered from 0) and never come to "
            "the end of a highway from there")));
}

TEST_F(ObjectsParserTest, DrefSetTargetsOneToTenAreObjectValueSlots) {
    struct Case {
        const char* target;
        int slot;
    };
    // The target is compared as text: only "1" to "10" name a slot, and the slot is the number
    // less one, so "10" gives 9. "03", " 1" and "1.0" are equal to those numbers in value but not
    // in spelling, so they are taken as dataref names.
    const Case cases[] = {{"1", 0},   {"2", 1},  {"9", 8},   {"10", 9},  {"03", -1},
                          {"11", -1}, {"0", -1}, {" 1", -1}, {"1.0", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        package = ObjectPackage();
        // The reference lives only as long as this load's package, and the next round of the loop
        // replaces that package.
        const ParamDrefOp& op = FirstLegWith(std::string("DREFSET,") + c.target + ",1,2").vctDrefOps.at(0);
        EXPECT_EQ(op.intObjValueIndex, c.slot);
        // When a slot is used, the name is "NULL", so exactly one of the two targets is set.
        EXPECT_EQ(op.strDref, c.slot >= 0 ? std::string("NULL") : std::string(c.target));
    }
}

TEST_F(ObjectsParserTest, PendingValuesAttachToTheNextWaypointOnly) {
    Load(
        "HIGHWAY,a.obj,10,20\nWP,47,8,50\nWAIT,5\nDREFSET,1,1,1\nBRANCH,0,1\nREVERSE\nWP,47.001,8,30\n"
        "WP,47.002,8,20\nWAIT,9\nDREFSET,2,1,1\n"  // after the last WP: discarded with the route
        "HIGHWAY,b.obj,10,20\n" +
        std::string(kTwoWaypoints));
    ASSERT_EQ(package.vctRoutes.size(), 2u);
    const std::vector<AnimLeg>& legs = package.vctRoutes[0].vctLegs;
    ASSERT_EQ(legs.size(), 3u);
    // WAIT, DREFSET, BRANCH and REVERSE all come after the first WP, so the first waypoint has
    // none of them and the second has them all.
    EXPECT_EQ(legs[0].general.fltWaitTime, -1.0f);
    EXPECT_TRUE(legs[0].vctDrefOps.empty());
    EXPECT_EQ(legs[1].general.fltWaitTime, 5.0f);
    EXPECT_TRUE(legs[1].general.bReverse);
    EXPECT_EQ(legs[1].vctDrefOps.size(), 1u);
    EXPECT_EQ(legs[1].branch.intRoute, 0);
    // The second waypoint used up the pending values. The WAIT and DREFSET after the last WP have
    // no waypoint to go to, and they must not be added to the third one afterwards.
    EXPECT_EQ(legs[2].general.fltWaitTime, -1.0f);
    EXPECT_FALSE(legs[2].general.bReverse);
    EXPECT_TRUE(legs[2].vctDrefOps.empty());
    EXPECT_EQ(legs[2].branch.intRoute, -1);
    // Speeds are per waypoint, in m/s on the legs.
    EXPECT_FLOAT_EQ(legs[0].general.fltSpeed, 50.0f / 3.6f);
    // The last leg is the short one at the end of the highway, and it takes its speed from the
    // last waypoint.
    EXPECT_FLOAT_EQ(legs[2].general.fltSpeed, 20.0f / 3.6f);

    // WAIT,9 and DREFSET,2 were still pending when the second HIGHWAY line was read. Seeing them
    // here would mean that values leak from one route into the next.
    const AnimLeg& next = package.vctRoutes[1].vctLegs[0];
    EXPECT_EQ(next.general.fltWaitTime, -1.0f);
    EXPECT_TRUE(next.vctDrefOps.empty());
}

TEST_F(ObjectsParserTest, ModesStayOnOverFollowingWaypointsUntilTheirEndOrTheRouteEnd) {
    Load(
        "HIGHWAY,a.obj,10,20\nWP,47,8,10\nWP,47.001,8,10\nGONDOLASTART\nWP,47.002,8,10\nWP,47.003,8,10\n"
        "GONDOLAEND\nWP,47.004,8,10\n"
        "HIGHWAY,b.obj,10,20\nWP,47,8,10\nPITCHLESSSTART\nWP,47.001,8,10\nWP,47.002,8,10\n"
        "LOOP,c.obj\n" +
        std::string(kTwoWaypoints));
    ASSERT_EQ(package.vctRoutes.size(), 3u);
    // The start line comes before the third waypoint and the end line before the fifth, so
    // waypoints three and four are in the mode. Unlike a WAIT, a mode is not used up by the first
    // waypoint after it.
    EXPECT_EQ(GondolaPerLeg(0), (std::vector<bool>{false, false, true, true, false}));
    EXPECT_EQ(GondolaPerLeg(1), (std::vector<bool>{false, false, false}));
    const std::vector<AnimLeg>& pitchless = package.vctRoutes[1].vctLegs;
    EXPECT_FALSE(pitchless[0].general.bPitchless);
    // No end line follows, so the mode holds up to the last waypoint of this route.
    EXPECT_TRUE(pitchless[1].general.bPitchless);
    EXPECT_TRUE(pitchless[2].general.bPitchless);
    for (const AnimLeg& leg : package.vctRoutes[2].vctLegs) {
        EXPECT_FALSE(leg.general.bPitchless) << "the next route starts with the modes off";
    }
}

// ---- Where routes end ------------------------------------------------------------------------------------

TEST_F(ObjectsParserTest, RouteAndObjectKeywordsEndTheRouteWhateverTheirFieldCount) {
    // Each of these lines has a field count its command does not accept: 5 for OBJECT, 3 for
    // HIGHWAY, 1 for LOOP and 3 for TRAIN. The keyword alone is enough to finish the open route.
    for (const char* end : {"OBJECT,a.obj,47.5,8.25,120", "HIGHWAY,x.obj,1", "LOOP", "TRAIN,a,b"}) {
        SCOPED_TRACE(end);
        package = ObjectPackage();
        // The log is restarted in every round, so that the search at the end sees the messages of
        // this line only.
        captured_log::Start();
        // Debug mode is on here, because unknown commands are reported only then and the last
        // check would otherwise prove nothing.
        Load(std::string("HIGHWAY,a.obj,10,20\n") + kTwoWaypoints + end + "\nWAIT,4\n" +
                 "WP,47.1,8,10\nWP,47.101,8,10\n",
             true);
        // The waypoints after the end line are not part of the highway; with no route open they still form
        // a route at the end of the file, keeping the last object path.
        ASSERT_EQ(package.vctRoutes.size(), 2u);
        EXPECT_EQ(package.vctRoutes[0].vctLegs.size(), 2u);
        EXPECT_TRUE(package.vctObjPaths.empty());
        // The WAIT after the end line is kept for the next waypoint, which is now the first one of
        // the second route.
        EXPECT_EQ(package.vctRoutes[1].vctLegs[0].general.fltWaitTime, 4.0f);
        // A known keyword with a wrong field count is not reported as unknown when it is one that
        // ends a route. WAIT with an extra field, by contrast, is.
        EXPECT_EQ(captured_log::Text(LogLevel::kInfo).find("Unknown command"), std::string::npos);
    }
}

TEST_F(ObjectsParserTest, RouteWithOneWaypointIsSkippedAndLeavesNothingBehind) {
    Load(
        "TRAIN,t.obj\nTRAINCAR,c.obj,5m\nMINSPACING,4\nSPAWNFACTOR,f\nGONDOLASTART\nWP,40,7,10\n"
        "HIGHWAY,a.obj,10,20\n" +
        std::string(kTwoWaypoints) + "LOOP,b.obj\nWP,46,8,10\n");
    const std::string skip = "Last route did not have at least 2 waypoints!!! Skipping.\n";
    std::vector<std::string> verbose = captured_log::Messages(LogLevel::kVerbose);
    // The message appears once for t.obj, when the HIGHWAY line ends it, and once for b.obj, at
    // the end of the file.
    EXPECT_EQ(std::count(verbose.begin(), verbose.end(), skip), 2);
    EXPECT_EQ(verbose.back(), "Finished reading Objects file\n");

    ASSERT_EQ(package.vctRoutes.size(), 1u);
    EXPECT_TRUE(package.vctTrains.empty());
    const Route& route = package.vctRoutes[0];
    // This route follows the skipped train directly. Its values show that the train's car, spacing
    // 4, factor "f", gondola mode and single waypoint were all dropped with it.
    EXPECT_EQ(route.strObjPath, "a.obj");
    EXPECT_TRUE(route.bHighway);
    EXPECT_EQ(route.vctLegs.size(), 2u);
    // The skipped train's waypoint lies at latitude 40. If it had stayed in the list, it would be
    // the start of this leg.
    EXPECT_EQ(route.vctLegs[0].dblFromLat, 47.0) << "the first waypoint is the route's own";
    EXPECT_FALSE(route.vctLegs[0].general.bGondola);
    EXPECT_EQ(route.fltMinSpacing, -1.0f);
    EXPECT_EQ(route.strSpawnFactor, "");
}

// ---- Malformed input -------------------------------------------------------------------------------------

TEST_F(ObjectsParserTest, MalformedNumberStopsReadingAndKeepsWhatCameBefore) {
    struct Case {
        const char* line;
        bool outOfRange;
    };
    // The kind of exception tells what was wrong: text that does not start with a number gives
    // std::invalid_argument, and a number too large for its type gives std::out_of_range. 1e999 is
    // too large for a double and 99999999999 for a 32-bit int.
    const Case cases[] = {
        {"WP,abc,8,10", false},
        {"WP,47,8,fast", false},
        {"OBJECT,a.obj,1e999,8", true},
        {"HIGHWAY,a.obj,x,10", false},
        {"HIGHWAY,a.obj,1,10,high", false},
        {"WAIT,soon", false},
        {"MINSPACING,wide", false},
        {"DREFSET,a,1,zz", false},
        {"DREFSET,a,1,2,top", false},
        {"DREFOP,a,1,x,b,<,2", false},
        {"DREFCYCLE,a,1,x", false},
        {"BRANCH,x,0.5", false},
        {"BRANCH,99999999999,0.5", true},
        {"BRANCHIF,x,a,<,b", false},
        {"OBJECT,a.obj,47,8,120,1,x", false},
        {"OBJECT,a.obj,47,8,120,1,90,5,roll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        package = ObjectPackage();
        // The bad line stands inside the second highway, after an object and a highway that are
        // complete. The HIGHWAY line for s.obj has already finished r.obj by the time the error
        // occurs.
        std::string text = "OBJECT,before.obj,47,8\nHIGHWAY,r.obj,10,20\n" + std::string(kTwoWaypoints) +
                           "HIGHWAY,s.obj,10,20\n" + c.line + "\n" + kTwoWaypoints +
                           "OBJECT,after.obj,47,8\n";
        if (c.outOfRange) {
            EXPECT_THROW(Load(text), std::out_of_range);
        } else {
            EXPECT_THROW(Load(text), std::invalid_argument);
        }
        // The error leaves Load at once: before.obj stays, after.obj is never reached, and an
        // OBJECT line that fails on a later field does not leave its path in the list.
        EXPECT_EQ(package.vctObjPaths, std::vector<std::string>{"before.obj"});
        ASSERT_EQ(package.vctRoutes.size(), 1u);
        EXPECT_EQ(package.vctRoutes[0].strObjPath, "r.obj");
    }
}

// An object that cannot be found is reported at the first line of Objects.tvo that names it.
TEST_F(ObjectsParserTest, AMissingObjectIsNamedWithItsLine) {
    package.Init(dir.Path().string(), "pkg", "", 0);
    Load(std::string("# objects\nOBJECT,objects/none.obj,47.5,8.5\nLOOP,objects/gone.obj\n") + kTwoWaypoints +
         "OBJECT,objects/none.obj,47.6,8.5\n");
    const std::string strFile = (dir.Path() / "Objects.tvo").string();
    for (const auto& [path, line] :
         {std::pair<std::string, int>{"objects/none.obj", 2}, {"objects/gone.obj", 3}}) {
        captured_log::Clear();
        EXPECT_EQ(package.AddInstance(path, 47.5, 8.5, 0.0, true, 0.0, 0.0, 0.0, false),
                  ObjectPackage::NoSlot);
        const std::vector<std::string> errors = captured_log::Messages(LogLevel::kError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], ::testing::StartsWith(strFile + ":" + std::to_string(line) +
                                                     ": No library object found for object " + path));
    }
}

TEST_F(ObjectsParserTest, OverLongLegStopsReadingWithoutAddingItsRoute) {
    // The leg from 47 to 48 degrees is about 111 km. Legs are built when a route is finished, so
    // the error comes at the line for c.obj, which is then not read any further.
    EXPECT_THROW(Load(std::string("HIGHWAY,a.obj,10,20\n") + kTwoWaypoints +
                      "HIGHWAY,b.obj,10,20\nWP,47,8,10\nWP,48,8,10\nHIGHWAY,c.obj,10,20\n" + kTwoWaypoints),
                 TVOGenericError);
    // Routes finished before the error stay in the package, so a caller that catches it holds a
    // partly loaded package, not an empty one.
    ASSERT_EQ(package.vctRoutes.size(), 1u);
    EXPECT_EQ(package.vctRoutes[0].strObjPath, "a.obj");
}

// ---- Files and messages ----------------------------------------------------------------------------------

TEST_F(ObjectsParserTest, FixtureBuildsStaticObjectsHighwayLoopAndTrain) {
    package.Load(TestDataPath("objects/town.tvo"), false);
    // The sizes are asserted before any element is read, as the lines below index straight into
    // these lists.
    ASSERT_EQ(package.vctObjPaths.size(), 2u);
    EXPECT_EQ(package.vctObjPitches[1], 1.0);
    ASSERT_EQ(package.vctRoutes.size(), 3u);
    const Route& highway = package.vctRoutes[0];
    EXPECT_EQ(highway.fltProbeAltitude, 400.0f);
    EXPECT_EQ(highway.fltMinSpacing, 8.0f);
    EXPECT_EQ(highway.strSpawnFactor, "sim/traffic/factor");
    ASSERT_EQ(highway.vctLegs.size(), 3u);
    EXPECT_EQ(highway.vctLegs[1].general.fltWaitTime, 5.0f);
    // A slot is the target number less one, so 4 comes from target 5.
    EXPECT_EQ(highway.vctLegs[1].vctDrefOps.at(0).intObjValueIndex, 4);
    EXPECT_EQ(highway.vctLegs[2].branch.intRoute, 1);
    const Route& loop = package.vctRoutes[1];
    EXPECT_EQ(loop.strObjPath, "objects/bus.obj");
    // Three waypoints, and one more leg to close the loop.
    EXPECT_EQ(loop.vctLegs.size(), 4u);
    // The closing leg takes the modes of the last waypoint together with its other records.
    EXPECT_TRUE(loop.vctLegs[3].general.bGondola);
    ASSERT_EQ(package.vctTrains.size(), 1u);
    // The highway is 0 and the loop is 1, so the train gets the third number.
    EXPECT_EQ(package.vctTrains[0].ulRoute, 2u);
    EXPECT_NEAR(package.vctTrains[0].vctSpacings.at(0), 20.0, 1e-9);
    EXPECT_NEAR(package.vctTrains[0].vctSpacings.at(1), 20.0, 1e-9);  // 4 s at 36 km/h = 40 m behind the lead
    EXPECT_TRUE(package.bSpacingEnabled);
}

TEST_F(ObjectsParserTest, CarriageReturnsAnywhereAndAMissingFinalLineFeedReadTheSame) {
    ObjectPackage plain;
    plain.Load(TestDataPath("objects/town.tvo"), false);
    package.Load(TestDataPath("objects/town_crlf_no_final_lf.tvo"), false);
    // Carriage returns must leave no trace in the stored texts. One left at the end of a field
    // would make a path differ here.
    ASSERT_EQ(package.vctObjPaths, plain.vctObjPaths);
    ASSERT_EQ(package.vctRoutes.size(), plain.vctRoutes.size());
    for (std::size_t r = 0; r < plain.vctRoutes.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(package.vctRoutes[r].strObjPath, plain.vctRoutes[r].strObjPath);
        // The leg counts have to agree before the inner loop may use one index for both packages.
        ASSERT_EQ(package.vctRoutes[r].vctLegs.size(), plain.vctRoutes[r].vctLegs.size());
        for (std::size_t l = 0; l < plain.vctRoutes[r].vctLegs.size(); ++l) {
            EXPECT_EQ(package.vctRoutes[r].vctLegs[l].dblFromLat, plain.vctRoutes[r].vctLegs[l].dblFromLat);
            EXPECT_EQ(package.vctRoutes[r].vctLegs[l].general.fltSpeed,
                      plain.vctRoutes[r].vctLegs[l].general.fltSpeed);
        }
    }
    ASSERT_EQ(package.vctTrains.size(), 1u);
    // Three legs need all three waypoints of the train. Losing the unfinished last line would
    // leave two.
    EXPECT_EQ(package.vctRoutes.at(2).vctLegs.size(), 3u) << "the last line, without a line feed, is read";
}

TEST_F(ObjectsParserTest, LoadAddsToWhatIsThere) {
    package.Load(TestDataPath("objects/town.tvo"), false);
    package.Load(TestDataPath("objects/town.tvo"), false);
    // The fixture has two static objects and three routes, so loading it twice gives four and six.
    EXPECT_EQ(package.vctObjPaths.size(), 4u);
    EXPECT_EQ(package.vctRoutes.size(), 6u);
    // Routes are numbered by their place in the package, not in the file: the second file's train
    // is its route 2 and follows three earlier routes, which makes 5.
    EXPECT_EQ(package.vctTrains.at(1).ulRoute, 5u);
}

TEST_F(ObjectsParserTest, MissingFileAddsNothing) {
    package.Load(dir.Path() / "no such file.tvo", true);
    // A file that cannot be opened is treated like an empty one. Nothing is thrown and the closing
    // message is still logged, so a caller cannot tell the two cases apart by the log.
    EXPECT_TRUE(package.vctObjPaths.empty());
    EXPECT_TRUE(package.vctRoutes.empty());
    EXPECT_EQ(captured_log::Messages(LogLevel::kVerbose),
              std::vector<std::string>{"Finished reading Objects file\n"});
    EXPECT_EQ(captured_log::Text(LogLevel::kInfo), "");
}

TEST_F(ObjectsParserTest, DebugModeDescribesCommandsCommentsAndUnknownLines) {
    Load(
        "#\n# x\n#,ab,c\nOBJECT,a.obj,47.5,8.25\nHIGHWAY,car.obj,10,20,350\nMINSPACING,5\nGONDOLASTART\n"
        "WP,47,8,36\nDREFSET,3,1,2,4\nBRANCHIF,0, sim/x ,>,3\nWP,47.001,8,36\noBJECT,a,1,2\nWAIT,5, \n",
        true);
    const std::vector<std::string> expected = {
        "Comment: \n",
        "Comment: x\n",
        "Comment: ab,c\n",
        "Static Object (resoucre/lat/lon) Library Path: a.obj Lat: 47.5 Lon: 8.25\n",
        "Animation Highway Library Path: car.obj Min spawn time (seconds): 10 Max spawn time (seconds): 20 "
        "Initial Alt: 350\n",
        "Minimum Spacing Value (meters): 5\n",
        "GondolaStart all waypoints in this route until GondolaEnd is reached will be in gondola mode\n",
        "Waypoint Lat: 47 Lon: 8 Speed: 36\n",
        "DrefSet Set Dref Name: 3 Set Dref Value: 1 Set Dref Transition Time: 2 Set Dref Priority: 4\n",
        "Branch To If Route Index: 0 Operand 1:  sim/x  Compare Operator: > Operand 2: 3\n",
        "Waypoint Lat: 47.001 Lon: 8 Speed: 36\n",
        "Unknown command encountered, skipping. Command is oBJECT with 4 args (including itself). Perhaps "
        "you "
        "have an extra comma???\n",
        "Unknown command encountered, skipping. Command is WAIT with 3 args (including itself). Perhaps you "
        "have an extra comma???\n",
    };
    EXPECT_EQ(captured_log::Messages(LogLevel::kInfo), expected);

    // Recognised commands are echoed at Verbose level, except the mode switches.
    const std::vector<std::string> verbose = captured_log::Messages(LogLevel::kVerbose);
    EXPECT_NE(std::find(verbose.begin(), verbose.end(), "BRANCHIF,0, sim/x ,>,3"), verbose.end());
    EXPECT_NE(std::find(verbose.begin(), verbose.end(), "OBJECT,a.obj,47.5,8.25"), verbose.end());
    EXPECT_EQ(std::find(verbose.begin(), verbose.end(), "GONDOLASTART"), verbose.end());
}

// A malformed number stops the load; in debug mode the line is described first, as every command is, so
// the log shows the line that failed.
TEST_F(ObjectsParserTest, AMalformedObjectLineIsDescribedBeforeTheLoadFails) {
    struct Case {
        const char* line;
        const char* description;
    };
    // The three cases cover the short, the middle and the full form of OBJECT, each with one field
    // that is not a number. The description repeats that field as text, which works only because
    // it is written before the fields are converted.
    const Case cases[] = {
        {"OBJECT,a.obj,north,8.25",
         "Static Object (resoucre/lat/lon) Library Path: a.obj Lat: north Lon: 8.25\n"},
        {"OBJECT,a.obj,47.5,8.25,high,1,90",
         "Static Object (resource/lat/lon/alt/heading) Library Path: a.obj Lat: 47.5 Lon: 8.25 Alt: high "
         "AGL: 1 "
         "Heading: 90\n"},
        {"OBJECT,a.obj,47.5,8.25,0,1,90,2,level",
         "Static Object (full) Library Path: a.obj Lat: 47.5 Lon: 8.25 Alt: 0 AGL: 1 Heading: 90 Pitch: 2 "
         "Roll: "
         "level\n"},
    };
    for (const Case& c : cases) {
        // The log is restarted for each case, since the check below expects exactly one message.
        captured_log::Start();
        ObjectPackage fresh;
        EXPECT_THROW(fresh.Load(dir.Write("Objects.tvo", std::string(c.line) + "\n"), true),
                     std::invalid_argument)
            << c.line;
        EXPECT_EQ(captured_log::Messages(LogLevel::kInfo), std::vector<std::string>{c.description}) << c.line;
        // No path may be left behind by the failed line, as the other lists would then have no
        // matching entry.
        EXPECT_TRUE(fresh.vctObjPaths.empty()) << c.line;
    }
}

TEST_F(ObjectsParserTest, WithoutDebugNothingIsDescribed) {
    // A comment, a known command and an unknown one: debug mode would describe all three of these
    // lines.
    Load("# note\nOBJECT,a.obj,47.5,8.25\nFOO,1\n");
    EXPECT_EQ(captured_log::Text(LogLevel::kInfo), "");
    // The object is still read, so the silence above does not come from a load that did nothing.
    EXPECT_EQ(package.vctObjPaths.size(), 1u);
}

}  // namespace
