// Legs (building, positions along the terrain cache, holds, branches, starting dataref operations), the
// dataref steppers they start, and the curve distance at a waypoint.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/AnimLeg.h"
#include "anim/DrefStepper.h"
#include "anim/Geometry.h"
#include "anim/TVOGenericError.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"

namespace {

using ValueList = std::shared_ptr<std::vector<float>>;

// Ten slots, so index 9 is the last valid one. The pointer also serves as the object's identity:
// steppers that share a list belong to the same object.
ValueList NewValues() {
    return std::make_shared<std::vector<float>>(10, 0.0f);
}

// Gives each test a fresh simulated host with three datarefs: test/a is 2, test/b is 3 and
// test/target is 5. Many expected results below rest on these numbers.
class AnimLegTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Host state, cached datarefs and captured messages from an earlier test are cleared
        // before the datarefs are added, so the tests don't depend on their order.
        simhost::Reset();
        ClearDrefCacheForTests();
        captured_log::Start();
        simhost::AddSimDataref("test/a", xplmType_Double, 2.0);
        simhost::AddSimDataref("test/b", xplmType_Float, 3.0);
        simhost::AddSimDataref("test/target", xplmType_Double, 5.0);
    }

    // A leg of about 111 m due north, with the given start-waypoint records.
    static AnimLeg MakeLeg(ParamGeneral general = ParamGeneral(), std::vector<ParamDrefOp> ops = {},
                           ParamBranch branch = ParamBranch()) {
        AnimLeg leg;
        // The records are parameters and end with this function, so the returned leg relies on the
        // copies that InitLeg makes of them.
        leg.InitLeg(47.0, 8.0, 47.001, 8.0, &general, nullptr, &ops, &branch);
        return leg;
    }

    // An operation that only waits: its target and value keep their defaults.
    static ParamDrefOp WaitOp(const std::string& waitDref, char op, const std::string& waitValue) {
        ParamDrefOp drefOp;
        drefOp.strWaitDref = waitDref;
        drefOp.chrWaitOperator = op;
        drefOp.strWaitValue = waitValue;
        return drefOp;
    }

    // An operation that sets something over 2 seconds. A slot of -1 addresses the dataref; with a
    // slot from 0 up, the tests pass "NULL" as the dataref.
    static ParamDrefOp SetOp(const std::string& dref, const std::string& value, int priority = 0,
                             int slot = -1) {
        ParamDrefOp drefOp;
        drefOp.strDref = dref;
        drefOp.strValue = value;
        drefOp.fltTransitionTime = 2.0f;
        drefOp.intPriority = priority;
        drefOp.intObjValueIndex = slot;
        return drefOp;
    }
};

// ---- Building a leg --------------------------------------------------------------------------------------

TEST_F(AnimLegTest, InitLegStoresGeometryAndConvertsSpeedToMetresPerSecond) {
    ParamGeneral general;
    // 36 km/h divided by 3.6 gives the 10 m/s expected below.
    general.fltSpeed = 36.0f;  // km/h
    general.fltWaitTime = 4.0f;
    general.bReverse = true;
    ParamBranch branch;
    branch.intRoute = 3;
    std::vector<ParamDrefOp> ops = {SetOp("test/target", "1")};
    AnimLeg leg;
    leg.InitLeg(47.0, 8.0, 47.001, 8.002, &general, nullptr, &ops, &branch);

    EXPECT_DOUBLE_EQ(leg.dblFromLat, 47.0);
    EXPECT_DOUBLE_EQ(leg.dblToLon, 8.002);
    EXPECT_NEAR(leg.dblDeltaLat, 0.001, 1e-12);
    EXPECT_NEAR(leg.dblDeltaLon, 0.002, 1e-12);
    // A leg is one centimetre longer than the distance between its ends, so its length is never 0
    // and positions can be divided by it.
    EXPECT_DOUBLE_EQ(leg.dblLength, GetWorldDistance(47.0, 8.0, 47.001, 8.002) + 0.01);
    EXPECT_FLOAT_EQ(leg.fltHeading, static_cast<float>(fltGetBearingBetweenCoords(47.0, 8.0, 47.001, 8.002)));
    EXPECT_FLOAT_EQ(leg.general.fltSpeed, 10.0f);
    EXPECT_EQ(leg.general.fltWaitTime, 4.0f);
    EXPECT_TRUE(leg.general.bReverse);
    EXPECT_EQ(leg.branch.intRoute, 3);
    ASSERT_EQ(leg.vctDrefOps.size(), 1u);
    EXPECT_EQ(leg.vctDrefOps[0].strDref, "test/target");
    // InitLeg does not probe the terrain; the altitude cache stays empty until something else
    // fills it.
    EXPECT_TRUE(leg.vctAltitudes.empty());
}

TEST_F(AnimLegTest, IdenticalWaypointsGiveAShortLegFacingNorthAndNullRecordsKeepDefaults) {
    ParamGeneral general;
    AnimLeg leg;
    // Only the general record is given. The missing operations and branch must leave an empty list
    // and route -1, which means no branch.
    leg.InitLeg(47.0, 8.0, 47.0, 8.0, &general, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(leg.dblLength, 0.01);
    EXPECT_EQ(leg.fltHeading, 0.0f);
    EXPECT_TRUE(leg.vctDrefOps.empty());
    EXPECT_EQ(leg.branch.intRoute, -1);
}

TEST_F(AnimLegTest, LegsUpTo100KmAreAcceptedLongerOnesThrow) {
    // Due north, the great-circle distance is the latitude difference in radians times the radius.
    auto latDeltaFor = [](double metres) { return metres / kEarthRadius * kRadToDeg; };
    ParamGeneral general;

    AnimLeg accepted;
    // 99,999.99 m plus the extra centimetre lands on the limit of 100,000 m, which is still
    // accepted.
    accepted.InitLeg(0.0, 0.0, latDeltaFor(99999.99), 0.0, &general, nullptr, nullptr, nullptr);
    EXPECT_NEAR(accepted.dblLength, 100000.0, 1e-3);
    // Checked before the second leg is built, because that one logs an error.
    EXPECT_TRUE(captured_log::Messages(LogLevel::kError).empty());

    AnimLeg refused;
    // A leg that is too long is reported twice: by the exception and by one message in the log.
    EXPECT_THROW(refused.InitLeg(0.0, 0.0, latDeltaFor(100001.0), 0.0, &general, nullptr, nullptr, nullptr),
                 TVOGenericError);
    EXPECT_EQ(captured_log::Messages(LogLevel::kError),
              std::vector<std::string>{"Route over 100,000 meters length, something is wrong!"});
}

// ---- Positions along the leg -----------------------------------------------------------------------------

TEST_F(AnimLegTest, GetPositionInterpolatesAlongTheLegAndTheTerrainCache) {
    AnimLeg leg = MakeLeg();
    // The cache has one entry per metre, starting at the leg's first point, so four entries cover
    // distances 0 to 3.
    leg.vctAltitudes = {10.0, 20.0, 30.0, 40.0};
    leg.vctPitches = {1.0f, 2.0f, 3.0f, 4.0f};

    struct Case {
        double d;
        double alt;
        float pitch;
    };
    // At 2.25 m the result lies a quarter of the way from entry 2 to entry 3: 30 + 0.25 * 10 =
    // 32.5, and pitch 3.25. At 3.0 m the last entry is used as it is, without needing a fifth.
    for (const Case& c :
         {Case{0.0, 10.0, 1.0f}, Case{2.25, 32.5, 3.25f}, Case{2.0, 30.0, 3.0f}, Case{3.0, 40.0, 4.0f}}) {
        SCOPED_TRACE(c.d);
        double lat = 0.0, lon = 0.0, alt = 0.0;
        float pitch = 0.0f, heading = -1.0f;
        leg.GetPosition(&c.d, &lat, &lon, &alt, &pitch, &heading);
        // Latitude depends on the share of the leg's length, while altitude and pitch depend on
        // the distance in metres.
        double t = c.d / leg.dblLength;
        EXPECT_DOUBLE_EQ(lat, 47.0 + t * leg.dblDeltaLat);
        EXPECT_DOUBLE_EQ(lon, 8.0);
        EXPECT_DOUBLE_EQ(alt, c.alt);
        EXPECT_FLOAT_EQ(pitch, c.pitch);
        EXPECT_EQ(heading, leg.fltHeading);
    }

    // The cache would give 3.25 here, but pitchless mode forces 0. The null pointers show that a
    // caller may ask for a single value.
    leg.general.bPitchless = true;
    double d = 2.25;
    float pitch = -1.0f;
    leg.GetPosition(&d, nullptr, nullptr, nullptr, &pitch, nullptr);
    EXPECT_EQ(pitch, 0.0f);
}

// The cache must be filled before an altitude is asked for, and reading outside it throws instead
// of returning a guessed height.
TEST_F(AnimLegTest, GetPositionOutsideTheCacheIsAnOutOfRangeError) {
    AnimLeg leg = MakeLeg();
    double d = 1.0;
    double alt = 0.0;
    EXPECT_THROW(leg.GetPosition(&d, nullptr, nullptr, &alt, nullptr, nullptr), std::out_of_range)
        << "before probing";

    leg.vctAltitudes = {10.0, 20.0, 30.0, 40.0};
    leg.vctPitches = {0.0f, 0.0f, 0.0f, 0.0f};
    // 3.5 lies behind the last entry and would need entry 4 to interpolate. NaN is in the list
    // because ordinary range comparisons with it are false, so it could slip past a careless
    // check.
    for (double bad : {3.5, 4.0, -0.5, std::nan("")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(leg.GetPosition(&bad, nullptr, nullptr, &alt, nullptr, nullptr), std::out_of_range);
    }
}

// ---- Holds -----------------------------------------------------------------------------------------------

TEST_F(AnimLegTest, CanGoWaitsForTheWaitTimeThenForTheFirstCompleteCondition) {
    struct Case {
        const char* name;
        float waitTime;
        float waited;
        std::vector<ParamDrefOp> ops;
        bool expected;
    };
    // test/a is 2. Equality allows a difference of a thousandth, so 2.0009 matches and 2.002 does
    // not. A negative wait time means no wait, and a wait of 5 s is over at exactly 5. A condition
    // with a NULL dataref, an empty value or an unknown operator is passed over; if no other
    // follows, the leg is free to go. Note that '!' is unknown here, although branches accept it.
    const Case cases[] = {
        {"no wait, no condition", -1.0f, 0.0f, {}, true},
        {"wait not over", 5.0f, 4.9f, {}, false},
        {"wait just over", 5.0f, 5.0f, {}, true},
        {"condition true", -1.0f, 0.0f, {WaitOp("test/a", '<', "3")}, true},
        {"condition false", -1.0f, 0.0f, {WaitOp("test/a", '>', "3")}, false},
        {"equal within a thousandth", -1.0f, 0.0f, {WaitOp("test/a", '=', "2.0009")}, true},
        {"not equal beyond a thousandth", -1.0f, 0.0f, {WaitOp("test/a", '=', "2.002")}, false},
        {"float dataref", -1.0f, 0.0f, {WaitOp("test/b", '=', "3")}, true},
        {"NULL wait skipped, next decides",
         -1.0f,
         0.0f,
         {WaitOp("NULL", '=', "0"), WaitOp("test/a", '=', "2")},
         true},
        {"empty value skipped", -1.0f, 0.0f, {WaitOp("test/a", '>', ""), WaitOp("test/a", '>', "5")}, false},
        {"unknown operator skipped", -1.0f, 0.0f, {WaitOp("test/a", '!', "7")}, true},
        {"only the first complete condition counts",
         -1.0f,
         0.0f,
         {WaitOp("test/a", '<', "3"), WaitOp("test/a", '>', "3")},
         true},
        {"wait time first, condition true", 5.0f, 1.0f, {WaitOp("test/a", '<', "3")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamGeneral general;
        general.fltWaitTime = c.waitTime;
        AnimLeg leg = MakeLeg(general, c.ops);
        // CanGo gets the time already waited from its caller.
        EXPECT_EQ(leg.CanGo(c.waited), c.expected);
    }
}

// ---- Branches --------------------------------------------------------------------------------------------

TEST_F(AnimLegTest, RandomBranchFollowsItsChance) {
    // Draws 400 times on one leg and counts how often the branch is taken. GetBranch may return
    // only -1 or the leg's own route.
    auto countTaken = [](float chance, int route) {
        ParamBranch branch;
        branch.intRoute = route;
        branch.fltChance = chance;
        AnimLeg leg = MakeLeg(ParamGeneral(), {}, branch);
        int taken = 0;
        for (int i = 0; i < 400; ++i) {
            int result = leg.GetBranch();
            EXPECT_TRUE(result == -1 || result == route);
            taken += result == route ? 1 : 0;
        }
        return taken;
    };
    EXPECT_EQ(countTaken(1.0f, 4), 400);
    int half = countTaken(0.5f, 4);
    // The draws are random, so only the extremes are ruled out. At chance 0.5, all 400 going the
    // same way is so unlikely that the test does not fail by luck.
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 400);

    // The route keeps its default of -1, so even a certain branch leads nowhere.
    ParamBranch noRoute;
    noRoute.fltChance = 1.0f;
    EXPECT_EQ(MakeLeg(ParamGeneral(), {}, noRoute).GetBranch(), -1) << "no route, no branch";
}

TEST_F(AnimLegTest, ConditionalBranchComparesItsOperands) {
    struct Case {
        float chance;
        const char* op1;
        char op;
        const char* op2;
        bool taken;
    };
    // A negative chance selects the comparison. Operands may be numbers or dataref names, with
    // test/a at 2 and test/b at 3. The tolerance of a thousandth holds for '!' too: 1 and 1.0005
    // count as equal, so that branch is not taken, while 1.002 differs enough. An unknown operator
    // never branches.
    const Case cases[] = {
        {0.0f, "", 0, "", false},  // chance 0 and no condition: never
        {-1.0f, "1", '!', "1.0005", false},
        {-1.0f, "1", '!', "1.002", true},
        {-1.0f, "test/a", '<', "3", true},
        {-1.0f, "test/a", '>', "test/b", false},
        {-1.0f, "test/b", '=', "3.0009", true},
        {-1.0f, "test/b", '=', "3.002", false},
        {-1.0f, "1", '?', "2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op1) + " " + c.op + " " + c.op2);
        ParamBranch branch;
        branch.intRoute = 2;
        branch.fltChance = c.chance;
        branch.strOperand1 = c.op1;
        branch.chrOperator = c.op;
        branch.strOperand2 = c.op2;
        AnimLeg leg = MakeLeg(ParamGeneral(), {}, branch);
        EXPECT_EQ(leg.GetBranch(), c.taken ? 2 : -1);
    }
}

// ---- Starting dataref operations -------------------------------------------------------------------------

TEST_F(AnimLegTest, EnteringALegStartsItsCompleteOperations) {
    // The value is the name of a dataref, so its current value, 2, becomes the target.
    ParamDrefOp cycle = SetOp("test/target", "test/a");
    cycle.bCycle = true;
    std::vector<ParamDrefOp> ops = {
        SetOp("NULL", "1"),        // no target: skipped
        SetOp("test/target", ""),  // no value: skipped
        SetOp("NULL", "7", 0, 4),  // object value slot 5: its own target
        cycle,
    };
    AnimLeg leg = MakeLeg(ParamGeneral(), ops);
    std::vector<DrefStepper> steppers;
    ValueList values = NewValues();
    leg.PerformDatarefUpdate(&steppers, values);

    // Two of the four operations are complete. The steppers keep the order of the operations.
    ASSERT_EQ(steppers.size(), 2u);
    EXPECT_EQ(steppers[0].intObjValueIndex, 4);
    EXPECT_EQ(steppers[0].dblTarget, 7.0);
    // The stepper shares the object's own list, so what it writes is seen by the object.
    EXPECT_EQ(steppers[0].spObjValues, values);
    EXPECT_EQ(steppers[1].strDref, "test/target");
    EXPECT_EQ(steppers[1].dblTarget, 2.0) << "the value operand is evaluated when the leg is entered";
    // The start value is read from the dataref, which is 5 at this moment.
    EXPECT_EQ(steppers[1].dblInitial, 5.0);
    EXPECT_EQ(steppers[1].fltDuration, 2.0f);
    EXPECT_TRUE(steppers[1].bCycle);
}

TEST_F(AnimLegTest, ConflictingStepperOfTheSameObjectIsSupersededUnlessItOutranks) {
    struct Case {
        const char* name;
        int runningPriority;
        bool runningDone;  // had finished before the leg was entered
        bool sameObject;
        bool newStarts;
        bool runningKept;
    };
    const Case cases[] = {
        {"higher priority running: nothing starts", 5, false, true, false, true},
        {"higher priority but finished: new runs", 5, true, true, true, true},
        {"equal priority: old removed, new runs", 1, false, true, true, false},
        {"lower priority: old removed, new runs", 0, false, true, true, false},
        {"another object never conflicts", 5, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueList values = NewValues();
        std::vector<DrefStepper> steppers;
        steppers.emplace_back("test/target", 9.0, 10.0f);
        steppers[0].intPriority = c.runningPriority;
        steppers[0].bDone = c.runningDone;
        steppers[0].spObjValues = c.sameObject ? values : NewValues();

        // The second operation shows that an outranked leg starts nothing more at all.
        AnimLeg leg = MakeLeg(ParamGeneral(), {SetOp("test/target", "1", 1), SetOp("test/a", "1", 0)});
        leg.PerformDatarefUpdate(&steppers, values);
        std::size_t ulStarted = c.newStarts ? 2u : 0u;
        ASSERT_EQ(steppers.size(), ulStarted + (c.runningKept ? 1u : 0u));
        if (c.runningKept) {
            EXPECT_EQ(steppers[0].dblTarget, 9.0) << "the running stepper stays first";
        }
        if (c.newStarts) {
            EXPECT_EQ(steppers[steppers.size() - 2].dblTarget, 1.0) << "the new one runs after the others";
        }
    }
}

// A train far longer than its route is placed by driving its cars round and round it, entering the same
// legs thousands of times in one step: each entry supersedes the last, so one stepper per target is left
// instead of thousands of finished ones, which once took seconds to remove.
TEST_F(AnimLegTest, LegEnteredOverAndOverKeepsOneStepperPerTarget) {
    ValueList values = NewValues();
    std::vector<DrefStepper> steppers;
    AnimLeg leg = MakeLeg(ParamGeneral(), {SetOp("test/target", "1"), SetOp("NULL", "2", 0, 3)});
    for (int i = 0; i < 10000; ++i) {
        leg.PerformDatarefUpdate(&steppers, values);
    }
    EXPECT_EQ(steppers.size(), 2u);
}

// Object value operations all carry the dataref name "NULL", so the slot index has to tell them
// apart; comparing names alone would make slots 2 and 3 conflict.
TEST_F(AnimLegTest, ObjectValueSlotsAndDatarefsOfTheSameNameDoNotConflict) {
    ValueList values = NewValues();
    std::vector<DrefStepper> steppers;
    AnimLeg first = MakeLeg(ParamGeneral(), {SetOp("NULL", "1", 9, 2)});
    first.PerformDatarefUpdate(&steppers, values);
    AnimLeg second = MakeLeg(ParamGeneral(), {SetOp("NULL", "1", 0, 3), SetOp("NULL", "1", 0, 2)});
    second.PerformDatarefUpdate(&steppers, values);
    // Slot 4 starts; slot 3 meets the running slot-3 stepper of priority 9 and stops the leg there.
    ASSERT_EQ(steppers.size(), 2u);
    // Indices count from 0 here, so 3 is the slot that started.
    EXPECT_EQ(steppers[1].intObjValueIndex, 3);
    EXPECT_FALSE(steppers[0].bDone);
}

// ---- Steppers --------------------------------------------------------------------------------------------

TEST_F(AnimLegTest, StepperMovesTheDatarefFromItsValueToTheTarget) {
    // From 5 to 15 in 2 seconds is 5 per second, hence 2.5 for each step of half a second.
    DrefStepper stepper("test/target", 15.0, 2.0f);
    EXPECT_EQ(stepper.dblInitial, 5.0);
    for (double expected : {7.5, 10.0, 12.5, 15.0}) {
        EXPECT_FALSE(stepper.bDone);
        stepper.UpdateValue(0.5f);
        EXPECT_DOUBLE_EQ(stepper.dblValue, expected);
        EXPECT_DOUBLE_EQ(simhost::GetDataref("test/target"), expected);
    }
    EXPECT_TRUE(stepper.bDone);
    // Once done, a stepper must leave the dataref alone, or it would overwrite whatever sets it
    // next.
    simhost::SetDataref("test/target", 99.0);
    stepper.UpdateValue(0.5f);
    EXPECT_EQ(simhost::GetDataref("test/target"), 99.0) << "a finished stepper writes nothing";
}

TEST_F(AnimLegTest, StepperWithoutTransitionTimeFinishesAtItsTargetAtOnce) {
    struct Case {
        float duration;
        float dt;
    };
    // Zero and negative durations are each tried with a time step of 0 as well, where dividing
    // elapsed time by duration would give 0 / 0 or no progress.
    for (const Case& c : {Case{0.0f, 0.1f}, Case{0.0f, 0.0f}, Case{-3.0f, 0.1f}, Case{-3.0f, 0.0f}}) {
        SCOPED_TRACE(std::to_string(c.duration) + " / " + std::to_string(c.dt));
        // The previous round left the dataref at 8, which would hide a stepper that writes
        // nothing.
        simhost::SetDataref("test/target", 5.0);
        DrefStepper stepper("test/target", 8.0, c.duration);
        stepper.UpdateValue(c.dt);
        EXPECT_TRUE(stepper.bDone);
        EXPECT_EQ(stepper.dblValue, 8.0);
        EXPECT_EQ(simhost::GetDataref("test/target"), 8.0);
    }
}

TEST_F(AnimLegTest, CycleStepperGoesToTheTargetAndBackDownToZero) {
    simhost::SetDataref("test/target", 0.0);
    // The duration covers both directions: with 2 seconds, one goes into the way up and one into
    // the way back, so half-second steps pass 0.5, 1, 0.5 and 0.
    DrefStepper stepper("test/target", 1.0, 2.0f);
    stepper.bCycle = true;
    for (double expected : {0.5, 1.0, 0.5, 0.0}) {
        EXPECT_FALSE(stepper.bDone);
        stepper.UpdateValue(0.5f);
        EXPECT_DOUBLE_EQ(stepper.dblValue, expected);
    }
    EXPECT_TRUE(stepper.bDone);

    // From a non-zero start the way back still ends at 0, not at the start value.
    simhost::SetDataref("test/target", 4.0);
    DrefStepper fromFour("test/target", 10.0, 1.0f);
    fromFour.bCycle = true;
    // Half of the 1 second is the way up, so 0.25 s is its midpoint: 4 + 6 * 0.5 = 7.
    fromFour.UpdateValue(0.25f);
    EXPECT_DOUBLE_EQ(fromFour.dblValue, 7.0);
    // This step runs well past the end of the cycle; the value must stop at 0 and not continue
    // below it.
    fromFour.UpdateValue(1.0f);
    EXPECT_TRUE(fromFour.bDone);
    EXPECT_DOUBLE_EQ(fromFour.dblValue, 0.0);
}

// With a slot index and a list set, the stepper writes into the list. Half of 1 second takes slot
// 9 from 0 to 2, and the dataref stays at 5.
TEST_F(AnimLegTest, ObjectValueStepperWritesItsSlotAndNoDataref) {
    ValueList values = NewValues();
    DrefStepper stepper("NULL", 4.0, 1.0f);
    stepper.intObjValueIndex = 9;
    stepper.spObjValues = values;
    stepper.UpdateValue(0.5f);
    EXPECT_FLOAT_EQ((*values)[9], 2.0f);
    EXPECT_EQ(simhost::GetDataref("test/target"), 5.0);

    DrefStepper outside("NULL", 4.0, 1.0f);
    // Index 10 is one past the ten slots. The error comes from the update, not from setting the
    // index.
    outside.intObjValueIndex = 10;
    outside.spObjValues = values;
    EXPECT_THROW(outside.UpdateValue(0.5f), std::out_of_range);
}

// ---- Curves at waypoints ---------------------------------------------------------------------------------

TEST(CalcLegTurnDistTest, StraightAndUTurnsAreTightRightAnglesWide) {
    struct Case {
        double angle;
        double expected;
    };
    // The sine of 45 and of 135 degrees. It weighs the tight distance of 0.1 against the full 30,
    // giving about 21.24 for both angles; at 90 degrees the weight is 1, and at 0 and 180 it is 0.
    const double s45 = std::sqrt(0.5);
    for (const Case& c : {Case{0.0, 0.1}, Case{90.0, 30.0}, Case{180.0, 0.1},
                          Case{45.0, (1 - s45) * 0.1 + s45 * 30}, Case{135.0, (1 - s45) * 0.1 + s45 * 30}}) {
        SCOPED_TRACE(c.angle);
        // The second argument is the widest distance, reached at a right angle.
        EXPECT_NEAR(CalcLegTurnDist(c.angle, 30.0), c.expected, 1e-9);
    }
}

}  // namespace
