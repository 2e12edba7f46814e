// Giving way seen from outside: the crossing roads of tests/data/sceneries/crossing run in tarvelo-sim, and
// what its trace shows of the cars that give way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/Geometry.h"
#include "core/PluginPrefs.h"
#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimArgs.h"
#include "simhost/SimHost.h"
#include "simhost/SimRunner.h"
#include "support/TestData.h"

namespace {

// A trace row of an instance: its second, object file, place and values.
struct TraceRow {
    int intSecond = 0;
    std::string strObject;
    double dblLat = 0.0, dblLon = 0.0;
};

struct CrossingRun {
    double dblClosest = 1e9;  // metres between a car and a van in the same second
    int intVehicleWaits = 0;  // waiting rows that name a vehicle
    int intOtherWaits = 0;    // waiting rows that name nothing or something else
    int intCars = 0, intVans = 0;
    bool bListsWaitingFor = false;  // some names row lists tvo/anim_obj_waiting_for
};

std::vector<std::string> SplitCsv(const std::string& strLine) {
    std::vector<std::string> fields;
    std::stringstream in(strLine);
    std::string field;
    while (std::getline(in, field, ',')) {
        fields.push_back(field);
    }
    return fields;
}

// The crossing roads of tests/data/sceneries/crossing for ten minutes in tarvelo-sim, with that Init.tvo
// option line, measured from the trace.
CrossingRun RunCrossingRoads(const std::string& strOption) {
    TempDir work;
    std::filesystem::copy(TestDataPath("sceneries/crossing"), work.Path(),
                          std::filesystem::copy_options::recursive);
    const std::filesystem::path init = work.Path() / "Custom Scenery" / "Crossing Roads" / "Init.tvo";
    std::ofstream(init, std::ios::binary) << "0\n46.51\n46.49\n7.51\n7.49\n" << strOption << "\n";
    const std::filesystem::path trace = work.Path() / "trace.csv";
    SimArgs args = ParseSimArgs({"--root", work.Path().string(), "--seconds", "600", "--fps", "20", "--trace",
                                 trace.string(), "--log", (work.Path() / "Log.txt").string()});
    SimRunner runner(args, {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage});
    std::ostringstream outText, errText;
    EXPECT_EQ(runner.Run(outText, errText), 0) << errText.str();
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.LiveHandles(), 0);
    EXPECT_EQ(counts.apiMisuses + counts.objectMisuses + counts.callbackExceptions, 0);

    CrossingRun run;
    std::ifstream in(trace);
    std::string strLine;
    std::vector<TraceRow> vctSecond;  // the instance rows of the second being read
    auto measure = [&run](const std::vector<TraceRow>& rows) {
        for (const TraceRow& car : rows) {
            for (const TraceRow& van : rows) {
                if (car.strObject == "car.obj" && van.strObject == "van.obj") {
                    run.dblClosest = std::min(
                        run.dblClosest, GetWorldDistance(car.dblLat, car.dblLon, van.dblLat, van.dblLon));
                }
            }
        }
    };
    std::getline(in, strLine);  // the header
    while (std::getline(in, strLine)) {
        const std::vector<std::string> fields = SplitCsv(strLine);
        if (fields.size() < 10) {
            continue;
        }
        const std::string strObject = std::filesystem::path(fields[3]).filename().string();
        if (fields[1] == "names") {
            run.bListsWaitingFor =
                run.bListsWaitingFor || strLine.find("tvo/anim_obj_waiting_for") != std::string::npos;
        } else if (fields[1] == "waiting") {
            ++(fields.size() == 11 && fields[10] == "vehicle" ? run.intVehicleWaits : run.intOtherWaits);
        } else if (fields[1] == "instance") {
            TraceRow row{static_cast<int>(std::stod(fields[0])), strObject, std::stod(fields[4]),
                         std::stod(fields[5])};
            if (!vctSecond.empty() && vctSecond.front().intSecond != row.intSecond) {
                measure(vctSecond);
                vctSecond.clear();
            }
            ++(strObject == "car.obj" ? run.intCars : run.intVans);
            vctSecond.push_back(row);
        }
    }
    measure(vctSecond);
    return run;
}

// The trace of tarvelo-sim marks the cars that give way at the crossing as waiting for a vehicle, and no
// car ever stands on a van in any second; GIVEWAY,FALSE drives them through each other, unmarked, their
// instances listing the datarefs they always did.
class GiveWayTraceTest : public ::testing::Test {
  protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
        PREF_bPersistentCache = false;
    }
};

TEST_F(GiveWayTraceTest, TheTraceMarksCarsWaitingForAVehicle) {
    const CrossingRun on = RunCrossingRoads("GIVEWAY,TRUE");
    EXPECT_GE(on.dblClosest, 2.0);
    EXPECT_GT(on.intVehicleWaits, 50);
    EXPECT_EQ(on.intOtherWaits, 0);
    EXPECT_TRUE(on.bListsWaitingFor);
    EXPECT_GT(on.intCars, 3000);
    EXPECT_GT(on.intVans, 3000);

    Clean();
    const CrossingRun off = RunCrossingRoads("GIVEWAY,FALSE");
    EXPECT_LT(off.dblClosest, 2.0);
    EXPECT_EQ(off.intVehicleWaits + off.intOtherWaits, 0);
    EXPECT_FALSE(off.bListsWaitingFor);
}

}  // namespace
