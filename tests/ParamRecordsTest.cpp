// The per-waypoint records: what a fresh record holds and what Reset keeps, since the Objects file reader
// relies on both to carry the gondola and pitchless modes over waypoints and to start each waypoint clean.
#include <gtest/gtest.h>

#include "objects/ParamBranch.h"
#include "objects/ParamDrefOp.h"
#include "objects/ParamGeneral.h"

TEST(ParamGeneralTest, ResetClearsTheWaypointButKeepsTheModes) {
    ParamGeneral general;
    EXPECT_FALSE(general.bReverse);
    EXPECT_EQ(general.fltSpeed, 0.0f);
    EXPECT_EQ(general.fltWaitTime, -1.0f);
    EXPECT_FALSE(general.bGondola);
    EXPECT_FALSE(general.bPitchless);

    general.bReverse = true;
    general.fltSpeed = 50.0f;
    general.fltWaitTime = 10.0f;
    general.bGondola = true;
    general.bPitchless = true;
    general.Reset();
    EXPECT_FALSE(general.bReverse);
    EXPECT_EQ(general.fltSpeed, 0.0f);
    EXPECT_EQ(general.fltWaitTime, -1.0f);
    EXPECT_TRUE(general.bGondola);
    EXPECT_TRUE(general.bPitchless);
}

TEST(ParamDrefOpTest, FreshOperationTargetsNothing) {
    ParamDrefOp op;
    EXPECT_EQ(op.strDref, "NULL");
    EXPECT_EQ(op.strValue, "");
    EXPECT_EQ(op.fltTransitionTime, 0.0f);
    EXPECT_EQ(op.strWaitDref, "NULL");
    EXPECT_EQ(op.chrWaitOperator, 0);
    EXPECT_EQ(op.strWaitValue, "");
    EXPECT_EQ(op.intPriority, 0);
    EXPECT_FALSE(op.bCycle);
    EXPECT_EQ(op.intObjValueIndex, -1);
}

TEST(ParamBranchTest, ResetForgetsEveryField) {
    ParamBranch branch;
    branch.intRoute = 2;
    branch.fltChance = 0.25f;
    branch.strOperand1 = "sim/x";
    branch.chrOperator = '>';
    branch.strOperand2 = "3";
    ParamBranch copy = branch;  // lists of records are held by value: a copy must not follow a reset
    branch.Reset();
    EXPECT_EQ(branch.intRoute, -1);
    EXPECT_EQ(branch.fltChance, -1.0f);
    EXPECT_EQ(branch.strOperand1, "");
    EXPECT_EQ(branch.chrOperator, 0);
    EXPECT_EQ(branch.strOperand2, "");
    EXPECT_EQ(copy.intRoute, 2);
    EXPECT_EQ(copy.strOperand1, "sim/x");
}
