// The stand-in simulator as a whole: log, paths, features, Reset and counts, and the plugin driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

// An instance without datarefs still gets a list: one holding only its end.
const char* kNoDatarefs[] = {nullptr};

// These tests look at the simulator across its parts: log, root folder, features, handle tables
// and the effect of Reset on all of them. The log file is set apart from Reset, so it is put back
// both before and after each test, which keeps a test that failed halfway from leaving its file in
// use for the next one.
class SimHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        simhost::SetLogFile("");
    }
    void TearDown() override { simhost::SetLogFile(""); }
};

// The in-memory log receives all four lines, while the file gets just the two written between the
// SetLogFile calls. Lines logged before the file was named are not copied into it later.
TEST_F(SimHostTest, DebugStringsGoToTheLogAndToTheLogFileWhenAsked) {
    TempDir dir;
    XPLMDebugString("before the file\n");
    const std::string path = (dir.Path() / "Log.txt").string();
    simhost::SetLogFile(path);
    XPLMDebugString("Tarvelo: one\n");
    XPLMDebugString("Tarvelo: two\n");
    simhost::SetLogFile("");
    XPLMDebugString("after the file\n");
    EXPECT_EQ(simhost::LogText(), "before the file\nTarvelo: one\nTarvelo: two\nafter the file\n");
    EXPECT_EQ(ReadFile(path), "Tarvelo: one\nTarvelo: two\n");
    simhost::ClearLog();
    EXPECT_EQ(simhost::LogText(), "");
}

TEST_F(SimHostTest, SystemPathAlwaysEndsWithASlash) {
    // The root folder outlives Reset, so the test has to put it back itself or later tests would
    // run with a changed root.
    const std::string saved = simhost::RootPath();
    char buffer[512];
    // One root lacks the final slash and the other has it; both must give the same path, with the
    // slash neither missing nor doubled.
    for (const std::string root : {"/opt/X-Plane 12", "/opt/X-Plane 12/"}) {
        simhost::SetRootPath(root);
        // Filled with a visible character, so a missing terminator would spoil the comparison
        // instead of being hidden by zeros left in the buffer.
        std::memset(buffer, 'x', sizeof(buffer));
        XPLMGetSystemPath(buffer);
        EXPECT_STREQ(buffer, "/opt/X-Plane 12/");
    }
    // A root too long for the caller's buffer is cut, never written past it, and flagged.
    simhost::SetRootPath("/" + std::string(600, 'r'));
    // Larger than the 512 bytes a caller would provide, so that a write beyond that limit lands in
    // memory the test owns and can be seen.
    std::vector<char> guarded(600, 'g');
    XPLMGetSystemPath(guarded.data());
    // 511 characters and the terminator fill indexes 0 to 511. Index 512 is the first one past the
    // limit and must still hold its 'g'.
    EXPECT_EQ(std::strlen(guarded.data()), 511u);
    EXPECT_EQ(guarded[512], 'g');
    // Just the cut path is flagged; the two calls that fitted add nothing.
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    simhost::SetRootPath(saved);
    EXPECT_STREQ(XPLMGetDirectorySeparator(), "/");
}

TEST_F(SimHostTest, FeaturesAreRememberedUntilReset) {
    XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 1);
    EXPECT_TRUE(simhost::FeatureEnabled("XPLM_USE_NATIVE_PATHS"));
    XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 0);
    EXPECT_FALSE(simhost::FeatureEnabled("XPLM_USE_NATIVE_PATHS"));
    // Switched on again so that Reset has something to clear; after the 0 above, the last check
    // would pass without it.
    XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 1);
    simhost::Reset();
    EXPECT_FALSE(simhost::FeatureEnabled("XPLM_USE_NATIVE_PATHS"));
}

// Asks to be called again on the next frame, so the number of calls equals the number of frames
// once it is scheduled.
float Loop(float, float, int, void*) {
    return -1.0f;
}
double ReadD(void*) {
    return 1.0;
}

// Every kind of handle shows in the counts, and Reset forgets them all but keeps the root folder.
TEST_F(SimHostTest, DestroyedInstancesAndProbesStayRefusedOnceTheirTableMovesOn) {
    // The first two of three instances (and probes) are destroyed, which lets the tables drop them: their
    // handles must still be refused, and the third keeps its number and works.
    simhost::SetRootPath(TestDataPath("simhost/xplane").string());
    XPLMObjectRef object = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
    std::vector<XPLMInstanceRef> instances;
    std::vector<XPLMProbeRef> probes;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(XPLMCreateInstance(object, kNoDatarefs));
        probes.push_back(XPLMCreateProbe(xplm_ProbeY));
    }
    for (int i = 0; i < 2; ++i) {
        XPLMDestroyInstance(instances[i]);
        XPLMDestroyProbe(probes[i]);
    }
    XPLMDrawInfo_t pose{sizeof(XPLMDrawInfo_t), 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f};
    XPLMInstanceSetPosition(instances[0], &pose, nullptr);
    XPLMDestroyInstance(instances[1]);
    XPLMProbeInfo_t info{};
    info.structSize = sizeof(XPLMProbeInfo_t);
    EXPECT_EQ(XPLMProbeTerrainXYZ(probes[0], 0.0f, 0.0f, 0.0f, &info), xplm_ProbeError);
    XPLMDestroyProbe(probes[1]);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 4);

    XPLMInstanceSetPosition(instances[2], &pose, nullptr);
    EXPECT_EQ(XPLMProbeTerrainXYZ(probes[2], 0.0f, 0.0f, 0.0f, &info), xplm_ProbeHitTerrain);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 4);
    std::vector<simhost::InstanceInfo> live = simhost::Instances();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, 3u);
    EXPECT_EQ(live[0].pose.x, 1.0f);
    XPLMDestroyInstance(instances[2]);
    XPLMDestroyProbe(probes[2]);
    XPLMUnloadObject(object);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

TEST_F(SimHostTest, UnloadedObjectsAndDestroyedLoopsStayRefusedOnceDroppedFromTheirTables) {
    // The first two of three objects are unloaded and the first two of three loops destroyed, which drops
    // them from their tables: their handles must still be refused, and the third of each keeps its number
    // and works.
    simhost::SetRootPath(TestDataPath("simhost/xplane").string());
    std::vector<XPLMObjectRef> objects;
    std::vector<XPLMFlightLoopID> loops;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj"));
        XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), xplm_FlightLoop_Phase_BeforeFlightModel,
                                      Loop, nullptr};
        loops.push_back(XPLMCreateFlightLoop(&params));
        XPLMScheduleFlightLoop(loops.back(), -1.0f, 1);
    }
    for (int i = 0; i < 2; ++i) {
        XPLMUnloadObject(objects[i]);
        XPLMDestroyFlightLoop(loops[i]);
    }
    EXPECT_EQ(XPLMCreateInstance(objects[0], nullptr), nullptr);
    XPLMUnloadObject(objects[1]);
    EXPECT_EQ(simhost::GetCounts().objectMisuses, 2);
    XPLMScheduleFlightLoop(loops[0], -1.0f, 1);
    XPLMDestroyFlightLoop(loops[1]);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 2);

    XPLMInstanceRef instance = XPLMCreateInstance(objects[2], kNoDatarefs);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(simhost::Instances().at(0).objectPath.find("house.obj"), std::string::npos);
    simhost::RunFrames(2, 0.1f);
    std::vector<simhost::FlightLoopInfo> live = simhost::FlightLoops();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].id, 3u);
    EXPECT_EQ(live[0].calls, 2);
    EXPECT_EQ(simhost::GetCounts().objectMisuses + simhost::GetCounts().apiMisuses, 4);
    XPLMDestroyInstance(instance);
    XPLMUnloadObject(objects[2]);
    XPLMDestroyFlightLoop(loops[2]);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

TEST_F(SimHostTest, CountsCoverEveryHandleAndResetForgetsEverything) {
    simhost::SetRootPath(TestDataPath("simhost/xplane").string());
    XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), 0, Loop, nullptr};
    XPLMFlightLoopID loop = XPLMCreateFlightLoop(&params);
    XPLMScheduleFlightLoop(loop, -1.0f, 1);
    XPLMDataRef dataref = XPLMRegisterDataAccessor("tvo/counted", xplmType_Double, 0, nullptr, nullptr,
                                                   nullptr, nullptr, ReadD, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    XPLMRegisterCommandHandler(
        XPLMFindCommand("sim/operation/contact_atc_ptt"),
        [](XPLMCommandRef, XPLMCommandPhase, void*) { return 1; }, 1, nullptr);
    XPLMObjectRef object = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
    XPLMInstanceRef instance = XPLMCreateInstance(object, kNoDatarefs);
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    simhost::AddSimDataref("test/extra", xplmType_Int, 3);
    const char* const kLatitude = "sim/flightmodel/position/latitude";
    simhost::SetDataref(kLatitude, 47.5);
    ASSERT_EQ(XPLMGetDatad(XPLMFindDataRef(kLatitude)), 47.5);
    XPLMEnableFeature("XPLM_USE_NATIVE_PATHS", 1);
    XPLMDebugString("line\n");
    simhost::SetTerrainElevation(250.0);
    simhost::FaultSwitches().terrainIsNaN = true;
    simhost::RunFrames(2, 0.5f);

    simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.flightLoopsLive, 1);
    EXPECT_EQ(counts.accessorsLive, 1);
    EXPECT_EQ(counts.commandHandlersLive, 1);
    EXPECT_EQ(counts.objectsLive, 1);
    EXPECT_EQ(counts.instancesLive, 1);
    EXPECT_EQ(counts.probesLive, 1);
    EXPECT_EQ(counts.LiveHandles(), 6);

    simhost::Reset();
    counts = simhost::GetCounts();
    EXPECT_EQ(counts.LiveHandles(), 0);
    EXPECT_EQ(counts.flightLoopsCreated, 0);
    EXPECT_EQ(simhost::LogText(), "");
    EXPECT_FALSE(simhost::HasDataref("test/extra"));
    EXPECT_FALSE(simhost::HasDataref("tvo/counted"));
    EXPECT_EQ(simhost::FindDataRefCalls(kLatitude), 0);
    EXPECT_EQ(XPLMGetDatad(XPLMFindDataRef(kLatitude)), 0.0) << "the simulator's own dataref, fresh";
    EXPECT_EQ(simhost::ElapsedSeconds(), 0.0);
    EXPECT_EQ(simhost::FrameNumber(), 0);
    EXPECT_EQ(simhost::GetDataref("sim/time/total_running_time_sec"), 0.0);
    EXPECT_FALSE(simhost::FaultSwitches().terrainIsNaN);
    EXPECT_TRUE(simhost::Instances().empty());
    EXPECT_TRUE(simhost::FlightLoops().empty());
    EXPECT_EQ(simhost::CommandHandlerCount("sim/operation/contact_atc_ptt"), 0);
    EXPECT_EQ(simhost::RootPath(), TestDataPath("simhost/xplane").string() + "/");

    // Handles from before the reset are refused, never used.
    XPLMDestroyFlightLoop(loop);
    EXPECT_EQ(XPLMGetDatad(dataref), 0.0);
    XPLMDestroyInstance(instance);
    XPLMDestroyProbe(probe);
    XPLMUnloadObject(object);
    counts = simhost::GetCounts();
    EXPECT_EQ(counts.apiMisuses, 4);
    EXPECT_EQ(counts.objectMisuses, 1);
    EXPECT_EQ(counts.objectsUnloaded, 0);
}

// ---- Plugin driver ---------------------------------------------------------------------------------------
struct FakePlugin {
    // Each entry point adds one line, so a single comparison checks which calls were made and in
    // what order.
    std::vector<std::string> vctCalls;
    int intStartResult = 1;
    int intEnableResult = 1;
    bool bBuffersWereZero = false;
    bool bFillWithoutTerminator = false;
};
// The plugin entry points have no context argument, so they find their test's FakePlugin through
// this pointer. It must be set before a driver calls any of them.
FakePlugin* g_fake = nullptr;

// Reads exactly 256 bytes, so the buffer must be at least that long.
bool AllZero(const char* buffer) {
    for (int i = 0; i < 256; ++i) {
        if (buffer[i] != 0) {
            return false;
        }
    }
    return true;
}

int FakeStart(char* name, char* sig, char* desc) {
    g_fake->vctCalls.push_back("start");
    // Checked before anything is written, since the copies below would make the answer
    // meaningless.
    g_fake->bBuffersWereZero = AllZero(name) && AllZero(sig) && AllZero(desc);
    if (g_fake->bFillWithoutTerminator) {
        // Fills the whole buffer and leaves no room for a terminator, which is how a careless
        // plugin might behave.
        std::memset(name, 'n', 256);
    } else {
        std::strcpy(name, "Tarvelo v1.13.2");
    }
    std::strcpy(sig, "org.example.tarvelo");
    std::strcpy(desc, "Provides things.");
    return g_fake->intStartResult;
}
void FakeStop() {
    g_fake->vctCalls.push_back("stop");
}
int FakeEnable() {
    g_fake->vctCalls.push_back("enable");
    return g_fake->intEnableResult;
}
void FakeDisable() {
    g_fake->vctCalls.push_back("disable");
}
void FakeMessage(XPLMPluginID from, int message, void* param) {
    // Puts sender, message number and whether a parameter came into one line, for example "message
    // 0 104 null".
    g_fake->vctCalls.push_back("message " + std::to_string(from) + " " + std::to_string(message) +
                               (param == nullptr ? " null" : " param"));
}

simhost::PluginEntryPoints FakeEntryPoints() {
    simhost::PluginEntryPoints entry;
    entry.start = FakeStart;
    entry.stop = FakeStop;
    entry.enable = FakeEnable;
    entry.disable = FakeDisable;
    entry.receiveMessage = FakeMessage;
    return entry;
}

// Each test gets a fresh FakePlugin and runs a PluginDriver against it. The drivers are local to
// the test bodies and are gone before TearDown clears the pointer, so none can call an entry point
// while it is null.
class PluginDriverTest : public ::testing::Test {
  protected:
    void SetUp() override { g_fake = &fake; }
    void TearDown() override { g_fake = nullptr; }
    FakePlugin fake;
};

TEST_F(PluginDriverTest, RunsTheLifecycleInOrderAndKeepsTheIdentity) {
    simhost::PluginDriver driver(FakeEntryPoints());
    ASSERT_TRUE(driver.Start());
    EXPECT_TRUE(fake.bBuffersWereZero);
    EXPECT_EQ(driver.Name(), "Tarvelo v1.13.2");
    EXPECT_EQ(driver.Signature(), "org.example.tarvelo");
    EXPECT_EQ(driver.Description(), "Provides things.");
    EXPECT_TRUE(driver.Started());
    driver.Message(XPLM_MSG_SCENERY_LOADED);  // not enabled yet: not delivered
    ASSERT_TRUE(driver.Enable());
    EXPECT_TRUE(driver.Enabled());
    driver.Message(XPLM_MSG_SCENERY_LOADED);
    driver.Message(XPLM_MSG_AIRPORT_LOADED);
    driver.Stop();  // disables first
    EXPECT_FALSE(driver.Enabled());
    EXPECT_FALSE(driver.Started());
    // Message 104 was sent twice but appears once, because the first was sent before enabling.
    // Stop alone produced both "disable" and "stop", in that order.
    EXPECT_EQ(fake.vctCalls, (std::vector<std::string>{"start", "enable", "message 0 104 null",
                                                       "message 0 103 null", "disable", "stop"}));
}

TEST_F(PluginDriverTest, RefusedStartOrEnableIsTracked) {
    fake.intStartResult = 0;
    simhost::PluginDriver refused(FakeEntryPoints());
    EXPECT_FALSE(refused.Start());
    EXPECT_FALSE(refused.Enable());  // a plugin that did not start is never enabled
    // Since the plugin refused to start, Stop must not call its stop entry; the list below holds
    // just "start".
    refused.Stop();
    EXPECT_EQ(fake.vctCalls, (std::vector<std::string>{"start"}));

    // Assigning to the member clears the recorded calls and settings but keeps its address, so
    // g_fake stays valid.
    fake = FakePlugin{};
    fake.intEnableResult = 0;
    simhost::PluginDriver driver(FakeEntryPoints());
    ASSERT_TRUE(driver.Start());
    EXPECT_FALSE(driver.Enable());
    // A refused enable leaves the plugin started, so it can be tried again without another start.
    fake.intEnableResult = 1;
    EXPECT_TRUE(driver.Enable());
    driver.Disable();
    driver.Disable();
    // Both attempts to enable reached the plugin, but the second Disable did not, because the
    // plugin was no longer enabled.
    EXPECT_EQ(fake.vctCalls, (std::vector<std::string>{"start", "enable", "enable", "disable"}));
}

TEST_F(PluginDriverTest, AnUnterminatedNameIsReadWithinItsBuffer) {
    fake.bFillWithoutTerminator = true;
    simhost::PluginDriver driver(FakeEntryPoints());
    driver.Start();
    // All 256 characters are kept and reading ends at the buffer's edge, although no terminator
    // marks the end.
    EXPECT_EQ(driver.Name(), std::string(256, 'n'));
}

// A function newer than the plugin's minimum is found at run time, only where the version reports it; the
// stand-in's own clock only in the mode that lends it. An unknown name is NULL, as in X-Plane.
TEST(SimVersionsTest, FindSymbolOffersWhatTheReportedVersionHas) {
    const struct {
        int version;
        simhost::BudgetClock clock;
        bool autoShift;
        bool modelledClock;
    } kCases[] = {{420, simhost::BudgetClock::Modelled, true, true},
                  {411, simhost::BudgetClock::Modelled, false, true},
                  {420, simhost::BudgetClock::Wall, true, false}};
    for (const auto& c : kCases) {
        simhost::SetXplmVersion(c.version);
        simhost::SetBudgetClock(c.clock);
        int xplane = 0, xplm = 0;
        XPLMHostApplicationID host = 0;
        XPLMGetVersions(&xplane, &xplm, &host);
        EXPECT_EQ(xplm, c.version);
        EXPECT_EQ(host, xplm_Host_XPlane);
        EXPECT_EQ(XPLMFindSymbol("XPLMInstanceSetAutoShift") != nullptr, c.autoShift) << c.version;
        EXPECT_EQ(XPLMFindSymbol(simhost::kModelledClockSymbol) != nullptr, c.modelledClock) << c.version;
        EXPECT_EQ(XPLMFindSymbol("XPLMNoSuchFunction"), nullptr);
    }
    simhost::SetXplmVersion(420);
    simhost::SetBudgetClock(simhost::BudgetClock::Modelled);

    // The clock moves by the modelled costs alone: a probe at least at its nominal cost, a look-up at its
    // own.
    auto clock = reinterpret_cast<std::int64_t (*)()>(XPLMFindSymbol(simhost::kModelledClockSymbol));
    simhost::Reset();
    simhost::SetCallCosts({50.0, 0.0, 0.0});
    const std::int64_t before = clock();
    XPLMFindDataRef("sim/time/total_running_time_sec");
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    XPLMProbeInfo_t info{};
    info.structSize = sizeof info;
    XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info);
    XPLMDestroyProbe(probe);
    EXPECT_EQ(clock() - before, 50000 + static_cast<std::int64_t>(simhost::kNominalProbeMicros * 1000.0));
    simhost::SetCallCosts({});
}

}  // namespace
