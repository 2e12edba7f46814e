// tarvelo-sim's own behaviour: its command line, the track, the package count it reads from the log, and a
// whole run driving a small stand-in plugin linked into this test (the real plugin's runs are checked by
// the black-box test and PluginLifecycleTest).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "simhost/SimArgs.h"
#include "simhost/SimHost.h"
#include "simhost/SimRunner.h"
#include "simhost/SimSummary.h"
#include "simhost/SimTrack.h"
#include "support/TestData.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// ---- Command line --------------------------------------------------------------------------------------

TEST(SimArgs, ReadsEveryOption) {
    SimArgs args =
        ParseSimArgs({"--root",    "r",         "--plugin", "p.xpl", "--at",        "47.5,-8.25",
                      "--seconds", "2.5",       "--fps",    "20",    "--elevation", "400",
                      "--set",     "sim/a=1.5", "--set",    "b=-2",  "--command",   "tvo/ptt_for_lights@3",
                      "--watch",   "tvo/x",     "--log",    "l.txt", "--trace",     "t.csv",
                      "--summary"});
    EXPECT_EQ(args.strRoot, "r");
    EXPECT_EQ(args.strPlugin, "p.xpl");
    EXPECT_TRUE(args.bHaveAt);
    EXPECT_DOUBLE_EQ(args.dblLat, 47.5);
    EXPECT_DOUBLE_EQ(args.dblLon, -8.25);
    EXPECT_DOUBLE_EQ(args.dblSeconds, 2.5);
    EXPECT_EQ(args.intFps, 20);
    EXPECT_TRUE(args.bHaveElevation);
    EXPECT_DOUBLE_EQ(args.dblElevation, 400.0);
    ASSERT_EQ(args.vctSets.size(), 2u);
    EXPECT_EQ(args.vctSets[0].strName, "sim/a");
    EXPECT_DOUBLE_EQ(args.vctSets[1].dblValue, -2.0);
    ASSERT_EQ(args.vctCommands.size(), 1u);
    EXPECT_EQ(args.vctCommands[0].strName, "tvo/ptt_for_lights");
    EXPECT_DOUBLE_EQ(args.vctCommands[0].dblSeconds, 3.0);
    EXPECT_EQ(args.vctWatches, std::vector<std::string>{"tvo/x"});
    EXPECT_EQ(args.strLog, "l.txt");
    EXPECT_EQ(args.strTrace, "t.csv");
    EXPECT_TRUE(args.bSummary);
    // The simulator as tests know it unless asked otherwise.
    EXPECT_EQ(args.strLoopOrder, "created");
    EXPECT_EQ(args.strLoadOrder, "requested");
    EXPECT_FALSE(args.bNoSceneryMessage);
    EXPECT_EQ(args.dblShiftKm, 0.0);
    EXPECT_EQ(args.strShiftMessage, "next-frame");
    EXPECT_EQ(args.dblProbeCostUs, 0.0);

    SimArgs strict =
        ParseSimArgs({"--loop-order", "shuffled", "--load-order", "reversed", "--no-scenery-message",
                      "--shift-km", "2.5", "--shift-message", "none", "--probe-cost-us", "7.5"});
    EXPECT_EQ(strict.strLoopOrder, "shuffled");
    EXPECT_EQ(strict.strLoadOrder, "reversed");
    EXPECT_TRUE(strict.bNoSceneryMessage);
    EXPECT_DOUBLE_EQ(strict.dblShiftKm, 2.5);
    EXPECT_EQ(strict.strShiftMessage, "none");
    EXPECT_DOUBLE_EQ(strict.dblProbeCostUs, 7.5);
}

TEST(SimArgs, RejectsBadCommandLinesWithAReason) {
    struct Case {
        std::vector<std::string> vctArgs;
        const char* strReason;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--root"}, "--root needs a value"},
        {{"--seconds", "5x"}, "--seconds is not a number: '5x'"},
        {{"--seconds", " 5"}, "not a number"},
        {{"--seconds", "-1"}, "--seconds must be between"},
        {{"--seconds", "nan"}, "not a number"},
        {{"--fps", "0"}, "--fps must be a whole number"},
        {{"--fps", "2.5"}, "--fps must be a whole number"},
        {{"--at", "47.5"}, "--at expects LAT,LON"},
        {{"--at", "91,8"}, "is not on the earth"},
        {{"--at", "47,8,9"}, "--at longitude is not a number"},
        {{"--set", "sim/a"}, "--set expects NAME=VALUE"},
        {{"--set", "=4"}, "--set expects NAME=VALUE"},
        {{"--set", "sim/a=four"}, "--set value of sim/a is not a number"},
        {{"--other-plugin-dataref", "other/level"}, "--other-plugin-dataref expects NAME=VALUE"},
        {{"--other-plugin-dataref", "other/level=x"}, "--other-plugin-dataref value of other/level is not"},
        {{"--command", "tvo/x@-1"}, "must not be negative"},
        {{"--command", "tvo/x"}, "--command expects NAME@SECONDS"},
        {{"--at", "1,2", "--track", "t.csv"}, "exclude each other"},
        {{"--frame-stats"}, "--frame-stats needs a value"},
        {{"--rss-every", "0", "--frame-stats", "f.csv"}, "--rss-every must be above 0"},
        {{"--rss-every", "5"}, "--rss-every needs --frame-stats"},
        {{"--package", "Fake"}, "--package needs --html"},
        {{"--probe-cost-us", "-1"}, "--probe-cost-us must be between 0 and 1000000"},
        {{"--probe-cost-us", "5us"}, "--probe-cost-us is not a number: '5us'"},
        {{"--edit", "5"}, "--edit expects T:TARGET:SOURCE"},
        {{"--edit", "5:a"}, "--edit expects T:TARGET:SOURCE"},
        {{"--edit", "5:a:"}, "--edit expects T:TARGET:SOURCE"},
        {{"--edit", "5:a:b:c"}, "a path holds ':'"},
        {{"--edit", "x:a:b"}, "--edit time is not a number: 'x'"},
        {{"--edit", "-1:a:b"}, "--edit time must not be negative"},
        {{"--loop-order", "random"}, "--loop-order must be one of created, reversed, shuffled, got 'random'"},
        {{"--load-order", "shuffled"}, "--load-order must be one of requested, reversed"},
        {{"--shift-km", "0"}, "--shift-km must be above 0"},
        {{"--shift-km", "-2"}, "--shift-km must be above 0"},
        {{"--shift-message", "later"}, "--shift-message must be one of next-frame, none"},
        // A forgotten value: the next option is not taken for it.
        {{"--watch", "--summary"}, "--watch needs a value, got the option '--summary'"},
        {{"--log", "--trace", "t.csv"}, "--log needs a value, got the option '--trace'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vctArgs[0]);
        try {
            ParseSimArgs(c.vctArgs);
            ADD_FAILURE() << "accepted";
        } catch (const SimArgsError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.strReason));
        }
    }
}

TEST(SimArgs, EditsKeepTheirOrderAndWindowsDriveLetters) {
    SimArgs args =
        ParseSimArgs({"--edit", "2.5:pkg/Objects.tvo:new.tvo", "--edit", "1:C:\\X\\a.tvo:D:/b.tvo"});
    ASSERT_EQ(args.vctEdits.size(), 2u);
    EXPECT_DOUBLE_EQ(args.vctEdits[0].dblSeconds, 2.5);
    EXPECT_EQ(args.vctEdits[0].strTarget, "pkg/Objects.tvo");
    EXPECT_EQ(args.vctEdits[0].strSource, "new.tvo");
    EXPECT_EQ(args.vctEdits[1].strTarget, "C:\\X\\a.tvo");
    EXPECT_EQ(args.vctEdits[1].strSource, "D:/b.tvo");
}

// ---- Track ---------------------------------------------------------------------------------------------

TEST(SimTrack, SkipsHeaderAndCommentsAndInterpolates) {
    TempDir dir;
    // The text mixes a CRLF header, a comment and an empty line with three points. Two of the
    // points share second 10, which makes the track jump in longitude from 9 to 10 at that moment.
    auto file =
        dir.Write("track.csv", "seconds,lat,lon\r\n# taxi out\n\n0,47.0,8.0\n10,48.0,9.0\n10,48.0,10.0\n");
    SimTrack track = SimTrack::Load(file.string());
    ASSERT_EQ(track.Points().size(), 3u);
    struct Case {
        double dblSeconds, dblLat, dblLon;
    };
    // Times before the first point or after the last hold that end's position. At 2.5 s a quarter
    // of the first leg is done: 47 + 0.25 = 47.25 and 8 + 0.25 = 8.25. At exactly 10 s the first
    // of the two points with that time wins, and later times give the second.
    const Case cases[] = {
        {-5.0, 47.0, 8.0}, {0.0, 47.0, 8.0}, {2.5, 47.25, 8.25}, {10.0, 48.0, 9.0}, {99.0, 48.0, 10.0}};
    for (const Case& c : cases) {
        SimTrack::Point point = track.At(c.dblSeconds);
        EXPECT_DOUBLE_EQ(point.dblLat, c.dblLat) << c.dblSeconds;
        EXPECT_DOUBLE_EQ(point.dblLon, c.dblLon) << c.dblSeconds;
    }
}

TEST(SimTrack, ErrorsNameTheFileAndLine) {
    TempDir dir;
    struct Case {
        const char* strText;
        const char* strReason;
    };
    // Lines are counted from 1. A file without points is an error of the whole file, so that
    // reason follows the path with no line number. Time may stand still, as the test above shows,
    // but not decrease.
    const Case cases[] = {
        {"0,47,8\n5,47.1\n", ":2: expected seconds,lat,lon"},
        {"0,47,8\n5,47.1,8x\n", ":2: expected seconds,lat,lon"},
        {"5,47,8\n1,47,8\n", ":2: time goes backwards"},
        {"0,95,8\n", ":1: position is not on the earth"},
        {"# nothing\n", " has no points"},
    };
    for (const Case& c : cases) {
        auto file = dir.Write("bad.csv", c.strText);
        try {
            SimTrack::Load(file.string());
            ADD_FAILURE() << c.strText;
        } catch (const SimTrackError& error) {
            // The path is joined directly to the reason, so the message must give the file and
            // then the line with nothing between them.
            EXPECT_THAT(error.what(), HasSubstr(file.string() + c.strReason)) << c.strText;
        }
    }
    // A file that cannot be opened throws the same type as a malformed one, so callers need a
    // single handler.
    EXPECT_THROW(SimTrack::Load((dir.Path() / "missing.csv").string()), SimTrackError);
}

// A fourth column is the height above the ground, interpolated like the rest; a row without it is on the
// ground, and a height below the ground or a fifth column is refused.
TEST(SimTrack, FourthColumnIsTheHeightAboveTheGround) {
    TempDir dir;
    auto file = dir.Write("climb.csv", "seconds,lat,lon,agl\n0,47.0,8.0\n10,47.0,8.0,200\n20,47.0,8.0,100\n");
    SimTrack track = SimTrack::Load(file.string());
    const double cases[][2] = {{-1.0, 0.0}, {5.0, 100.0}, {10.0, 200.0}, {15.0, 150.0}, {30.0, 100.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(track.At(c[0]).dblAgl, c[1]) << c[0];
    }
    const char* bad[][2] = {{"0,47,8,-1\n", ":1: the height above the ground must not be negative"},
                            {"0,47,8,1,2\n", ":1: expected seconds,lat,lon or seconds,lat,lon,agl"},
                            {"0,47,8,high\n", ":1: expected seconds,lat,lon or seconds,lat,lon,agl"}};
    for (const auto& c : bad) {
        auto badFile = dir.Write("bad.csv", c[0]);
        try {
            SimTrack::Load(badFile.string());
            ADD_FAILURE() << c[0];
        } catch (const SimTrackError& error) {
            EXPECT_THAT(error.what(), HasSubstr(badFile.string() + c[1])) << c[0];
        }
    }
}

// ---- Package count from the log ------------------------------------------------------------------------

TEST(SimSummary, CountsPackagesTheLogReportsAsLoaded) {
    const std::string stamp = "Tarvelo: 01/02/2024 10:00:00";
    // Five lines report a load: A, B, M/N, M/S and U. B, M/S and U are taken off again by their
    // later error or warning lines, which leaves 2. The Multi Package line for M does not count
    // itself, only its sub packages do. Paths need not be identical to match: N ends in a slash,
    // and the warning for S names a file inside it.
    const std::string log =
        stamp + " [INFO] Loading TVO files for package /x/Custom Scenery/A\n" + stamp +
        " [INFO] Loading TVO files for package /x/Custom Scenery/B\n" + stamp +
        " [ERROR] Error loading TVO files for package /x/Custom Scenery/B. Attempting...\n" + stamp +
        " [INFO] Loading Multi Package TVO files for package /x/Custom Scenery/M\n" + stamp +
        " [INFO] Loading TVO files for sub package /x/Custom Scenery/M/N/\n" + stamp +
        " [INFO] Loading TVO files for sub package /x/Custom Scenery/M/S/\n" + stamp +
        " [WARNING] Minimum version not met for package /x/Custom Scenery/M/S/Init.tvo. ...\n" + stamp +
        " [INFO] Loading TVO files for package /x/Custom Scenery/U\n" + stamp +
        " [WARNING] Unknown error loading TVO files for package /x/Custom Scenery/U. ...\n" +
        // A message that merely quotes a counted text is not counted.
        stamp + " [INFO]  Package has an active dref of Loading TVO files for package .\n";
    EXPECT_EQ(CountLoadedPackages(log), 2);  // A and M/N
    EXPECT_EQ(CountLoadedPackages(""), 0);
}

TEST(SimSummary, ReloadsAreLoadsNotPackages) {
    const std::string start = "Tarvelo: 01/02/2024 10:00:00 [INFO] Loading TVO files for package /x/A\n";
    const std::string startB = "Tarvelo: 01/02/2024 10:00:00 [INFO] Loading TVO files for package /x/B\r\n";
    const std::string fail =
        "Tarvelo: 01/02/2024 10:00:00 [ERROR] Error loading TVO files for package /x/A. Attempting...\n";
    const struct {
        std::vector<std::string> pieces;  // the log as the run hands it over
        int packages, loads;
    } cases[] = {
        {{start, start + start}, 1, 3},  // one package and two reloads
        {{start + startB, start + startB}, 2, 4},
        {{start + fail, start}, 1, 1},  // it failed first and loaded on the reload
        {{start, start + fail}, 1, 1},  // a reload that fails leaves the package counted once
        {{start + fail + start + fail}, 0, 0},
        {{"Tarvelo: 01/02/2024 10:00:00 [INFO] Reloaded package /x/A.\n"}, 0, 0},
    };
    for (const auto& c : cases) {
        PackageLineCount count;
        std::string whole;
        for (const std::string& piece : c.pieces) {
            count.Add(piece);
            whole += piece;
        }
        EXPECT_EQ(count.Packages(), c.packages) << whole;
        EXPECT_EQ(count.Loads(), c.loads) << whole;
        std::ostringstream out;
        WriteSummary(out, MakeSummary(whole, simhost::Counts{}, simhost::Counts{}));
        EXPECT_THAT(out.str(), HasSubstr("packages: " + std::to_string(c.packages) +
                                         "\nloads: " + std::to_string(c.loads) + "\n"))
            << whole;
    }
}

// ---- A whole run with a stand-in plugin ----------------------------------------------------------------

// A tiny plugin: one object drawn at the aircraft's starting point, a flight loop that turns it one degree
// per frame, a command handler that records when it was pressed and one dataref. bLeakInstance keeps the
// instance alive past stop, to show that the summary reports it; bUnloadTwice breaks a rule of the
// simulator's on the way out, to show that the summary reports that too.
struct FakePlugin {
    bool bStartResult = true;
    bool bLeakInstance = false;
    bool bUnloadTwice = false;
    XPLMFlightLoopID flid = nullptr;
    XPLMInstanceRef instance = nullptr;
    XPLMObjectRef object = nullptr;
    XPLMDataRef drValue = nullptr;
    XPLMCommandRef command = nullptr;
    double dblValue = 0.0;
    float fltHeading = 0.0f;
    std::vector<double> vctPresses;
    bool bOtherAtStart = false;      // another plugin's other/level existed during the start
    double dblOtherAtEnable = -1.0;  // its value at the enable; -1 when it did not exist
    int intRaiseOnPress = 0;         // a signal the command handler raises, as a user's Ctrl-C would come
    std::string strPeekPath;         // a file the command handler reads into strPeeked
    std::string strPeeked;
};
// Global because the plugin callbacks are plain functions without an object of their own. SetUp
// assigns a fresh value to it, which leaves its address unchanged.
FakePlugin fake;

double ReadValue(void* refcon) {
    return *static_cast<double*>(refcon);
}

float FakeLoop(float, float, int, void*) {
    fake.fltHeading += 1.0f;
    double x = 0.0, y = 0.0, z = 0.0;
    XPLMWorldToLocal(47.5, 8.5, 400.0, &x, &y, &z);
    XPLMDrawInfo_t pose{sizeof(XPLMDrawInfo_t),
                        static_cast<float>(x),
                        static_cast<float>(y),
                        static_cast<float>(z),
                        0.0f,
                        fake.fltHeading,
                        0.0f};
    float values[1] = {fake.fltHeading * 2.0f};
    XPLMInstanceSetPosition(fake.instance, &pose, values);
    fake.dblValue += 1.0;
    if (static_cast<int>(fake.dblValue) % 2 == 0) {
        // Every second frame two terrain probes, for the frame statistics to count.
        XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
        XPLMProbeInfo_t info{};
        info.structSize = sizeof(info);
        XPLMProbeTerrainXYZ(probe, static_cast<float>(x), 0.0f, static_cast<float>(z), &info);
        XPLMProbeTerrainXYZ(probe, static_cast<float>(x), 0.0f, static_cast<float>(z), &info);
        XPLMDestroyProbe(probe);
    }
    return -1.0f;
}

int FakeCommand(XPLMCommandRef, XPLMCommandPhase phase, void*) {
    if (phase == xplm_CommandBegin) {
        fake.vctPresses.push_back(simhost::ElapsedSeconds());
        if (!fake.strPeekPath.empty()) {
            fake.strPeeked = ReadFile(fake.strPeekPath);
        }
        if (fake.intRaiseOnPress != 0) {
            std::raise(fake.intRaiseOnPress);
        }
    }
    return 1;
}

int FakeStart(char* name, char*, char*) {
    std::snprintf(name, 256, "Fake");
    if (!fake.bStartResult) {
        return 0;
    }
    fake.bOtherAtStart = XPLMFindDataRef("other/level") != nullptr;
    XPLMDebugString("Tarvelo: 01/01/2024 00:00:00 [INFO] Loading TVO files for package fake\n");
    fake.drValue = XPLMRegisterDataAccessor("fake/value", xplmType_Double, 0, nullptr, nullptr, nullptr,
                                            nullptr, ReadValue, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, &fake.dblValue, nullptr);
    XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), 0, FakeLoop, nullptr};
    fake.flid = XPLMCreateFlightLoop(&params);
    fake.command = XPLMCreateCommand("fake/press", "press");
    XPLMRegisterCommandHandler(fake.command, FakeCommand, 1, nullptr);
    return 1;
}

int FakeEnable() {
    XPLMDataRef drOther = XPLMFindDataRef("other/level");
    if (drOther != nullptr) {
        fake.dblOtherAtEnable = XPLMGetDatad(drOther);
    }
    return 1;
}

void FakeMessage(XPLMPluginID, int message, void*) {
    if (message == XPLM_MSG_SCENERY_LOADED && fake.instance == nullptr) {
        fake.object = XPLMLoadObject("Custom Scenery/Fake/box.obj");
        const char* datarefs[] = {"fake/value", nullptr};
        fake.instance = XPLMCreateInstance(fake.object, datarefs);
        XPLMScheduleFlightLoop(fake.flid, -1.0f, 1);
    }
}

void FakeDisable() {
    XPLMScheduleFlightLoop(fake.flid, 0.0f, 1);
    if (!fake.bLeakInstance && fake.instance != nullptr) {
        XPLMDestroyInstance(fake.instance);
        XPLMUnloadObject(fake.object);
        if (fake.bUnloadTwice) {
            XPLMUnloadObject(fake.object);
        }
    }
}

void FakeStop() {
    XPLMDestroyFlightLoop(fake.flid);
    // The handler, the before flag and the refcon must equal those given at registration, or the
    // SDK does not find the entry to remove.
    XPLMUnregisterCommandHandler(fake.command, FakeCommand, 1, nullptr);
    XPLMUnregisterDataAccessor(fake.drValue);
}

simhost::PluginEntryPoints FakeEntryPoints() {
    simhost::PluginEntryPoints entry;
    entry.start = FakeStart;
    entry.enable = FakeEnable;
    entry.receiveMessage = FakeMessage;
    entry.disable = FakeDisable;
    entry.stop = FakeStop;
    return entry;
}

class SimRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Drops the handles, counters and presses of the previous test. A test that needs
        // different flags must therefore set them in its own body, before Run.
        fake = FakePlugin{};
        dir.Write("Custom Scenery/Fake/box.obj", "I\n800\nOBJ\n");
        // The aircraft's default place follows from these bounds: halfway between 48 and 47 is
        // 47.5, and halfway between 9 and 8 is 8.5, the point where FakeLoop puts the instance.
        dir.Write("Custom Scenery/Fake/Init.tvo", "0\n48\n47\n9\n8\n");
    }
    // The simulator state is cleared here and not at the end of Run, so test bodies can still read
    // datarefs after the run.
    void TearDown() override { simhost::Reset(); }

    int Run(std::vector<std::string> vctArgs) {
        vctArgs.insert(vctArgs.begin(), {"--root", dir.Path().string()});
        SimRunner runner(ParseSimArgs(vctArgs), FakeEntryPoints());
        int status = runner.Run(out, err);
        summary = runner.Summary();
        return status;
    }

    TempDir dir;
    std::ostringstream out, err;
    SimSummary summary;
};

TEST_F(SimRunnerTest, RunsFramesSamplesOncePerSecondAndSummarises) {
    auto trace = dir.Path() / "trace.csv";
    ASSERT_EQ(Run({"--seconds", "2", "--fps", "10", "--elevation", "400", "--watch", "fake/value", "--watch",
                   "no/such", "--trace", trace.string(), "--summary"}),
              0)
        << err.str();
    std::vector<std::string> rows;
    std::istringstream text(ReadFile(trace));
    for (std::string row; std::getline(text, row);) {
        rows.push_back(row);
    }
    const std::string obj = (dir.Path() / "Custom Scenery/Fake/box.obj").string();
    // Samples at 0, 1 and 2 s: the instance (not yet positioned at 0 s), named once before its first row,
    // and both watches.
    ASSERT_EQ(rows.size(), 11u) << ReadFile(trace);
    EXPECT_EQ(rows[0], "seconds,kind,id,object,lat,lon,alt,heading,pitch,roll,values");
    EXPECT_EQ(rows[1], "0.000,names,1," + obj + ",,,,,,,fake/value");
    EXPECT_THAT(rows[2], ::testing::StartsWith("0.000,instance,1," + obj + ","));
    EXPECT_EQ(rows[3], "0.000,dataref,,fake/value,,,,,,,0");
    EXPECT_EQ(rows[4], "0.000,dataref,,no/such,,,,,,,");
    EXPECT_EQ(rows[5], "1.000,instance,1," + obj + ",47.50000000,8.50000000,400.000,10.000,0.000,0.000,20");
    EXPECT_EQ(rows[6], "1.000,dataref,,fake/value,,,,,,,10");
    EXPECT_EQ(rows[8], "2.000,instance,1," + obj + ",47.50000000,8.50000000,400.000,20.000,0.000,0.000,40");

    // The aircraft stood at the centre of the package's bounds, and the log was printed before the summary.
    EXPECT_DOUBLE_EQ(simhost::GetDataref("sim/flightmodel/position/latitude"), 47.5);
    EXPECT_THAT(out.str(), HasSubstr("Loading TVO files for package fake\npackages: 1\n"));
    EXPECT_THAT(out.str(), HasSubstr("instances_created: 1\ninstances_destroyed: 1\nobjects_loaded: 1\n"
                                     "objects_unloaded: 1\nflight_loops_live: 1\nhandlers_live: 1\n"
                                     "datarefs_registered: 1\nleaks: 0\nmisuses: 0\n"));
}

TEST_F(SimRunnerTest, WritesTheWallTimeOfEveryFrameItsWorkAndResidentMemoryAtItsInterval) {
    auto stats = dir.Path() / "frames.csv";
    ASSERT_EQ(Run({"--seconds", "2", "--fps", "10", "--frame-stats", stats.string(), "--rss-every", "0.5",
                   "--probe-cost-us", "1"}),
              0)
        << err.str();
    std::vector<std::string> rows;
    std::istringstream text(ReadFile(stats));
    for (std::string row; std::getline(text, row);) {
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_EQ(rows[0], "frame,seconds,wall_us,plugin_us,probes,instances_created,objects_loaded,rss_kb");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        int intFrame = 0;
        double dblSeconds = 0.0;
        double dblWall = -1.0;
        double dblPlugin = -1.0;
        long lngProbes = -1;
        long lngInstances = -1;
        long lngLoads = -1;
        long lngRss = -1;
        int intFields = std::sscanf(rows[i].c_str(), "%d,%lf,%lf,%lf,%ld,%ld,%ld,%ld", &intFrame, &dblSeconds,
                                    &dblWall, &dblPlugin, &lngProbes, &lngInstances, &lngLoads, &lngRss);
        EXPECT_EQ(intFrame, static_cast<int>(i));
        EXPECT_DOUBLE_EQ(dblSeconds, i / 10.0);
        // The plugin's callbacks run inside the frame.
        EXPECT_GE(dblPlugin, 0.0);
        EXPECT_LE(dblPlugin, dblWall);
        // The fake plugin probes twice in every second frame; its one instance was made before the frames.
        EXPECT_EQ(lngProbes, i % 2 == 0 ? 2 : 0);
        EXPECT_EQ(lngInstances, 0);
        EXPECT_EQ(lngLoads, 0);
        // Every fifth frame ends half a simulated second: memory there, nothing elsewhere.
        if (i % 5 == 0) {
            EXPECT_EQ(intFields, 8);
            EXPECT_GT(lngRss, 0);
        } else {
            EXPECT_EQ(intFields, 7);
            EXPECT_EQ(rows[i].back(), ',');
        }
    }
}

// --datarefs publishes X-Plane's list, so that a run can set and watch what the simulator owns; a list that
// cannot be read stops the run before it starts, naming its line.
TEST_F(SimRunnerTest, PublishesXPlanesDatarefListAndRefusesOneItCannotRead) {
    const std::string list = TestDataPath("simhost/DataRefs.txt").string();
    auto trace = dir.Path() / "trace.csv";
    ASSERT_EQ(Run({"--seconds", "1", "--fps", "2", "--datarefs", list, "--set", "sim/time/sim_speed=2",
                   "--watch", "sim/time/sim_speed", "--trace", trace.string()}),
              0)
        << err.str();
    EXPECT_THAT(ReadFile(trace), HasSubstr("1.000,dataref,,sim/time/sim_speed,,,,,,,2\n"));
    EXPECT_THAT(err.str(), Not(HasSubstr("is not a simulator dataref")));

    auto broken = dir.Write("DataRefs.txt", "2 1208 header\nsim/time/paused\tbool\tn\n");
    err.str("");
    EXPECT_EQ(Run({"--datarefs", broken.string()}), 2);
    EXPECT_THAT(err.str(), HasSubstr("--datarefs " + broken.string() + ":2: unknown type \"bool\""));
    simhost::PublishListedDatarefs({});
}

// --pause stands the simulator's clocks for its window, --sim-speed runs them faster; the frames go on.
TEST_F(SimRunnerTest, PausesAndSpeedsTheSimulatorsClocks) {
    ASSERT_EQ(
        Run({"--seconds", "3", "--fps", "10", "--pause", "0:1", "--pause", "2:2.5", "--sim-speed", "2"}), 0)
        << err.str();
    // 1.5 s of the 3 paused, the other 1.5 s at twice the speed; the trace's time is the frames'.
    EXPECT_NEAR(simhost::GetDataref("sim/time/total_running_time_sec"), 3.0, 1e-3);
    EXPECT_NEAR(simhost::ElapsedSeconds(), 3.0, 1e-5);
    for (const char* bad : {"5:4", "-1:2", "3"}) {
        EXPECT_THROW(ParseSimArgs({"--pause", bad}), SimArgsError) << bad;
    }
    EXPECT_THROW(ParseSimArgs({"--sim-speed", "0"}), SimArgsError);
}

TEST_F(SimRunnerTest, PressesCommandsAtTheirTimeAndFollowsTheTrack) {
    auto track = dir.Write("track.csv", "0,47.0,8.0\n1,47.2,8.4\n");
    // Four frames start at 0, 0.25, 0.5 and 0.75 s. The presses are given out of order but must
    // happen in order of time. The unknown command and the one at 9 s only cause messages, and the
    // status stays 0.
    ASSERT_EQ(Run({"--seconds", "1", "--fps", "4", "--track", track.string(), "--command", "fake/press@0.5",
                   "--command", "fake/press@0", "--command", "fake/other@0.25", "--command", "fake/press@9"}),
              0);
    // Pressed before the frame that starts at the given time.
    EXPECT_EQ(fake.vctPresses, (std::vector<double>{0.0, 0.5}));
    EXPECT_THAT(err.str(), HasSubstr("command fake/other does not exist at 0.25 s"));
    EXPECT_THAT(err.str(), HasSubstr("command fake/press at 9 s is after the end of the run"));
    // Placed for the last frame, which starts at 0.75 s.
    EXPECT_NEAR(simhost::GetDataref("sim/flightmodel/position/latitude"), 47.15, 1e-9);
    EXPECT_NEAR(simhost::GetDataref("sim/flightmodel/position/longitude"), 8.3, 1e-9);
}

TEST_F(SimRunnerTest, SetsDatarefsBeforeStartAndAddsUnknownOnes) {
    // A length of 0 seconds is a valid run and ends with status 0.
    ASSERT_EQ(Run({"--seconds", "0", "--set", "sim/flightmodel/position/latitude=10", "--set", "my/seed=3",
                   "--at", "47.5,8.5"}),
              0);
    EXPECT_DOUBLE_EQ(simhost::GetDataref("my/seed"), 3.0);
    EXPECT_THAT(err.str(), HasSubstr("my/seed is not a simulator dataref; added it"));
}

// The stand-in's clock starts at midnight local time; --set starts it elsewhere and it runs on from there.
TEST_F(SimRunnerTest, LocalClockStartsAtMidnightOrWhereSetAndRunsOn) {
    const struct {
        std::vector<std::string> set;
        double expected;
    } cases[] = {{{}, 2.0}, {{"--set", "sim/time/local_time_sec=43200"}, 43202.0}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--seconds", "2", "--fps", "4"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(Run(args), 0) << err.str();
        EXPECT_NEAR(simhost::GetDataref("sim/time/local_time_sec"), c.expected, 0.3);
        simhost::Reset();
    }
}

TEST_F(SimRunnerTest, AnotherPluginPublishesItsDatarefBetweenStartAndEnable) {
    ASSERT_EQ(Run({"--seconds", "1", "--other-plugin-dataref", "other/level=21.5", "--summary"}), 0)
        << err.str();
    EXPECT_FALSE(fake.bOtherAtStart);
    EXPECT_EQ(fake.dblOtherAtEnable, 21.5);
    EXPECT_EQ(summary.intLeaks, 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

TEST_F(SimRunnerTest, ReplacesFilesAtTheirTimeBeforeTheFrame) {
    auto target = dir.Write("Custom Scenery/Fake/Objects.tvo", "old\n");
    auto source = dir.Write("new.tvo", "new\n");
    ASSERT_EQ(Run({"--seconds", "1", "--fps", "4", "--edit", "0.5:" + target.string() + ":" + source.string(),
                   "--edit", "9:" + target.string() + ":" + source.string(), "--keep-edits"}),
              0)
        << err.str();
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_EQ(simhost::GetCounts().fileEdits, 1);
    EXPECT_THAT(err.str(), HasSubstr("1 file edits are after the end of the run"));

    err.str("");
    EXPECT_EQ(Run({"--edit", "1:" + target.string() + ":" + (dir.Path() / "missing").string()}), 2);
    EXPECT_THAT(err.str(), HasSubstr("missing is not a file"));
}

// An --edit tries a change out: the author's file is as it was when the run ends, and a file the edit
// created is gone again.
TEST_F(SimRunnerTest, EditedFilesAreGivenBackWhenTheRunEnds) {
    auto target = dir.Write("Custom Scenery/Fake/Objects.tvo", "the author's\n");
    auto source = dir.Write("trial.tvo", "trial\n");
    const fs::path created = dir.Path() / "Custom Scenery/Fake/PCL.tvo";
    ASSERT_EQ(Run({"--seconds", "2", "--fps", "4", "--edit", "0.5:" + target.string() + ":" + source.string(),
                   "--edit", "1:" + target.string() + ":" + source.string(), "--edit",
                   "1:" + created.string() + ":" + source.string()}),
              0)
        << err.str();
    EXPECT_EQ(simhost::GetCounts().fileEdits, 3);
    EXPECT_EQ(ReadFile(target), "the author's\n");
    EXPECT_FALSE(fs::exists(created));
    EXPECT_FALSE(fs::exists(target.string() + ".simhost-restore"));
}

// The target is a file of the simulator's folder wherever tarvelo-sim runs; the source is the author's.
TEST_F(SimRunnerTest, RelativeEditTargetLiesUnderTheRoot) {
    auto target = dir.Write("Custom Scenery/Fake/Objects.tvo", "old\n");
    auto source = dir.Write("new.tvo", "new\n");
    ASSERT_NE(fs::current_path(), dir.Path());
    ASSERT_EQ(Run({"--seconds", "1", "--fps", "4", "--edit",
                   "0.5:Custom Scenery/Fake/Objects.tvo:" + source.string(), "--keep-edits"}),
              0)
        << err.str();
    EXPECT_EQ(ReadFile(target), "new\n");
    EXPECT_FALSE(fs::exists("Custom Scenery"));  // nothing was made in the current folder

    // The package folder itself, named from the root, is refused as a folder.
    err.str("");
    EXPECT_EQ(Run({"--seconds", "1", "--edit", "0.5:Custom Scenery/Fake:" + source.string()}), 2);
    EXPECT_THAT(err.str(), HasSubstr((dir.Path() / "Custom Scenery/Fake").string()));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Custom Scenery/Fake"));
}

// A slip in an --edit path costs nothing: a folder (the package itself, say) or the copy left by a run that
// was killed is refused before anything is written, the log included.
TEST_F(SimRunnerTest, EditOfAFolderOrOverALeftOriginalTouchesNothing) {
    auto source = dir.Write("trial.tvo", "trial\n");
    auto log = dir.Write("Log.txt", "an earlier run\n");
    auto inside = dir.Write("Custom Scenery/Fake/Objects.tvo", "the author's\n");
    auto left = dir.Write("Custom Scenery/Fake/Init.tvo.tarvelo-sim-original", "kept\n");
    auto init = dir.Write("Custom Scenery/Fake/Init.tvo", "edited\n");
    struct Case {
        std::string strTarget;
        std::string strReason;
    };
    const Case cases[] = {
        {(dir.Path() / "Custom Scenery/Fake").string(), "is a folder; an edit replaces one file"},
        {init.string(), "is left from a run that was stopped before it gave the file back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strTarget);
        err.str("");
        EXPECT_EQ(Run({"--seconds", "1", "--log", log.string(), "--edit",
                       "0.5:" + c.strTarget + ":" + source.string()}),
                  2);
        EXPECT_THAT(err.str(), HasSubstr(c.strReason));
        EXPECT_THAT(err.str(), HasSubstr("Nothing was changed"));
        EXPECT_EQ(ReadFile(inside), "the author's\n");
        EXPECT_EQ(ReadFile(left), "kept\n");
        EXPECT_EQ(ReadFile(init), "edited\n");
        EXPECT_EQ(ReadFile(log), "an earlier run\n");
    }
}

// While the run lasts the author's file lies beside the edited one, and a signal ends the run between
// frames with the file given back, the plugin stopped and nothing leaked.
TEST_F(SimRunnerTest, SignalsEndTheRunWithTheFilesGivenBack) {
    for (int intSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(intSignal);
        SetUp();
        auto target = dir.Write("Custom Scenery/Fake/Objects.tvo", "the author's\n");
        auto source = dir.Write("trial.tvo", "trial\n");
        fake.intRaiseOnPress = intSignal;
        fake.strPeekPath = target.string() + ".tarvelo-sim-original";
        EXPECT_EQ(Run({"--seconds", "5", "--fps", "4", "--summary", "--edit",
                       "0.25:" + target.string() + ":" + source.string(), "--command", "fake/press@0.5"}),
                  128 + intSignal);
        EXPECT_EQ(fake.strPeeked, "the author's\n");
        EXPECT_EQ(ReadFile(target), "the author's\n");
        EXPECT_FALSE(fs::exists(fake.strPeekPath));
        EXPECT_THAT(err.str(), HasSubstr("stopped by signal " + std::to_string(intSignal) + " at 0.75 s"));
        EXPECT_THAT(err.str(), HasSubstr("the files --edit replaced were given back"));
        EXPECT_EQ(summary.intLeaks, 0);
    }
}

// An edit that could not be made is a run that did not try what it was asked to.
TEST_F(SimRunnerTest, FailedEditIsANonZeroExit) {
    auto source = dir.Write("trial.tvo", "trial\n");
    const std::string target = (dir.Path() / "Custom Scenery/Fake/no such folder/Objects.tvo").string();
    EXPECT_EQ(Run({"--seconds", "1", "--edit", "0.5:" + target + ":" + source.string()}), 1);
    EXPECT_THAT(err.str(), HasSubstr("1 file edits failed"));
}

// The log of a run is that run's, and an output file that cannot be written stops the run with the reason.
TEST_F(SimRunnerTest, LogIsWrittenAfreshAndUnwritableOutputsAreExitTwo) {
    auto log = dir.Write("Log.txt", "an earlier run\n");
    ASSERT_EQ(Run({"--seconds", "1", "--log", log.string()}), 0) << err.str();
    EXPECT_THAT(ReadFile(log), Not(HasSubstr("an earlier run")));
    EXPECT_THAT(ReadFile(log), HasSubstr("Tarvelo"));
    for (const char* option : {"--log", "--trace"}) {
        SCOPED_TRACE(option);
        err.str("");
        const std::string unwritable = (dir.Path() / "no such folder" / "out.txt").string();
        EXPECT_EQ(Run({"--seconds", "1", option, unwritable}), 2);
        EXPECT_THAT(err.str(), HasSubstr(unwritable + ": No such file or directory"));
    }
}

// A full disk cuts the log or the trace short: the run says which file and why, as for one that cannot be
// opened, instead of ending as if all was written.
TEST_F(SimRunnerTest, AFullDiskIsExitTwoNamingTheFileAndTheReason) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    for (const char* option : {"--log", "--trace"}) {
        SCOPED_TRACE(option);
        err.str("");
        EXPECT_EQ(Run({"--seconds", "2", option, "/dev/full"}), 2);
        EXPECT_THAT(err.str(), HasSubstr("/dev/full: No space left on device"));
        EXPECT_THAT(err.str(), Not(HasSubstr("unexpected error")));
    }
}

TEST_F(SimRunnerTest, ReportsLeakedHandles) {
    // FakeDisable then skips both the destroy and the unload, which makes two leaks. They are
    // reported but do not change the exit status.
    fake.bLeakInstance = true;
    ASSERT_EQ(Run({"--seconds", "1", "--summary"}), 0);
    EXPECT_EQ(summary.intLeaks, 2);  // the instance and its object
    EXPECT_THAT(out.str(), HasSubstr("leaks: 2\n"));
}

TEST_F(SimRunnerTest, ReportsMisusesOfTheSimulator) {
    fake.bUnloadTwice = true;
    ASSERT_EQ(Run({"--seconds", "1", "--summary"}), 0);
    EXPECT_EQ(summary.intLeaks, 0);
    EXPECT_EQ(summary.intMisuses, 1);
    EXPECT_THAT(out.str(), HasSubstr("leaks: 0\nmisuses: 1\n"));
    EXPECT_THAT(err.str(), HasSubstr("1 faulty simulator calls"));
}

TEST_F(SimRunnerTest, APackageNameThatNamesNoPackageStopsTheRunBeforeItStarts) {
    const std::string page = (dir.Path() / "page.html").string();
    SimRunner runner(ParseSimArgs({"--root", dir.Path().string(), "--html", page, "--package", "Fak"}),
                     FakeEntryPoints(), [](const SimRecording&, const SimRunInfo&, std::ostream&) {});
    EXPECT_EQ(runner.Run(out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("--package Fak: no such package in "));
    EXPECT_THAT(err.str(), HasSubstr("Custom Scenery (it has Fake)"));
    EXPECT_EQ(fake.flid, nullptr);  // never started

    std::vector<std::string> shown;
    SimRunner named(
        ParseSimArgs({"--root", dir.Path().string(), "--html", page, "--package", "Fake"}), FakeEntryPoints(),
        [&shown](const SimRecording&, const SimRunInfo& run, std::ostream&) { shown = run.vctPackages; });
    EXPECT_EQ(named.Run(out, err), 0);
    EXPECT_EQ(shown, std::vector<std::string>{"Fake"});
}

TEST_F(SimRunnerTest, FailedStartAndBadRootAreOneLineReasons) {
    fake.bStartResult = false;
    // Status 1 stands for a plugin that did not start. No summary follows, even though it was
    // asked for.
    EXPECT_EQ(Run({"--summary"}), 1);
    EXPECT_EQ(err.str(), "tarvelo-sim: the plugin failed to start (XPluginStart returned 0)\n");
    EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("packages:")));

    err.str("");
    // Built directly because Run would put the valid folder in front as --root. The plugin is
    // still set to fail its start, yet the status is 2, so the folder is checked first.
    SimRunner runner(ParseSimArgs({"--root", (dir.Path() / "nowhere").string()}), FakeEntryPoints());
    EXPECT_EQ(runner.Run(out, err), 2);
    EXPECT_THAT(err.str(), HasSubstr("nowhere is not a folder"));
}

}  // namespace
