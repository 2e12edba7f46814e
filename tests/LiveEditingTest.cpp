// Working on packages while the simulator runs: reload on change, the reload command, the menu, and the
// dataref browsers, driven through the plugin's entry points in the stand-in simulator.
#include "core/LiveEditing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "alloc/AllocationCounter.h"
#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Signatures the fake plugins are loaded under. A test that loads only a plugin with another
// signature expects no message to be sent at all.
const char* const kEditor = "xplanesdk.examples.DataRefEditor";
const char* const kTool = "com.leecbaker.datareftool";

// Debug flag set (so it is watched), bounds around 47.45, 8.55, an activity dataref.
const char* const kFieldInit = "1\n47.52\n47.41\n8.62\n8.49\nACTIVEDREF,tvo/test/field_active\n";
// The first line is 0, so a package with this text is watched only when the preference asks for
// it. ObjectAt still writes longitude 8.55, which lies outside these bounds, yet the object is
// drawn once the aircraft stands at 45.45, 7.55.
const char* const kQuietInit = "0\n45.52\n45.41\n7.62\n7.49\n";

// std::to_string writes six decimals, so 47.45 becomes "47.450000", finer than the 1e-5 degrees
// the tests allow. The closing line feed lets a caller append further lines.
std::string ObjectAt(double lat) {
    return "OBJECT,objects/box.obj," + std::to_string(lat) + ",8.55\n";
}

// Each test writes its package files first, then calls Run, then edits files and steps frames
// until the log or the drawn object shows the effect. The members are public because the break
// functions in one test reach them through a LiveEditingTest reference, which C++ refuses for
// protected members even inside a derived test class.
class LiveEditingTest : public ::testing::Test {
  public:
    // Also called by hand between the cases of one test, so it must work on a root folder that
    // already holds files. Cleaning comes first because a reset after the host settings could undo
    // them.
    void SetUp() override {
        Clean();
        simhost::SetRootPath(root.Path().string());
        fs::create_directories(root.Path() / "Custom Scenery");
        PREF_bPersistentCache = false;
        simhost::SetAircraftPosition(47.45, 8.55);
        simhost::SetLocalReference(47.45, 8.55);
    }
    // The plugin has to stop before the counts are read, since handles it still holds while
    // running would show up as leaks. Clean comes last because it resets the host that keeps those
    // counts.
    void TearDown() override {
        driver.Stop();
        EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0) << "handles left after stop";
        EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
        EXPECT_EQ(simhost::GetCounts().objectMisuses, 0);
        EXPECT_EQ(simhost::GetCounts().callbackExceptions, 0);
        Clean();
    }
    // Dataref references cached by the plugin belong to the host's state, so both are cleared
    // together and nothing found in one test reaches the next.
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    fs::path Write(const std::string& relative, const std::string& text) {
        return root.Write(relative, text);
    }
    // A trailing slash in relative survives, which matters where the expected log text names a
    // package folder as "Field/".
    std::string Path(const std::string& relative) { return (root.Path() / relative).string(); }
    // A package with one static object at latitude lat and one declared dataref.
    void Field(const std::string& init = kFieldInit, double lat = 47.45) {
        // Everything is overwritten on each call, so calling Field again turns a broken package
        // back into a complete one.
        Write("Custom Scenery/Field/Init.tvo", init);
        Write("Custom Scenery/Field/objects/box.obj", "I\n800\nOBJ\n");
        Write("Custom Scenery/Field/Objects.tvo", ObjectAt(lat));
        // Two names are declared so that a later edit can keep tvo/test/a while it drops
        // tvo/test/b.
        Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\nDREF,tvo/test/b\n");
    }
    // The package files must be on disk before this call. The two frames after the scenery message
    // give the plugin time to place its object. A failing ASSERT here leaves only this helper, not
    // the test that called it.
    void Run() {
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.Enable());
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        simhost::RunFrames(2, 0.1f);
    }
    // The latitude of the one drawn instance, through the simulator's local frame; NaN when none.
    static double DrawnLatitude() {
        // With no instance, or more than one, the result is NaN, and EXPECT_NEAR fails on NaN
        // whatever the tolerance. An old instance left beside its replacement is therefore caught
        // as well.
        std::vector<simhost::InstanceInfo> instances = simhost::Instances();
        if (instances.size() != 1) {
            return std::nan("");
        }
        double lat = 0.0, lon = 0.0, alt = 0.0;
        // The pose holds floats in metres, so the latitude comes back slightly rounded. The
        // tolerance of 1e-5 degrees is about 1.1 m, while the edits move the object by 0.01
        // degrees, about 1.1 km.
        const XPLMDrawInfo_t& pose = instances[0].pose;
        XPLMLocalToWorld(pose.x, pose.y, pose.z, &lat, &lon, &alt);
        return lat;
    }
    // Runs up to seconds of 30 fps frames, stopping early once the log holds text; true when it did.
    static bool RunUntilLogged(const std::string& text, double seconds) {
        // A limit of 2.5 seconds gives 75 frames. The whole log is searched, so a matching line
        // from before the call ends the wait after one frame; tests that wait for the same text
        // twice clear the log in between.
        for (int frame = 0; frame < static_cast<int>(seconds * 30.0); ++frame) {
            simhost::RunFrame(1.0f / 30.0f);
            if (simhost::LogText().find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before driver, so the folder object outlives the driver when the fixture is
    // destroyed.
    TempDir root;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
};

// ---- Dataref browsers -----------------------------------------------------------------------------------

std::vector<std::string> Names(const std::string& signature) {
    // The texts stay in order of arrival and repeats are kept, so comparing the result with a list
    // checks order and duplicates too.
    std::vector<std::string> names;
    for (const simhost::ReceivedMessage& message : simhost::MessagesReceived(signature)) {
        EXPECT_EQ(message.message, simhost::kMsgAddDataref);
        names.push_back(message.text);
    }
    return names;
}

TEST_F(LiveEditingTest, EveryNameReachesEachBrowserOnceFromTheFirstLoopCall) {
    // No package is in range and none is watched: the names still go, from the first loop call.
    Field("0\n45.52\n45.41\n7.62\n7.49\nACTIVEDREF,tvo/test/field_active\n", 45.45);
    // Replaces the file Field wrote: one name declared twice and one that belongs to the
    // simulator.
    Write("Custom Scenery/Field/Datarefs.tvo",
          "DREF,tvo/test/a\nDREF,tvo/test/a\nDREF,sim/flightmodel/position/latitude\n");
    ASSERT_TRUE(driver.Start());
    // The browsers load after Tarvelo: nothing may be sent from start or enable.
    simhost::LoadFakePlugin(kEditor);
    simhost::LoadFakePlugin(kTool);
    ASSERT_TRUE(driver.Enable());
    EXPECT_TRUE(Names(kEditor).empty());
    simhost::RunFrames(20, 0.1f);

    // The expected list comes from the plugin's own registry, so the counts below first prove that
    // it holds the right names. Without them an empty or wrong registry could match what was sent.
    std::vector<std::string> expected = RegisteredDatarefNames();
    // The object datarefs, the activity dataref and the package's own; the simulator's own dataref is not
    // ours to announce, and a name declared twice goes once.
    for (const char* name : {"tvo/anim_obj_time", "tvo/test/field_active", "tvo/test/a"}) {
        EXPECT_EQ(std::count(expected.begin(), expected.end(), name), 1) << name;
    }
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    EXPECT_GT(std::count_if(expected.begin(), expected.end(),
                            [](const std::string& name) { return name.rfind("tvo/anim_obj_", 0) == 0; }),
              1);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), "sim/flightmodel/position/latitude"), 0);
    EXPECT_EQ(Names(kEditor), expected);
    EXPECT_EQ(Names(kTool), expected);

    // A new name after a reload goes once; a disable and enable sends nothing again.
    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\nDREF,tvo/test/new\n");
    // No frame runs between the reload and the disable, so the new name has to get through a
    // disable and enable.
    ASSERT_TRUE(simhost::PressCommand("tvo/reload_scenery"));
    driver.Disable();
    ASSERT_TRUE(driver.Enable());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    simhost::RunFrames(5, 0.1f);
    // The received messages add up over the whole test. One extra entry is right; a second round
    // of the old names would make the list longer than expected.
    expected.push_back("tvo/test/new");
    EXPECT_EQ(Names(kEditor), expected);
    EXPECT_EQ(Names(kTool), expected);
}

TEST_F(LiveEditingTest, NothingIsSentWhenNoBrowserIsLoaded) {
    Field();
    simhost::LoadFakePlugin("some.other.plugin");
    Run();
    simhost::RunFrames(10, 0.1f);
    EXPECT_EQ(simhost::GetCounts().messagesSent, 0);
}

// ---- Reload on change -----------------------------------------------------------------------------------

TEST_F(LiveEditingTest, AChangedPackageIsReloadedWithinTwoSecondsAndDatarefsFollow) {
    Field();
    Run();
    ASSERT_NEAR(DrawnLatitude(), 47.45, 1e-5);
    simhost::SetDataref("tvo/test/a", 5.0);
    const int intAccessors = simhost::GetCounts().accessorsLive;

    Write("Custom Scenery/Field/Objects.tvo", ObjectAt(47.46));
    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\nDREF,tvo/test/c\n");
    const double dblStart = simhost::ElapsedSeconds();
    ASSERT_TRUE(RunUntilLogged("Reloaded package " + Path("Custom Scenery/Field/"), 3.0))
        << simhost::LogText();
    EXPECT_LE(simhost::ElapsedSeconds() - dblStart, 2.0);
    simhost::RunFrames(3, 0.1f);
    EXPECT_NEAR(DrawnLatitude(), 47.46, 1e-5);
    EXPECT_EQ(simhost::GetDataref("tvo/test/field_active"), 2.0);
    // A kept name keeps its registration and value, a removed one goes (orphaned: the simulator never
    // forgets a name), a new one comes.
    EXPECT_EQ(simhost::GetDataref("tvo/test/a"), 5.0);
    EXPECT_EQ(XPLMIsDataRefGood(XPLMFindDataRef("tvo/test/b")), 0);
    EXPECT_TRUE(simhost::HasDataref("tvo/test/c"));
    EXPECT_EQ(simhost::GetCounts().accessorsLive, intAccessors);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
}

// The orphan a dropped name leaves is not another plugin's dataref: declared again by a later reload, the
// name is registered again, and the handle others looked up before works again.
TEST_F(LiveEditingTest, ADatarefDroppedByOneReloadAndDeclaredAgainByALaterOneWorksAgain) {
    Field();
    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\nDREF,tvo/test/b\nVALUE,tvo/test/b,2,+,0\n");
    Run();
    XPLMDataRef drHeld = XPLMFindDataRef("tvo/test/b");
    EXPECT_EQ(XPLMGetDatad(drHeld), 2.0);
    const std::string strReloaded = "Reloaded package " + Path("Custom Scenery/Field/");

    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\n");
    ASSERT_TRUE(RunUntilLogged(strReloaded, 3.0)) << simhost::LogText();
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(XPLMGetDatad(drHeld), 0.0);
    simhost::ClearLog();

    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\nDREF,tvo/test/b\nVALUE,tvo/test/b,7,+,0\n");
    ASSERT_TRUE(RunUntilLogged(strReloaded, 3.0)) << simhost::LogText();
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(simhost::GetDataref("tvo/test/b"), 7.0);
    EXPECT_EQ(XPLMGetDatad(drHeld), 7.0);
    EXPECT_EQ(XPLMIsDataRefGood(drHeld), 1);
}

TEST_F(LiveEditingTest, NothingIsWatchedWithoutTheDebugFlagOrThePreference) {
    Field(kQuietInit, 45.45);
    simhost::SetAircraftPosition(45.45, 7.55);
    // liveEditing outlives the single test, so its query count may not start at zero and only the
    // difference counts.
    const long lngBefore = liveEditing.Watcher().QueryCount();
    Run();
    EXPECT_EQ(liveEditing.Watcher().FileCount(), 0u);
    Write("Custom Scenery/Field/Objects.tvo", ObjectAt(45.46));
    // Three seconds, longer than the two within which a watched package would have been reloaded.
    simhost::RunFrames(90, 1.0f / 30.0f);
    // The short word covers "Reload on change active", "Reloading" and "Reloaded" alike.
    EXPECT_THAT(simhost::LogText(), Not(HasSubstr("Reload")));
    EXPECT_NEAR(DrawnLatitude(), 45.45, 1e-5);
    EXPECT_EQ(liveEditing.Watcher().QueryCount(), lngBefore);
}

TEST_F(LiveEditingTest, ThePreferenceWatchesEveryPackageAtOneQueryPerFilePerSecond) {
    Field(kQuietInit, 45.45);
    Write("Custom Scenery/Other/Init.tvo", kQuietInit);
    Write("Resources/plugins/Tarvelo/Prefs.tvo", "RELOAD,TRUE\n");
    simhost::SetAircraftPosition(45.45, 7.55);
    Run();
    EXPECT_THAT(simhost::LogText(), HasSubstr("[INFO] Reload on change active\n"));
    ASSERT_EQ(liveEditing.Watcher().FileCount(), 8u);

    const long lngBefore = liveEditing.Watcher().QueryCount();
    simhost::RunFrames(300, 1.0f / 30.0f);  // ten seconds
    const long lngQueries = liveEditing.Watcher().QueryCount() - lngBefore;
    EXPECT_GE(lngQueries, 79);
    EXPECT_LE(lngQueries, 80);

    // A frame in which nothing changed allocates nothing, whether it queries or not.
    const std::uint64_t ulAllocBefore = AllocationCount();
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(liveEditing.OnFrame(1.0f / 30.0f), -1.0f);
    }
    EXPECT_EQ(AllocationCount() - ulAllocBefore, 0u);

    Write("Custom Scenery/Field/Objects.tvo", ObjectAt(45.46));
    ASSERT_TRUE(RunUntilLogged("Reloaded package", 2.0));
    // The reloaded package's work starts in the next frame, its object arrives in the one after.
    simhost::RunFrames(3, 0.1f);
    EXPECT_NEAR(DrawnLatitude(), 45.46, 1e-5);
}

TEST_F(LiveEditingTest, ASubPackageReloadsAndPackagesTvoPicksUpANewOne) {
    Write("Resources/plugins/Tarvelo/Prefs.tvo", "RELOAD,TRUE\n");
    Write("Custom Scenery/Multi/Packages.tvo", "West\n");
    Write("Custom Scenery/Multi/West/Init.tvo", kQuietInit);
    Write("Custom Scenery/Multi/objects/box.obj", "I\n800\nOBJ\n");  // object paths start at the top folder
    Write("Custom Scenery/Multi/West/Objects.tvo", "OBJECT,objects/box.obj,45.45,7.55\n");
    simhost::SetAircraftPosition(45.45, 7.55);
    Run();
    ASSERT_NEAR(DrawnLatitude(), 45.45, 1e-5) << simhost::LogText();

    Write("Custom Scenery/Multi/West/Objects.tvo", "OBJECT,objects/box.obj,45.46,7.55\n");
    ASSERT_TRUE(RunUntilLogged("Reloaded package " + Path("Custom Scenery/Multi/West/"), 2.5))
        << simhost::LogText();
    simhost::RunFrames(3, 0.1f);
    EXPECT_NEAR(DrawnLatitude(), 45.46, 1e-5);

    // A sub-package listed later is added; the running one stays as it is.
    Write("Custom Scenery/Multi/East/Init.tvo", "0\n10\n9\n10\n9\nACTIVEDREF,tvo/test/east_active\n");
    Write("Custom Scenery/Multi/Packages.tvo", "West\nEast\n");
    ASSERT_TRUE(RunUntilLogged("Added package " + Path("Custom Scenery/Multi/East/"), 2.5))
        << simhost::LogText();
    EXPECT_EQ(vctSpEnabledSceneries.size(), 2u);
    EXPECT_TRUE(simhost::HasDataref("tvo/test/east_active"));
    simhost::RunFrames(3, 0.1f);
    EXPECT_NEAR(DrawnLatitude(), 45.46, 1e-5);
}

// ---- Bad input and failures -----------------------------------------------------------------------------

TEST_F(LiveEditingTest, AnUnreadableChangeKeepsTheRunningVersionUntilTheNextCompleteWrite) {
    struct Case {
        const char* strName;
        std::function<void(LiveEditingTest&)> fnBreak;
        const char* strLogged;
    };
    const std::vector<Case> cases = {
        {"replaced by a folder",
         [](LiveEditingTest& t) {
             fs::remove(t.Path("Custom Scenery/Field/Objects.tvo"));
             fs::create_directories(t.Path("Custom Scenery/Field/Objects.tvo"));
         },
         "Objects.tvo is not a file. The running version stays."},
        {"deleted", [](LiveEditingTest& t) { fs::remove(t.Path("Custom Scenery/Field/Objects.tvo")); },
         "Objects.tvo is missing. The running version stays."},
        {"Init.tvo half-written",
         [](LiveEditingTest& t) { t.Write("Custom Scenery/Field/Init.tvo", "1\n47.52\n47.4"); },
         "failed; the running version stays. "},
        {"a number half-written",
         [](LiveEditingTest& t) {
             t.Write("Custom Scenery/Field/Objects.tvo",
                     "OBJECT,objects/box.obj,47.45,8.55\nOBJECT,objects/box.obj,47.45,-");
         },
         "failed; the running version stays. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        Field();
        Run();
        ASSERT_NEAR(DrawnLatitude(), 47.45, 1e-5);
        c.fnBreak(*this);
        ASSERT_TRUE(RunUntilLogged(c.strLogged, 2.5)) << simhost::LogText();
        simhost::RunFrames(60, 1.0f / 30.0f);
        EXPECT_NEAR(DrawnLatitude(), 47.45, 1e-5);
        EXPECT_EQ(vctSpEnabledSceneries.size(), 1u);
        EXPECT_EQ(simhost::GetDataref("tvo/test/field_active"), 2.0);

        fs::remove_all(Path("Custom Scenery/Field/Objects.tvo"));
        Field(kFieldInit, 47.46);
        ASSERT_TRUE(RunUntilLogged("Reloaded package", 2.5)) << simhost::LogText();
        simhost::RunFrames(3, 0.1f);  // the new package asks for its objects in its first frame
        EXPECT_NEAR(DrawnLatitude(), 47.46, 1e-5);
        TearDown();
        SetUp();
    }
}

TEST_F(LiveEditingTest, AFailedReadNamesTheFileAndLine) {
    Field();
    Run();
    Write("Custom Scenery/Field/Objects.tvo",
          "# two good lines\n" + ObjectAt(47.45) + "OBJECT,objects/box.obj,x,8\n");
    ASSERT_TRUE(RunUntilLogged("[ERROR] Reloading package", 2.5));
    EXPECT_THAT(simhost::LogText(), HasSubstr("failed; the running version stays. " +
                                              Path("Custom Scenery/Field/Objects.tvo") + ":3: "));
    EXPECT_NEAR(DrawnLatitude(), 47.45, 1e-5);

    // What a failed read registered does not linger; the running version keeps its own.
    simhost::ClearLog();
    Write("Custom Scenery/Field/Objects.tvo", ObjectAt(47.45));
    Write("Custom Scenery/Field/Datarefs.tvo",
          "DREF,tvo/test/a\nDREF,tvo/test/half\nKEYFRAME,tvo/test/a,tvo/test/a\nKV,x,1\n");
    ASSERT_TRUE(RunUntilLogged("[ERROR] Reloading package", 2.5));
    EXPECT_THAT(simhost::LogText(), HasSubstr(Path("Custom Scenery/Field/Datarefs.tvo") + ":4: "));
    EXPECT_EQ(XPLMIsDataRefGood(XPLMFindDataRef("tvo/test/half")), 0);  // withdrawn; the name stays orphaned
    EXPECT_EQ(XPLMIsDataRefGood(XPLMFindDataRef("tvo/test/b")), 1);

    // A leg over 100 km stops the reading with an error that carries no place: the log still has one.
    simhost::ClearLog();
    Write("Custom Scenery/Field/Datarefs.tvo", "DREF,tvo/test/a\nDREF,tvo/test/b\n");
    Write("Custom Scenery/Field/Objects.tvo",
          ObjectAt(47.45) + "\nLOOP,objects/box.obj\nWP,47.45,8.55,10\nWP,48.45,8.55,10\n");
    ASSERT_TRUE(RunUntilLogged("[ERROR] Reloading package", 2.5));
    EXPECT_THAT(simhost::LogText(), HasSubstr(Path("Custom Scenery/Field/Objects.tvo") + ":3: "));
    EXPECT_NEAR(DrawnLatitude(), 47.45, 1e-5);
}

TEST_F(LiveEditingTest, ADeletedPackageFolderIsDeactivatedAndDropped) {
    Field();
    Write("Custom Scenery/Other/Init.tvo", kQuietInit);
    Run();
    ASSERT_EQ(vctSpEnabledSceneries.size(), 2u);
    ASSERT_EQ(simhost::GetCounts().instancesLive, 1);
    fs::remove_all(Path("Custom Scenery/Field"));
    ASSERT_TRUE(RunUntilLogged("[INFO] Package folder " + Path("Custom Scenery/Field/") +
                                   " is gone; its package is deactivated and dropped.",
                               2.5))
        << simhost::LogText();
    EXPECT_EQ(vctSpEnabledSceneries.size(), 1u);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
    EXPECT_EQ(XPLMIsDataRefGood(XPLMFindDataRef("tvo/test/field_active")), 0);
    EXPECT_EQ(XPLMIsDataRefGood(XPLMFindDataRef("tvo/test/a")), 0);
}

// ---- The reload command and the menu --------------------------------------------------------------------

TEST_F(LiveEditingTest, TheCommandReloadsEverythingAndPicksUpNewFolders) {
    Field(kQuietInit, 45.45);
    simhost::SetAircraftPosition(45.45, 7.55);
    Run();
    Write("Custom Scenery/Field/Objects.tvo", ObjectAt(45.46));
    Write("Custom Scenery/Later/Init.tvo", "0\n10\n9\n10\n9\nACTIVEDREF,tvo/test/later_active\n");
    Write("Custom Scenery/Broken/Init.tvo", "0\nN47\n");
    ASSERT_TRUE(simhost::PressCommand("tvo/reload_scenery"));
    EXPECT_EQ(vctSpEnabledSceneries.size(), 2u);
    EXPECT_TRUE(simhost::HasDataref("tvo/test/later_active"));
    simhost::RunFrames(3, 0.1f);
    EXPECT_NEAR(DrawnLatitude(), 45.46, 1e-5);

    // A package that no longer loads keeps its running version.
    Write("Custom Scenery/Field/Objects.tvo", "OBJECT,objects/box.obj,x,8\n");
    ASSERT_TRUE(simhost::PressCommand("tvo/reload_scenery"));
    EXPECT_THAT(simhost::LogText(), HasSubstr("Package " + Path("Custom Scenery/Field") +
                                              "/ did not load; the running version stays."));
    simhost::RunFrames(2, 0.1f);
    EXPECT_NEAR(DrawnLatitude(), 45.46, 1e-5);
    EXPECT_EQ(vctSpEnabledSceneries.size(), 2u);
}

TEST_F(LiveEditingTest, TheMenuReloadsAndSwitchesTheVerboseLog) {
    Field(kQuietInit, 45.45);
    Run();
    EXPECT_EQ(simhost::MenuItems("Plugins/Tarvelo"),
              (std::vector<std::string>{"Reload scenery", "Verbose log", "Stop for my aircraft"}));
    EXPECT_EQ(simhost::MenuItemCheck("Plugins/Tarvelo/Verbose log"), xplm_Menu_Unchecked);

    ASSERT_TRUE(simhost::PickMenuItem("Plugins/Tarvelo/Verbose log"));
    EXPECT_TRUE(PREF_bDebug);
    EXPECT_EQ(simhost::MenuItemCheck("Plugins/Tarvelo/Verbose log"), xplm_Menu_Checked);
    ASSERT_TRUE(simhost::PickMenuItem("Plugins/Tarvelo/Reload scenery"));
    EXPECT_THAT(simhost::LogText(), HasSubstr("[INFO] Reloading every package...\n"));
    EXPECT_THAT(simhost::LogText(), HasSubstr("[VERBOSE] LoadSceneries: Checking folder "));
    ASSERT_TRUE(simhost::PickMenuItem("Plugins/Tarvelo/Verbose log"));
    EXPECT_FALSE(PREF_bDebug);
    EXPECT_EQ(simhost::MenuItemCheck("Plugins/Tarvelo/Verbose log"), xplm_Menu_Unchecked);

    // The menu and the command handler belong to the enabled plugin.
    driver.Disable();
    EXPECT_TRUE(simhost::MenuItems("Plugins").empty());
    EXPECT_EQ(simhost::CommandHandlerCount("tvo/reload_scenery"), 0);
    ASSERT_TRUE(driver.Enable());
    EXPECT_TRUE(simhost::HasMenuItem("Plugins/Tarvelo/Reload scenery"));
    EXPECT_EQ(simhost::CommandHandlerCount("tvo/reload_scenery"), 1);
}

// "Stop for my aircraft" starts checked as Prefs.tvo says and switches stopping for the rest of the session;
// a package whose Init.tvo says AVOID,FALSE never stops, whatever the menu says.
TEST_F(LiveEditingTest, TheMenuSwitchesStoppingForTheAircraftOverThePreferences) {
    Write("Resources/plugins/Tarvelo/Prefs.tvo", "AVOID,TRUE\n");
    Write("Custom Scenery/Road/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Road/objects/car.obj", "I\n800\nOBJ\n");
    // A road through the aircraft's place (47.45, 8.55), one car at the start, 36 km/h.
    Write("Custom Scenery/Road/Objects.tvo",
          "HIGHWAY,objects/car.obj,100,100\nWP,47.4480,8.55,36\nWP,47.4550,8.55,36\n");
    Write("Custom Scenery/Off/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\nAVOID,FALSE\n");
    Write("Custom Scenery/Off/objects/car.obj", "I\n800\nOBJ\n");
    Write("Custom Scenery/Off/Objects.tvo",
          "HIGHWAY,objects/car.obj,100,100\nWP,47.4480,8.5502,36\nWP,47.4550,8.5502,36\n");
    Run();
    EXPECT_TRUE(PREF_bAvoid);
    EXPECT_EQ(simhost::MenuItemCheck("Plugins/Tarvelo/Stop for my aircraft"), xplm_Menu_Checked);
    simhost::RunFrames(400, 0.1f);  // 40 s: a free car is 400 m on, past the aircraft 220 m up the road
    auto Norths = [] {
        std::vector<double> norths;
        for (const simhost::InstanceInfo& info : simhost::Instances()) {
            double lat = 0.0, lon = 0.0, alt = 0.0;
            XPLMLocalToWorld(info.pose.x, info.pose.y, info.pose.z, &lat, &lon, &alt);
            norths.push_back(lat);
        }
        std::sort(norths.begin(), norths.end());
        return norths;
    };
    std::vector<double> norths = Norths();
    ASSERT_EQ(norths.size(), 2u);
    EXPECT_LT(norths[0], 47.45);  // the car of "Road" stands before the aircraft
    EXPECT_GT(norths[1], 47.45);  // the car of "Off" drove on

    ASSERT_TRUE(simhost::PickMenuItem("Plugins/Tarvelo/Stop for my aircraft"));
    EXPECT_FALSE(PREF_bAvoid);
    EXPECT_EQ(simhost::MenuItemCheck("Plugins/Tarvelo/Stop for my aircraft"), xplm_Menu_Unchecked);
    EXPECT_THAT(simhost::LogText(), HasSubstr("[INFO] Traffic does not stop for the user's aircraft"));
    simhost::RunFrames(100, 0.1f);
    norths = Norths();
    ASSERT_EQ(norths.size(), 2u);
    EXPECT_GT(norths[0], 47.45);  // both drove on
}

// Stopping switched on from the menu while traffic drives: every car lists the waiting dataref, the one on
// its way before the switch and those that come after it, drawn from the car object loaded before the
// switch. X-Plane binds an object's datarefs when it loads it, so the dataref must exist from the start, not
// from the switch on (TearDown holds misuses at 0).
TEST_F(LiveEditingTest, StoppingSwitchedOnFromTheMenuNeedsNoDatarefTheLoadedObjectsLackAt) {
    Write("Resources/plugins/Tarvelo/Prefs.tvo", "AVOID,FALSE\n");
    Write("Custom Scenery/Road/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Road/objects/car.obj", "I\n800\nOBJ\n");
    Write("Custom Scenery/Road/Objects.tvo",
          "HIGHWAY,objects/car.obj,5,5\nWP,47.4480,8.56,36\nWP,47.4550,8.56,36\n");
    Run();
    simhost::RunFrames(20, 0.1f);
    ASSERT_EQ(simhost::Instances().size(), 1u);
    EXPECT_EQ(simhost::Instances()[0].datarefs.back(), "tvo/anim_obj_waiting");
    ASSERT_TRUE(simhost::PickMenuItem("Plugins/Tarvelo/Stop for my aircraft"));
    ASSERT_TRUE(PREF_bAvoid);
    simhost::RunFrames(60, 0.1f);
    std::vector<simhost::InstanceInfo> instances = simhost::Instances();
    ASSERT_GE(instances.size(), 2u);
    ASSERT_EQ(instances.back().datarefs.size(), 14u);  // giving way at crossings came on with it
    EXPECT_EQ(instances.back().datarefs[12], "tvo/anim_obj_waiting");
    EXPECT_EQ(instances.back().datarefs[13], "tvo/anim_obj_waiting_for");
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

// Names under sim/ are X-Plane's: a package that declares one gets an error naming the line, and nothing is
// registered (a registration would be a misuse, and its writes would reach nothing in the simulator).
TEST_F(LiveEditingTest, APackageDeclaringANameUnderSimIsToldAndRegistersNothing) {
    Field("0\n47.52\n47.41\n8.62\n8.49\nACTIVEDREF,sim/time/paused\n");
    Write("Custom Scenery/Field/Datarefs.tvo",
          "DREF,tvo/test/a\nDREF,sim/graphics/scenery/sun_pitch_degrees\nDREF,sim/time/paused,1\n");
    Run();
    const std::string init = Path("Custom Scenery/Field/Init.tvo");
    const std::string datarefs = Path("Custom Scenery/Field/Datarefs.tvo");
    EXPECT_THAT(simhost::LogText(),
                HasSubstr("[ERROR] " + init + ":6: ACTIVEDREF: sim/time/paused is a name of X-Plane's own"));
    EXPECT_THAT(simhost::LogText(),
                HasSubstr("[ERROR] " + datarefs +
                          ":2: DREF: sim/graphics/scenery/sun_pitch_degrees is a name of X-Plane's own"));
    EXPECT_THAT(simhost::LogText(), HasSubstr("[ERROR] " + datarefs + ":3: DREF: sim/time/paused is"));
    EXPECT_TRUE(simhost::HasDataref("tvo/test/a"));
    EXPECT_FALSE(simhost::HasDataref("sim/graphics/scenery/sun_pitch_degrees"));
    EXPECT_EQ(simhost::DatarefTypes("sim/time/paused"),
              xplmType_Int);  // the simulator's own, not one of ours
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

}  // namespace
