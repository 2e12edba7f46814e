// The stand-in simulator's local frame and terrain probes.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

// The reference point, terrain source, fault switches and counters are global to the simulator, so
// each test starts from a reset and sets what it needs.
class SimTerrainTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
};

// The length of one degree of arc on a sphere of this radius, about 111,226 m. The expected values
// hold only while the simulator uses the same radius.
constexpr double kMetresPerDegree = 6372797.56085 * 3.14159265358979323846 / 180.0;

TEST_F(SimTerrainTest, LocalFrameIsEastUpSouthInMetres) {
    simhost::SetLocalReference(47.0, 11.0, 600.0);
    double x = 0, y = 0, z = 0;
    XPLMWorldToLocal(47.001, 11.0, 610.0, &x, &y, &z);  // a little north, 10 m up
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 10.0, 1e-9);
    // North is negative z: 0.001 degrees give about -111.2 m.
    EXPECT_NEAR(z, -0.001 * kMetresPerDegree, 1e-6);
    XPLMWorldToLocal(47.0, 11.001, 600.0, &x, &y, &z);  // a little east
    // A degree of longitude shrinks with the cosine of the latitude, so the same 0.001 degrees are
    // about 75.9 m at 47 degrees.
    EXPECT_NEAR(x, 0.001 * kMetresPerDegree * std::cos(47.0 * 3.14159265358979323846 / 180.0), 1e-6);
    EXPECT_NEAR(z, 0.0, 1e-9);
}

// World -> local -> world gives the point back, and local -> world -> local too, around any reference.
TEST_F(SimTerrainTest, ConversionsAreInversesOfEachOther) {
    const struct {
        double refLat, refLon, refAlt, lat, lon, alt;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {47.26, 11.35, 574.0, 47.2612345, 11.3498765, 612.25},
        {-33.9, 151.2, 0.0, -34.1, 150.9, -5.0},
        {51.5, -0.01, 10.0, 51.49, 0.02, 10.0},      // across the prime meridian
        {10.0, 179.99, 0.0, 10.01, -179.99, 100.0},  // across the antimeridian
        {-10.0, -179.95, 0.0, -10.0, 179.95, 0.0},
        {78.2, 15.6, 0.0, 78.3, 15.9, 300.0},
    };
    for (const auto& c : cases) {
        simhost::SetLocalReference(c.refLat, c.refLon, c.refAlt);
        double x = 0, y = 0, z = 0, lat = 0, lon = 0, alt = 0;
        XPLMWorldToLocal(c.lat, c.lon, c.alt, &x, &y, &z);
        // Catches a longitude difference that is not wrapped. From 179.99 to -179.99 is 0.02
        // degrees, about 2.2 km at 10 degrees latitude; taken as -359.98 it would be some 39,000
        // km. The farthest case here is about 36 km away.
        EXPECT_LT(std::hypot(x, z), 50000.0) << "a nearby point stays nearby: " << c.lat << "," << c.lon;
        XPLMLocalToWorld(x, y, z, &lat, &lon, &alt);
        EXPECT_NEAR(lat, c.lat, 1e-10) << c.lat << "," << c.lon;
        // Compared without wrapping, so the way back must return -179.99 and not 180.01.
        EXPECT_NEAR(lon, c.lon, 1e-10) << c.lat << "," << c.lon;
        EXPECT_NEAR(alt, c.alt, 1e-9);

        double x2 = 0, y2 = 0, z2 = 0;
        XPLMLocalToWorld(1234.5, -20.0, -987.25, &lat, &lon, &alt);
        XPLMWorldToLocal(lat, lon, alt, &x2, &y2, &z2);
        EXPECT_NEAR(x2, 1234.5, 1e-6);
        EXPECT_NEAR(y2, -20.0, 1e-9);
        EXPECT_NEAR(z2, -987.25, 1e-6);
    }
}

// The reference moves under the aircraft at the start of the first frame that finds it too far, keeping its
// altitude; the camera stays where it was on the earth, and instances keep their local coordinates.
TEST_F(SimTerrainTest, TheReferenceFollowsTheAircraftOnceItIsFarAway) {
    simhost::SetLocalReference(47.0, 11.0, 600.0);
    simhost::SetReferenceShiftDistance(2000.0);
    simhost::SetViewPosition(47.001, 11.002, 700.0);
    const double dblMetresPerDegreeLon = kMetresPerDegree * std::cos(47.0 * 3.14159265358979323846 / 180.0);
    const double dblNear = 1990.0 / dblMetresPerDegreeLon;  // degrees east of the reference
    const double dblFar = 2010.0 / dblMetresPerDegreeLon;

    simhost::SetAircraftPosition(47.0, 11.0 + dblNear);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::ReferenceShifts(), 0);
    simhost::SetAircraftPosition(47.0, 11.0 + dblFar);
    double x = 0, y = 0, z = 0, lat = 0, lon = 0, alt = 0;
    XPLMWorldToLocal(47.0, 11.0, 600.0, &x, &y, &z);
    EXPECT_EQ(x, 0.0);  // nothing moves between frames
    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::ReferenceShifts(), 1);

    XPLMWorldToLocal(47.0, 11.0 + dblFar, 600.0, &x, &y, &z);
    EXPECT_NEAR(x, 0.0, 1e-6);
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_NEAR(z, 0.0, 1e-6);
    XPLMLocalToWorld(simhost::GetDataref("sim/graphics/view/view_x"),
                     simhost::GetDataref("sim/graphics/view/view_y"),
                     simhost::GetDataref("sim/graphics/view/view_z"), &lat, &lon, &alt);
    EXPECT_NEAR(lat, 47.001, 1e-9);
    EXPECT_NEAR(lon, 11.002, 1e-9);
    EXPECT_NEAR(alt, 700.0, 1e-6);

    // Without a distance (the default after a Reset) the reference never moves.
    simhost::Reset();
    simhost::SetAircraftPosition(40.0, 5.0);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::ReferenceShifts(), 0);
}

// The size must be set or the probe refuses the call. The odd height is a marker: if it is still
// there afterwards, no location was written. A probe overwrites the structure, so a fresh one is
// taken before each call.
XPLMProbeInfo_t FreshInfo() {
    XPLMProbeInfo_t info{};
    info.structSize = sizeof(XPLMProbeInfo_t);
    info.locationY = -12345.0f;
    return info;
}

TEST_F(SimTerrainTest, ProbesFindFlatTerrainOrATestHeightField) {
    simhost::SetLocalReference(47.0, 11.0, 100.0);
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    ASSERT_NE(probe, nullptr);

    XPLMProbeInfo_t info = FreshInfo();
    // The starting height of 5000 plays no part in the result, which is the terrain below or above
    // the point.
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, 10.0f, 5000.0f, -20.0f, &info), xplm_ProbeHitTerrain);
    EXPECT_EQ(info.locationX, 10.0f);
    EXPECT_EQ(info.locationY, -100.0f);  // sea level, 100 m below the reference
    EXPECT_EQ(info.locationZ, -20.0f);

    simhost::SetTerrainElevation(750.0);
    info = FreshInfo();
    XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info);
    // Local height is elevation minus the reference altitude: 750 - 100 = 650.
    EXPECT_EQ(info.locationY, 650.0f);

    // Heights rise 1 m per metre northward: the probe must ask at the right latitude.
    simhost::SetTerrainFunction([](double lat, double) { return (lat - 47.0) * kMetresPerDegree; });
    info = FreshInfo();
    XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, -300.0f, &info);
    // A z of -300 is 300 m north of the reference, where the function gives 300 m; less the
    // reference altitude that is 200.
    EXPECT_NEAR(info.locationY, 300.0f - 100.0f, 1e-3);

    // A plain elevation replaces the function again.
    simhost::SetTerrainElevation(0.0);
    info = FreshInfo();
    XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, -300.0f, &info);
    EXPECT_EQ(info.locationY, -100.0f);

    XPLMDestroyProbe(probe);
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.probeCalls, 4);
    EXPECT_EQ(counts.probesCreated, 1);
    EXPECT_EQ(counts.probesLive, 0);
}

TEST_F(SimTerrainTest, FaultSwitchesForceMissesErrorsAndNaN) {
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    for (XPLMProbeResult forced : {xplm_ProbeMissed, xplm_ProbeError}) {
        simhost::FaultSwitches().probeResult = forced;
        XPLMProbeInfo_t info = FreshInfo();
        EXPECT_EQ(XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info), forced);
        EXPECT_EQ(info.locationY, -12345.0f);  // no location is given for a miss or an error
    }
    // Back to a hit, so that the NaN is tested on its own: the result still reports a hit, and the
    // location alone shows that the height is unusable.
    simhost::FaultSwitches().probeResult = xplm_ProbeHitTerrain;
    simhost::FaultSwitches().terrainIsNaN = true;
    XPLMProbeInfo_t info = FreshInfo();
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info), xplm_ProbeHitTerrain);
    EXPECT_TRUE(std::isnan(info.locationY));
    XPLMDestroyProbe(probe);
}

TEST_F(SimTerrainTest, BadProbeCallsAreRefused) {
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    XPLMProbeInfo_t info = FreshInfo();
    // The full structure takes 44 bytes: a size, nine floats and a flag.
    info.structSize = 40;
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info), xplm_ProbeError);
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, nullptr), xplm_ProbeError);
    EXPECT_EQ(XPLMCreateProbe(7), nullptr);
    XPLMDestroyProbe(probe);
    info = FreshInfo();
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info), xplm_ProbeError);
    XPLMDestroyProbe(probe);

    // An exception from the terrain function must not pass through the C interface; the caller
    // sees a probe error.
    simhost::SetTerrainFunction([](double, double) -> double { throw std::runtime_error("no terrain"); });
    XPLMProbeRef other = XPLMCreateProbe(xplm_ProbeY);
    info = FreshInfo();
    EXPECT_EQ(XPLMProbeTerrainXYZ(other, 0.0f, 0.0f, 0.0f, &info), xplm_ProbeError);
    XPLMDestroyProbe(other);

    const simhost::Counts counts = simhost::GetCounts();
    // The five are the wrong size, the null structure, the unknown probe type, the probe used
    // after its destruction and the second destruction. The thrown exception has a counter of its
    // own and is not a misuse.
    EXPECT_EQ(counts.apiMisuses, 5);
    EXPECT_EQ(counts.callbackExceptions, 1);
    EXPECT_EQ(counts.probesLive, 0);
}

// A probe at (lat, lon): the height it hits (metres MSL) and its normal, in the local frame.
struct Hit {
    double height = 0.0;
    float normal[3] = {0.0f, 0.0f, 0.0f};
};

Hit ProbeAt(double lat, double lon) {
    double x = 0, y = 0, z = 0;
    XPLMWorldToLocal(lat, lon, 0.0, &x, &y, &z);
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    XPLMProbeInfo_t info{};
    info.structSize = sizeof info;
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, static_cast<float>(x), 0.0f, static_cast<float>(z), &info),
              xplm_ProbeHitTerrain);
    XPLMDestroyProbe(probe);
    double hitLat = 0, hitLon = 0, hitAlt = 0;
    XPLMLocalToWorld(info.locationX, info.locationY, info.locationZ, &hitLat, &hitLon, &hitAlt);
    Hit hit;
    hit.height = hitAlt;
    hit.normal[0] = info.normalX;
    hit.normal[1] = info.normalY;
    hit.normal[2] = info.normalZ;
    return hit;
}

// "the tallest physical scenery along the Y axis", "The normal vector tells you the slope of the terrain",
// and "Probes outside this area will return the height of a 0 MSL sphere." (XPLMScenery.h)
TEST_F(SimTerrainTest, ProbesFindTheTallestSurfaceItsSlopeAndTheSphereBeyondTheLoadedArea) {
    simhost::LoadTerrainFile(TestDataPath("simhost/terrain-bridge.txt").string());
    simhost::SetLocalReference(47.0, 8.0);
    simhost::SetAircraftPosition(47.0, 8.0);
    const double kEastPerDegree = kMetresPerDegree * std::cos(47.0 * 3.14159265358979323846 / 180.0);
    const float kSlopeNormalX = static_cast<float>(-0.1 / std::sqrt(1.01));
    const struct {
        const char* what;
        double lat, lon, height;
        float normalX;
    } kCases[] = {
        {"the deck over the ground", 47.0, 8.0, 430.0, 0.0f},
        {"near the deck's east end, the ground under it still lower", 47.0, 8.0009, 430.0, 0.0f},
        {"the ground beside the deck, on the slope", 47.002, 8.0, 400.0, kSlopeNormalX},
        {"the ground east of the deck, above its height", 47.0, 8.005, 400.0 + 0.1 * 0.005 * kEastPerDegree,
         kSlopeNormalX},
        {"beyond 20 km: the 0 MSL sphere", 47.3, 8.0, 0.0, 0.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const Hit hit = ProbeAt(c.lat, c.lon);
        EXPECT_NEAR(hit.height, c.height, 0.01);
        EXPECT_NEAR(hit.normal[0], c.normalX, 1e-4);
        EXPECT_NEAR(hit.normal[2], 0.0f, 1e-4);
        EXPECT_NEAR(std::sqrt(hit.normal[0] * hit.normal[0] + hit.normal[1] * hit.normal[1]), 1.0, 1e-5);
    }
    // The loaded area moves with the aircraft.
    simhost::SetAircraftPosition(47.3, 8.0);
    EXPECT_GT(ProbeAt(47.3, 8.0).height, 390.0);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);
}

TEST_F(SimTerrainTest, ATerrainLineThatCannotBeUsedNamesItsFileAndLine) {
    TempDir dir;
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"ground 10\nhill 3\n", ":2: hill: unknown"},
        {"deck 47 8 46 9 10\n", ":1: deck: the south and west edges come before"},
        {"slope 47 8 400 0.1\n", ":1: slope: takes 5 numbers, found 4"},
        {"ground 10m\n", ":1: ground: '10m' is not a number"},
        {"radius 0\n", ":1: radius: the radius is above 0 km"},
    };
    for (const auto& c : kCases) {
        const std::string path = dir.Write("terrain.txt", c.text).string();
        try {
            simhost::LoadTerrainFile(path);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path + c.error), std::string::npos) << error.what();
        }
    }
}

}  // namespace
