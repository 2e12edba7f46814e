// The comparison of a converted package with the GroundTraffic traffic it came from: reading the routes of
// a GroundTraffic.txt, and the figures of a scene whose answer is known.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "simhost/SimPeerCompare.h"
#include "simhost/XPLMLegacy.h"
#include "support/TestData.h"

using ::testing::HasSubstr;

namespace {

TEST(SimPeerCompareTest, ReadsRoutesTrainsAndHighwaysAndSkipsTheCommands) {
    const std::vector<PeerRoute> routes =
        ReadPeerRoutes(TestDataPath("peers/routes_GroundTraffic.txt").string());
    ASSERT_EQ(routes.size(), 3u);  // the route without waypoints is none
    const struct {
        int line;
        const char* kind;
        std::vector<std::string> objects;
        std::size_t waypoints;
        double lastLon;
    } expected[] = {
        {9, "route", {"objects/tug.obj", "objects/cart.obj"}, 3, -122.29900},
        {20, "route", {"objects/fuel truck.obj"}, 2, -122.29860},
        {27, "highway", {"objects/car.obj", "objects/van.obj"}, 2, -122.29800},
    };
    for (std::size_t i = 0; i < routes.size(); ++i) {
        EXPECT_EQ(routes[i].intLine, expected[i].line) << i;
        EXPECT_EQ(routes[i].strKind, expected[i].kind) << i;
        EXPECT_EQ(routes[i].vctObjects, expected[i].objects) << i;
        ASSERT_EQ(routes[i].vctWaypoints.size(), expected[i].waypoints) << i;
        EXPECT_DOUBLE_EQ(routes[i].vctWaypoints.back().second, expected[i].lastLon) << i;
    }
    EXPECT_THROW(ReadPeerRoutes(TestDataPath("peers/no such file.txt").string()), std::runtime_error);
}

// The peer's traffic as the test sets it: the poses its draw callback draws this frame.
std::vector<XPLMDrawInfo_t> gPeerPoses;
XPLMObjectRef gPeerObject = nullptr;

int DrawPeer(XPLMDrawingPhase, int, void*) {
    XPLMDrawObjects(gPeerObject, static_cast<int>(gPeerPoses.size()), gPeerPoses.data(), 0, 0);
    return 1;
}

XPLMDrawInfo_t At(float x, float z) {
    XPLMDrawInfo_t pose{};
    pose.structSize = sizeof(pose);
    pose.x = x;
    pose.z = z;
    return pose;
}

int PeerStart(char* name, char* sig, char* desc) {
    std::strcpy(name, "Peer");
    std::strcpy(sig, "test.peer");
    desc[0] = '\0';
    return 1;
}
void PeerStop() {}
int PeerEnable() {
    return XPLMRegisterDrawCallback(DrawPeer, xplm_Phase_Objects, 0, nullptr);
}
void PeerDisable() {
    XPLMUnregisterDrawCallback(DrawPeer, xplm_Phase_Objects, 0, nullptr);
}
void PeerReceive(XPLMPluginID, int, void*) {}

// A road 150 m east from the local frame's origin. The peer's ten cars stand on it 10 m apart; our car stands
// 1 m north of the third one, and for the last sample a second car of ours stands 1 m beside it.
TEST(SimPeerCompareTest, MeasuresDistanceStandingWaitsObjectsAndClosePairsOfAKnownScene) {
    TempDir root;
    root.Write("Custom Scenery/P/GroundTraffic.txt", "route 36 0 0 objects/car.obj\n47.0 8.0\n47.0 8.002\n");
    root.Write("Custom Scenery/P/objects/car.obj", "I\n800\nOBJ\n");
    root.Write("Custom Scenery/P/plugins/Peer/64/lin.xpl", "");  // never loaded: the peer is linked in
    simhost::Reset();
    simhost::SetRootPath(root.Path().string());
    simhost::SetLocalReference(47.0, 8.0);
    SimPeerCompare compare(root.Path().string());
    ASSERT_TRUE(compare.HasPackages());

    simhost::PluginDriver peer(
        {PeerStart, PeerStop, PeerEnable, PeerDisable, PeerReceive},
        (root.Path() / "Custom Scenery" / "P" / "plugins" / "Peer" / "64" / "lin.xpl").string());
    ASSERT_TRUE(peer.Start());
    gPeerObject = XPLMLoadObject("Custom Scenery/P/objects/car.obj");
    ASSERT_TRUE(peer.Enable());
    gPeerPoses.clear();
    for (int i = 0; i < 10; ++i) {
        gPeerPoses.push_back(At(10.0f * static_cast<float>(i), 0.0f));
    }
    const char* none[] = {nullptr};
    XPLMInstanceRef ours = XPLMCreateInstance(gPeerObject, none);
    const XPLMDrawInfo_t mine = At(20.0f, -1.0f);  // z is south: -1 is a metre north
    XPLMInstanceSetPosition(ours, &mine, nullptr);
    XPLMInstanceRef second = nullptr;
    for (int sample = 0; sample < 4; ++sample) {
        if (sample == 3) {
            second = XPLMCreateInstance(gPeerObject, none);
            const XPLMDrawInfo_t beside = At(21.0f, -1.0f);
            XPLMInstanceSetPosition(second, &beside, nullptr);
        }
        simhost::RunFrame(0.25f);
        compare.Sample(0.25 * sample);
    }
    std::ostringstream report;
    compare.Write(report);
    const std::string text = report.str();
    EXPECT_THAT(text, HasSubstr("route route at GroundTraffic.txt:1 (objects/car.obj, 2 waypoints)\n"));
    // The second car is 1.41 m from the nearest of the peer's places.
    EXPECT_THAT(text, HasSubstr("distance_to_peer_path_m: median 1.00, p95 1.41, max 1.41 (5 samples)\n"));
    EXPECT_THAT(text, HasSubstr("objects_max: tarvelo 2, groundtraffic 10\n"));
    EXPECT_THAT(text, HasSubstr("objects_mean: tarvelo 1.25, groundtraffic 10.00\n"));
    // Standing from the second sample on; the second car is new, so moved from nowhere.
    EXPECT_THAT(text, HasSubstr("standing_percent: tarvelo 60.0, groundtraffic 75.0\n"));
    EXPECT_THAT(text, HasSubstr("waits: tarvelo 1, groundtraffic 10\n"));
    EXPECT_THAT(text, HasSubstr("pairs_closer_than_2m: tarvelo 1, groundtraffic 0\n"));
    XPLMDestroyInstance(second);
    XPLMDestroyInstance(ours);
    peer.Stop();
    XPLMUnloadObject(gPeerObject);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

}  // namespace
