// The comparison of a converted package with the GroundTraffic traffic it came from: reading the routes of
// a GroundTraffic.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost/SimPeerCompare.h"
#include "support/TestData.h"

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

}  // namespace
