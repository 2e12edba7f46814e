// Terrain queries (fresh and hinted, probe reuse, misses) and the per-metre terrain caches of legs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "anim/AnimLeg.h"
#include "anim/Geometry.h"
#include "anim/TerrainProbe.h"
#include "simhost/SimHost.h"

namespace {

constexpr double kLat = 47.0;
constexpr double kLon = 8.0;

// Latitude difference of a given distance due north, degrees.
double NorthDegrees(double metres) {
    return metres / kEarthRadius * kRadToDeg;
}

// A leg due north from (kLat, kLon) whose great-circle length is the given distance (stored length 0.01 m
// more).
AnimLeg NorthLeg(double metres, bool gondola = false) {
    ParamGeneral general;
    general.bGondola = gondola;
    AnimLeg leg;
    leg.InitLeg(kLat, kLon, kLat + NorthDegrees(metres), kLon, &general, nullptr, nullptr, nullptr);
    return leg;
}

class TerrainProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        simhost::SetLocalReference(kLat, kLon);
    }
    void TearDown() override {
        ReleaseTerrainProbe();
        simhost::Counts counts = simhost::GetCounts();
        EXPECT_EQ(counts.probesLive, 0);
        EXPECT_EQ(counts.apiMisuses, 0);
    }
};

TEST_F(TerrainProbeTest, LegGetsOneSampleAtEveryMetreAndTwoBeyond) {
    simhost::SetTerrainElevation(50.0);
    struct Case {
        double metres;
        std::size_t entries;
    };
    // Stored lengths 0.01, 10.3 and 100: ceil(L) + 2 entries.
    for (const Case& c : {Case{0.0, 3}, Case{10.29, 13}, Case{99.99, 102}}) {
        SCOPED_TRACE(c.metres);
        AnimLeg leg = NorthLeg(c.metres);
        double last = leg.GetAltitudes(-1.0);
        ASSERT_EQ(leg.vctAltitudes.size(), c.entries);
        ASSERT_EQ(leg.vctPitches.size(), c.entries);
        for (double alt : leg.vctAltitudes) {
            EXPECT_NEAR(alt, 50.0, 1e-3);
        }
        for (float pitch : leg.vctPitches) {
            EXPECT_NEAR(pitch, 0.0f, 0.01f);
        }
        EXPECT_EQ(leg.vctPitches[c.entries - 1], leg.vctPitches[c.entries - 2]);
        EXPECT_EQ(last, leg.vctAltitudes.back());
        // The room reserved at the start holds the whole cache: no list grows past it.
        EXPECT_EQ(leg.vctAltitudes.capacity(), c.entries);
        EXPECT_EQ(leg.vctPitches.capacity(), c.entries);
    }
}

TEST_F(TerrainProbeTest, SamplesFollowTheTerrainAndPitchIsTheSlopeOfEachMetre) {
    // One metre up per metre north, so a 45 degree slope, level again after 5 m.
    const double metrePerDegree = kEarthRadius * kDegToRad;
    simhost::SetTerrainFunction([metrePerDegree](double lat, double) {
        double north = (lat - kLat) * metrePerDegree;
        return 100.0 + std::min(std::max(north, 0.0), 5.0);
    });
    AnimLeg leg = NorthLeg(10.29);
    leg.GetAltitudes(-1.0);
    ASSERT_EQ(leg.vctAltitudes.size(), 13u);
    for (std::size_t i = 0; i < leg.vctAltitudes.size(); ++i) {
        SCOPED_TRACE(i);
        double north = static_cast<double>(i) / leg.dblLength * 10.29;
        EXPECT_NEAR(leg.vctAltitudes[i], 100.0 + std::min(north, 5.0), 0.01);
    }
    // Samples are a hair under 1 m apart (the leg's margin), so the slope is a hair under 45 degrees.
    EXPECT_NEAR(leg.vctPitches[0], 45.0f, 0.1f);
    EXPECT_NEAR(leg.vctPitches[3], 45.0f, 0.1f);
    EXPECT_NEAR(leg.vctPitches[8], 0.0f, 0.01f);
    EXPECT_EQ(leg.vctPitches[12], leg.vctPitches[11]);

    double d = 2.5;
    double alt = 0.0;
    float pitch = 0.0f;
    leg.GetPosition(&d, nullptr, nullptr, &alt, &pitch, nullptr);
    EXPECT_NEAR(alt, 102.5, 0.01);
    EXPECT_NEAR(pitch, 45.0f, 0.1f);
}

TEST_F(TerrainProbeTest, GondolaRunsStraightBetweenItsEndsOverAValley) {
    const double end = NorthDegrees(100.0);
    simhost::SetTerrainFunction([end](double lat, double) {
        double t = (lat - kLat) / end;
        return t < 0.1 ? 100.0 : (t > 0.9 ? 200.0 : 0.0);
    });
    AnimLeg leg = NorthLeg(100.0, true);
    double last = leg.GetAltitudes(-1.0);
    ASSERT_EQ(leg.vctAltitudes.size(), 103u);
    for (std::size_t i = 0; i < leg.vctAltitudes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(leg.vctAltitudes[i], 100.0 + 100.0 * static_cast<double>(i) / leg.dblLength, 1e-3);
        EXPECT_EQ(leg.vctPitches[i], 0.0f);
    }
    EXPECT_GT(leg.vctAltitudes[101], 200.0);
    EXPECT_LT(leg.vctAltitudes[101], 202.0);
    EXPECT_EQ(last, leg.vctAltitudes.back());
    // Only the two ends are probed, each with a fresh query of two probes, through one probe object.
    EXPECT_EQ(simhost::GetCounts().probeCalls, 4);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 1);
}

TEST_F(TerrainProbeTest, EveryLegProbesThroughOneProbeObjectFreshStartIncluded) {
    simhost::SetTerrainElevation(50.0);
    // A kilometre east at 47 N: a metre there is more than the reuse distance of hinted queries.
    AnimLeg east;
    ParamGeneral general;
    east.InitLeg(kLat, kLon, kLat, kLon + 0.0132, &general, nullptr, nullptr, nullptr);
    ASSERT_GT(east.dblLength, 1000.0);
    struct Case {
        const char* name;
        AnimLeg leg;
        double start;
    };
    for (Case c : {Case{"fresh start", NorthLeg(10.29), -1.0}, Case{"probe altitude", NorthLeg(10.29), 60.0},
                   Case{"a kilometre east", east, 50.0}}) {
        SCOPED_TRACE(c.name);
        int created = simhost::GetCounts().probesCreated;
        c.leg.GetAltitudes(c.start);
        EXPECT_EQ(simhost::GetCounts().probesCreated - created, 1);
        EXPECT_EQ(simhost::GetCounts().probesLive, 1);
    }
}

TEST_F(TerrainProbeTest, SamplesBetweenProbesFollowTheTerrainWithinATenthOfAMetre) {
    const double metrePerDegree = kEarthRadius * kDegToRad;
    auto north = [metrePerDegree](double lat) { return (lat - kLat) * metrePerDegree; };
    struct Case {
        const char* name;
        std::function<double(double, double)> terrain;
        double maxShare;  // of the probes per-metre probing takes, at most
    };
    const Case cases[] = {
        {"flat", [](double, double) { return 430.0; }, 0.12},
        {"hills", [&](double lat, double) { return 400.0 + 30.0 * std::sin(north(lat) / 300.0); }, 0.2},
        // A mesh of straight stretches 37 m long, alternately rising and falling.
        {"mesh",
         [&](double lat, double) {
             double d = north(lat) / 37.0;
             double frac = d - std::floor(d);
             return 200.0 + 3.0 * (static_cast<long>(std::floor(d)) % 2 == 0 ? frac : 1.0 - frac);
         },
         0.6},
        // An embankment: 4 m up within a metre, 200 m on.
        {"embankment", [&](double lat, double) { return north(lat) < 203.5 ? 100.0 : 104.0; }, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::Reset();
        simhost::SetLocalReference(kLat, kLon);
        simhost::SetTerrainFunction(c.terrain);
        AnimLeg leg = NorthLeg(499.5);
        leg.GetAltitudes(-1.0);
        int probes = simhost::GetCounts().probeCalls;
        ASSERT_EQ(leg.vctAltitudes.size(), 502u);
        for (std::size_t i = 0; i < leg.vctAltitudes.size(); ++i) {
            double t = static_cast<double>(i) / leg.dblLength;
            double metre = dblGetTerrainMSL(kLat + t * leg.dblDeltaLat, kLon, -1);
            ASSERT_NEAR(leg.vctAltitudes[i], metre, 0.1) << "sample " << i;
        }
        // Per-metre probing took 503 probes (the first sample a fresh query of two).
        EXPECT_LE(probes, static_cast<int>(c.maxShare * 503.0));
        ReleaseTerrainProbe();
    }
}

TEST_F(TerrainProbeTest, HeightThatTruncatesToMinusOneAsksAFreshQueryForTheNextSample) {
    simhost::SetTerrainElevation(-1.5);
    AnimLeg leg = NorthLeg(10.29);
    leg.GetAltitudes(-1.0);
    ASSERT_EQ(leg.vctAltitudes.size(), 13u);
    EXPECT_NEAR(leg.vctAltitudes.back(), -1.5, 1e-3);
    // The two ends and the middle of the leg are probed, each a fresh query of two probes.
    EXPECT_EQ(simhost::GetCounts().probeCalls, 6);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 1);
}

TEST_F(TerrainProbeTest, SharedProbeIsReplacedOnAJumpAndUntouchedByFreshQueries) {
    simhost::SetTerrainElevation(20.0);
    const double nearby = NorthDegrees(0.5);
    EXPECT_NEAR(dblGetTerrainMSL(kLat, kLon, 30), 20.0, 1e-3);
    EXPECT_NEAR(dblGetTerrainMSL(kLat + nearby, kLon, 30), 20.0, 1e-3);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 1);

    // A fresh query far away neither uses nor moves the shared probe's last point.
    EXPECT_NEAR(dblGetTerrainMSL(kLat + 0.01, kLon, -1), 20.0, 1e-3);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 3);
    EXPECT_EQ(simhost::GetCounts().probesLive, 1);
    EXPECT_NEAR(dblGetTerrainMSL(kLat + 2 * nearby, kLon, 30), 20.0, 1e-3);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 3);

    // A hinted query that jumps away gets a new shared probe.
    EXPECT_NEAR(dblGetTerrainMSL(kLat + 0.01, kLon, 30), 20.0, 1e-3);
    EXPECT_EQ(simhost::GetCounts().probesCreated, 4);
    EXPECT_EQ(simhost::GetCounts().probesLive, 1);

    ReleaseTerrainProbe();
    ReleaseTerrainProbe();
    EXPECT_EQ(simhost::GetCounts().probesLive, 0);
}

TEST_F(TerrainProbeTest, ProbeWithoutAUsableHeightKeepsTheHintOrGivesZero) {
    struct Case {
        const char* name;
        XPLMProbeResult result;
        bool nan;
    };
    for (const Case& c : {Case{"missed", xplm_ProbeMissed, false}, Case{"error", xplm_ProbeError, false},
                          Case{"hit at no number", xplm_ProbeHitTerrain, true}}) {
        SCOPED_TRACE(c.name);
        simhost::SetTerrainElevation(75.0);
        simhost::FaultSwitches().probeResult = c.result;
        simhost::FaultSwitches().terrainIsNaN = c.nan;
        EXPECT_EQ(dblGetTerrainMSL(kLat, kLon, 120), 120.0);
        EXPECT_EQ(dblGetTerrainMSL(kLat, kLon, -1), 0.0);

        // A leg over such terrain gets a defined, level cache.
        AnimLeg leg = NorthLeg(3.0);
        EXPECT_EQ(leg.GetAltitudes(300.0), 300.0);
        for (std::size_t i = 0; i < leg.vctAltitudes.size(); ++i) {
            EXPECT_EQ(leg.vctAltitudes[i], 300.0);
            EXPECT_EQ(leg.vctPitches[i], 0.0f);
        }
        simhost::FaultSwitches() = simhost::Faults();
    }
}

TEST_F(TerrainProbeTest, StartHeightsBeyondWholeMetreRangeAreSafe) {
    simhost::SetTerrainElevation(40.0);
    for (double start : {1e12, -1e12, std::nan("")}) {
        SCOPED_TRACE(start);
        AnimLeg leg = NorthLeg(2.0);
        EXPECT_NEAR(leg.GetAltitudes(start), 40.0, 1e-3);
    }
}

TEST_F(TerrainProbeTest, ProbingTwiceDoublesTheCacheAndTheFirstHalfStillAnswers) {
    simhost::SetTerrainElevation(50.0);
    AnimLeg leg = NorthLeg(10.29);
    leg.GetAltitudes(-1.0);
    simhost::SetTerrainElevation(80.0);
    leg.GetAltitudes(-1.0);
    ASSERT_EQ(leg.vctAltitudes.size(), 26u);
    ASSERT_EQ(leg.vctPitches.size(), 26u);
    double d = 5.5;
    double alt = 0.0;
    leg.GetPosition(&d, nullptr, nullptr, &alt, nullptr, nullptr);
    EXPECT_NEAR(alt, 50.0, 1e-3);
    EXPECT_NEAR(leg.vctAltitudes[13], 80.0, 1e-3);
    EXPECT_NEAR(leg.vctPitches[13], 0.0f, 0.01f) << "no false slope where the second half begins";
}

}  // namespace
