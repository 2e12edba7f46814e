// The flight-loop owner against the stand-in simulator: the callback finds its context, one loop has one
// owner (live copies throw, idle copies are empty, moves hand the loop over), and every loop is released.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/FlightLoop.h"
#include "simhost/SimHost.h"

namespace {

struct Counter {
    explicit Counter(int intStepIn) : intStep(intStepIn) {}
    int intStep;
    int intTotal = 0;
};

float Count(float, float, int, void* refcon) {
    Counter* counter = FlightLoop<Counter>::FromRefcon(refcon);
    counter->intTotal += counter->intStep;
    return -1.0f;
}

class FlightLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
    void TearDown() override {
        const simhost::Counts counts = simhost::GetCounts();
        EXPECT_EQ(counts.flightLoopsLive, 0);  // no test leaves a loop behind
        EXPECT_EQ(counts.flightLoopsCreated, counts.flightLoopsDestroyed);
        EXPECT_EQ(counts.apiMisuses, 0);  // nothing destroyed twice or scheduled after release
        EXPECT_EQ(counts.callbackExceptions, 0);
    }
    static FlightLoop<Counter> Running(int intStep) {
        FlightLoop<Counter> loop;
        EXPECT_TRUE(loop.Create(Count, intStep));
        loop.Schedule(-1.0f, true);
        return loop;
    }
};

TEST_F(FlightLoopTest, TheCallbackFindsItsContextAndDestructionReleasesTheLoop) {
    {
        FlightLoop<Counter> loop;
        EXPECT_FALSE(loop.IsLive());
        EXPECT_EQ(loop.Get(), nullptr);
        loop.Schedule(-1.0f, true);  // idle: nothing to schedule
        ASSERT_TRUE(loop.Create(Count, 3));
        EXPECT_TRUE(loop.IsLive());
        ASSERT_EQ(simhost::FlightLoops().size(), 1u);
        EXPECT_EQ(simhost::FlightLoops()[0].phase, xplm_FlightLoop_Phase_BeforeFlightModel);
        EXPECT_FALSE(simhost::FlightLoops()[0].scheduled);  // created unscheduled
        loop.Schedule(-1.0f, true);
        simhost::RunFrames(4, 0.1f);
        EXPECT_EQ(loop.Get()->intTotal, 12);
    }
    EXPECT_EQ(simhost::GetCounts().flightLoopsDestroyed, 1);
}

TEST_F(FlightLoopTest, CreatingAgainReplacesTheLoopAndDestroyIsIdempotent) {
    FlightLoop<Counter> loop = Running(1);
    ASSERT_TRUE(loop.Create(Count, 5));
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    EXPECT_EQ(simhost::GetCounts().flightLoopsDestroyed, 1);
    loop.Destroy();
    loop.Destroy();
    EXPECT_FALSE(loop.IsLive());
    EXPECT_EQ(loop.Get(), nullptr);
}

TEST_F(FlightLoopTest, OnlyAnIdleOwnerCopiesAndTheCopyIsEmpty) {
    FlightLoop<Counter> idle;
    FlightLoop<Counter> copy(idle);
    EXPECT_FALSE(copy.IsLive());
    copy = idle;
    EXPECT_FALSE(copy.IsLive());

    FlightLoop<Counter> live = Running(1);
    EXPECT_THROW(FlightLoop<Counter>{live}, std::logic_error);
    EXPECT_THROW(copy = live, std::logic_error);  // from a live one
    EXPECT_THROW(live = idle, std::logic_error);  // onto a live one: its loop would be lost
    EXPECT_FALSE(copy.IsLive());
    EXPECT_TRUE(live.IsLive());
    const FlightLoop<Counter>& same = live;
    live = same;  // self-assignment changes nothing
    EXPECT_TRUE(live.IsLive());
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
}

TEST_F(FlightLoopTest, MovingHandsTheLoopOverAndReleasesTheOverwrittenOne) {
    FlightLoop<Counter> first = Running(1);
    const Counter* context = first.Get();
    FlightLoop<Counter> moved(std::move(first));
    EXPECT_FALSE(first.IsLive());
    EXPECT_EQ(moved.Get(), context);  // the refcon the simulator holds stays valid

    FlightLoop<Counter> other = Running(10);
    other = std::move(moved);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(other.Get()->intTotal, 2);
}

TEST_F(FlightLoopTest, OwnersInAGrowingListKeepTheirContexts) {
    std::vector<FlightLoop<Counter>> vctLoops;
    for (int i = 1; i <= 20; ++i) {
        vctLoops.push_back(Running(i));  // each growth moves the owners
    }
    simhost::RunFrame(0.1f);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(vctLoops[static_cast<std::size_t>(i - 1)].Get()->intTotal, i);
    }
    vctLoops.clear();
    EXPECT_EQ(simhost::GetCounts().flightLoopsDestroyed, 20);
}

}  // namespace
