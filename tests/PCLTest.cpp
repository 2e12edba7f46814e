/*
 * Drives a PCL object against a simulated host and checks what it does to a light-level dataref. A
 * typical test loads a settings file, activates the listener, presses push-to-talk commands at
 * chosen running times, then reads back the level, the click queue, the log and the host's counts.
 * Clicks are stamped from a dataref that the tests set, while the off timer moves on by running
 * frames. Host, dataref registry and log capture are global, so the fixture resets them around
 * each test. Handlers and timers must be gone when a test body ends, or the teardown checks fail.
 */
#include "pcl/PCL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

using captured_log::Messages;

const char* const kAtc = "sim/operation/contact_atc_ptt";
const char* const kTvo = "tvo/ptt_for_lights";
const char* const kCom1 = "sim/cockpit2/radios/actuators/com1_frequency_hz";
const char* const kLevel = "tvo/pcl/level";
const char* const kTime = "sim/time/total_running_time_sec";

class PCLTest : public ::testing::Test {
  protected:
    // The reset drops commands and datarefs, so registration has to follow it. The COM1 value
    // equals the frequency in the usable fixtures and the aircraft sits on the default centre of
    // Loaded(), so a press counts unless a test changes one of them.
    void SetUp() override {
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
        captured_log::Start();
        // The plugin core creates its own push-to-talk command at start; so do the tests.
        XPLMCreateCommand(kTvo, "TVO PTT For PCL");
        RegisterDataref(kLevel);
        RegisterDataref("tvo/rwy_lights");
        simhost::SetDataref(kCom1, 12345);
        simhost::SetAircraftPosition(47.5, 8.5);
    }
    // Runs after the test's local objects are destroyed, so a listener whose owner failed to
    // release it shows up here. The counts are read before the reset.
    void TearDown() override {
        EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 0);
        EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
        EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
        EXPECT_EQ(simhost::GetCounts().callbackExceptions, 0);
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }
    static PCL Loaded(const std::string& strFixture, double dblLat = 47.5, double dblLon = 8.5,
                      bool bDebug = false) {
        PCL pcl;
        pcl.Load(TestDataPath("pcl/" + strFixture), dblLat, dblLon, bDebug);
        return pcl;
    }
    // A press at a given simulator running time (seconds).
    static void ClickAt(double dblTime, const char* chrCommand = kAtc) {
        // The time is set first because the handler stamps the click during the press. A failed
        // ASSERT returns only from this helper; the calling test goes on.
        simhost::SetDataref(kTime, dblTime);
        ASSERT_TRUE(simhost::PressCommand(chrCommand));
    }
    static double Level(const char* chrName = kLevel) { return simhost::GetDataref(chrName); }
};

TEST_F(PCLTest, SettingsAndDefaults) {
    const PCL minimal = Loaded("minimal.tvo", 10.0, 20.0);
    const PclSettings& s = minimal.Settings();
    EXPECT_EQ(s.intFrequency, 12345);
    EXPECT_EQ(s.strLightDref, "tvo/rwy_lights");
    EXPECT_EQ(s.intOnTime, 900);
    EXPECT_EQ(s.ulLowClicks, 7u);
    // The largest 32-bit unsigned value serves as "no such level": a click count does not get that
    // high in practice.
    EXPECT_EQ(s.ulMedClicks, 4294967295u);
    EXPECT_EQ(s.ulHighClicks, 4294967295u);
    EXPECT_EQ(s.ulClickTime, 5u);
    EXPECT_EQ(s.dblRange, 8046.0);
    EXPECT_EQ(s.dblLat, 10.0);  // the package centre
    EXPECT_EQ(s.dblLon, 20.0);

    // The last of repeated keys wins; other field counts, lower case and unknown keys are ignored.
    const PCL levels = Loaded("levels.tvo");
    EXPECT_EQ(levels.Settings().intFrequency, 12345);
    EXPECT_EQ(levels.Settings().intOnTime, 60);
    EXPECT_EQ(levels.Settings().ulMedClicks, 5u);
    EXPECT_EQ(levels.Settings().dblRange, 1000.5);
    EXPECT_EQ(levels.Settings().dblLat, 47.5);

    // CR LF lines read as their text; a negative count wraps around to "never".
    const PCL wrapped = Loaded("crlf-wrap.tvo");
    EXPECT_EQ(wrapped.Settings().strLightDref, kLevel);
    // Converting -1 to 32 bits unsigned gives 2^32 - 1 = 4294967295, the same value as an unset
    // threshold.
    EXPECT_EQ(wrapped.Settings().ulLowClicks, 4294967295u);
    EXPECT_EQ(wrapped.Settings().ulClickTime, 10u);
    EXPECT_TRUE(Messages(LogLevel::kInfo).empty());
}

TEST_F(PCLTest, UnusableFilesLeaveAnInertListener) {
    for (const char* chrFixture :
         {"ontime-zero.tvo", "no-freq.tvo", "no-dref.tvo", "cr-only.tvo", "missing.tvo"}) {
        SCOPED_TRACE(chrFixture);
        captured_log::Start();
        // A non-zero start value makes an unwanted reset to 0 visible.
        simhost::SetDataref(kLevel, 2.0);
        PCL pcl = Loaded(chrFixture);
        EXPECT_EQ(pcl.Settings().intFrequency, 0);
        EXPECT_EQ(pcl.Settings().dblRange, 0.0);
        EXPECT_EQ(Level(), 2.0);  // not even reset to 0

        pcl.Activate();  // listens like any other, but counts nothing
        EXPECT_TRUE(pcl.IsActive());
        // Eight presses over 3.5 s would reach level 3 with levels.tvo, so the unchanged level is
        // due to the rejected settings and not to too few clicks.
        for (int i = 0; i < 8; ++i) {
            ClickAt(i * 0.5);
        }
        EXPECT_EQ(Level(), 2.0);
        EXPECT_TRUE(pcl.Listener()->dqClicks.empty());
        pcl.Deactivate();
        // Verbose messages are left out of these checks because activation itself logs one.
        EXPECT_TRUE(Messages(LogLevel::kInfo).empty());
        EXPECT_TRUE(Messages(LogLevel::kWarning).empty());
        EXPECT_TRUE(Messages(LogLevel::kError).empty());
    }
}

TEST_F(PCLTest, ValuesThatAreNotNumbersFailTheLoad) {
    PCL pcl;
    EXPECT_THROW(pcl.Load(TestDataPath("pcl/bad-freq.tvo"), 0, 0, false), std::invalid_argument);
    TempDir dir;
    EXPECT_THROW(pcl.Load(dir.Write("PCL.tvo", "FREQ,1\nDREF,x\nRANGE,far\n"), 0, 0, false),
                 std::invalid_argument);
    // 99999999999 is a well-formed number but exceeds the int maximum of 2147483647, hence a
    // different exception from the one for text such as "far".
    EXPECT_THROW(pcl.Load(dir.Write("PCL.tvo", "FREQ,1\nDREF,x\nONTIME,99999999999\n"), 0, 0, false),
                 std::out_of_range);
    // The last two files hold a valid FREQ,1 ahead of the bad line, so 0 shows that values read
    // before the failure do not survive it.
    EXPECT_EQ(pcl.Settings().intFrequency, 0);  // nothing taken from a failed file
}

TEST_F(PCLTest, LoadingAUsableFileSwitchesTheLightsOff) {
    simhost::SetDataref(kLevel, 3.0);
    // The centre passed in is 0, 0, so the longitude 8.5 logged last can only come from the file.
    PCL pcl = Loaded("levels.tvo", 0, 0, true);
    EXPECT_EQ(Level(), 0.0);
    const std::vector<std::string> vctInfo = Messages(LogLevel::kInfo);
    ASSERT_FALSE(vctInfo.empty());
    // The settings of this file end up with frequency 12345, yet 11111 is logged first: values are
    // logged as they are read, before a later repeated key replaces them.
    EXPECT_EQ(vctInfo.front(), "PCL Freq: 11111");
    EXPECT_EQ(vctInfo.back(), "PCL Lon: 8.5");
}

TEST_F(PCLTest, LevelsFollowTheClickCount) {
    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    // Thresholds are 3, 5 and 7 clicks: the third press gives level 1, the fifth 2, the seventh 3.
    // The presses run from 100.0 to 103.5, inside the 5 s window, so none expires on the way.
    const double dblExpected[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 8; ++i) {
        ClickAt(100.0 + i * 0.5);
        EXPECT_EQ(Level(), dblExpected[i]) << "after click " << i + 1;
    }
    EXPECT_EQ(pcl.Listener()->dqClicks.size(), 8u);  // setting a level does not empty the clicks
    EXPECT_TRUE(pcl.Listener()->bLightsOn);
    const std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
    EXPECT_NE(
        std::find(vctVerbose.begin(), vctVerbose.end(), "Clicks >= HiClicks, setting tvo/pcl/level to 3"),
        vctVerbose.end());
    EXPECT_NE(
        std::find(vctVerbose.begin(), vctVerbose.end(), "Clicks >= LoClicks, setting tvo/pcl/level to 1"),
        vctVerbose.end());
    pcl.Deactivate();
}

TEST_F(PCLTest, ClicksLeaveTheWindow) {
    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    for (double dblTime : {0.0, 2.0, 4.0}) {
        ClickAt(dblTime);
    }
    EXPECT_EQ(pcl.Listener()->dqClicks.size(), 3u);
    ClickAt(6.0);  // the click at 0 is now older than the window
    EXPECT_EQ(pcl.Listener()->dqClicks, (std::deque<double>{2.0, 4.0, 6.0}));
    // Old clicks are dropped when the next press arrives. At 6.0 the click from 0.0 is 6 s old and
    // goes, while the one from 2.0 is 4 s old and stays.
    EXPECT_EQ(Messages(LogLevel::kInfo), std::vector<std::string>{"Removing click at time: 0.000000"});
    ClickAt(7.0);  // exactly the window's length old still counts
    EXPECT_EQ(pcl.Listener()->dqClicks.size(), 4u);
    ClickAt(100.0);  // a long pause: only the new click is left
    EXPECT_EQ(pcl.Listener()->dqClicks, std::deque<double>{100.0});
    pcl.Deactivate();
}

TEST_F(PCLTest, WrongFrequencyAndOutOfRangePressesDoNotCount) {
    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    simhost::SetDataref(kCom1, 12346);
    ClickAt(1.0);
    // The right frequency is restored so that distance alone can reject the next press.
    simhost::SetDataref(kCom1, 12345);
    simhost::SetAircraftPosition(47.5, 8.52);  // about 1.5 km east, range 1000.5 m
    ClickAt(2.0);
    EXPECT_TRUE(pcl.Listener()->dqClicks.empty());
    const std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
    EXPECT_NE(std::find(vctVerbose.begin(), vctVerbose.end(), "PTT freq wrong: 12346"), vctVerbose.end());
    const auto itRange = std::find_if(vctVerbose.begin(), vctVerbose.end(), [](const std::string& strLine) {
        // Compares only the start of the line, so the last digits of the computed distance may
        // vary.
        return strLine.rfind("PTT out of range: 150", 0) == 0;
    });
    EXPECT_NE(itRange, vctVerbose.end());

    simhost::SetAircraftPosition(47.5, 8.51);  // about 750 m: within range
    ClickAt(3.0);
    EXPECT_EQ(pcl.Listener()->dqClicks.size(), 1u);
    pcl.Deactivate();
}

TEST_F(PCLTest, BothCommandsCountAndStillReachOtherHandlers) {
    int intOtherBegins = 0;
    auto fnOther = [](XPLMCommandRef, XPLMCommandPhase intPhase, void* ptrRefcon) -> int {
        if (intPhase == xplm_CommandBegin) {
            ++*static_cast<int*>(ptrRefcon);
        }
        // Returning 1 lets the simulator pass the command on to further handlers; 0 would stop it
        // here.
        return 1;
    };
    XPLMRegisterCommandHandler(XPLMFindCommand(kAtc), fnOther, 0, &intOtherBegins);
    XPLMRegisterCommandHandler(XPLMFindCommand(kTvo), fnOther, 0, &intOtherBegins);

    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    // Two handlers from this test and two from the listener, one for each command.
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 4);
    ClickAt(1.0, kAtc);
    ClickAt(1.5, kTvo);
    ClickAt(2.0, kAtc);
    EXPECT_EQ(Level(), 1.0);
    EXPECT_EQ(intOtherBegins, 3);
    // The continue and end phases of a held press are not clicks.
    simhost::FireCommand(kTvo, xplm_CommandBegin);
    simhost::FireCommand(kTvo, xplm_CommandContinue);
    simhost::FireCommand(kTvo, xplm_CommandContinue);
    simhost::FireCommand(kTvo, xplm_CommandEnd);
    // Three presses plus one begin phase. The running time was still 2.0 for the last one, so
    // equal time stamps count as separate clicks.
    EXPECT_EQ(pcl.Listener()->dqClicks.size(), 4u);
    pcl.Deactivate();
    // Unregistering must repeat the same function, order flag and refcon that were used to
    // register.
    XPLMUnregisterCommandHandler(XPLMFindCommand(kAtc), fnOther, 0, &intOtherBegins);
    XPLMUnregisterCommandHandler(XPLMFindCommand(kTvo), fnOther, 0, &intOtherBegins);
}

// Seconds from the moment of the last accepted click until the lights go out, running 0.1 s frames.
double SecondsUntilDark(const char* chrLevel, int intMaxSeconds) {
    const double dblStart = simhost::ElapsedSeconds();
    // Allows 5 s beyond the expected time: 60 s gives 650 frames of 0.1 s.
    for (int i = 0; i < intMaxSeconds * 10 + 50; ++i) {
        simhost::RunFrame(0.1f);
        if (simhost::GetDataref(chrLevel) == 0.0) {
            return simhost::ElapsedSeconds() - dblStart;
        }
    }
    // Lights that stay on give -1, which fails the callers' lower bound.
    return -1.0;
}

TEST_F(PCLTest, LightsGoOutAfterTheOnTime) {
    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    simhost::RunFrames(3, 0.1f);  // the click comes between two ticks of the off timer
    for (int i = 0; i < 3; ++i) {
        ClickAt(10.0 + i);
    }
    ASSERT_EQ(Level(), 1.0);
    const double dblDark = SecondsUntilDark(kLevel, 60);
    EXPECT_GT(dblDark, 60.0);
    // The timer ticks once a second, so the lights may go out up to one tick late. Clicks come 0.3
    // s after activation: the 60th tick is about 59.7 s after them, too early, and the 61st about
    // 60.7 s. The small margin absorbs float rounding in the summed frame times.
    EXPECT_LE(dblDark, 61.0 + 1e-4);
    EXPECT_FALSE(pcl.Listener()->bLightsOn);
    EXPECT_EQ(pcl.Listener()->intOnCounter, 0);

    // Every further accepted sequence restarts the on time.
    for (int i = 0; i < 3; ++i) {
        ClickAt(200.0 + i);
    }
    // Uses up 30 s of the 60 s. Without a restart by the next click, the time measured below would
    // be only about 30 s.
    simhost::RunFrames(300, 0.1f);
    ClickAt(203.0);  // the fourth click within the window sets level 1 again
    const double dblAgain = SecondsUntilDark(kLevel, 60);
    EXPECT_GT(dblAgain, 60.0);
    EXPECT_LE(dblAgain, 61.0 + 1e-4);
    pcl.Deactivate();
}

TEST_F(PCLTest, DefaultOnTimeIsFifteenMinutes) {
    PCL pcl = Loaded("minimal.tvo");
    pcl.Activate();
    simhost::RunFrames(5, 0.1f);
    for (int i = 0; i < 7; ++i) {
        ClickAt(1.0 + i * 0.5);
    }
    ASSERT_EQ(Level("tvo/rwy_lights"), 1.0);  // seven clicks; levels 2 and 3 are never reached
    const double dblDark = SecondsUntilDark("tvo/rwy_lights", 900);
    EXPECT_GT(dblDark, 900.0);
    EXPECT_LE(dblDark, 901.0 + 1e-4);
    pcl.Deactivate();
}

TEST_F(PCLTest, DeactivationKeepsTheLevelAndReactivationStartsAfresh) {
    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    // A second call must not register again: two handlers and one timer remain, and the log count
    // at the end stays at two activations for three calls.
    pcl.Activate();  // once is enough
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 2);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    // Five clicks at 1 to 5 s span 4 s, so they fit the window and reach the threshold of level 2.
    for (int i = 0; i < 5; ++i) {
        ClickAt(1.0 + i);
    }
    ASSERT_EQ(Level(), 2.0);

    pcl.Deactivate();
    EXPECT_FALSE(pcl.IsActive());
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 0);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
    simhost::RunFrames(700, 0.1f);  // past the on time: no timer puts the lights out now
    ClickAt(80.0);
    EXPECT_EQ(Level(), 2.0);

    pcl.Activate();
    EXPECT_TRUE(pcl.Listener()->dqClicks.empty());
    EXPECT_FALSE(pcl.Listener()->bLightsOn);
    // Had the press at 80.0 been queued while inactive, the one at 82.0 would be the third in the
    // window and would set level 1.
    ClickAt(81.0);
    ClickAt(82.0);
    EXPECT_EQ(Level(), 2.0);  // two clicks set nothing; the old level stays
    ClickAt(83.0);
    EXPECT_EQ(Level(), 1.0);
    pcl.Deactivate();
    const std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
    EXPECT_EQ(std::count(vctVerbose.begin(), vctVerbose.end(), "PCL listener activated"), 2);
    EXPECT_EQ(std::count(vctVerbose.begin(), vctVerbose.end(), "PCL listener deactivated"), 2);
}

TEST_F(PCLTest, WithoutThePushToTalkCommandsNothingListens) {
    simhost::Reset();  // no tvo/ptt_for_lights this time
    // The reset also removed the dataref registered in SetUp, and loading writes to it.
    RegisterDataref(kLevel);
    PCL pcl = Loaded("levels.tvo");
    pcl.Activate();
    EXPECT_FALSE(pcl.IsActive());
    EXPECT_EQ(Messages(LogLevel::kError),
              std::vector<std::string>{"Could not find PTT command. PCL will not work."});
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 0);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
    pcl.Deactivate();  // nothing to release
}

TEST_F(PCLTest, ListenersKeepWorkingWhileTheirListGrows) {
    TempDir dir;
    std::vector<PCL> vctPcls;
    // A capacity of one forces reallocation while listeners are active. A vector moves its
    // elements then only if the move constructor is noexcept; otherwise it would copy, and copying
    // an active listener throws.
    vctPcls.reserve(1);
    for (int i = 0; i < 6; ++i) {
        const std::string strDref = "tvo/grow/light" + std::to_string(i);
        RegisterDataref(strDref);
        PCL pcl;
        pcl.Load(
            dir.Write("PCL" + std::to_string(i) + ".tvo", "FREQ,12345\nDREF," + strDref + "\nLOCLICKS,2\n"),
            47.5, 8.5, false);
        vctPcls.push_back(std::move(pcl));  // reallocates while earlier listeners are active
        vctPcls.back().Activate();
    }
    // One press of each command makes two clicks, which meets LOCLICKS,2 for each of the six
    // listeners.
    ClickAt(1.0, kTvo);
    ClickAt(2.0, kAtc);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Level(("tvo/grow/light" + std::to_string(i)).c_str()), 1.0) << i;
    }
    simhost::RunFrames(20, 0.1f);  // the off timers tick with their own contexts
    for (const PCL& pcl : vctPcls) {
        // Twenty frames of 0.1 s make two ticks. A timer working on another listener's context
        // would leave the counters uneven.
        EXPECT_EQ(pcl.Listener()->intOnCounter, 2);
    }
    // Destroys active listeners without Deactivate, so the release has to come from their
    // destructors.
    vctPcls.clear();  // the owners release their handlers and timers
}

TEST_F(PCLTest, OnlyInactiveListenersCopy) {
    PCL pcl = Loaded("levels.tvo");
    PCL copy = pcl;
    EXPECT_EQ(copy.Settings().intFrequency, 12345);
    pcl.Activate();
    EXPECT_THROW(PCL{pcl}, std::logic_error);
    EXPECT_THROW(copy = pcl, std::logic_error);
    // The copy is still usable after the refused assignment and gets its own two handlers, making
    // four with those of pcl.
    copy.Activate();
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 4);
    copy = std::move(pcl);  // the overwritten listener is released
    // The two left were taken over from pcl, which then goes out of scope without a Deactivate of
    // its own.
    EXPECT_EQ(simhost::GetCounts().commandHandlersLive, 2);
    EXPECT_TRUE(copy.IsActive());
    copy.Deactivate();
}

}  // namespace
