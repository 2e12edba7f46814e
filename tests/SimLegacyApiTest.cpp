// The stand-in simulator hosting plugins written for X-Plane 11: draw callbacks and XPLMDrawObjects, the old
// flight-loop API, array datarefs, the aircraft list, and several plugins side by side with their own ids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "simhost/XPLMLegacy.h"
#include "support/TestData.h"

namespace {

const std::string kRoot = TestDataPath("simhost/xplane").string() + "/";
const char* const kHouse = "Custom Scenery/C_NoLibrary/house.obj";

class SimLegacyApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        simhost::SetRootPath(kRoot);
    }
};

std::vector<std::string> gEvents;

int DrawLogger(XPLMDrawingPhase phase, int before, void* refcon) {
    gEvents.push_back(std::to_string(phase) + (before ? "b" : "a") + static_cast<const char*>(refcon));
    return 1;
}

float LoopLogger(float, float, int, void* refcon) {
    gEvents.push_back(static_cast<const char*>(refcon));
    return -1.0f;
}

TEST_F(SimLegacyApiTest, DrawCallbacksRunAfterTheFlightLoopsInPhaseOrderBeforeCallbacksFirst) {
    gEvents.clear();
    char loop[] = "loop";
    char one[] = "1";
    char two[] = "2";
    XPLMRegisterFlightLoopCallback(LoopLogger, -1.0f, loop);
    // Registered out of order on purpose: the phase decides, then before over after, then registration.
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_Window, 0, one), 1);
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_Objects, 0, one), 1);
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_Objects, 1, two), 1);
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_Objects, 1, one), 1);
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_FirstScene, 0, one), 1);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"loop", "0a1", "20b2", "20b1", "20a1", "50a1"}));

    // The map phases are gone from X-Plane 11: refused, as the SDK answers, without a misuse. A second
    // registration with the same refcon could not be told apart from the first: refused and counted.
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, 100, 0, one), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    EXPECT_EQ(XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_Objects, 1, one), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);

    EXPECT_EQ(simhost::GetCounts().drawCallbacksLive, 5);
    for (const auto& c : {std::make_pair(xplm_Phase_Window, 0), std::make_pair(xplm_Phase_Objects, 0),
                          std::make_pair(xplm_Phase_FirstScene, 0)}) {
        EXPECT_EQ(XPLMUnregisterDrawCallback(DrawLogger, c.first, c.second, one), 1);
    }
    EXPECT_EQ(XPLMUnregisterDrawCallback(DrawLogger, xplm_Phase_Objects, 1, one), 1);
    EXPECT_EQ(XPLMUnregisterDrawCallback(DrawLogger, xplm_Phase_Objects, 1, one), 0);  // already gone
    EXPECT_EQ(XPLMUnregisterDrawCallback(DrawLogger, xplm_Phase_Objects, 1, two), 1);
    XPLMUnregisterFlightLoopCallback(LoopLogger, loop);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
}

// A callback that unregisters itself and another one of the same phase: neither is called again.
char gSelfRef[] = "self";
char gOtherRef[] = "other";
int SelfRemoving(XPLMDrawingPhase phase, int before, void* refcon) {
    DrawLogger(phase, before, refcon);
    XPLMUnregisterDrawCallback(SelfRemoving, phase, before, gSelfRef);
    XPLMUnregisterDrawCallback(DrawLogger, phase, before, gOtherRef);
    return 1;
}

TEST_F(SimLegacyApiTest, ACallbackUnregisteredWhileDrawingIsNotCalledAgain) {
    gEvents.clear();
    XPLMRegisterDrawCallback(SelfRemoving, xplm_Phase_Objects, 0, gSelfRef);
    XPLMRegisterDrawCallback(DrawLogger, xplm_Phase_Objects, 0, gOtherRef);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"20aself"}));
    EXPECT_EQ(simhost::DrawCallbackCount(), 0);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);
}

struct DrawCase {
    const char* what;
    XPLMDrawingPhase phase;  // 0 with inCallback false: drawn outside any callback
    bool inCallback;
    bool nullObject;
    int count;
    bool nullLocations;
    float x;
    int drawn;  // poses recorded
    int apiMisuses;
    int objectMisuses;
};

XPLMObjectRef gObject = nullptr;
const DrawCase* gCase = nullptr;

void DrawTheCase() {
    XPLMDrawInfo_t poses[2] = {};
    for (XPLMDrawInfo_t& pose : poses) {
        pose.structSize = sizeof(pose);
        pose.x = gCase->x;
        pose.heading = 90.0f;
    }
    poses[1].z = 5.0f;
    XPLMDrawObjects(gCase->nullObject ? nullptr : gObject, gCase->count,
                    gCase->nullLocations ? nullptr : poses, 0, 0);
}

int DrawCaseCallback(XPLMDrawingPhase, int, void*) {
    DrawTheCase();
    return 1;
}

TEST_F(SimLegacyApiTest, DrawObjectsRecordsPosesOnlyWhereTheSdkAllowsDrawing) {
    const float nan = std::nanf("");
    const DrawCase cases[] = {
        {"two poses in the objects phase", xplm_Phase_Objects, true, false, 2, false, 1.0f, 2, 0, 0},
        {"no pose", xplm_Phase_Objects, true, false, 0, true, 1.0f, 0, 0, 0},
        {"outside any draw callback", 0, false, false, 2, false, 1.0f, 0, 1, 0},
        {"in a 2-D phase", xplm_Phase_Window, true, false, 2, false, 1.0f, 0, 1, 0},
        {"a null object", xplm_Phase_Objects, true, true, 2, false, 1.0f, 0, 0, 1},
        {"poses but no array", xplm_Phase_Objects, true, false, 2, true, 1.0f, 0, 1, 0},
        {"a negative count", xplm_Phase_Objects, true, false, -1, false, 1.0f, 0, 1, 0},
        {"a pose not a number", xplm_Phase_Objects, true, false, 2, false, nan, 0, 2, 0},
    };
    for (const DrawCase& c : cases) {
        simhost::Reset();
        simhost::SetRootPath(kRoot);
        gObject = XPLMLoadObject(kHouse);
        ASSERT_NE(gObject, nullptr);
        gCase = &c;
        if (c.inCallback) {
            XPLMRegisterDrawCallback(DrawCaseCallback, c.phase, 1, nullptr);
            simhost::RunFrame(0.1f);
        } else {
            DrawTheCase();
        }
        const std::vector<simhost::DrawnObject> drawn = simhost::DrawnObjects();
        EXPECT_EQ(static_cast<int>(drawn.size()), c.drawn) << c.what;
        EXPECT_EQ(simhost::GetCounts().apiMisuses, c.apiMisuses) << c.what;
        EXPECT_EQ(simhost::GetCounts().objectMisuses, c.objectMisuses) << c.what;
        if (c.drawn == 2) {
            EXPECT_EQ(drawn[1].objectPath, kRoot + kHouse);
            EXPECT_FLOAT_EQ(drawn[1].pose.z, 5.0f);
            EXPECT_FLOAT_EQ(drawn[1].pose.heading, 90.0f);
        }
    }
}

int gCalls = 0;
float gNext = -1.0f;
float Counting(float, float, int, void*) {
    ++gCalls;
    return gNext;
}
float Unregistering(float, float, int, void* refcon) {
    ++gCalls;
    XPLMUnregisterFlightLoopCallback(Unregistering, refcon);  // the SDK says: never from inside
    return -1.0f;
}

TEST_F(SimLegacyApiTest, OldFlightLoopsRunOnTheSameMachineryAndKeepTheSdkRules) {
    gCalls = 0;
    gNext = -1.0f;
    XPLMRegisterFlightLoopCallback(Counting, 0.25f, nullptr);  // first call a quarter second from now
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(gCalls, 0);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(gCalls, 1);
    simhost::RunFrames(3, 0.1f);  // then every frame, as it returned -1
    EXPECT_EQ(gCalls, 4);
    XPLMSetFlightLoopCallbackInterval(Counting, 0.0f, 1, nullptr);  // inactive, still registered
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(gCalls, 4);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);

    // The pair names the loop: a second registration, an unknown pair and a loop gone already are misuses.
    int other = 0;
    XPLMRegisterFlightLoopCallback(Counting, -1.0f, nullptr);
    XPLMSetFlightLoopCallbackInterval(Counting, -1.0f, 1, &other);
    XPLMUnregisterFlightLoopCallback(Counting, nullptr);
    XPLMUnregisterFlightLoopCallback(Counting, nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 3);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);

    // Unregistered from inside its own callback: counted, and never called again.
    gCalls = 0;
    XPLMRegisterFlightLoopCallback(Unregistering, -1.0f, nullptr);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 4);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

// ---- Two plugins side by side ---------------------------------------------------------------------------
struct Seen {
    XPLMPluginID myIdAtStart = 0;
    std::vector<std::string> messages;  // "from:message"
    int loopCalls = 0;
};
Seen gSeen[2];
XPLMDataRef gDataref[2] = {};

template <int N>
struct TwinPlugin {
    static float Loop(float, float, int, void*) {
        ++gSeen[N].loopCalls;
        if (N == 1) {
            XPLMDestroyFlightLoop(nullptr);  // a fault of the second plugin's own
        }
        return -1.0f;
    }
    static int MyId(void*) { return XPLMGetMyID(); }
    static int Start(char* name, char* sig, char* desc) {
        std::strcpy(name, N == 0 ? "First" : "Second");
        std::strcpy(sig, N == 0 ? "test.first" : "test.second");
        std::strcpy(desc, "a twin");
        gSeen[N].myIdAtStart = XPLMGetMyID();
        XPLMRegisterFlightLoopCallback(Loop, -1.0f, nullptr);
        gDataref[N] = XPLMRegisterDataAccessor(N == 0 ? "test/first/id" : "test/second/id", xplmType_Int, 0,
                                               MyId, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return 1;
    }
    static void Stop() {
        XPLMUnregisterFlightLoopCallback(Loop, nullptr);
        XPLMUnregisterDataAccessor(gDataref[N]);
    }
    static int Enable() { return 1; }
    static void Disable() {}
    static void Receive(XPLMPluginID from, int message, void*) {
        gSeen[N].messages.push_back(std::to_string(from) + ":" + std::to_string(message));
        if (N == 0 && message == 104) {
            XPLMSendMessageToPlugin(XPLMFindPluginBySignature("test.second"), 0x12345, nullptr);
        }
    }
    static simhost::PluginEntryPoints Entry() { return {Start, Stop, Enable, Disable, Receive}; }
};

TEST_F(SimLegacyApiTest, PluginsSideBySideHaveTheirOwnIdsMessagesCallbacksAndShares) {
    gSeen[0] = Seen{};
    gSeen[1] = Seen{};
    simhost::PluginDriver first(TwinPlugin<0>::Entry(), "/plugins/First/64/lin.xpl");
    simhost::PluginDriver second(TwinPlugin<1>::Entry(), "/plugins/Second/64/lin.xpl");
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(gSeen[0].myIdAtStart, 1);
    EXPECT_EQ(gSeen[1].myIdAtStart, 2);
    EXPECT_EQ(XPLMGetMyID(), XPLM_NO_PLUGIN_ID);  // the test itself is no plugin
    char name[256], path[256], sig[256], desc[256];
    XPLMGetPluginInfo(2, name, path, sig, desc);
    EXPECT_STREQ(name, "Second");
    EXPECT_STREQ(path, "/plugins/Second/64/lin.xpl");
    EXPECT_STREQ(sig, "test.second");
    EXPECT_STREQ(desc, "a twin");
    XPLMGetPluginInfo(2, nullptr, nullptr, nullptr, nullptr);  // every buffer may be null
    EXPECT_EQ(XPLMFindPluginBySignature("test.first"), 1);
    // An accessor runs as the plugin that registered it, whoever reads it.
    EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef("test/second/id")), 2);
    EXPECT_EQ(XPLMGetDatai(XPLMFindDataRef("test/first/id")), 1);

    // Only enabled plugins receive messages and get their callbacks called.
    ASSERT_TRUE(first.Enable());
    first.Message(104);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(gSeen[0].messages, (std::vector<std::string>{"0:104"}));
    EXPECT_TRUE(gSeen[1].messages.empty());
    EXPECT_EQ(gSeen[0].loopCalls, 2);
    EXPECT_EQ(gSeen[1].loopCalls, 0);

    ASSERT_TRUE(second.Enable());
    first.Message(104);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(gSeen[1].messages, (std::vector<std::string>{"1:74565"}));  // from the first plugin
    EXPECT_EQ(gSeen[1].loopCalls, 2);

    second.Stop();
    first.Stop();
    const std::vector<simhost::HostedPluginInfo> plugins = simhost::HostedPlugins();
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0].Misuses(), 0);
    EXPECT_EQ(plugins[1].apiMisuses, 2);  // its loop's two faulty calls are its own
    EXPECT_EQ(plugins[0].liveHandles, 0);
    EXPECT_EQ(plugins[1].liveHandles, 0);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

// ---- Array datarefs and the aircraft list ---------------------------------------------------------------
int ReadTwoInts(void*, int* out, int offset, int max) {
    if (out == nullptr) {
        return 2;
    }
    int copied = 0;
    for (int i = offset; i < 2 && copied < max; ++i) {
        out[copied++] = 40 + i;
    }
    return copied;
}

TEST_F(SimLegacyApiTest, ArrayDatarefsGiveTheirSizeAndTheValuesAsked) {
    XPLMDataRef gear = XPLMFindDataRef("sim/aircraft/parts/acf_gear_deploy");
    ASSERT_NE(gear, nullptr);
    float values[12] = {};
    EXPECT_EQ(XPLMGetDatavf(gear, nullptr, 0, 0), 10);
    EXPECT_EQ(XPLMGetDatavf(gear, values, 8, 5), 2);  // only two are left from 8
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    EXPECT_EQ(XPLMGetDatavf(gear, values, 12, 5), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    EXPECT_EQ(XPLMGetDatavf(gear, values, -1, 5), 0);  // a negative offset
    EXPECT_EQ(XPLMGetDatavi(gear, nullptr, 0, 0), 0);  // not an int array
    EXPECT_EQ(XPLMGetDatavf(XPLMFindDataRef("sim/graphics/view/view_x"), nullptr, 0, 0), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 3);

    XPLMDataRef own = XPLMRegisterDataAccessor("test/ints", xplmType_IntArray, 0, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, ReadTwoInts, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
    int ints[2] = {};
    EXPECT_EQ(XPLMGetDatavi(own, nullptr, 0, 0), 2);
    EXPECT_EQ(XPLMGetDatavi(own, ints, 1, 2), 1);
    EXPECT_EQ(ints[0], 41);
    XPLMUnregisterDataAccessor(own);
    EXPECT_EQ(XPLMGetDatavi(own, ints, 0, 2), 0);  // orphaned
}

TEST_F(SimLegacyApiTest, TheAircraftListHoldsTheUsersAircraftAndNineteenEmptySlots) {
    int total = 0, active = 0;
    XPLMPluginID controller = 0;
    XPLMCountAircraft(&total, &active, &controller);
    EXPECT_EQ(total, 20);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(controller, XPLM_NO_PLUGIN_ID);
    char file[256] = "x", path[512] = "x";
    XPLMGetNthAircraftModel(0, file, path);
    EXPECT_STREQ(file, "Cessna_172SP.acf");
    EXPECT_EQ(std::string(path), kRoot + "Aircraft/Laminar Research/Cessna 172SP/Cessna_172SP.acf");
    XPLMGetNthAircraftModel(19, file, path);
    EXPECT_STREQ(file, "");
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    XPLMGetNthAircraftModel(20, file, path);
    XPLMCountAircraft(&total, nullptr, &controller);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 2);
    ASSERT_NE(XPLMFindDataRef("sim/multiplayer/position/plane19_psi"), nullptr);
    EXPECT_EQ(XPLMFindDataRef("sim/multiplayer/position/plane20_psi"), nullptr);
}

TEST_F(SimLegacyApiTest, TheAircraftsLocalPositionAndVelocityFollowItsLatitudeAndLongitude) {
    simhost::SetLocalReference(47.0, 8.0);
    simhost::SetAircraftPosition(47.0, 8.0);
    simhost::RunFrame(0.5f);
    simhost::SetAircraftPosition(47.0, 8.0001);  // about 7.6 m east
    simhost::RunFrame(0.5f);
    double x = 0.0, y = 0.0, z = 0.0;
    XPLMWorldToLocal(47.0, 8.0001, 0.0, &x, &y, &z);
    EXPECT_DOUBLE_EQ(simhost::GetDataref("sim/flightmodel/position/local_x"), x);
    EXPECT_NEAR(simhost::GetDataref("sim/flightmodel/position/local_vx"), x / 0.5, 1e-3);
    EXPECT_NEAR(simhost::GetDataref("sim/flightmodel/position/local_vz"), 0.0, 1e-3);
}

}  // namespace
