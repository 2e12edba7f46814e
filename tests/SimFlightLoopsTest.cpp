// The stand-in simulator's flight loops: scheduling, arguments, results, and changes made from callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simhost/SimHost.h"

namespace {

// The tests create loops whose callback records what it was given, run frames with chosen lengths
// and compare the recorded calls. Loops and the frame count belong to the shared simulator, so
// SetUp resets it and the first frame of each test is number 1.
class SimFlightLoopsTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
};

struct Call {
    float sinceLastCall;
    float sinceLastLoop;
    int counter;
    // Taken from the simulator during the call, so a test can state the exact frames on which a
    // loop ran.
    int frame;
};

// A loop's context: what it saw, and what it does when called.
struct Probe {
    std::string strName;
    // The default asks for a call on the next frame, which keeps a scheduled loop running on every
    // frame.
    float fltResult = -1.0f;
    std::vector<Call> vctCalls;
    std::vector<std::string>* pOrder = nullptr;  // shared call log of several loops
    // Filled in by Create; it must be set before a callback with bDestroySelf runs.
    XPLMFlightLoopID idSelf = nullptr;
    // Acted on once, at the next call, and then cleared.
    XPLMFlightLoopID idToDestroy = nullptr;
    bool bDestroySelf = false;
    bool bCreateOther = false;
    // Not owned. It must point to a live Probe whenever bCreateOther is set, since the callback
    // dereferences it.
    Probe* pCreated = nullptr;
};

// Declared early because Callback calls Create, and Create in turn needs Callback's address.
XPLMFlightLoopID Create(Probe& probe);

// Records the call first and then carries out the requested changes, so even a loop that destroys
// itself leaves a trace of its last call. The refcon must be a live Probe.
float Callback(float sinceLastCall, float sinceLastLoop, int counter, void* refcon) {
    auto* probe = static_cast<Probe*>(refcon);
    probe->vctCalls.push_back({sinceLastCall, sinceLastLoop, counter, simhost::FrameNumber()});
    if (probe->pOrder != nullptr) {
        probe->pOrder->push_back(probe->strName);
    }
    if (probe->idToDestroy != nullptr) {
        XPLMDestroyFlightLoop(probe->idToDestroy);
        // Without this the next call would destroy the same loop again, which would be counted as
        // a misuse.
        probe->idToDestroy = nullptr;
    }
    if (probe->bCreateOther) {
        // Cleared so that one new loop is made, not one on each call.
        probe->bCreateOther = false;
        XPLMScheduleFlightLoop(Create(*probe->pCreated), -1.0f, 1);
    }
    if (probe->bDestroySelf) {
        XPLMDestroyFlightLoop(probe->idSelf);
    }
    // A loop that has just destroyed itself still returns its interval, so the simulator has to
    // discard it.
    return probe->fltResult;
}

// The probe's address becomes the refcon, so the probe must stay in place and alive for as long as
// the loop can be called. The new loop is not scheduled yet.
XPLMFlightLoopID Create(Probe& probe) {
    XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), xplm_FlightLoop_Phase_BeforeFlightModel,
                                  Callback, &probe};
    probe.idSelf = XPLMCreateFlightLoop(&params);
    return probe.idSelf;
}

std::vector<int> CallFrames(const Probe& probe) {
    std::vector<int> frames;
    for (const Call& call : probe.vctCalls) {
        frames.push_back(call.frame);
    }
    return frames;
}

TEST_F(SimFlightLoopsTest, CreationChecksTheRequest) {
    Probe probe;
    // A size of 20 is less than the struct's, which holds two ints and two pointers and takes 24
    // bytes on a 64-bit platform.
    XPLMCreateFlightLoop_t shortStruct{20, 0, Callback, &probe};
    XPLMCreateFlightLoop_t noCallback{sizeof(XPLMCreateFlightLoop_t), 0, nullptr, &probe};
    EXPECT_EQ(XPLMCreateFlightLoop(&shortStruct), nullptr);
    EXPECT_EQ(XPLMCreateFlightLoop(&noCallback), nullptr);
    EXPECT_EQ(XPLMCreateFlightLoop(nullptr), nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 3);
    // A refused request is counted as a misuse and not as a creation.
    EXPECT_EQ(simhost::GetCounts().flightLoopsCreated, 0);
}

TEST_F(SimFlightLoopsTest, ALoopRunsOnlyOnceScheduled) {
    Probe probe;
    XPLMFlightLoopID id = Create(probe);
    ASSERT_NE(id, nullptr);
    simhost::RunFrames(3, 0.1f);
    EXPECT_TRUE(probe.vctCalls.empty());
    ASSERT_EQ(simhost::FlightLoops().size(), 1u);
    EXPECT_FALSE(simhost::FlightLoops()[0].scheduled);

    // Three frames have already passed, so "one frame from now" means frame 4; the probe's default
    // result of -1 then brings frame 5.
    XPLMScheduleFlightLoop(id, -1.0f, 1);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(CallFrames(probe), (std::vector<int>{4, 5}));
    XPLMDestroyFlightLoop(id);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
}

// Each loop returns its own interval every time; the table lists the frames on which it runs.
TEST_F(SimFlightLoopsTest, IntervalsCountFramesOrSeconds) {
    const struct {
        float interval;
        float dt;
        std::vector<int> frames;
    } cases[] = {
        {-1.0f, 0.1f, {1, 2, 3, 4, 5, 6, 7, 8}},
        {-2.0f, 0.1f, {2, 4, 6, 8}},
        {-3.0f, 1.0f, {3, 6}},
        {0.25f, 0.1f, {3, 6}},  // due at 0.25 s, then 0.3 + 0.25 = 0.55 s
        {0.3f, 0.1f, {3, 6}},   // summed frame times must not make it one frame late
        {1.0f, 0.1f, {}},
        {0.05f, 0.1f, {1, 2, 3, 4, 5, 6, 7, 8}},  // shorter than a frame: every frame
        {0.0f, 0.1f, {1}},                        // 0 stops it after its first call
    };
    for (const auto& c : cases) {
        // Starts the frame numbers at 1 again and drops the previous case's loop, whose refcon
        // points to a Probe that no longer exists.
        simhost::Reset();
        Probe probe;
        probe.fltResult = c.interval;
        XPLMFlightLoopID id = Create(probe);
        // Scheduling with 0 would leave the loop inactive, so the zero case gets its first call
        // through -1 and then stops itself with its result.
        XPLMScheduleFlightLoop(id, c.interval == 0.0f ? -1.0f : c.interval, 1);
        // Eight frames of 0.1 s make 0.8 s, so the 1.0 s interval never comes due. With -3 the
        // calls fall on frames 3 and 6, and the next would be frame 9.
        simhost::RunFrames(8, c.dt);
        EXPECT_EQ(CallFrames(probe), c.frames) << "interval " << c.interval << ", dt " << c.dt;
    }
}

TEST_F(SimFlightLoopsTest, CallbackGetsElapsedTimesCounterAndRefcon) {
    Probe probe;
    // After the first call, -2 skips the second frame and brings the next call on the third.
    probe.fltResult = -2.0f;
    XPLMScheduleFlightLoop(Create(probe), -1.0f, 1);
    simhost::RunFrame(0.5f);
    simhost::RunFrame(0.25f);
    simhost::RunFrame(0.125f);
    ASSERT_EQ(probe.vctCalls.size(), 2u);
    EXPECT_FLOAT_EQ(probe.vctCalls[0].sinceLastCall, 0.5f);  // since creation
    EXPECT_FLOAT_EQ(probe.vctCalls[0].sinceLastLoop, 0.5f);
    // The time since the last call adds up both frames, 0.25 + 0.125, while the time since the
    // last loop is just the latest frame.
    EXPECT_FLOAT_EQ(probe.vctCalls[1].sinceLastCall, 0.375f);
    EXPECT_FLOAT_EQ(probe.vctCalls[1].sinceLastLoop, 0.125f);
    EXPECT_EQ(probe.vctCalls[0].counter, 1);
    // The counter follows the simulator's frames and not this loop's calls, so the second call
    // sees 3 and not 2.
    EXPECT_EQ(probe.vctCalls[1].counter, 3);
}

TEST_F(SimFlightLoopsTest, SchedulingRelativeToTheLastCall) {
    Probe probe;
    probe.fltResult = 0.0f;
    XPLMFlightLoopID id = Create(probe);
    XPLMScheduleFlightLoop(id, -1.0f, 1);
    simhost::RunFrames(3, 0.25f);         // called at 0.25 s, then stopped
    XPLMScheduleFlightLoop(id, 1.0f, 0);  // due at 1.25 s, not 1.75 s
    simhost::RunFrames(3, 0.25f);
    // At 0.25 s a frame, 1.25 s is the end of frame 5. Counting from the moment of scheduling,
    // 0.75 s, would have given frame 7.
    EXPECT_EQ(CallFrames(probe), (std::vector<int>{1, 5}));
}

// Three loops created a, b, c (scheduled in another order) for a few frames: the names in call order.
std::vector<std::string> CallOrder(simhost::LoopOrder loopOrder, int intFrames) {
    simhost::Reset();
    simhost::SetFlightLoopOrder(loopOrder);
    std::vector<std::string> order;
    Probe a, b, c;
    a.strName = "a";
    b.strName = "b";
    c.strName = "c";
    for (Probe* probe : {&a, &b, &c}) {
        probe->pOrder = &order;
    }
    XPLMFlightLoopID idA = Create(a);
    XPLMFlightLoopID idB = Create(b);
    XPLMFlightLoopID idC = Create(c);
    XPLMScheduleFlightLoop(idC, -1.0f, 1);
    XPLMScheduleFlightLoop(idA, -1.0f, 1);
    XPLMScheduleFlightLoop(idB, -1.0f, 1);
    simhost::RunFrames(intFrames, 0.1f);
    simhost::Reset();
    return order;
}

TEST_F(SimFlightLoopsTest, LoopsRunInCreationOrderItsReverseOrShuffled) {
    EXPECT_EQ(CallOrder(simhost::LoopOrder::Created, 1), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(CallOrder(simhost::LoopOrder::Reversed, 1), (std::vector<std::string>{"c", "b", "a"}));

    // Shuffled anew every frame: each frame calls every loop once, the frames do not all agree, and the
    // same run gives the same orders.
    const int frames = 12;
    std::vector<std::string> shuffled = CallOrder(simhost::LoopOrder::Shuffled, frames);
    ASSERT_EQ(shuffled.size(), 3u * frames);
    std::vector<std::vector<std::string>> perFrame;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::string> frame(shuffled.begin() + 3 * f, shuffled.begin() + 3 * f + 3);
        std::vector<std::string> sorted = frame;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c"})) << "frame " << f;
        perFrame.push_back(frame);
    }
    EXPECT_LT(std::count(perFrame.begin(), perFrame.end(), perFrame.front()), frames);
    EXPECT_EQ(CallOrder(simhost::LoopOrder::Shuffled, frames), shuffled);
}

TEST_F(SimFlightLoopsTest, ALoopThatDestroysItselfIsNotCalledAgain) {
    Probe probe;
    // The callback still returns -1 after destroying its loop; that result must not schedule it
    // again in the two frames that follow.
    probe.bDestroySelf = true;
    XPLMScheduleFlightLoop(Create(probe), -1.0f, 1);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(probe.vctCalls.size(), 1u);
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.flightLoopsLive, 0);
    EXPECT_EQ(counts.flightLoopsDestroyed, 1);
    EXPECT_EQ(counts.apiMisuses, 0);
}

TEST_F(SimFlightLoopsTest, ALoopDestroyedByAnEarlierOneIsSkippedThatFrame) {
    Probe first, second;
    XPLMFlightLoopID idFirst = Create(first);
    XPLMFlightLoopID idSecond = Create(second);
    // The first loop runs earlier in the frame because it was created earlier, so it destroys the
    // second while that one is due in the same frame.
    first.idToDestroy = idSecond;
    XPLMScheduleFlightLoop(idFirst, -1.0f, 1);
    XPLMScheduleFlightLoop(idSecond, -1.0f, 1);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(first.vctCalls.size(), 2u);
    EXPECT_TRUE(second.vctCalls.empty());
    XPLMDestroyFlightLoop(idSecond);  // already gone: refused, not a crash
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    XPLMDestroyFlightLoop(idFirst);
}

TEST_F(SimFlightLoopsTest, ALoopCreatedInACallbackFirstRunsOnTheNextFrame) {
    Probe creator, created;
    creator.bCreateOther = true;
    creator.pCreated = &created;
    // The new loop is created and scheduled with -1 during frame 1. It must wait for frame 2 even
    // though it comes later in creation order and could be reached in the same pass.
    XPLMScheduleFlightLoop(Create(creator), -1.0f, 1);
    simhost::RunFrame(0.1f);
    EXPECT_TRUE(created.vctCalls.empty());
    simhost::RunFrame(0.1f);
    EXPECT_EQ(CallFrames(created), (std::vector<int>{2}));
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 2);
}

TEST_F(SimFlightLoopsTest, ResetInvalidatesOldHandles) {
    Probe probe;
    XPLMFlightLoopID id = Create(probe);
    simhost::Reset();
    // The handle was valid before the reset. It must be refused and counted once, and must not
    // bring the old loop back.
    XPLMScheduleFlightLoop(id, -1.0f, 1);
    simhost::RunFrame(0.1f);
    EXPECT_TRUE(probe.vctCalls.empty());
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
}

// Throws an int, so a handler that catches just std::exception would miss it.
float ThrowingLoop(float, float, int, void*) {
    throw 42;
}

TEST_F(SimFlightLoopsTest, AnExceptionFromALoopStopsThatLoopOnly) {
    XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), 0, ThrowingLoop, nullptr};
    XPLMFlightLoopID bad = XPLMCreateFlightLoop(&params);
    Probe good;
    XPLMScheduleFlightLoop(bad, -1.0f, 1);
    XPLMScheduleFlightLoop(Create(good), -1.0f, 1);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(good.vctCalls.size(), 2u);
    // Two frames ran but there is one exception, so the failed loop was not called again. The good
    // loop, which comes after it, still ran in the frame of the throw.
    EXPECT_EQ(simhost::GetCounts().callbackExceptions, 1);
}

// Flight loops get "the wall time since your last callback": the frame's period, in a pause and at any
// speed alike; the simulator's clocks stand still in a pause and run K times as fast at speed K.
TEST_F(SimFlightLoopsTest, InAPauseTheClocksStandAndAtSpeedKTheyRunKTimesWhileLoopsGetTheFramePeriod) {
    const struct {
        const char* what;
        int paused;
        int speed;
        double clockPerFrame;  // seconds
    } kCases[] = {{"running", 0, 1, 0.1},
                  {"paused", 1, 1, 0.0},
                  {"four times as fast", 0, 4, 0.4},
                  {"paused at speed four", 1, 4, 0.0}};
    Probe probe;
    XPLMScheduleFlightLoop(Create(probe), -1.0f, 1);
    simhost::RunFrame(0.1f);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        simhost::SetDataref("sim/time/paused", c.paused);
        simhost::SetDataref("sim/time/sim_speed", c.speed);
        const double running = simhost::GetDataref("sim/time/total_running_time_sec");
        const double local = simhost::GetDataref("sim/time/local_time_sec");
        const double elapsed = simhost::ElapsedSeconds();
        probe.vctCalls.clear();
        simhost::RunFrames(10, 0.1f);
        ASSERT_EQ(probe.vctCalls.size(), 10u);
        for (const Call& call : probe.vctCalls) {
            EXPECT_FLOAT_EQ(call.sinceLastCall, 0.1f);
        }
        EXPECT_NEAR(simhost::ElapsedSeconds() - elapsed, 1.0, 1e-6);
        EXPECT_NEAR(simhost::GetDataref("sim/time/total_running_time_sec") - running, 10 * c.clockPerFrame,
                    1e-3);
        EXPECT_NEAR(simhost::GetDataref("sim/time/local_time_sec") - local, 10 * c.clockPerFrame, 1e-3);
    }
    XPLMDestroyFlightLoop(probe.idSelf);
}

}  // namespace
