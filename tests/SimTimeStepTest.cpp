// The time step in simulator-time mode: from a clock that X-Plane publishes as a float, steps as smooth as
// the simulator's own clock at any time of day, which still add up to what the clock shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/SimTimeStep.h"

namespace {

constexpr double kMaxStep = 3.0;  // seconds

// The simulator: its own clock in double, its dataref the float rounding of it.
struct FloatClock {
    double dblTrue = 0.0;
    double Published() const { return static_cast<double>(static_cast<float>(dblTrue)); }
};

struct SmoothCase {
    const char* name;
    double dblStart;  // seconds of the day
    int intFps;
    double dblRate;  // simulated seconds per wall second
};

class SimTimeStepSmoothTest : public ::testing::TestWithParam<SmoothCase> {};

// Every frame's step within 1 % of the true one, and a minute's steps add up to the clock's minute.
TEST_P(SimTimeStepSmoothTest, EveryStepIsTheTrueStepToOnePercent) {
    const SmoothCase& c = GetParam();
    FloatClock clock{c.dblStart};
    SimTimeStep step;
    step.dblLastSimTime = clock.Published();
    const float fltWall = 1.0f / static_cast<float>(c.intFps);
    const double dblTrueStep = static_cast<double>(fltWall) * c.dblRate;
    step.Step(0.0, clock.Published(), fltWall, kMaxStep);  // the first frame only starts the following
    double dblSum = 0.0;
    double dblWorst = 0.0;
    const double dblFrom = clock.Published();
    const int intFrames = 60 * c.intFps;
    for (int frame = 0; frame < intFrames; ++frame) {
        clock.dblTrue += dblTrueStep;
        double dt = step.Step(0.0, clock.Published(), fltWall, kMaxStep);
        // The rate is learnt within the first seconds.
        if (frame > 3 * c.intFps) {
            dblWorst = std::max(dblWorst, std::fabs(dt - dblTrueStep) / dblTrueStep);
        }
        dblSum += dt;
    }
    EXPECT_LT(dblWorst, 0.01);
    double dblQuantum =
        std::nextafter(static_cast<float>(clock.dblTrue), 1e9f) - static_cast<float>(clock.dblTrue);
    EXPECT_NEAR(dblSum, clock.Published() - dblFrom, 1.5 * dblQuantum);
}

INSTANTIATE_TEST_SUITE_P(TimesOfDay, SimTimeStepSmoothTest,
                         ::testing::Values(SmoothCase{"Morning60fps", 6 * 3600.0, 60, 1.0},
                                           SmoothCase{"Noon60fps", 12 * 3600.0, 60, 1.0},
                                           SmoothCase{"Evening60fps", 18.5 * 3600.0, 60, 1.0},
                                           SmoothCase{"BeforeMidnight144fps", 86000.0, 144, 1.0},
                                           SmoothCase{"Evening24fps", 20 * 3600.0, 24, 1.0},
                                           SmoothCase{"EveningFourTimesSpeed", 20 * 3600.0, 60, 4.0}),
                         [](const ::testing::TestParamInfo<SmoothCase>& info) {
                             return std::string(info.param.name);
                         });

// A pause stops the traffic at once and a resumed clock is followed smoothly at its old rate; rewinds and
// jumps keep the limits of the plain difference.
TEST(SimTimeStepTest, PausesJumpsAndRewindsKeepTheirLimits) {
    FloatClock clock{70000.0};
    SimTimeStep step;
    step.dblLastSimTime = clock.Published();
    const float fltWall = 1.0f / 60.0f;
    for (int frame = 0; frame < 600; ++frame) {
        clock.dblTrue += fltWall;
        step.Step(0.0, clock.Published(), fltWall, kMaxStep);
    }
    double dblPaused = 0.0;
    for (int frame = 0; frame < 300; ++frame) {
        dblPaused += step.Step(0.0, clock.Published(), fltWall, kMaxStep);
    }
    EXPECT_LT(dblPaused, 0.024) << "at most a frame's quanta of the clock after the pause began";
    for (int frame = 0; frame < 60; ++frame) {
        clock.dblTrue += fltWall;
        double dt = step.Step(0.0, clock.Published(), fltWall, kMaxStep);
        if (frame > 0) {
            EXPECT_NEAR(dt, fltWall, 0.01 * fltWall) << "frame " << frame << " after the pause";
        }
    }
    clock.dblTrue += 60.0;
    EXPECT_FLOAT_EQ(step.Step(0.0, clock.Published(), fltWall, kMaxStep), 3.0f);
    clock.dblTrue -= 100.0;
    EXPECT_EQ(step.Step(0.0, clock.Published(), fltWall, kMaxStep), 0.0f);
    clock.dblTrue += fltWall;
    EXPECT_NEAR(step.Step(0.0, clock.Published(), fltWall, kMaxStep), fltWall, 0.01 * fltWall);
}

// Midnight: the time of day starts again and the date moves on; the step goes on as before.
TEST(SimTimeStepTest, MidnightIsAnOrdinaryFrame) {
    SimTimeStep step;
    double dblDays = 10.0;
    FloatClock clock{86400.0 - 2.0};
    step.dblLastSimTime = dblDays * 86400.0 + clock.Published();
    const float fltWall = 1.0f / 60.0f;
    for (int frame = 0; frame < 240; ++frame) {
        clock.dblTrue += fltWall;
        if (clock.dblTrue >= 86400.0) {
            clock.dblTrue -= 86400.0;
            dblDays += 1.0;
        }
        double dt = step.Step(dblDays, clock.Published(), fltWall, kMaxStep);
        if (frame > 0) {
            EXPECT_NEAR(dt, fltWall, 0.01 * fltWall) << "frame " << frame;
        }
    }
}

}  // namespace
