// The two files the preview reads beside the plugin's own: an airport's apt.dat (what it draws, which rows
// it skips and why) and an object's OBJ8 file (its footprint, and why a file gives none), and how airport
// curves become map points.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simhost/preview/AirportLayer.h"
#include "simhost/preview/AptDat.h"
#include "simhost/preview/ObjFootprint.h"
#include "simhost/preview/PreviewMap.h"
#include "support/TestData.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const std::string kData = std::string(TVO_TEST_DATA_DIR) + "/preview/";
const char* const kAptHeader = "I\n1200 Version - test\n";

}  // namespace

TEST(AptDatReader, ReadsEveryRowItDrawsAndStopsAtTheEndRow) {
    const AptLayout layout = AptDatReader::ReadFile(kData + "apt-small.dat");
    EXPECT_EQ(layout.strError, "");
    EXPECT_EQ(layout.intSkipped, 0) << ::testing::PrintToString(layout.vctNotes);
    EXPECT_THAT(layout.vctAirports, ElementsAre("XSML Small Field"));

    ASSERT_EQ(layout.vctRunways.size(), 1u);  // the runway after the end row is not read
    const AptRunway& runway = layout.vctRunways[0];
    EXPECT_EQ(runway.strEnd1 + "/" + runway.strEnd2, "07L/25R");
    EXPECT_DOUBLE_EQ(runway.dblWidth, 45.0);
    EXPECT_DOUBLE_EQ(runway.end1.dblLat, 46.90);
    EXPECT_DOUBLE_EQ(runway.end2.dblLon, 7.32);
    ASSERT_EQ(layout.vctWaterRunways.size(), 1u);
    EXPECT_EQ(layout.vctWaterRunways[0].strEnd2, "22");
    EXPECT_DOUBLE_EQ(layout.vctWaterRunways[0].end2.dblLat, 46.89);
    ASSERT_EQ(layout.vctHelipads.size(), 1u);
    EXPECT_EQ(layout.vctHelipads[0].strName, "H1");
    EXPECT_DOUBLE_EQ(layout.vctHelipads[0].dblHeading, 90.0);
    EXPECT_DOUBLE_EQ(layout.vctHelipads[0].dblWidth, 18.0);

    // The pavement's outline, with a curve, and its hole.
    ASSERT_EQ(layout.vctPavements.size(), 1u);
    EXPECT_EQ(layout.vctPavements[0].strName, "Apron north");
    const std::vector<AptPath>& rings = layout.vctPavements[0].vctPaths;
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_TRUE(rings[0].bClosed && rings[1].bClosed);
    ASSERT_EQ(rings[0].vctNodes.size(), 4u);
    EXPECT_EQ(rings[1].vctNodes.size(), 3u);
    EXPECT_TRUE(rings[0].vctNodes[1].bCurve);
    EXPECT_DOUBLE_EQ(rings[0].vctNodes[1].control.dblLon, 7.3125);
    EXPECT_FALSE(rings[0].vctNodes[2].bCurve);

    ASSERT_EQ(layout.vctLines.size(), 1u);
    EXPECT_EQ(layout.vctLines[0].strName, "Taxiway A centreline");
    ASSERT_EQ(layout.vctLines[0].vctPaths.size(), 1u);
    EXPECT_FALSE(layout.vctLines[0].vctPaths[0].bClosed);
    EXPECT_TRUE(layout.vctLines[0].vctPaths[0].vctNodes[1].bCurve);
    ASSERT_EQ(layout.vctBoundaries.size(), 1u);
    EXPECT_TRUE(layout.vctBoundaries[0].vctPaths[0].bClosed);
}

TEST(AptDatReader, SkipsAndCountsRowsItCannotReadAndKeepsTheRest) {
    struct Case {
        const char* strRows;
        const char* strNote;  // the one note expected, with its line (the header is lines 1 and 2)
    };
    const Case cases[] = {
        {"100 45 1 0 0.25 1 2 1 07L 46.9 7.3\n", "line 3: a land runway (100) needs 26 fields"},
        {"100 45 1 0 0.25 1 2 1 07L 95.0 7.3 0 0 3 0 0 0 25R 46.91 7.32 0 0 3 0 0 0\n",
         "line 3: a land runway (100) needs 26 fields"},
        {"100 0 1 0 0.25 1 2 1 07L 46.9 7.3 0 0 3 0 0 0 25R 46.91 7.32 0 0 3 0 0 0\n",
         "line 3: a land runway (100) with a width of 0 m"},
        {"101 30 1 04 46.88 7.30 22 46.89\n", "line 3: a water runway (101) needs"},
        {"102 H1 46.9 7.3 90\n", "line 3: a helipad (102) needs 12 fields"},
        {"runway 1 2 3\n", "line 3: 'runway' is not a row code"},
        {"111 46.90 7.30\n", "line 3: a node (111) outside a pavement, line or boundary"},
        {"110 1 0.25\n", "line 3: a pavement (110) needs surface, smoothness and texture heading"},
        {"110 1 0.25 0 A\n111 46.90 7.30\n112 46.90 7.31 46.91\n111 46.91 7.31\n113 46.91 7.30\n",
         "line 5: a node (112) needs latitude and longitude of the node and of its control point"},
        {"110 1 0.25 0 A\n111 46.90 7.30\n113 46.90 7.31\n", "line 5: a ring of 2 node(s) is not drawn"},
        {"120 A\n111 46.90 7.30\n111 46.90 7.31\n130 B\n",
         "line 6: the shape that starts at line 3 has a path "
         "without its last node (113-116); 2 node(s) not drawn"},
        {"110 1 0.25 0 A\n111 46.90 7.30\n111 46.90 7.31\n115 46.91 7.31\n",
         "line 6: a pavement or boundary ring ends with 115 instead of closing with 113 or 114; drawn "
         "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strRows);
        const AptLayout layout = AptDatReader::ReadText(
            std::string(kAptHeader) + c.strRows +
            "100 45 1 0 0.25 1 2 1 09 46.9 7.3 0 0 3 0 0 0 27 46.9 7.32 0 0 3 0 0 0\n");
        EXPECT_EQ(layout.strError, "");
        EXPECT_EQ(layout.intSkipped, 1);
        ASSERT_EQ(layout.vctNotes.size(), 1u);
        EXPECT_THAT(layout.vctNotes[0], HasSubstr(c.strNote));
        EXPECT_EQ(layout.vctRunways.size(), 1u);  // the good row after the bad one
    }
    // The ring ended with 115 is still drawn, closed.
    const AptLayout ended = AptDatReader::ReadText(
        std::string(kAptHeader) + "110 1 0.25 0 A\n111 46.90 7.30\n111 46.90 7.31\n115 46.91 7.31\n");
    ASSERT_EQ(ended.vctPavements.size(), 1u);
    EXPECT_TRUE(ended.vctPavements[0].vctPaths[0].bClosed);
}

TEST(AptDatReader, CountsEveryBadRowButKeepsTheFirstTwentyNotes) {
    std::string text = kAptHeader;
    for (int i = 0; i < 50; ++i) {
        text += "111 46.9 7.3\n";
    }
    const AptLayout layout = AptDatReader::ReadText(text);
    EXPECT_EQ(layout.intSkipped, 50);
    EXPECT_EQ(layout.vctNotes.size(), 20u);
    EXPECT_EQ(layout.intRows, 50);
}

TEST(AptDatReader, AFileThatIsNotAptDatGivesNothingAndSaysWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1: not an apt.dat file (it starts with I or A)"},
        {"<html>\n1100\n", "line 1: not an apt.dat file (it starts with I or A)"},
        {"I\n", "line 2: no version number"},
        {"I\nVersion 1100\n100 45", "line 2: no version number"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const AptLayout layout = AptDatReader::ReadText(text);
        EXPECT_EQ(layout.strError, reason);
        EXPECT_TRUE(layout.Empty());
    }
    EXPECT_EQ(AptDatReader::ReadFile(kData + "no-such-apt.dat").strError, "cannot be opened");

    // A byte-order mark, carriage returns and another version still read; the version is noted.
    const AptLayout old = AptDatReader::ReadText(
        "\xEF\xBB\xBF"
        "A\r\n850 Version\r\n100 45 1 0 0.25 1 2 1 09 46.9 7.3 0 0 3 0 0 0 27 46.9 7.32 0 0 3 0 0 0\r\n");
    EXPECT_EQ(old.strError, "");
    EXPECT_EQ(old.vctRunways.size(), 1u);
    EXPECT_EQ(old.vctRunways[0].strEnd2, "27");
    EXPECT_THAT(old.vctNotes, ElementsAre("line 2: version 850, read as 1000 to 1200"));
}

TEST(ObjFootprintReader, ExtentOfTheVerticesAcrossAndAlong) {
    const ObjFootprint bus =
        ObjFootprintReader::ReadFile(kData + "airport/Custom Scenery/XTVO Tarvelo Field/objects/bus.obj");
    ASSERT_TRUE(bus.bOk) << bus.strReason;
    EXPECT_DOUBLE_EQ(bus.Across(), 2.6);
    EXPECT_DOUBLE_EQ(bus.Along(), 12.0);
    EXPECT_DOUBLE_EQ(bus.dblMinZ, -6.0);

    // Off-centre vertices, tabs, comments and other rows; the y (height) never counts.
    const ObjFootprint odd = ObjFootprintReader::ReadText(
        "A  \n800 \t# version\nOBJ\nTEXTURE x.png\nVT\t1 100 -2 0 1 0 0 0\n# VT 90 0 90\nVLINE 50 0 50 1 1 "
        "1\n"
        "VT 4 -3 5 0 1 0 0 0\nIDX 0\n");
    ASSERT_TRUE(odd.bOk) << odd.strReason;
    EXPECT_DOUBLE_EQ(odd.dblMinX, 1.0);
    EXPECT_DOUBLE_EQ(odd.dblMaxX, 4.0);
    EXPECT_DOUBLE_EQ(odd.dblMinZ, -2.0);
    EXPECT_DOUBLE_EQ(odd.dblMaxZ, 5.0);
}

TEST(ObjFootprintReader, SaysWhyAFileGivesNoFootprint) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty file"},
        {"<html>\n", "line 1: '<html>' where OBJ8 has I or A"},
        {"I\n700\nOBJ\nVT 0 0 0\n", "line 2: version 700, not 800 (OBJ8)"},
        {"I\nOBJ\n", "line 2: 'OBJ' where OBJ8 has 800"},
        {"I\n800\n", "line 3: the file ends in its header"},
        {"I\n800\nOBJ7\n", "line 3: 'OBJ7' where OBJ8 has OBJ"},
        {"I\n800\nOBJ\n\nPOINT_COUNTS 0 0 0 0\n", "no VT row: the object has no vertices"},
        {"I\n800\nOBJ\nVT 1 2\n", "line 4: a VT row without three coordinates"},
        {"I\n800\nOBJ\nVT 1 2 3x 0 1 0\n", "line 4: a VT row without three coordinates"},
        {"I\n800\nOBJ\nVT 1 0 1e9\n", "line 4: a VT row without three coordinates"},
        {"I\n800\nOBJ\nVT 0 0 -3\nVT 0 1 3\n", "its vertices span no area across and along"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        const ObjFootprint footprint = ObjFootprintReader::ReadText(text);
        EXPECT_FALSE(footprint.bOk);
        EXPECT_EQ(footprint.strReason, reason);
    }
    EXPECT_EQ(ObjFootprintReader::ReadFile(kData + "no-such.obj").strReason, "cannot be opened");
}

namespace {

// 1 pixel per metre around 46.9 N, 7.3 E.
PreviewProjection MetreProjection() {
    const double dLat = 500.0 / 111195.08, dLon = 500.0 / (111195.08 * std::cos(46.9 * M_PI / 180.0));
    return PreviewProjection(46.9 + dLat, 46.9 - dLat, 7.3 + dLon, 7.3 - dLon, 1100.0, 1100.0, 50.0);
}

AptNode NodeAt(const PreviewProjection& projection, double dblX, double dblY) {
    AptNode node;
    projection.ToWorld(PagePoint{dblX, dblY}, node.at.dblLat, node.at.dblLon);
    return node;
}

AptNode CurveNodeAt(const PreviewProjection& projection, double dblX, double dblY, double dblCx,
                    double dblCy) {
    AptNode node = NodeAt(projection, dblX, dblY);
    node.bCurve = true;
    projection.ToWorld(PagePoint{dblCx, dblCy}, node.control.dblLat, node.control.dblLon);
    return node;
}

PagePoint Cubic(const PagePoint& a, const PagePoint& b, const PagePoint& c, const PagePoint& d, double t) {
    const double u = 1 - t;
    return PagePoint{
        u * u * u * a.dblX + 3 * u * u * t * b.dblX + 3 * u * t * t * c.dblX + t * t * t * d.dblX,
        u * u * u * a.dblY + 3 * u * u * t * b.dblY + 3 * u * t * t * c.dblY + t * t * t * d.dblY};
}

// The largest distance from points of the exact curve to the polyline.
double LargestStray(const std::vector<PagePoint>& line, const PagePoint& a, const PagePoint& b,
                    const PagePoint& c, const PagePoint& d) {
    double worst = 0.0;
    for (int i = 0; i <= 1000; ++i) {
        const PagePoint p = Cubic(a, b, c, d, i / 1000.0);
        double best = INFINITY;
        for (std::size_t j = 0; j + 1 < line.size(); ++j) {
            const double vx = line[j + 1].dblX - line[j].dblX, vy = line[j + 1].dblY - line[j].dblY;
            const double len2 = vx * vx + vy * vy;
            double t = len2 > 0 ? ((p.dblX - line[j].dblX) * vx + (p.dblY - line[j].dblY) * vy) / len2 : 0.0;
            t = std::fmax(0.0, std::fmin(1.0, t));
            best =
                std::fmin(best, std::hypot(line[j].dblX + t * vx - p.dblX, line[j].dblY + t * vy - p.dblY));
        }
        worst = std::fmax(worst, best);
    }
    return worst;
}

}  // namespace

TEST(AirportCurves, StayWithinTheToleranceWithFewerPointsAsItGrows) {
    const PreviewProjection projection = MetreProjection();
    // From a plain node at (100,500) to a curve node at (500,500) whose control point (500,300) steers the
    // curve leaving it: the curve arriving uses the mirror image, (500,700), and bends down the page.
    AptPath path;
    path.vctNodes = {NodeAt(projection, 100, 500), CurveNodeAt(projection, 500, 500, 500, 300)};
    const PagePoint a{100, 500}, c2{500, 700}, b{500, 500};
    std::size_t previous = 0;
    for (double tolerance : {0.05, 0.5, 5.0}) {
        SCOPED_TRACE(tolerance);
        const std::vector<PagePoint> line = FlattenAptPath(path, projection, tolerance);
        ASSERT_GE(line.size(), 2u);
        EXPECT_NEAR(line.front().dblX, 100.0, 1e-6);
        EXPECT_NEAR(line.back().dblX, 500.0, 1e-6);
        EXPECT_NEAR(line.back().dblY, 500.0, 1e-6);
        EXPECT_GT(line[line.size() / 2].dblY, 500.0);  // bent toward the mirrored control point
        EXPECT_LE(LargestStray(line, a, a, c2, b), tolerance * 1.01);
        if (previous != 0) {
            EXPECT_LT(line.size(), previous);
        }
        previous = line.size();
    }

    // Straight nodes stay as they are; a closed ring does not repeat its first node; nodes closer together
    // than the tolerance are one.
    AptPath ring;
    ring.bClosed = true;
    ring.vctNodes = {NodeAt(projection, 100, 100), NodeAt(projection, 200, 100),
                     NodeAt(projection, 200.01, 100), NodeAt(projection, 200, 200)};
    const std::vector<PagePoint> corners = FlattenAptPath(ring, projection, 0.05);
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_NEAR(corners[2].dblY, 200.0, 1e-6);
}
