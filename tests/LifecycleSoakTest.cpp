// The whole plugin under a long, randomised life in the stand-in simulator: starts, enables, simulator
// messages, disables and stops in any order the simulator allows, the aircraft jumping into, across and out
// of package bounds and lighting boxes, push-to-talk clicks, object loads arriving late (also after the
// package that asked for them was deactivated), preferences switching the object cache, simulator faults
// switched on and off, and packages with broken files beside good ones.
//
// Every sequence is seeded, so a failure names the seed that replays it. After every step: no exception
// reached the simulator and nothing was misused; after every disable: nothing drawn, loaded or listening is
// left; after every stop: no handle at all. TVO_SOAK_SEQUENCES and TVO_SOAK_STEPS make the run longer;
// TVO_SOAK_SEED replays one sequence, and TVO_SOAK_TRACE prints its steps.
#include "core/tarvelo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

const char* const kObject = "I\n800\nOBJ\n\nPOINT_COUNTS 0 0 0 0\n";
const char* const kCom1 = "sim/cockpit2/radios/actuators/com1_frequency_hz";
const char* const kTvoPtt = "tvo/ptt_for_lights";
const char* const kAtcPtt = "sim/operation/contact_atc_ptt";
constexpr int kTownFrequency = 12345;

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    return std::atoi(value);
}

struct Position {
    const char* name;
    double lat;  // degrees
    double lon;
};

// Places the aircraft can jump to: inside each package, on a bound, inside only a lighting box, far from
// everything, and nowhere at all (a position that is not a number counts as outside).
const std::vector<Position>& Positions() {
    static const double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::vector<Position> positions = {
        {"town centre", 47.465, 8.555}, {"town route", 47.452, 8.552}, {"town north bound", 47.52, 8.55},
        {"town light box", 47.9, 8.55}, {"lake", 45.465, 7.555},       {"north sub-package", 46.465, 6.555},
        {"between", 46.9, 7.9},         {"far away", 0.0, 0.0},        {"not a number", nan, nan},
    };
    return positions;
}

// A Custom Scenery folder with good packages (objects of every kind, datarefs, lighting, a multi-package)
// and broken ones beside them (a malformed bound, a malformed number in Objects.tvo, a leg too long, a
// version too new, a multi-package listing missing and broken sub-packages, a stray file).
void WriteSceneries(const TempDir& root) {
    const std::string cs = "Custom Scenery/";
    root.Write(cs + "Town/Init.tvo",
               "0\n47.52\n47.41\n8.62\n8.49\nPRIMETIME,5\nACTIVEDREF,tvo/soak/town_active\nMINVER,1.13\n");
    root.Write(cs + "Town/objects/car.obj", kObject);
    root.Write(cs + "Town/objects/box.obj", kObject);
    root.Write(cs + "Town/objects/horn.obj", kObject);
    root.Write(cs + "Town/objects/horn_sound.obj", std::string(kObject) + "#TVOSoundRange 500\n");
    root.Write(
        cs + "Town/Objects.tvo",
        "OBJECT,objects/box.obj,47.45,8.55\n"
        "OBJECT,objects/horn.obj,47.46,8.56,10,1,90\n"
        "OBJECT,objects/missing.obj,47.46,8.56\n"
        "HIGHWAY,objects/car.obj,1,3\nMINSPACING,10\n"
        "WP,47.45,8.55,60\nDREFSET,1,5,1\nDREFOP,tvo/soak/gate,1,2,tvo/soak/frames,>,3\n"
        "WP,47.452,8.552,60\nBRANCH,1,0.5\nWP,47.454,8.551,60\n"
        "LOOP,objects/horn.obj\nWP,47.454,8.551,30\nWAIT,2\nWP,47.456,8.553,30\nREVERSE\n"
        "WP,47.457,8.556,30\nDREFWAIT,tvo/soak/gate,>,0\nBRANCHIF,0,tvo/soak/gate,=,1\nWP,47.458,8.557,30\n"
        "TRAIN,objects/car.obj\nTRAINCAR,objects/car.obj,20m\nTRAINCAR,objects/horn.obj,2\n"
        "GONDOLASTART\nWP,47.44,8.52,50\nWP,47.45,8.53,50\nGONDOLAEND\nWP,47.46,8.52,50\n");
    root.Write(cs + "Town/Datarefs.tvo",
               "DREF,tvo/soak/frames\nDREF,tvo/soak/gate\nDREF,tvo/soak/level\n"
               "VALUE,tvo/soak/frames,tvo/soak/frames,+,1\nCAP,tvo/soak/frames,0,1000\n"
               "KEYFRAME,tvo/soak/level,tvo/soak/frames\nKV,0,0\nKV,100,1\n");
    root.Write(cs + "Town/PCL.tvo",
               "FREQ,12345\nDREF,tvo/soak/lights\nONTIME,3\nLOCLICKS,3\nMEDCLICKS,5\nHICLICKS,7\n"
               "CLICKTIME,5\nRANGE,200000\n");

    root.Write(cs + "Lake/Init.tvo", "1\n45.52\n45.41\n7.62\n7.49\n");
    root.Write(cs + "Lake/boat.obj", kObject);
    root.Write(cs + "Lake/Objects.tvo",
               "LOOP,boat.obj\nPITCHLESSSTART\nWP,45.46,7.55,20\nWP,45.47,7.56,20\nWP,45.46,7.57,20\n"
               "HIGHWAY,boat.obj,2,2,0\nWP,45.45,7.55,40\nWP,45.455,7.555,40\n");

    root.Write(cs + "Multi/Packages.tvo", "North\r\nMissing\r\nSouth\r\nNever\r\n");
    root.Write(cs + "Multi/North/Init.tvo",
               "0\n46.52\n46.41\n6.62\n6.49\nACTIVEDREF,tvo/soak/north_active\n");
    root.Write(cs + "Multi/North/bus.obj", kObject);
    root.Write(cs + "Multi/North/Objects.tvo", "HIGHWAY,bus.obj,1,1\nWP,46.46,6.55,50\nWP,46.47,6.56,50\n");
    root.Write(cs + "Multi/South/Init.tvo", "0\n46.42\n46.41\n6.62\n6.49\n");
    root.Write(cs + "Multi/South/Objects.tvo", "LOOP,bus.obj\nWP,abc,6.55,50\nWP,46.415,6.56,50\n");
    root.Write(cs + "Multi/Never/Init.tvo", "0\n46.42\n46.41\n6.62\n6.49\n");

    root.Write(cs + "Broken/Init.tvo", "0\nN47\n47.41\n8.62\n8.49\n");
    root.Write(cs + "BadNumber/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    root.Write(cs + "BadNumber/Objects.tvo", "OBJECT,x.obj,47.45,8.55\nWP,47.45,east,60\n");
    root.Write(cs + "LongLeg/Init.tvo", "0\n44.52\n44.41\n7.62\n7.49\n");
    root.Write(cs + "LongLeg/Objects.tvo", "HIGHWAY,x.obj,1,2\nWP,44.45,7.55,60\nWP,46.45,7.55,60\n");
    root.Write(cs + "TooNew/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\nMINVER,2\n");
    root.Write(cs + "TooNew/Objects.tvo", "OBJECT,x.obj,47.45,8.55\n");
    root.Write(cs + "BadDatarefs/Init.tvo", "0\n43.52\n43.41\n7.62\n7.49\n");
    root.Write(cs + "BadDatarefs/Datarefs.tvo",
               "DREF,tvo/soak/bad\nKEYFRAME,tvo/soak/bad,1\nKV,x,1\nKV,2,2\n");
    root.Write(cs + "BadPcl/Init.tvo", "0\n43.52\n43.41\n7.62\n7.49\n");
    root.Write(cs + "BadPcl/PCL.tvo", "FREQ,fast\n");
    root.Write(cs + "notes.txt", "not a package\n");
}

std::string PrefsText(std::mt19937& rng) {
    std::ostringstream text;
    text << "TIMEMODE," << (rng() % 2 ? "SIM" : "REAL") << "\n";
    if (rng() % 4 != 0) {  // sometimes the file leaves the cache setting as it was
        text << "PRESISTENT_CACHE," << (rng() % 2 ? "TRUE" : "FALSE") << "\n";
    }
    text << "DEBUG," << (rng() % 3 == 0 ? "TRUE" : "FALSE") << "\n";
    return text.str();
}

// Totals over the run, for the closing line.
struct SoakTotals {
    int intSequences = 0;
    long lngFrames = 0;
    long lngHandles = 0;  // simulator handles created and checked released
    long lngInstances = 0;
    long lngObjects = 0;
    int intFatalLatches = 0;
    int intStepsDrawing = 0;    // steps after which some instance was drawn
    int intStepsListening = 0;  // steps after which the lighting listened for push-to-talk
};

class LifecycleSoakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clean();
        simhost::SetRootPath(root.Path().string());
        WriteSceneries(root);
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
        PREF_bPersistentCache = false;
    }

    void RunSequence(std::uint32_t seed, int intSteps, SoakTotals& totals);
    void Step(std::mt19937& rng, std::string& strAction, SoakTotals& totals);
    void LifecycleMove(std::mt19937& rng, std::string& strAction);
    void CheckAlways(const std::string& strWhere);
    void CheckDisabled(const std::string& strWhere);
    void CheckSettledAway(const std::string& strWhere);

    TempDir root;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
    bool bLoopScheduledSinceEnable = false;
};

// No exception reached the simulator and no call was one the real simulator would not survive.
void LifecycleSoakTest::CheckAlways(const std::string& strWhere) {
    const simhost::Counts c = simhost::GetCounts();
    ASSERT_EQ(c.callbackExceptions, 0) << strWhere;
    ASSERT_EQ(c.apiMisuses, 0) << strWhere;
    ASSERT_EQ(c.objectMisuses, 0) << strWhere;
}

// A started but disabled plugin keeps its datarefs, its activation loop and at most the shared terrain
// probe; nothing drawn, nothing listening, no package loop, no object. Loads still pending wait for the next
// enable (the simulator holds a disabled plugin's completions), which unloads them on arrival.
void LifecycleSoakTest::CheckDisabled(const std::string& strWhere) {
    simhost::RunFrames(10, 0.1f);
    const simhost::Counts c = simhost::GetCounts();
    ASSERT_EQ(c.instancesLive, 0) << strWhere;
    ASSERT_EQ(c.commandHandlersLive, 0) << strWhere;
    ASSERT_EQ(c.flightLoopsLive, 1) << strWhere << ": only the activation loop";
    ASSERT_EQ(c.objectsLive, 0) << strWhere;
    ASSERT_LE(c.probesLive, 1) << strWhere;
}

// Enabled, the activation loop running and no error latched: with the aircraft far from every package,
// two frames later nothing is drawn and nobody listens for push-to-talk.
void LifecycleSoakTest::CheckSettledAway(const std::string& strWhere) {
    if (!driver.Enabled() || !bLoopScheduledSinceEnable || boolFatalError) {
        return;
    }
    simhost::SetAircraftPosition(0.0, 0.0);
    simhost::RunFrames(2, 0.1f);
    if (boolFatalError) {
        return;
    }
    const simhost::Counts c = simhost::GetCounts();
    ASSERT_EQ(c.instancesLive, 0) << strWhere;
    // The reload command's handler and the live-editing loop belong to the enabled plugin; nobody listens
    // for push-to-talk and no package loop runs.
    ASSERT_EQ(simhost::CommandHandlerCount("tvo/ptt_for_lights"), 0) << strWhere;
    ASSERT_EQ(simhost::CommandHandlerCount("sim/operation/contact_atc_ptt"), 0) << strWhere;
    ASSERT_EQ(c.flightLoopsLive, 2) << strWhere << ": only the activation loop and the live-editing loop";
}

// One move along the plugin's life in the direction the simulator takes it: start, enable (then usually a
// scenery message), and now and then back down through disable and stop.
void LifecycleSoakTest::LifecycleMove(std::mt19937& rng, std::string& strAction) {
    if (!driver.Started()) {
        strAction = "start";
        driver.Start();
    } else if (!driver.Enabled()) {
        if (rng() % 4 == 0) {
            strAction = "stop";
            driver.Stop();
            ASSERT_EQ(simhost::GetCounts().LiveHandles(), 0) << "after stop";
            return;
        }
        strAction = "enable";
        driver.Enable();
        // A re-enable that found packages schedules the loop itself.
        bLoopScheduledSinceEnable =
            driver.Enabled() && !simhost::FlightLoops().empty() && simhost::FlightLoops()[0].scheduled;
    } else if (rng() % 3 != 0) {
        strAction = "message 104";
        driver.Message(104);
        bLoopScheduledSinceEnable = bLoopScheduledSinceEnable || !boolFatalError;
    } else {
        strAction = "disable";
        driver.Disable();
        bLoopScheduledSinceEnable = false;
        if (driver.Started()) {
            CheckDisabled("after disable");
        }
    }
}

void LifecycleSoakTest::Step(std::mt19937& rng, std::string& strAction, SoakTotals& totals) {
    const int intRoll = static_cast<int>(rng() % 100);
    if (intRoll < 14) {
        LifecycleMove(rng, strAction);
    } else if (intRoll < 17) {
        // The calls a simulator should never make in this state are ignored by its driver; make them anyway.
        static const char* const kCalls[] = {"start", "enable", "disable", "stop"};
        strAction = std::string("out of turn ") + kCalls[rng() % 4];
        if (strAction == "out of turn start") {
            driver.Start();
        } else if (strAction == "out of turn enable") {
            driver.Enable();
        } else if (strAction == "out of turn disable") {
            driver.Disable();
            bLoopScheduledSinceEnable = false;
        } else {
            driver.Stop();
            bLoopScheduledSinceEnable = false;
        }
    } else if (intRoll < 24) {
        const int intMessage = 102 + static_cast<int>(rng() % 3);
        strAction = "message " + std::to_string(intMessage);
        driver.Message(intMessage);
        if (driver.Enabled() && intMessage != 102 && !boolFatalError) {
            bLoopScheduledSinceEnable = true;
        }
    } else if (intRoll < 48) {
        // Half the jumps go into the busiest package.
        const Position& position =
            rng() % 2 ? Positions()[rng() % 2] : Positions()[rng() % Positions().size()];
        strAction = std::string("aircraft to ") + position.name;
        simhost::SetAircraftPosition(position.lat, position.lon);
        if (!std::isnan(position.lat)) {
            simhost::SetViewPosition(position.lat, position.lon, 300.0);
        }
    } else if (intRoll < 56) {
        strAction = "push-to-talk";
        simhost::SetDataref(kCom1, rng() % 4 != 0 ? kTownFrequency : 11800);
        for (int i = static_cast<int>(rng() % 8); i >= 0; --i) {
            simhost::PressCommand(rng() % 2 ? kTvoPtt : kAtcPtt);
        }
    } else if (intRoll < 60) {
        strAction = "preferences";
        root.Write("Resources/plugins/Tarvelo/Prefs.tvo", PrefsText(rng));
    } else if (intRoll < 63) {
        strAction = "async delay";
        simhost::SetAsyncLoadDelay(1 + static_cast<int>(rng() % 8));
    } else if (intRoll < 68) {
        strAction = "fault";
        simhost::Faults& faults = simhost::FaultSwitches();
        switch (rng() % 5) {
            case 0:
                faults.loadObjectReturnsNull = !faults.loadObjectReturnsNull;
                break;
            case 1:
                faults.asyncLoadDeliversNull = !faults.asyncLoadDeliversNull;
                break;
            case 2:
                faults.probeResult = xplm_ProbeMissed;
                break;
            case 3:
                faults.probeResult = xplm_ProbeError;
                break;
            default:
                faults = simhost::Faults();
                break;
        }
        if (rng() % 3 == 0) {
            faults.terrainIsNaN = !faults.terrainIsNaN;
        }
    } else if (intRoll < 71) {
        strAction = "settle away";
        CheckSettledAway("after settling away");
    } else {
        static const float kSteps[] = {1.0f / 60.0f, 0.1f, 0.5f, 2.0f};
        const int intFrames = 1 + static_cast<int>(rng() % 30);
        strAction = "frames " + std::to_string(intFrames);
        simhost::RunFrames(intFrames, kSteps[rng() % 4]);
        totals.lngFrames += intFrames;
    }
}

void LifecycleSoakTest::RunSequence(std::uint32_t seed, int intSteps, SoakTotals& totals) {
    std::mt19937 rng(seed);
    const bool bTrace = std::getenv("TVO_SOAK_TRACE") != nullptr;  // one line per step, to replay a seed
    bLoopScheduledSinceEnable = false;
    // Most lives begin the way the simulator begins them, so that most steps find the plugin running.
    if (rng() % 5 != 0) {
        EXPECT_NO_THROW(driver.Start());
        EXPECT_NO_THROW(driver.Enable());
        EXPECT_NO_THROW(driver.Message(104));
        bLoopScheduledSinceEnable = driver.Enabled();
    }
    for (int i = 0; i < intSteps; ++i) {
        std::string strAction;
        const std::string strWhere = "seed " + std::to_string(seed) + " step " + std::to_string(i);
        EXPECT_NO_THROW(Step(rng, strAction, totals)) << strWhere << " (" << strAction << ")";
        ASSERT_FALSE(HasFatalFailure()) << strWhere << " (" << strAction << ")";
        ASSERT_NO_FATAL_FAILURE(CheckAlways(strWhere + " (" + strAction + ")"));
        totals.intFatalLatches += boolFatalError ? 1 : 0;
        totals.intStepsDrawing += simhost::GetCounts().instancesLive > 0 ? 1 : 0;
        totals.intStepsListening += simhost::CommandHandlerCount("tvo/ptt_for_lights") > 0 ? 1 : 0;
        if (bTrace) {
            std::cout << strWhere << " " << strAction << ": started " << driver.Started() << ", enabled "
                      << driver.Enabled() << ", fatal " << boolFatalError << ", instances "
                      << simhost::GetCounts().instancesLive << ", flight loops "
                      << simhost::GetCounts().flightLoopsLive << "\n";
        }
    }
    EXPECT_NO_THROW(driver.Stop());
    simhost::RunFrames(10, 0.1f);
    const simhost::Counts c = simhost::GetCounts();
    const std::string strWhere = "seed " + std::to_string(seed) + " after the final stop";
    EXPECT_EQ(c.LiveHandles(), 0) << strWhere;
    EXPECT_EQ(c.flightLoopsLive, 0) << strWhere;
    EXPECT_EQ(c.instancesLive, 0) << strWhere;
    EXPECT_EQ(c.objectsLive, 0) << strWhere;
    EXPECT_EQ(c.probesLive, 0) << strWhere;
    EXPECT_EQ(c.commandHandlersLive, 0) << strWhere;
    EXPECT_EQ(c.accessorsLive, 0) << strWhere;
    EXPECT_EQ(simhost::PendingAsyncLoads(), 0) << strWhere;
    CheckAlways(strWhere);
    totals.lngHandles +=
        c.flightLoopsCreated + c.accessorsRegistered + c.objectsLoaded + c.instancesCreated + c.probesCreated;
    totals.lngInstances += c.instancesCreated;
    totals.lngObjects += c.objectsLoaded;
    ++totals.intSequences;
}

TEST_F(LifecycleSoakTest, RandomLivesLeaveNothingBehind) {
    const int intSequences = EnvInt("TVO_SOAK_SEQUENCES", 60);
    const int intSteps = EnvInt("TVO_SOAK_STEPS", 80);
    const int intOnlySeed = EnvInt("TVO_SOAK_SEED", -1);
    SoakTotals totals;
    for (int s = 0; s < intSequences; ++s) {
        const std::uint32_t seed = intOnlySeed >= 0 ? static_cast<std::uint32_t>(intOnlySeed) : 1000u + s;
        Clean();
        simhost::SetRootPath(root.Path().string());
        std::remove((root.Path() / "Resources/plugins/Tarvelo/Prefs.tvo").c_str());
        RunSequence(seed, intSteps, totals);
        if (HasFailure() || intOnlySeed >= 0) {
            break;
        }
    }
    std::cout << "soak: " << totals.intSequences << " sequences, " << totals.intSequences * intSteps
              << " steps, " << totals.lngFrames << " frames, " << totals.lngHandles
              << " simulator handles created and checked released (" << totals.lngInstances << " instances, "
              << totals.lngObjects << " objects), " << totals.intStepsDrawing << " steps drawing, "
              << totals.intStepsListening << " listening, " << totals.intFatalLatches
              << " steps with the fatal-error latch set\n";
    RecordProperty("sequences", totals.intSequences);
    RecordProperty("handles_checked", static_cast<int>(totals.lngHandles));
}

}  // namespace
