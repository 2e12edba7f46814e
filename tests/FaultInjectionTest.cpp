// The plugin when the simulator or the disk lets it down: object loads that give nothing (blocking and
// asynchronous), terrain probes that miss, fail or answer with a height that is not a number, control files
// that cannot be read, a "Custom Scenery" entry that vanishes while the scan looks at it, and symbolic links
// that loop. Each case shows what the author or user gets told, that the other packages carry on, and that
// nothing is left behind at stop.
#include "core/tarvelo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Logging.h"
#include "common/TextFile.h"
#include "core/FatalError.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char* const kObject = "I\n800\nOBJ\n\nPOINT_COUNTS 0 0 0 0\n";
// Town: a static object, a highway that spawns every second, a dataref counting frames, an activity dataref.
const char* const kTownInit = "0\n47.52\n47.41\n8.62\n8.49\nACTIVEDREF,tvo/fault/town_active\n";
const char* const kTownObjects =
    "OBJECT,objects/house.obj,47.45,8.55\n"
    "HIGHWAY,objects/car.obj,1,1\nWP,47.45,8.55,60\nWP,47.451,8.551,60\nWP,47.452,8.551,60\n";
const char* const kTownDatarefs = "DREF,tvo/fault/frames\nVALUE,tvo/fault/frames,tvo/fault/frames,+,1\n";
// Lake: a second package far away, the one that must stay unaffected.
const char* const kLakeInit = "0\n45.52\n45.41\n7.62\n7.49\nACTIVEDREF,tvo/fault/lake_active\n";
const char* const kLakeObjects = "OBJECT,boat.obj,45.45,7.55\n";

class FaultInjectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clean();
        simhost::SetRootPath(root.Path().string());
        fs::create_directories(CustomScenery());
        Write("Custom Scenery/Town/Init.tvo", kTownInit);
        Write("Custom Scenery/Town/objects/house.obj", kObject);
        Write("Custom Scenery/Town/objects/car.obj", kObject);
        Write("Custom Scenery/Town/Objects.tvo", kTownObjects);
        Write("Custom Scenery/Town/Datarefs.tvo", kTownDatarefs);
        Write("Custom Scenery/Lake/Init.tvo", kLakeInit);
        Write("Custom Scenery/Lake/boat.obj", kObject);
        Write("Custom Scenery/Lake/Objects.tvo", kLakeObjects);
    }
    void TearDown() override {
        driver.Stop();
        simhost::RunFrames(10, 0.1f);
        const simhost::Counts c = simhost::GetCounts();
        EXPECT_EQ(c.LiveHandles(), 0) << "handles left after stop";
        EXPECT_EQ(simhost::PendingAsyncLoads(), 0);
        EXPECT_EQ(c.apiMisuses, 0);
        EXPECT_EQ(c.objectMisuses, 0);
        EXPECT_EQ(c.callbackExceptions, 0);
        Clean();
    }
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
        PREF_bPersistentCache = false;
    }

    fs::path CustomScenery() const { return root.Path() / "Custom Scenery"; }
    void Write(const std::string& relative, const std::string& text) { root.Write(relative, text); }
    // Verbose lines reach the log only in debug mode.
    void DebugPrefs() { Write("Resources/plugins/Tarvelo/Prefs.tvo", "DEBUG,TRUE\n"); }

    // Start, enable and the scenery message, the aircraft in the package at (lat, lon).
    void RunAt(double lat, double lon, int intFrames) {
        simhost::SetAircraftPosition(lat, lon);
        simhost::SetViewPosition(lat, lon, 300.0);
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.Enable());
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        simhost::RunFrames(intFrames, 0.1f);
    }
    void RunInTown(int intFrames = 60) { RunAt(47.45, 8.55, intFrames); }

    static std::vector<std::string> LiveObjectFiles() {
        std::vector<std::string> files;
        for (const simhost::InstanceInfo& info : simhost::Instances()) {
            files.push_back(fs::path(info.objectPath).filename().string());
        }
        return files;
    }
    static int CountOf(const std::vector<std::string>& files, const std::string& name) {
        return static_cast<int>(std::count(files.begin(), files.end(), name));
    }
    static std::vector<std::string> PackageNames() {
        std::vector<std::string> names;
        for (const SceneryPackage& package : vctSpEnabledSceneries) {
            names.push_back(fs::path(package.strPath).parent_path().filename().string());
        }
        return names;
    }
    // The other package still comes alive when the aircraft gets there.
    void ExpectLakeWorks() {
        simhost::SetAircraftPosition(45.45, 7.55);
        simhost::RunFrames(4, 0.1f);
        EXPECT_GE(simhost::GetDataref("tvo/fault/lake_active"), 1.0);
        EXPECT_EQ(CountOf(LiveObjectFiles(), "boat.obj"), 1);
    }

    TempDir root;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
};

// ---- The simulator's object loads -------------------------------------------------------------------------

// The plugin never loads blocking, so a simulator whose blocking loads give nothing draws everything.
TEST_F(FaultInjectionTest, NoObjectIsLoadedBlocking) {
    simhost::FaultSwitches().loadObjectReturnsNull = true;
    simhost::SetCallCosts({0.0, 30000.0, 0.0});  // a blocking load would cost its frame 30 ms
    const std::int64_t intCostBefore = simhost::ModelledCostNanos();
    RunInTown();
    simhost::SetCallCosts({});
    EXPECT_LT(simhost::ModelledCostNanos() - intCostBefore, 30000000);  // probes only, no load
    std::vector<std::string> files = LiveObjectFiles();
    EXPECT_EQ(CountOf(files, "house.obj"), 1);
    EXPECT_GT(CountOf(files, "car.obj"), 0);
    EXPECT_THAT(simhost::LogText(), Not(HasSubstr("X-Plane could not load object ")));
}

// Every object loads asynchronously; a completion that brings nothing is reported and the object is never
// drawn (no instance of a null object), while the package's datarefs carry on. Once the simulator loads
// again, the next visit draws them.
TEST_F(FaultInjectionTest, AsynchronousLoadsThatDeliverNothingDrawNothingAndTheNextVisitDoes) {
    simhost::FaultSwitches().asyncLoadDeliversNull = true;
    simhost::SetAsyncLoadDelay(3);
    RunInTown();
    EXPECT_THAT(simhost::LogText(), HasSubstr("X-Plane could not load object "));
    EXPECT_THAT(simhost::LogText(), HasSubstr("car.obj"));
    EXPECT_THAT(simhost::LogText(), HasSubstr("house.obj"));
    EXPECT_TRUE(simhost::Instances().empty());
    EXPECT_GT(simhost::GetDataref("tvo/fault/frames"), 10.0);
    EXPECT_GE(simhost::GetDataref("tvo/fault/town_active"), 1.0);
    EXPECT_FALSE(boolFatalError);

    simhost::FaultSwitches().asyncLoadDeliversNull = false;
    simhost::SetAsyncLoadDelay(1);
    simhost::SetAircraftPosition(0.0, 0.0);
    simhost::RunFrames(3, 0.1f);
    simhost::SetAircraftPosition(47.45, 8.55);
    simhost::RunFrames(30, 0.1f);
    EXPECT_EQ(CountOf(LiveObjectFiles(), "house.obj"), 1)
        << "a temporary cache loads again on the next visit";
    ExpectLakeWorks();
}

// A package left while its loads are still on their way: they arrive after the deactivation, are released
// on arrival and never drawn.
TEST_F(FaultInjectionTest, LoadsArrivingAfterThePackageWasLeftAreReleased) {
    simhost::SetAsyncLoadDelay(20);
    RunInTown(12);
    ASSERT_GT(simhost::PendingAsyncLoads(), 0) << "the highway has asked for its object";
    simhost::SetAircraftPosition(0.0, 0.0);
    simhost::RunFrames(40, 0.1f);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 0);
    EXPECT_TRUE(simhost::Instances().empty());
    EXPECT_EQ(simhost::GetCounts().objectsLive, 0);
    EXPECT_EQ(simhost::GetDataref("tvo/fault/town_active"), 0.0);
}

// ---- Terrain ----------------------------------------------------------------------------------------------

struct TerrainFault {
    const char* name;
    XPLMProbeResult result;
    bool bNaN;
};

class TerrainFaultTest : public FaultInjectionTest, public ::testing::WithParamInterface<TerrainFault> {};

// Whatever the probes answer, routes finish probing, objects move, and every drawn position is a number.
TEST_P(TerrainFaultTest, ObjectsStillMoveAtPositionsThatAreNumbers) {
    simhost::SetTerrainElevation(400.0);
    simhost::FaultSwitches().probeResult = GetParam().result;
    simhost::FaultSwitches().terrainIsNaN = GetParam().bNaN;
    RunInTown(80);
    EXPECT_EQ(simhost::GetDataref("tvo/fault/town_active"), 2.0) << "the routes were probed";
    ASSERT_GT(CountOf(LiveObjectFiles(), "car.obj"), 0);
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        EXPECT_TRUE(info.positioned);
        for (float v : {info.pose.x, info.pose.y, info.pose.z, info.pose.heading, info.pose.pitch}) {
            EXPECT_TRUE(std::isfinite(v)) << info.objectPath;
        }
    }
    EXPECT_FALSE(boolFatalError);
    ExpectLakeWorks();
}

INSTANTIATE_TEST_SUITE_P(Probes, TerrainFaultTest,
                         ::testing::Values(TerrainFault{"Missed", xplm_ProbeMissed, false},
                                           TerrainFault{"Error", xplm_ProbeError, false},
                                           TerrainFault{"NaNHeight", xplm_ProbeHitTerrain, true}),
                         [](const ::testing::TestParamInfo<TerrainFault>& info) { return info.param.name; });

// ---- Files that cannot be read ----------------------------------------------------------------------------

// Something that is not a readable file stands where a control file is expected: a folder, a named pipe
// (which would block the start if it were opened), or a file beyond the size a control file may have. It
// exists, so it is an error line naming it and the reason; an Init.tvo keeps its package from loading, the
// other files are left out. (Permission bits would be the usual way, but the tests may run as root, who
// reads anyway.)
enum class Standing { Folder, Fifo, TooLarge };

struct UnreadableFile {
    const char* name;
    const char* file;  // below "Custom Scenery/Town"
    Standing standing;
    bool bTownLoads;
    const char* message;  // in the log
};

class UnreadableFileTest : public FaultInjectionTest, public ::testing::WithParamInterface<UnreadableFile> {};

TEST_P(UnreadableFileTest, OnlyTheOwningPackageIsAffectedAndTheReasonIsLogged) {
    const UnreadableFile& param = GetParam();
    const fs::path path = CustomScenery() / "Town" / param.file;
    fs::remove(path);
    if (param.standing == Standing::Folder) {
        fs::create_directories(path);
    } else if (param.standing == Standing::Fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
        root.Write(fs::relative(path, root.Path()).string(), "");
        fs::resize_file(path, kMaxTextFileBytes + 1);  // sparse: no disk is used
    }
    RunInTown(20);
    std::vector<std::string> names = PackageNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Town"), param.bTownLoads ? 1 : 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Lake"), 1);
    EXPECT_THAT(simhost::LogText(), HasSubstr(param.message));
    EXPECT_FALSE(boolFatalError);
    ExpectLakeWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Standings, UnreadableFileTest,
    ::testing::Values(
        UnreadableFile{"InitFolder", "Init.tvo", Standing::Folder, false,
                       "Attempting to load in debug mode then skipping... Error: "},
        UnreadableFile{"InitFifo", "Init.tvo", Standing::Fifo, false,
                       "Town/Init.tvo cannot be read: it is a named pipe (FIFO), not a regular file"},
        UnreadableFile{"ObjectsFolder", "Objects.tvo", Standing::Folder, true,
                       "Town/Objects.tvo: the file cannot be read: it is a folder, not a file; the package "
                       "loads without it"},
        UnreadableFile{"ObjectsFifo", "Objects.tvo", Standing::Fifo, true,
                       "Town/Objects.tvo: the file cannot be read: it is a named pipe (FIFO)"},
        UnreadableFile{"ObjectsTooLarge", "Objects.tvo", Standing::TooLarge, true,
                       "Town/Objects.tvo: the file cannot be read: it is larger than 64 MB"},
        UnreadableFile{"DatarefsFolder", "Datarefs.tvo", Standing::Folder, true,
                       "Town/Datarefs.tvo: the file cannot be read: it is a folder, not a file"},
        UnreadableFile{"DatarefsFifo", "Datarefs.tvo", Standing::Fifo, true,
                       "Town/Datarefs.tvo: the file cannot be read: it is a named pipe (FIFO)"},
        UnreadableFile{"PclFolder", "PCL.tvo", Standing::Folder, true,
                       "Town/PCL.tvo: the file cannot be read: it is a folder, not a file"},
        UnreadableFile{"PclFifo", "PCL.tvo", Standing::Fifo, true,
                       "Town/PCL.tvo: the file cannot be read: it is a named pipe (FIFO)"}),
    [](const ::testing::TestParamInfo<UnreadableFile>& info) { return info.param.name; });

// A Packages.tvo that cannot be read abandons that multi-package with its warning (not with a warning about
// a sub-package's Init file, as if the file had held an empty line).
TEST_F(FaultInjectionTest, UnreadablePackagesFileSkipsOnlyThatMultiPackage) {
    fs::create_directories(CustomScenery() / "Multi" / "Packages.tvo");
    RunInTown(5);
    EXPECT_THAT(simhost::LogText(), HasSubstr("Error loading Multi Package TVO files for package " +
                                              (CustomScenery() / "Multi").string() +
                                              ". Skipping... Error: " + (CustomScenery() / "Multi").string() +
                                              "/Packages.tvo cannot be read: it is a folder, not a file"));
    std::vector<std::string> names = PackageNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Town"), 1);
    ExpectLakeWorks();
}

// An unreadable preferences file is reported, leaves the defaults and does not stop the start.
TEST_F(FaultInjectionTest, UnreadablePreferencesFileKeepsTheDefaults) {
    fs::create_directories(root.Path() / "Resources/plugins/Tarvelo/Prefs.tvo");
    RunInTown(5);
    EXPECT_THAT(simhost::LogText(), HasSubstr("Error trying to read TVO Prefs: " +
                                              (root.Path() / "Resources/plugins/Tarvelo/Prefs.tvo").string() +
                                              " cannot be read: it is a folder, not a file"));
    EXPECT_FALSE(PREF_bDebug);
    EXPECT_FALSE(PREF_bUseSimTime);
    EXPECT_EQ(PackageNames().size(), 2u);
}

// With the permission bits as the reason: only meaningful for a user whom they stop.
TEST_F(FaultInjectionTest, ObjectsFileWithoutReadPermissionIsNamedAndReadsAsEmpty) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop reads (the folder cases cover this)";
    }
    fs::permissions(CustomScenery() / "Town" / "Objects.tvo", fs::perms::none);
    RunInTown(20);
    EXPECT_THAT(simhost::LogText(),
                HasSubstr("Town/Objects.tvo: the file cannot be read: Permission denied; the package loads "
                          "without it"));
    EXPECT_TRUE(simhost::Instances().empty());
    EXPECT_EQ(PackageNames().size(), 2u);
    ExpectLakeWorks();
}

// ---- The scan ---------------------------------------------------------------------------------------------

struct VanishingPoint {
    const char* name;
    const char* logText;  // the line after which the folder disappears
};

class VanishingEntryTest : public FaultInjectionTest, public ::testing::WithParamInterface<VanishingPoint> {};

// The listing named the folder, and then it is gone: while it is being checked, or just as its package is
// being read. The scan goes on, and the vanished folder never draws anything.
TEST_P(VanishingEntryTest, TheScanGoesOnWithoutIt) {
    Write("Custom Scenery/Vanish/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Vanish/box.obj", kObject);
    Write("Custom Scenery/Vanish/Objects.tvo", "OBJECT,box.obj,47.45,8.55\n");
    DebugPrefs();
    const fs::path vanish = CustomScenery() / "Vanish";
    const std::string strTrigger = std::string(GetParam().logText) + vanish.string();
    int intVanished = 0;
    simhost::FaultSwitches().onLog = [&](const std::string& text) {
        if (text.find(strTrigger) != std::string::npos) {
            fs::remove_all(vanish);
            ++intVanished;
        }
    };
    RunInTown(20);
    simhost::FaultSwitches().onLog = nullptr;
    ASSERT_EQ(intVanished, 1);
    std::vector<std::string> names = PackageNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Town"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Lake"), 1);
    EXPECT_EQ(CountOf(LiveObjectFiles(), "box.obj"), 0);
    EXPECT_EQ(CountOf(LiveObjectFiles(), "house.obj"), 1);
    ExpectLakeWorks();
}

INSTANTIATE_TEST_SUITE_P(Scan, VanishingEntryTest,
                         ::testing::Values(VanishingPoint{"WhileChecked", "LoadSceneries: Checking folder "},
                                           VanishingPoint{"WhileLoading", "Loading TVO files for package "}),
                         [](const ::testing::TestParamInfo<VanishingPoint>& info) {
                             return info.param.name;
                         });

// ---- Failures inside callbacks
// -----------------------------------------------------------------------------

struct CallbackFailure {
    const char* name;
    const char* logText;   // the line whose writing fails, inside the callback
    const char* reported;  // what the log says afterwards
};

// The text of the next log line that fails to be written (empty: none). The simulator's own log never
// fails its caller, so the failure comes from a log sink of the plugin's logger, installed once for the
// process and inert while the text is empty.
std::string& FailingLogText() {
    static std::string strText;
    return strText;
}

void FailNextLogLineWith(const std::string& text) {
    static bool bInstalled = false;
    if (!bInstalled) {
        Logger.AddLogFunction(
            [](std::string, std::string message) {
                std::string& strTrigger = FailingLogText();
                if (!strTrigger.empty() && message.find(strTrigger) != std::string::npos) {
                    strTrigger.clear();
                    throw std::runtime_error("the log could not be written");
                }
            },
            1 | 2 | 4 | 8 | 16);
        bInstalled = true;
    }
    FailingLogText() = text;
}

class CallbackFailureTest : public FaultInjectionTest,
                            public ::testing::WithParamInterface<CallbackFailure> {};

// A callback without a message of its own for a failure still says what failed: the error never reaches the
// simulator, and the plugin goes on.
TEST_P(CallbackFailureTest, IsLoggedWithItsReasonAndThePluginGoesOn) {
    Write("Custom Scenery/Town/PCL.tvo", "FREQ,12345\nDREF,tvo/fault/lights\nLOCLICKS,1\n");
    simhost::SetDataref("sim/cockpit2/radios/actuators/com1_frequency_hz", 12345.0);
    DebugPrefs();
    FailNextLogLineWith(GetParam().logText);
    RunInTown(20);
    simhost::PressCommand("tvo/ptt_for_lights");
    simhost::RunFrames(5, 0.1f);
    const bool bFailed = FailingLogText().empty();
    FailingLogText().clear();
    ASSERT_TRUE(bFailed);
    EXPECT_THAT(simhost::LogText(),
                HasSubstr(std::string(GetParam().reported) + ": the log could not be written"));
    EXPECT_FALSE(boolFatalError);
    EXPECT_GT(CountOf(LiveObjectFiles(), "car.obj"), 0);
    ExpectLakeWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, CallbackFailureTest,
    ::testing::Values(CallbackFailure{"ObjectLoadCompletion", "Async loading of obj finished for obj: ",
                                      "An error occurred in an object load completion"},
                      CallbackFailure{"PushToTalk", "PTT Callback called",
                                      "An error occurred in the push-to-talk handler"}),
    [](const ::testing::TestParamInfo<CallbackFailure>& info) { return info.param.name; });

// Links that point at themselves or at each other cannot be followed: each is reported with its path and
// skipped; the real packages load.
TEST_F(FaultInjectionTest, SymbolicLinkLoopsAreReportedAndSkipped) {
    fs::create_directory_symlink("Self", CustomScenery() / "Self");
    fs::create_directory_symlink("PingB", CustomScenery() / "PingA");
    fs::create_directory_symlink("PingA", CustomScenery() / "PingB");
    RunInTown(5);
    const std::string& log = simhost::LogText();
    for (const char* name : {"Self", "PingA", "PingB"}) {
        EXPECT_THAT(log, HasSubstr("Error checking last package for TVO files. Skipping... Error: ")) << name;
        EXPECT_THAT(log, HasSubstr(" path1: " + (CustomScenery() / name).string())) << name;
    }
    EXPECT_EQ(PackageNames().size(), 2u);
    EXPECT_EQ(CountOf(LiveObjectFiles(), "house.obj"), 1);
    ExpectLakeWorks();
}

}  // namespace
