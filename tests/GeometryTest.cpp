#include "anim/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Every test starts with no local origin, as the plugin does.
class GeometryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dblLatOrigin = 0.0;
        dblLonOrigin = 0.0;
        bCoordSystemInitialized = false;
    }
};

struct DistanceCase {
    double dblLat1, dblLon1, dblLat2, dblLon2;
    double dblMetres;
};

TEST_F(GeometryTest, DistancesToTheMillimetre) {
    // One degree on this sphere is R * pi / 180 = 111226.29999... m along a meridian and along the
    // equator, also when the step crosses the 180th meridian (the short way); half the equator is pi * R.
    const DistanceCase cases[] = {
        {0, 0, 0, 1, 111226.3},      {0, 0, 1, 0, 111226.3},          {0, 0, 0, 0, 0.0},
        {47.5, 8.5, 47.5, 8.5, 0.0}, {0, 179.5, 0, -179.5, 111226.3}, {0, 0, 0, 180, 20020734.0},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.dblLat1 << "," << c.dblLon1 << " -> " << c.dblLat2 << "," << c.dblLon2);
        const double dblTolerance = c.dblMetres > 1e6 ? 0.1 : 0.001;
        EXPECT_NEAR(GetWorldDistance(c.dblLat1, c.dblLon1, c.dblLat2, c.dblLon2), c.dblMetres, dblTolerance);
    }
    EXPECT_NEAR(GetWorldDistance(0, 0, 0, 1), kEarthRadius * kPi / 180.0, 1e-6);
}

struct HeadingCase {
    double dblLat1, dblLon1, dblLat2, dblLon2;
    double dblHeading;
};

TEST_F(GeometryTest, RhumbHeadings) {
    const HeadingCase cases[] = {
        {0, 0, 0, 1, 90}, {0, 0, 1, 0, 0},       {0, 0, -1, 0, 180},     {0, 0, 0, -1, 270},
        {0, 0, 0, 0, 0},  {0, 179, 0, -179, 90}, {0, -179, 0, 179, 270}, {10, 10, 10, 10, 0},
    };
    for (const HeadingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.dblLat1 << "," << c.dblLon1 << " -> " << c.dblLat2 << "," << c.dblLon2);
        const double dblHeading = GetWorldHeading(c.dblLat1, c.dblLon1, c.dblLat2, c.dblLon2);
        EXPECT_NEAR(dblHeading, c.dblHeading, 1e-9);
        EXPECT_GE(dblHeading, 0.0);
        EXPECT_LT(dblHeading, 360.0);
        EXPECT_EQ(fltGetBearingBetweenCoords(c.dblLat1, c.dblLon1, c.dblLat2, c.dblLon2), dblHeading);
    }
    // North-east on a rhumb line is a little less than 45 degrees away from the equator's scale.
    const double dblNorthEast = GetWorldHeading(0, 0, 1, 1);
    EXPECT_GT(dblNorthEast, 44.9);
    EXPECT_LT(dblNorthEast, 45.1);
}

// The heading is the rhumb bearing folded into [0, 360) exactly as fmod folds it, to the bit, all the way
// round (the cardinal directions included); a position that is not a number gives no heading.
TEST_F(GeometryTest, HeadingsAreTheFoldedBearingToTheBit) {
    auto folded = [](double dblLat1, double dblLon1, double dblLat2, double dblLon2) {
        double dblDeltaLambda = dblLon2 * kDegToRad - dblLon1 * kDegToRad;
        double dblDeltaPsi = std::log(std::tan(dblLat2 * kDegToRad * 0.5 + 0.7853981633974483) /
                                      std::tan(dblLat1 * kDegToRad * 0.5 + 0.7853981633974483));
        return std::fmod(std::atan2(dblDeltaLambda, dblDeltaPsi) * kRadToDeg + 360.0, 360.0);
    };
    for (int i = 0; i < 7200; ++i) {
        const double dblAngle = i * kPi / 3600.0;
        const double dblLat2 = 47.0 + 0.001 * std::cos(dblAngle) * (i % 3 + 1);
        const double dblLon2 = 8.0 + 0.001 * std::sin(dblAngle) * (i % 3 + 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(GetWorldHeading(47.0, 8.0, dblLat2, dblLon2), folded(47.0, 8.0, dblLat2, dblLon2));
    }
    const double arrCardinal[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}};
    for (const auto& c : arrCardinal) {
        EXPECT_EQ(GetWorldHeading(10.0, 10.0, 10.0 + c[0], 10.0 + c[1]),
                  folded(10.0, 10.0, 10.0 + c[0], 10.0 + c[1]));
    }
    EXPECT_TRUE(std::isnan(GetWorldHeading(std::nan(""), 8.0, 47.0, 8.0)));
}

TEST_F(GeometryTest, LocalFrameNeedsAValidOrigin) {
    double dblX = -1.0;
    double dblY = -2.0;
    EXPECT_FALSE(ToLocal(1.0, 1.0, &dblX, &dblY));
    EXPECT_FALSE(ToWorld(10.0, 10.0, &dblX, &dblY));
    EXPECT_EQ(dblX, -1.0);
    EXPECT_EQ(dblY, -2.0);

    // Out-of-range origins are ignored, also before any valid one.
    InitCoordSystem(91.0, 0.0);
    InitCoordSystem(0.0, 181.0);
    InitCoordSystem(NAN, 0.0);
    EXPECT_FALSE(bCoordSystemInitialized);
    EXPECT_FALSE(ToLocal(1.0, 1.0, &dblX, &dblY));

    InitCoordSystem(47.0, 8.0);
    InitCoordSystem(-90.5, 0.0);
    InitCoordSystem(0.0, -180.5);
    EXPECT_TRUE(bCoordSystemInitialized);
    EXPECT_EQ(dblLatOrigin, 47.0);
    EXPECT_EQ(dblLonOrigin, 8.0);

    // The limits themselves are accepted.
    InitCoordSystem(-90.0, 180.0);
    EXPECT_EQ(dblLatOrigin, -90.0);
    EXPECT_EQ(dblLonOrigin, 180.0);
}

TEST_F(GeometryTest, ToLocalSignsAndDistances) {
    InitCoordSystem(47.0, 8.0);
    double dblX = 0.0;
    double dblY = 0.0;
    ASSERT_TRUE(ToLocal(46.99, 7.99, &dblX, &dblY));  // south-west
    EXPECT_LT(dblX, 0.0);
    EXPECT_LT(dblY, 0.0);
    EXPECT_NEAR(dblY, -GetWorldDistance(47.0, 8.0, 46.99, 8.0), 1e-9);
    EXPECT_NEAR(dblX, -GetWorldDistance(47.0, 8.0, 47.0, 7.99), 1e-9);

    ASSERT_TRUE(ToLocal(47.01, 8.01, &dblX, &dblY));  // north-east
    EXPECT_GT(dblX, 0.0);
    EXPECT_GT(dblY, 0.0);

    ASSERT_TRUE(ToLocal(47.0, 8.0, &dblX, &dblY));
    EXPECT_EQ(dblX, 0.0);
    EXPECT_EQ(dblY, 0.0);
}

// ToLocal measures along the origin's meridian and parallel by its own short forms, and ToWorld offsets
// from the origin: they must give exactly what GetWorldDistance and GetWorldOffset give, also after the
// origin moves (its latitude's cosines are kept between calls).
TEST_F(GeometryTest, LocalFrameIsGetWorldDistanceAndOffsetToTheBit) {
    struct Case {
        double dblOriginLat, dblOriginLon, dblLat, dblLon;
    };
    const Case cases[] = {
        {47.0, 8.0, 47.0031, 8.0047}, {47.0, 8.0, 46.9, 7.2},       {-33.9, 151.2, -33.91, 151.21},
        {0.0, 0.0, -0.0004, 0.0003},  {89.5, -179.9, 89.4, 179.9},  {-90.0, 180.0, -89.0, -179.0},
        {47.0, 8.0, 47.0, 8.0},       {12.5, -70.0, 12.5, -69.999}, {12.5, -70.0, 12.501, -70.0},
    };
    for (const Case& c : cases) {
        InitCoordSystem(c.dblOriginLat, c.dblOriginLon);
        double dblX = 0.0;
        double dblY = 0.0;
        ASSERT_TRUE(ToLocal(c.dblLat, c.dblLon, &dblX, &dblY));
        double dblNorth = GetWorldDistance(c.dblOriginLat, c.dblOriginLon, c.dblLat, c.dblOriginLon);
        double dblEast = GetWorldDistance(c.dblOriginLat, c.dblOriginLon, c.dblOriginLat, c.dblLon);
        EXPECT_EQ(dblY, c.dblOriginLat > c.dblLat ? -dblNorth : dblNorth) << c.dblLat << "," << c.dblLon;
        EXPECT_EQ(dblX, c.dblOriginLon > c.dblLon ? -dblEast : dblEast) << c.dblLat << "," << c.dblLon;

        double dblLat = 0.0;
        double dblLon = 0.0;
        double dblOffsetLat = 0.0;
        double dblOffsetLon = 0.0;
        ASSERT_TRUE(ToWorld(123.4, -56.7, &dblLat, &dblLon));
        GetWorldOffset(c.dblOriginLat, c.dblOriginLon, 123.4, -56.7, &dblOffsetLat, &dblOffsetLon);
        EXPECT_EQ(dblLat, dblOffsetLat) << c.dblOriginLat << "," << c.dblOriginLon;
        EXPECT_EQ(dblLon, dblOffsetLon) << c.dblOriginLat << "," << c.dblOriginLon;
    }
}

TEST_F(GeometryTest, ToWorldIsCloseToTheInverseOfToLocal) {
    InitCoordSystem(47.0, 8.0);
    const double dblPoints[][2] = {{500.0, -300.0}, {-2500.0, 4000.0}, {0.0, 0.0}};
    for (const auto& point : dblPoints) {
        double dblLat = 0.0;
        double dblLon = 0.0;
        ASSERT_TRUE(ToWorld(point[0], point[1], &dblLat, &dblLon));
        double dblX = 0.0;
        double dblY = 0.0;
        ASSERT_TRUE(ToLocal(dblLat, dblLon, &dblX, &dblY));
        // Flat offset one way, great circle the other: within a centimetre over a few kilometres.
        EXPECT_NEAR(dblX, point[0], 0.01);
        EXPECT_NEAR(dblY, point[1], 0.01);
    }
    double dblLat = 0.0;
    double dblLon = 0.0;
    ToWorld(0.0, 111226.3, &dblLat, &dblLon);
    EXPECT_NEAR(dblLat, 48.0, 1e-9);
    EXPECT_NEAR(dblLon, 8.0, 1e-12);
}

TEST_F(GeometryTest, ExtrudePointAlongHeadings) {
    const struct {
        double dblHeading, dblX, dblY;
    } cases[] = {
        {0, 0, 10}, {90, 10, 0}, {180, 0, -10}, {270, -10, 0}, {45, 7.0710678118654755, 7.0710678118654755}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dblHeading);
        double dblX = 0.0;
        double dblY = 0.0;
        ExtrudePoint(0.0, 0.0, 10.0, c.dblHeading, &dblX, &dblY);
        EXPECT_NEAR(dblX, c.dblX, 1e-9);
        EXPECT_NEAR(dblY, c.dblY, 1e-9);
    }
    double dblX = 0.0;
    double dblY = 0.0;
    ExtrudePoint(5.0, -5.0, 2.0, 90.0, &dblX, &dblY);
    EXPECT_NEAR(dblX, 7.0, 1e-12);
    EXPECT_NEAR(dblY, -5.0, 1e-12);
}

TEST_F(GeometryTest, SimpleCurvePointsAndSubdivision) {
    double dblX = 0.0;
    double dblY = 0.0;
    GetPointOnSimpleCurve(0, 0, 10, 10, 20, 0, 0.5, &dblX, &dblY);
    EXPECT_DOUBLE_EQ(dblX, 10.0);
    EXPECT_DOUBLE_EQ(dblY, 5.0);
    GetPointOnSimpleCurve(1, 2, 10, 10, 20, 0, 0.0, &dblX, &dblY);
    EXPECT_EQ(dblX, 1.0);
    EXPECT_EQ(dblY, 2.0);

    // The lists are appended to, never cleared.
    std::vector<double> vctX{-7.0};
    std::vector<double> vctY{-7.0};
    SubdivideSimpleCurve(1, 2, 10, 10, 20, 3, 0, vctX, vctY);
    ASSERT_EQ(vctX.size(), 2u);
    EXPECT_EQ(vctX[1], 1.0);
    EXPECT_EQ(vctY[1], 2.0);

    SubdivideSimpleCurve(1, 2, 10, 10, 20, 3, -4, vctX, vctY);
    EXPECT_EQ(vctX.size(), 3u);

    vctX.clear();
    vctY.clear();
    SubdivideSimpleCurve(1, 2, 10, 10, 20, 3, 100, vctX, vctY);
    ASSERT_EQ(vctX.size(), 101u);
    ASSERT_EQ(vctY.size(), 101u);
    EXPECT_EQ(vctX.front(), 1.0);
    EXPECT_EQ(vctY.front(), 2.0);
    EXPECT_DOUBLE_EQ(vctX.back(), 20.0);
    EXPECT_DOUBLE_EQ(vctY.back(), 3.0);
}

TEST_F(GeometryTest, MeasureCurveInWorldCoordinates) {
    // Control points are (longitude, latitude). A straight "curve" along the equator measures its chord.
    EXPECT_NEAR(MeasureSimpleCurveWorld(0, 0, 0.5, 0, 1, 0, 100), 111226.3, 0.001);
    // A single sample has no length.
    EXPECT_EQ(MeasureSimpleCurveWorld(0, 0, 0.5, 0.5, 1, 0, 0), 0.0);
    // A bent curve is longer than its chord and shorter than its control polygon.
    const double dblLength = MeasureSimpleCurveWorld(8.0, 47.0, 8.01, 47.01, 8.02, 47.0, 100);
    EXPECT_GT(dblLength, GetWorldDistance(47.0, 8.0, 47.0, 8.02));
    EXPECT_LT(dblLength,
              GetWorldDistance(47.0, 8.0, 47.01, 8.01) + GetWorldDistance(47.01, 8.01, 47.0, 8.02));
}

TEST_F(GeometryTest, HeadingArithmetic) {
    const double dblResolve[][2] = {{720, 360}, {-30, 330}, {360, 360}, {0, 0},
                                    {370, 10},  {-720, 0},  {180, 180}};
    for (const auto& c : dblResolve) {
        EXPECT_DOUBLE_EQ(ResolveHeading(c[0]), c[1]) << c[0];
    }
    // Far-out and non-finite headings come back without hanging.
    EXPECT_DOUBLE_EQ(ResolveHeading(3600.0 * 1000 + 90), 90.0);
    EXPECT_DOUBLE_EQ(ResolveHeading(-3600.0 * 1000 - 90), 270.0);
    EXPECT_DOUBLE_EQ(ResolveHeading(3600.0 * 1000), 360.0);
    EXPECT_TRUE(std::isinf(ResolveHeading(INFINITY)));
    EXPECT_TRUE(std::isnan(ResolveHeading(NAN)));

    const double dblDiff[][3] = {{350, 10, 20}, {10, 350, 20}, {0, 180, 180},
                                 {90, 450, 0},  {0, 0, 0},     {-90, 90, 180}};
    for (const auto& c : dblDiff) {
        EXPECT_DOUBLE_EQ(GetHeadingDifference(c[0], c[1]), c[2]) << c[0] << " vs " << c[1];
    }
}

TEST_F(GeometryTest, Pitch) {
    const float fltCases[][3] = {{1, 1, 45}, {-1, 1, -45}, {1, 0, 0}, {0, 5, 0}, {1, -1, 0}};
    for (const auto& c : fltCases) {
        EXPECT_NEAR(fltGetPitch(c[0], c[1]), c[2], 1e-5f) << c[0] << " / " << c[1];
    }
}

}  // namespace
