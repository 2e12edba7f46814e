// The plugin in tarvelo-sim while the simulator's local frame moves under the aircraft: a flight of 20 km
// through a package with the reference following the aircraft every 2 km. The trace converts every
// instance's local position with the reference of its own frame, so anything left at old local coordinates
// shows up kilometres away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/PluginPrefs.h"
#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimArgs.h"
#include "simhost/SimHost.h"
#include "simhost/SimRunner.h"
#include "support/TestData.h"

namespace {

struct Place {
    double dblLat = 0.0;  // degrees
    double dblLon = 0.0;
};

// The package's static objects and its two routes, as its Objects.tvo has them.
const std::vector<Place> kStatics = {{47.4500, 8.4500}, {47.4600, 8.5500}, {47.4400, 8.6500}};
const std::vector<Place> kCarLoop = {
    {47.4550, 8.5400}, {47.4552, 8.5404}, {47.4600, 8.5600}, {47.4500, 8.5600}};
const std::vector<Place> kTrainLine = {{47.4450, 8.5000}, {47.4455, 8.5020}, {47.4500, 8.5300}};

constexpr double kStaticTolerance = 1.0;  // metres
// Curves cut the corners between legs; a misplaced object stands about 2 km off.
constexpr double kRouteTolerance = 40.0;  // metres

// Metres north and east of a point, on a plane: exact enough for a few kilometres.
void Offset(const Place& from, const Place& to, double* dblNorth, double* dblEast) {
    constexpr double kMetresPerDegree = 6372797.56085 * 3.14159265358979323846 / 180.0;
    *dblNorth = (to.dblLat - from.dblLat) * kMetresPerDegree;
    *dblEast =
        (to.dblLon - from.dblLon) * kMetresPerDegree * std::cos(from.dblLat * 3.14159265358979323846 / 180.0);
}

double MetresFromPoint(const Place& point, const Place& place) {
    double dblNorth = 0.0, dblEast = 0.0;
    Offset(place, point, &dblNorth, &dblEast);
    return std::hypot(dblNorth, dblEast);
}

double MetresFromSegment(const Place& point, const Place& a, const Place& b) {
    double bx = 0.0, by = 0.0, px = 0.0, py = 0.0;
    Offset(a, b, &by, &bx);
    Offset(a, point, &py, &px);
    const double dblLength2 = bx * bx + by * by;
    const double t = dblLength2 > 0.0 ? std::clamp((px * bx + py * by) / dblLength2, 0.0, 1.0) : 0.0;
    return std::hypot(px - t * bx, py - t * by);
}

double MetresFromNearestPlace(const Place& point, const std::vector<Place>& vctPlaces) {
    double dblBest = std::numeric_limits<double>::infinity();
    for (const Place& place : vctPlaces) {
        dblBest = std::min(dblBest, MetresFromPoint(point, place));
    }
    return dblBest;
}

double MetresFromRoute(const Place& point, const std::vector<Place>& vctRoute, bool bClosed) {
    double dblBest = std::numeric_limits<double>::infinity();
    const std::size_t ulLegs = bClosed ? vctRoute.size() : vctRoute.size() - 1;
    for (std::size_t i = 0; i < ulLegs; ++i) {
        dblBest =
            std::min(dblBest, MetresFromSegment(point, vctRoute[i], vctRoute[(i + 1) % vctRoute.size()]));
    }
    return dblBest;
}

struct InstanceRow {
    std::string strSeconds;
    std::string strObject;  // the file name
    Place place;
};

std::vector<InstanceRow> InstanceRows(const std::filesystem::path& pathTrace) {
    std::vector<InstanceRow> vctRows;
    std::istringstream text(ReadFile(pathTrace));
    for (std::string line; std::getline(text, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        if (fields.size() < 6 || fields[1] != "instance") {
            continue;
        }
        InstanceRow row;
        row.strSeconds = fields[0];
        row.strObject = std::filesystem::path(fields[3]).filename().string();
        row.place = {std::stod(fields[4]), std::stod(fields[5])};
        vctRows.push_back(row);
    }
    return vctRows;
}

// The scenery message after a shift, and the simulator's XPLM version: from 420 on it moves the static
// objects itself (XPLMInstanceSetAutoShift), before it the plugin does.
struct ShiftCase {
    const char* message;
    const char* version;
};

class LocalFrameShiftTest : public ::testing::TestWithParam<ShiftCase> {
  protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
        PREF_bPersistentCache = false;
    }
};

// With the scenery message a frame after each shift, or none at all: the plugin finds the shift itself.
TEST_P(LocalFrameShiftTest, EverythingDrawnStaysInItsPlaceWhileTheFrameMoves) {
    TempDir out;
    const std::filesystem::path trace = out.Path() / "trace.csv";
    const std::filesystem::path root = TestDataPath("sceneries/shift");
    SimArgs args = ParseSimArgs({"--root", root.string(), "--track", (root / "track.csv").string(),
                                 "--seconds", "200", "--fps", "10", "--shift-km", "2", "--shift-message",
                                 GetParam().message, "--xplm-version", GetParam().version, "--trace",
                                 trace.string(), "--log", (out.Path() / "Log.txt").string()});
    SimRunner runner(args, {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage});
    std::ostringstream outText, errText;
    ASSERT_EQ(runner.Run(outText, errText), 0) << errText.str();
    EXPECT_EQ(errText.str(), "");
    EXPECT_GE(simhost::ReferenceShifts(), 9);
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.LiveHandles(), 0);
    EXPECT_EQ(counts.apiMisuses + counts.objectMisuses + counts.callbackExceptions, 0);
    EXPECT_EQ(counts.instancesAutoShifted, std::string(GetParam().version) == "420" ? 3 : 0);

    int intStatics = 0, intCars = 0, intEngines = 0, intCoaches = 0;
    for (const InstanceRow& row : InstanceRows(trace)) {
        SCOPED_TRACE(row.strSeconds + " s, " + row.strObject);
        if (row.strObject == "house.obj") {
            ++intStatics;
            EXPECT_LT(MetresFromNearestPlace(row.place, kStatics), kStaticTolerance);
        } else if (row.strObject == "car.obj") {
            ++intCars;
            EXPECT_LT(MetresFromRoute(row.place, kCarLoop, true), kRouteTolerance);
        } else {
            ++(row.strObject == "engine.obj" ? intEngines : intCoaches);
            EXPECT_LT(MetresFromRoute(row.place, kTrainLine, false), kRouteTolerance);
        }
    }
    EXPECT_EQ(intStatics, 3 * 200);  // all three in every sample from 1 s on (they come in the first frame)
    EXPECT_GT(intCars, 150);
    EXPECT_GT(intEngines, 150);
    EXPECT_GT(intCoaches, 150);
}

INSTANTIATE_TEST_SUITE_P(SceneryMessage, LocalFrameShiftTest,
                         ::testing::Values(ShiftCase{"next-frame", "420"}, ShiftCase{"none", "420"},
                                           ShiftCase{"next-frame", "411"}, ShiftCase{"none", "411"}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) {
                             return std::string(std::string(info.param.message) == "none" ? "None"
                                                                                          : "NextFrame") +
                                    (std::string(info.param.version) == "420" ? "AutoShift" : "PluginShifts");
                         });

}  // namespace
