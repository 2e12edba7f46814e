// The plugin as the simulator drives it: the five entry points, the activation loop, the fatal-error latch
// and the log lines they write, through the stand-in simulator's plugin driver.
#include "core/tarvelo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

const char* const kFieldInit = "0\n47.52\n47.41\n8.62\n8.49\nACTIVEDREF,tvo/test/field_active\n";
const char* const kLakeInit = "0\n45.52\n45.41\n7.62\n7.49\nACTIVEDREF,tvo/test/lake_active\n";
// A dataref loop that fails in its first frame: a keyframe input that is not a number (pow(-1, 0.5)).
// Its keyframe table (line 6) reads another plugin's dataref that holds no number (the package's own
// results never do: one that is no finite number is not written).
const char* const kNotANumberDataref = "test/other/nan";
const char* const kFailingDatarefs =
    "DREF,tvo/test/minus_one\nDREF,tvo/test/half\nDREF,tvo/test/out\n"
    "VALUE,tvo/test/minus_one,0,-,1\nVALUE,tvo/test/half,tvo/test/minus_one,*,-0.5\n"
    "KEYFRAME,tvo/test/out,test/other/nan\nKV,0,0\nKV,1,1\n";

int Count(const std::string& text, const std::string& needle) {
    int count = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++count;
    }
    return count;
}

class PluginLifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clean();
        simhost::SetRootPath(root.Path().string());
        fs::create_directories(root.Path() / "Custom Scenery");
        PREF_bPersistentCache = false;
    }
    void TearDown() override {
        driver.Stop();
        EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0) << "handles left after stop";
        EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
        EXPECT_EQ(simhost::GetCounts().objectMisuses, 0);
        EXPECT_EQ(simhost::GetCounts().callbackExceptions, 0);
        Clean();
    }
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    void Write(const std::string& relative, const std::string& text) { root.Write(relative, text); }
    void Package(const std::string& name, const std::string& init) {
        Write("Custom Scenery/" + name + "/Init.tvo", init);
    }
    // A package with a static object, a dataref that counts frames and lighting on COM1 123.45 MHz.
    void FieldPackage() {
        Package("Field", kFieldInit);
        Write("Custom Scenery/Field/objects/box.obj", "I\n800\nOBJ\n");
        Write("Custom Scenery/Field/Objects.tvo", "OBJECT,objects/box.obj,47.45,8.55\n");
        Write("Custom Scenery/Field/Datarefs.tvo",
              "DREF,tvo/test/frames\nVALUE,tvo/test/frames,tvo/test/frames,+,1\n");
        Write("Custom Scenery/Field/PCL.tvo", "FREQ,12345\nDREF,tvo/test/lights\n");
    }
    void Prefs(const std::string& text) { Write("Resources/plugins/Tarvelo/Prefs.tvo", text); }

    // The activation loop is created at start, before any package can create one, so it is the oldest.
    static const simhost::FlightLoopInfo* ActivationLoop() {
        static simhost::FlightLoopInfo info;
        std::vector<simhost::FlightLoopInfo> loops = simhost::FlightLoops();
        if (TryActivateLoop.Id() == nullptr || loops.empty()) {
            return nullptr;
        }
        info = loops.front();
        return &info;
    }
    static bool ActivationScheduled() {
        const simhost::FlightLoopInfo* loop = ActivationLoop();
        return loop != nullptr && loop->scheduled;
    }
    static double Dref(const std::string& name) { return simhost::GetDataref(name); }
    static int LiveWork() {
        simhost::Counts counts = simhost::GetCounts();
        return counts.LiveHandles() - counts.accessorsLive;
    }

    TempDir root;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
};

// X-Plane starts plugins in no set order: a dataref another plugin publishes may not exist during this
// plugin's start. A package that declares the name and reads it shares the other plugin's dataref, since
// the name is looked up at the enable, not at the start.
TEST_F(PluginLifecycleTest, ADatarefAnotherPluginPublishesAfterOurStartIsSharedNotShadowed) {
    Package("Field", kFieldInit);
    Write("Custom Scenery/Field/Datarefs.tvo",
          "DREF,other/plugin/level\nDREF,tvo/test/copy\nVALUE,tvo/test/copy,other/plugin/level,*,2\n");
    simhost::PublishDatarefAtEnable("other.plugin", "other/plugin/level", 21.0);
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(Dref("tvo/test/copy"), 42.0);
    EXPECT_EQ(Count(simhost::LogText(), "[ERROR]"), 0);
}

TEST_F(PluginLifecycleTest, StartsWithoutPackagesAndNeverSchedulesTheLoop) {
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(driver.Name(), "Tarvelo v1.13.2");
    EXPECT_EQ(driver.Signature(), "tarvelo.scenery.plugin");
    EXPECT_EQ(driver.Description(),
              "Provides system for plugin drawn objects (static and animated) and manipulation of datarefs.");
    EXPECT_THAT(
        simhost::LogText(),
        MatchesRegex("Tarvelo: [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[INFO\\] Starting "
                     "Tarvelo v1\\.13\\.2 tarvelo\\.scenery\\.plugin: Provides system for plugin drawn "
                     "objects \\(static and animated\\) and manipulation of datarefs\\.\n"));
    // The object datarefs, the activation loop (created, not scheduled) and the push-to-talk command.
    for (const char* name : {"tvo/anim_obj_dist_travelled", "tvo/anim_obj_speed", "tvo/anim_obj_1",
                             "tvo/anim_obj_10", "tvo/anim_obj_time"}) {
        EXPECT_TRUE(simhost::HasDataref(name)) << name;
    }
    // Twelve instance values, the clock, the waiting and what an object waits for.
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 15);
    EXPECT_TRUE(simhost::HasCommand("tvo/ptt_for_lights"));
    ASSERT_EQ(simhost::FlightLoops().size(), 1u);
    EXPECT_FALSE(ActivationScheduled());

    ASSERT_TRUE(driver.Enable());
    for (int message : {XPLM_MSG_AIRPORT_LOADED, XPLM_MSG_SCENERY_LOADED, XPLM_MSG_PLANE_LOADED}) {
        driver.Message(message);
    }
    simhost::RunFrames(5, 0.1f);
    EXPECT_FALSE(ActivationScheduled());
    EXPECT_EQ(simhost::FlightLoops()[0].calls, 0);
    EXPECT_TRUE(vctSpEnabledSceneries.empty());
}

TEST_F(PluginLifecycleTest, SceneryMessageActivatesAtOnceAndTheLoopFollowsTheAircraft) {
    FieldPackage();
    Package("Lake", kLakeInit);
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    ASSERT_EQ(vctSpEnabledSceneries.size(), 2u);

    // The enable starts the loop but switches nothing itself; 102 is not a message that activates.
    EXPECT_TRUE(ActivationScheduled());
    driver.Message(XPLM_MSG_PLANE_LOADED);
    EXPECT_EQ(Dref("tvo/test/field_active"), 0.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);

    // The message settles both states of the package at once: one pass per package in the list.
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    EXPECT_TRUE(ActivationScheduled());
    auto field =
        std::find_if(vctSpEnabledSceneries.begin(), vctSpEnabledSceneries.end(),
                     [](const SceneryPackage& p) { return p.strActiveDref == "tvo/test/field_active"; });
    ASSERT_NE(field, vctSpEnabledSceneries.end());
    EXPECT_TRUE(field->bActive);
    EXPECT_TRUE(field->bPclActive);
    EXPECT_EQ(Dref("tvo/test/field_active"), 1.0);
    EXPECT_EQ(Dref("tvo/test/lake_active"), 0.0);

    // The static object comes in the package's first frame; once the package's routes (none) are probed the
    // activity dataref reads 2; the loop runs every frame.
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
    EXPECT_EQ(Dref("tvo/test/field_active"), 2.0);
    EXPECT_GE(Dref("tvo/test/frames"), 2.0);
    EXPECT_EQ(ActivationLoop()->calls, 3);

    // Leaving: the next frame deactivates the objects and datarefs, and a later one the lighting.
    simhost::SetAircraftPosition(45.45, 7.55);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Dref("tvo/test/field_active"), 0.0);
    EXPECT_EQ(Dref("tvo/test/lake_active"), 1.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
    simhost::RunFrame(0.1f);
    EXPECT_FALSE(field->bPclActive);
    const std::string log = simhost::LogText();
    EXPECT_THAT(log,
                HasSubstr("[INFO] No longer in range of package Custom Scenery/Field/ deactivating...\n"));
    EXPECT_THAT(log, HasSubstr("[INFO] In range of package Custom Scenery/Lake/ activating...\n"));

    // Disable deactivates everything and empties the list; nothing is left running after stop.
    driver.Disable();
    EXPECT_TRUE(vctSpEnabledSceneries.empty());
    EXPECT_FALSE(ActivationScheduled());
    EXPECT_EQ(Dref("tvo/test/lake_active"), 0.0);
    EXPECT_EQ(LiveWork(), 1);  // only the activation loop, until stop
    driver.Stop();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    EXPECT_EQ(TryActivateLoop.Id(), nullptr);
}

// Enabled from the plugin admin during a flight, the plugin gets no scenery message: the packages in range
// come alive on the next frame anyway, through every disable and enable that follows.
TEST_F(PluginLifecycleTest, EnabledMidFlightBringsPackagesInRangeToLifeWithoutAMessage) {
    FieldPackage();
    Package("Lake", kLakeInit);
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE("enable " + std::to_string(cycle + 1));
        ASSERT_TRUE(driver.Enable());
        simhost::RunFrames(3, 0.1f);
        EXPECT_EQ(Dref("tvo/test/field_active"), 2.0);  // active and its routes probed
        EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
        EXPECT_GE(Dref("tvo/test/frames"), 1.0);
        driver.Disable();
        EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
        simhost::RunFrame(0.1f);
    }
}

// A fault in one package's data stops that package only: the others keep their loops, the activation loop
// goes on, and the log names the file and line.
TEST_F(PluginLifecycleTest, AFaultInOnePackageLeavesTheOthersRunning) {
    Package("Field", kFieldInit);
    Write("Custom Scenery/Field/Datarefs.tvo", kFailingDatarefs);
    simhost::AddSimDataref(kNotANumberDataref, xplmType_Float, NAN);
    Package("Meadow", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Meadow/Datarefs.tvo",
          "DREF,tvo/test/frames\nVALUE,tvo/test/frames,tvo/test/frames,+,1\n");
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrames(5, 0.1f);
    EXPECT_FALSE(boolFatalError);
    EXPECT_TRUE(ActivationScheduled());
    EXPECT_EQ(Dref("tvo/test/frames"), 5.0);
    EXPECT_THAT(simhost::LogText(),
                HasSubstr("[ERROR] " + simhost::RootPath() +
                          "Custom Scenery/Field/Datarefs.tvo:6: the dataref command of this line failed ("));
    EXPECT_THAT(simhost::LogText(), Not(HasSubstr("[FATAL]")));
    // The other package also still switches: away and back, its commands stop and start again.
    simhost::SetAircraftPosition(40.0, 8.55);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(Dref("tvo/test/field_active"), 0.0);
    simhost::SetAircraftPosition(47.45, 8.55);
    simhost::RunFrames(3, 0.1f);
    EXPECT_GT(Dref("tvo/test/frames"), 5.0);
}

TEST_F(PluginLifecycleTest, LatchedErrorStopsTheLoopUntilDisableAndEnableReload) {
    Prefs("DEBUG,TRUE\n");  // so that the Verbose lines reach the log
    Package("Field", kFieldInit);
    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/frames\n");
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    ASSERT_TRUE(ActivationScheduled());

    simhost::RunFrame(0.1f);
    // A fault that belongs to no package (an animation callback whose context names none) latches.
    EXPECT_EQ(ObjectPackage::UpdateAnimatedObjectsCallback(0.1f, 0.1f, 1, nullptr), 0.0f);
    EXPECT_TRUE(boolFatalError);
    simhost::RunFrames(2, 0.1f);  // the activation loop ends at its next call
    EXPECT_FALSE(ActivationScheduled());
    const int calls = ActivationLoop()->calls;
    simhost::ClearLog();
    driver.Message(XPLM_MSG_SCENERY_LOADED);  // ignored while latched
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(simhost::LogText(), "");
    EXPECT_EQ(ActivationLoop()->calls, calls);

    // An enable while latched is refused once and clears the latch.
    EXPECT_EQ(XPluginEnable(), 0);
    EXPECT_FALSE(boolFatalError);

    // Disable clears the latch and empties the list; enable re-reads everything, now fixed, and activates
    // at once without waiting for a message.
    driver.Disable();
    Write("Custom Scenery/Field/Datarefs.tvo",
          "DREF,tvo/test/frames\nVALUE,tvo/test/frames,tvo/test/frames,+,1\n");
    ASSERT_TRUE(driver.Enable());
    EXPECT_EQ(vctSpEnabledSceneries.size(), 1u);
    EXPECT_TRUE(ActivationScheduled());
    EXPECT_EQ(Dref("tvo/test/field_active"), 1.0);
    simhost::RunFrames(3, 0.1f);
    EXPECT_FALSE(boolFatalError);
    EXPECT_EQ(Dref("tvo/test/frames"), 3.0);
    EXPECT_THAT(simhost::LogText(), HasSubstr("[VERBOSE] XPluginEnable called\n"));
}

// Disable and enable from the plugin admin bring packages back after a latched error: the disable clears
// the latch, so the enable is not refused and the packages are drawn and driven again.
TEST_F(PluginLifecycleTest, DisableClearsTheLatchSoThatEnablingAgainBringsThePackagesBack) {
    FieldPackage();
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrames(3, 0.1f);
    ASSERT_EQ(simhost::GetCounts().instancesLive, 1);
    EXPECT_EQ(ObjectPackage::UpdateAnimatedObjectsCallback(0.1f, 0.1f, 1, nullptr), 0.0f);  // latches
    ASSERT_TRUE(boolFatalError);
    simhost::RunFrames(2, 0.1f);
    const double dblFramesWhileLatched = Dref("tvo/test/frames");
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(Dref("tvo/test/frames"), dblFramesWhileLatched) << "nothing runs while latched";

    driver.Disable();
    EXPECT_FALSE(boolFatalError);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
    ASSERT_TRUE(driver.Enable()) << "the enable after a disable is not refused";
    simhost::RunFrames(3, 0.1f);
    EXPECT_FALSE(boolFatalError);
    EXPECT_EQ(vctSpEnabledSceneries.size(), 1u);
    EXPECT_EQ(Dref("tvo/test/field_active"), 2.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
    EXPECT_EQ(Dref("tvo/test/frames"), dblFramesWhileLatched + 3.0);
}

TEST_F(PluginLifecycleTest, DisableThenEnableReReadsPreferencesAndRescans) {
    Package("Field", kFieldInit);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    EXPECT_FALSE(PREF_bDebug);
    EXPECT_THAT(simhost::LogText(), Not(HasSubstr("[VERBOSE]")));

    driver.Disable();
    Prefs("DEBUG,TRUE\nTIMEMODE,SIM\n");
    Package("Lake", kLakeInit);
    simhost::ClearLog();
    ASSERT_TRUE(driver.Enable());
    EXPECT_TRUE(PREF_bDebug);
    EXPECT_TRUE(PREF_bUseSimTime);
    EXPECT_EQ(vctSpEnabledSceneries.size(), 2u);
    const std::string log = simhost::LogText();
    EXPECT_THAT(log, HasSubstr("[INFO] Found preference file, reading...\n"));
    EXPECT_THAT(log, HasSubstr("[INFO] Loading TVO files for package " + simhost::RootPath() +
                               "Custom Scenery/Lake\n"));
    // The enable found packages, so it started the loop at once.
    EXPECT_TRUE(ActivationScheduled());
}

TEST_F(PluginLifecycleTest, StopReleasesEverythingEvenWhileLatched) {
    FieldPackage();
    Write("Custom Scenery/Field/Datarefs.tvo", kFailingDatarefs);
    simhost::AddSimDataref(kNotANumberDataref, xplmType_Float, NAN);
    XPLMCreateCommand("tvo/ptt_for_lights", "");
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrame(0.1f);
    ObjectPackage::UpdateAnimatedObjectsCallback(0.1f, 0.1f, 1, nullptr);  // a fault that latches
    ASSERT_TRUE(boolFatalError);
    ASSERT_GT(LiveWork(), 1);  // the static object, its instance, lighting handlers, the loops

    // Stopped without a disable: the simulator is about to unload the plugin, so nothing may stay behind.
    XPluginStop();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    EXPECT_TRUE(vctSpEnabledSceneries.empty());
    driver = simhost::PluginDriver(
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage});
}

TEST_F(PluginLifecycleTest, FailedStartReportsAndReleasesWhatItTook) {
    fs::remove_all(root.Path() / "Custom Scenery");
    EXPECT_FALSE(driver.Start());
    EXPECT_THAT(
        simhost::LogText(),
        HasSubstr(
            "[INFO] A fatal filesystem error occured while loading sceneries on plugin start. Error: "));
    // The simulator unloads a plugin whose start failed without stopping it.
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    EXPECT_EQ(TryActivateLoop.Id(), nullptr);
}

TEST_F(PluginLifecycleTest, RestartingInOneProcessWritesEachLineOnce) {
    ASSERT_TRUE(driver.Start());
    driver.Stop();
    simhost::ClearLog();
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(Count(simhost::LogText(), "Starting Tarvelo v1.13.2"), 1);
    EXPECT_EQ(simhost::GetCounts().accessorsLive, 15);
}

TEST_F(PluginLifecycleTest, BadPackagesAreSkippedAndTheRestAnimates) {
    // One good package beside one broken package of each file type, and one for a newer plugin.
    FieldPackage();
    Package("BadInit", "0\n47.52\n47.41\neast\n8.49\n");
    Package("BadObjects", kFieldInit);
    Write("Custom Scenery/BadObjects/Objects.tvo", "OBJECT,box.obj,47.45\nOBJECT,box.obj,47.45,eight\n");
    Package("BadDatarefs", kFieldInit);
    Write("Custom Scenery/BadDatarefs/Datarefs.tvo", "KEYFRAME,tvo/test/a,tvo/test/b\nKV,1,one\n");
    Package("BadPcl", kFieldInit);
    Write("Custom Scenery/BadPcl/PCL.tvo", "FREQ,12345\nRANGE,far\nDREF,tvo/test/x\n");
    Package("TooNew", std::string(kFieldInit) + "MINVER,1.14\n");
    // The good package also has a road, probed with an altitude hint (a probe the plugin keeps until stop).
    Write("Custom Scenery/Field/Objects.tvo",
          "OBJECT,objects/box.obj,47.45,8.55\nHIGHWAY,objects/"
          "box.obj,1,2,400\nWP,47.45,8.55,50\nWP,47.46,8.56,50\n");
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    ASSERT_EQ(vctSpEnabledSceneries.size(), 1u);
    EXPECT_EQ(vctSpEnabledSceneries[0].strName, "Custom Scenery/Field/");

    const std::string log = simhost::LogText();
    for (const char* name : {"BadInit", "BadObjects", "BadDatarefs", "BadPcl"}) {
        EXPECT_THAT(
            log, HasSubstr("[ERROR] Error loading TVO files for package " + simhost::RootPath() +
                           "Custom Scenery/" + name + ". Attempting to load in debug mode then skipping..."))
            << name;
        EXPECT_THAT(log,
                    HasSubstr("[WARNING] Error checking last package for TVO files. Skipping... Error: "));
    }
    EXPECT_THAT(log, HasSubstr("Init.tvo: line 4: the east bound 'east' is not a number"));
    EXPECT_THAT(log, HasSubstr("[WARNING] Minimum version not met for package " + simhost::RootPath() +
                               "Custom Scenery/TooNew/Init.tvo. Minimum version is 1.14. Current version is "
                               "1.132000. Package will not be loaded.\n"));

    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrames(5, 0.1f);
    EXPECT_EQ(Dref("tvo/test/field_active"), 2.0);
    EXPECT_GE(simhost::GetCounts().instancesLive, 2);  // the static object and the first car
    EXPECT_GT(simhost::GetCounts().probesCreated, 0);
    EXPECT_FALSE(boolFatalError);
}

}  // namespace

namespace {

TEST_F(PluginLifecycleTest, ComingBackProbesNoRoadAgainUntilTheSimulatorLoadsScenery) {
    Package("Field", kFieldInit);
    Write("Custom Scenery/Field/objects/box.obj", "I\n800\nOBJ\n");
    Write("Custom Scenery/Field/Objects.tvo",
          "HIGHWAY,objects/box.obj,30,-1\nWP,47.45,8.55,50\nWP,47.46,8.56,50\n");
    simhost::SetTerrainFunction(
        [](double lat, double lon) { return 400.0 + 2000.0 * (lat - 47.45) * (lon - 8.5); });
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    // Probes from entering the package until its road is probed (the activity dataref reads 2).
    auto enter = []() {
        simhost::SetAircraftPosition(47.45, 8.55);
        int intBefore = simhost::GetCounts().probeCalls;
        for (int frame = 0; frame < 50 && Dref("tvo/test/field_active") != 2.0; ++frame) {
            simhost::RunFrame(0.1f);
        }
        EXPECT_EQ(Dref("tvo/test/field_active"), 2.0);
        return simhost::GetCounts().probeCalls - intBefore;
    };
    auto leave = []() {
        simhost::SetAircraftPosition(45.0, 7.0);
        simhost::RunFrames(2, 0.1f);
    };
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    int intFirst = enter();
    ASSERT_GT(intFirst, 100);
    leave();
    EXPECT_LE(enter(), 2) << "at most the first car's own lift onto the ground";
    leave();
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    EXPECT_GE(enter(), intFirst) << "scenery loaded: the road is probed again";
    EXPECT_FALSE(boolFatalError);
}

}  // namespace

namespace {

// Every frame reads the aircraft for each package, and each Datarefs.tvo command its operands: each name is
// looked up once, and one nobody publishes once a second, found within a second once another plugin
// publishes it, or at once when X-Plane says datarefs were added.
TEST_F(PluginLifecycleTest, NamesReadEveryFrameAreLookedUpOnceAndMissingOnesOnceASecond) {
    FieldPackage();
    Package("Lake", kLakeInit);
    Write("Custom Scenery/Field/Datarefs.tvo",
          "DREF,tvo/test/out\nDREF,tvo/test/out2\nVALUE,tvo/test/out,other/later,+,1\n"
          "VALUE,tvo/test/out2,other/added,*,2\n");
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrames(3, 0.1f);
    auto calls = [] {
        return std::vector<int>{simhost::FindDataRefCalls("sim/flightmodel/position/latitude"),
                                simhost::FindDataRefCalls("sim/graphics/view/view_x"),
                                simhost::FindDataRefCalls("tvo/test/out"),
                                simhost::FindDataRefCalls("other/later")};
    };
    std::vector<int> vctBefore = calls();
    simhost::RunFrames(30, 0.1f);
    EXPECT_EQ(Dref("tvo/test/out"), 1.0);
    std::vector<int> vctAfter = calls();
    EXPECT_EQ(vctAfter[0], vctBefore[0]);
    EXPECT_EQ(vctAfter[1], vctBefore[1]);
    EXPECT_EQ(vctAfter[2], vctBefore[2]);
    EXPECT_GE(vctAfter[3] - vctBefore[3], 2);
    EXPECT_LE(vctAfter[3] - vctBefore[3], 3) << "three seconds of frames";

    // X-Plane says datarefs were added: found in the next frame.
    simhost::AddSimDataref("other/added", xplmType_Int, 4.0);
    simhost::RunFrame(0.01f);
    EXPECT_EQ(Dref("tvo/test/out2"), 0.0);
    driver.Message(114);
    simhost::RunFrame(0.01f);
    EXPECT_EQ(Dref("tvo/test/out2"), 8.0);

    // Published without a word: found within a second of frames, and not looked up after that.
    simhost::AddSimDataref("other/later", xplmType_Double, 41.0);
    simhost::RunFrames(11, 0.1f);
    EXPECT_EQ(Dref("tvo/test/out"), 42.0);
    int intFound = simhost::FindDataRefCalls("other/later");
    simhost::RunFrames(30, 0.1f);
    EXPECT_EQ(simhost::FindDataRefCalls("other/later"), intFound);
    EXPECT_FALSE(boolFatalError);
}

}  // namespace
