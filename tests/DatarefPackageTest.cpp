#include "datarefs/DatarefPackage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Logging.h"
#include "core/FatalError.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

using ::testing::HasSubstr;

using captured_log::Messages;

// A function-local static, so the list exists whenever the log sink first needs it and stays valid
// after the test that registered the sink has ended.
std::vector<std::string>& FatalLines() {
    static std::vector<std::string> vctLines;
    return vctLines;
}

class DatarefPackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sink is added once per process. Adding it in each SetUp would record one fatal
        // message several times and break the comparison with a single line in
        // AKeyframeInputThatIsNotANumberStopsThePlugin.
        static bool bFatalSink = false;
        if (!bFatalSink) {
            bFatalSink = true;
            Logger.AddLogFunction(
                [](std::string, std::string strMessage) { FatalLines().push_back(strMessage); },
                LogLevel::kFatal);
        }
        FatalLines().clear();
        Clean();
        captured_log::Start();
        // Must be false before a package runs: with the flag set, the flight loop stops without
        // doing its commands.
        boolFatalError = false;
    }
    // Packages are locals of the test body, so they have released their flight loops by the time
    // the host is reset here.
    void TearDown() override {
        boolFatalError = false;
        Clean();
    }
    // Used before and after a test, so datarefs and cached handles from one test cannot be found
    // by the next.
    static void Clean() {
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }
    // Loading does not activate, so the returned package may still be copied or moved, and a test
    // can set its inputs before the first frame. Exceptions from Load pass through to the test.
    static DatarefPackage Loaded(const std::string& strFixture, bool bDebug = false) {
        DatarefPackage package;
        package.Load(TestDataPath("datarefs/" + strFixture), bDebug);
        return package;
    }
    static double Value(const std::string& strName) { return simhost::GetDataref(strName); }
};

TEST_F(DatarefPackageTest, EveryValueOperator) {
    DatarefPackage package = Loaded("operators.tvo");
    // Lines with the wrong field count or a lower-case keyword are not commands.
    EXPECT_EQ(package.Commands().size(), 12u);
    // Matches the operands a and b plus the twelve results in the table below.
    EXPECT_EQ(package.DeclaredNames().size(), 14u);
    simhost::SetDataref("tvo/op/a", 7.0);
    simhost::SetDataref("tvo/op/b", 2.0);
    package.Activate();
    simhost::RunFrame(0.1f);

    // Results for a = 7 and b = 2, such as 7 / 2 = 3.5 and 7 to the power of 2 = 49. Division by
    // zero and an unknown operator give 0, not infinity or an error. The values are exact in
    // binary, so EXPECT_EQ is enough.
    const struct {
        const char* chrName;
        double dblValue;
    } cases[] = {
        {"tvo/op/plus", 9.0},        {"tvo/op/minus", 5.0},          {"tvo/op/times", 14.0},
        {"tvo/op/divide", 3.5},      {"tvo/op/divide_by_zero", 0.0}, {"tvo/op/remainder", 1.0},
        {"tvo/op/power", 49.0},      {"tvo/op/unknown", 0.0},        {"tvo/op/leading_space", 0.0},
        {"tvo/op/first_char", 14.0}, {"tvo/op/six_fields", 6.0},     {"tvo/op/counter", 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Value(c.chrName), c.dblValue) << c.chrName;
    }

    // Every frame runs every command again: the counter counts frames, results follow their operands.
    simhost::SetDataref("tvo/op/a", -7.0);
    simhost::SetDataref("tvo/op/b", 0.0);
    // One frame ran before, so two more bring the counter to 3. With a = -7 and b = 0 the power is
    // 1.
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(Value("tvo/op/counter"), 3.0);
    EXPECT_EQ(Value("tvo/op/divide"), 0.0);  // by 0
    EXPECT_EQ(Value("tvo/op/power"), 1.0);
    simhost::SetDataref("tvo/op/b", 2.0);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Value("tvo/op/remainder"), -1.0);  // the sign of a
    package.Deactivate();
}

TEST_F(DatarefPackageTest, CapClampsTheTargetsOwnValue) {
    DatarefPackage package = Loaded("cap.tvo");
    package.Activate();
    // Pairs of input and expected result. The first dataref is held between 0 and 1, and a value
    // on the limit stays as it is.
    const double dblCases[][2] = {{1.5, 1.0}, {-0.2, 0.0}, {0.25, 0.25}, {1.0, 1.0}};
    for (const auto& c : dblCases) {
        // CAP writes its result back into the dataref it reads, so both inputs have to be set anew
        // for each case.
        simhost::SetDataref("tvo/cap/value", c[0]);
        simhost::SetDataref("tvo/cap/inverted", c[0]);
        simhost::RunFrame(0.1f);
        EXPECT_EQ(Value("tvo/cap/value"), c[1]) << c[0];
        EXPECT_EQ(Value("tvo/cap/inverted"), 5.0) << c[0];  // minimum above maximum: always the minimum
    }
}

TEST_F(DatarefPackageTest, KeyframesInterpolateAndClamp) {
    DatarefPackage package = Loaded("keyframes.tvo");
    // KV rows are stored inside the command of their KEYFRAME line and are not commands of their
    // own.
    ASSERT_EQ(package.Commands().size(), 2u);
    EXPECT_EQ(package.Commands()[0].vctKeyframes.size(), 2u);  // the comment did not end the table
    EXPECT_EQ(package.Commands()[1].vctKeyframes.size(), 4u);
    package.Activate();
    // The linear table maps 0 to 10 onto 0 to 100. The step table rises from 0 to 1 up to key 5,
    // jumps to 2 there and goes on to 3 at key 10: input 2.5 gives 0.5, while 7.5 gives 2 + 0.5 =
    // 2.5.
    const struct {
        double dblInput, dblLinear, dblStep;
    } cases[] = {
        {5.0, 50.0, 2.0},  // at a key written twice the later output applies
        {2.5, 25.0, 0.5},   {7.5, 75.0, 2.5}, {-1.0, 0.0, 0.0},  // held below the first key
        {20.0, 100.0, 3.0},                                      // and above the last
        {10.0, 100.0, 3.0}, {0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        simhost::SetDataref("tvo/kf/in", c.dblInput);
        simhost::RunFrame(0.1f);
        // Both sides are narrowed to float, so differences beyond float precision do not count.
        EXPECT_FLOAT_EQ(static_cast<float>(Value("tvo/kf/linear")), static_cast<float>(c.dblLinear))
            << c.dblInput;
        EXPECT_FLOAT_EQ(static_cast<float>(Value("tvo/kf/step")), static_cast<float>(c.dblStep))
            << c.dblInput;
    }
}

TEST_F(DatarefPackageTest, TheSpecimenFileDrivesALampByTimeOfDay) {
    DatarefPackage package = Loaded("example.tvo");
    package.Activate();
    // Seconds since midnight and the expected lamp value. 21600 of 86400 seconds is a day fraction
    // of 0.25 and gives 0.5; at noon the lamp is at 0, and by 64800 it is back at 0.5.
    const double dblCases[][2] = {{0.0, 1.0}, {21600.0, 0.5}, {43200.0, 0.0}, {64800.0, 0.5}};
    for (const auto& c : dblCases) {
        simhost::SetDataref("sim/time/local_time_sec", c[0]);
        // A frame of zero length still runs the commands, and one frame has to be enough for both
        // results.
        simhost::RunFrame(0.0f);
        EXPECT_NEAR(Value("tvo/day_fraction"), c[0] / 86400.0, 1e-9);
        EXPECT_NEAR(Value("tvo/lamp"), c[1], 1e-6) << c[0];
    }
}

TEST_F(DatarefPackageTest, ShortTablesAreDroppedWithAMessage) {
    const char* const chrMessage = "Last Keyframe table didn't have at least 2 keyframes! Skipping.\n";
    {
        DatarefPackage package = Loaded("short-table.tvo");
        ASSERT_EQ(package.Commands().size(), 1u);
        EXPECT_EQ(package.Commands()[0].intKind, DREFOp::Value);
        // Compares the entire list, so a second warning for the same table would fail too.
        EXPECT_EQ(Messages(LogLevel::kWarning), std::vector<std::string>{chrMessage});
    }
    // Starts the capture afresh; the warning from the first file would otherwise still be there
    // for the check that none was given.
    captured_log::Start();
    {
        // At the end of the file the same message is only Verbose.
        DatarefPackage package = Loaded("short-table-at-end.tvo");
        ASSERT_EQ(package.Commands().size(), 1u);
        EXPECT_TRUE(Messages(LogLevel::kWarning).empty());
        const std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
        EXPECT_NE(std::find(vctVerbose.begin(), vctVerbose.end(), chrMessage), vctVerbose.end());
    }
}

TEST_F(DatarefPackageTest, KvWithoutATableIsReportedAndIgnored) {
    DatarefPackage package = Loaded("kv-without-table.tvo");
    // Verbose also holds an echo of the recognised lines, so the message is searched for instead
    // of compared with the full list.
    const std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
    EXPECT_NE(std::find(vctVerbose.begin(), vctVerbose.end(),
                        "KV command encountered for keyframe table, but no active keyframe table!\n"),
              vctVerbose.end());
    ASSERT_EQ(package.Commands().size(), 1u);
    EXPECT_EQ(package.Commands()[0].vctKeyframes.size(), 2u);
}

TEST_F(DatarefPackageTest, KeyframeNumbersThatAreNotNumbersFailTheLoad) {
    DatarefPackage package;
    EXPECT_THROW(package.Load(TestDataPath("datarefs/bad-kv.tvo"), false), std::invalid_argument);
    TempDir dir;
    // 1e99 fits a double but not a float, so this exception shows that keyframe values are read as
    // floats.
    EXPECT_THROW(package.Load(dir.Write("Datarefs.tvo", "KEYFRAME,x,1\nKV,1,1e99\n"), false),
                 std::out_of_range);
    // Operands are not parsed at load: an odd one is a dataref name.
    EXPECT_NO_THROW(package.Load(dir.Write("Datarefs.tvo", "VALUE,x,abc,+,1e999\n"), false));
}

TEST_F(DatarefPackageTest, LineEnds) {
    // A file with carriage returns alone is one line: only its first command counts.
    DatarefPackage crOnly = Loaded("cr-only.tvo");
    EXPECT_EQ(crOnly.DeclaredNames(), std::vector<std::string>{"tvo/cr/first"});
    EXPECT_TRUE(crOnly.Commands().empty());
    EXPECT_FALSE(simhost::HasDataref("tvo/cr/second"));

    DatarefPackage crlf = Loaded("crlf.tvo");
    crlf.Activate();
    // The result appears after a frame, so this checks that commands with CR LF line ends run, not
    // just that they load.
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Value("tvo/crlf/out"), 2.0);
}

TEST_F(DatarefPackageTest, DeclarationsOnlyRegisterAndMakeNoFlightLoop) {
    // Added before the load, because the package must find the name already taken. It keeps its
    // type, and one accessor is registered for the two declared names.
    simhost::AddSimDataref("tvo/only/two", xplmType_Int, 3.0);  // someone else's: shared, not shadowed
    DatarefPackage package = Loaded("dref-only.tvo");
    EXPECT_TRUE(simhost::HasDataref("tvo/only/one"));
    EXPECT_EQ(simhost::DatarefTypes("tvo/only/two"), xplmType_Int);
    EXPECT_EQ(simhost::GetCounts().accessorsRegistered, 1);
    package.Activate();
    // Without commands there is nothing to run, so Activate leaves the package inactive and
    // creates no loop.
    EXPECT_FALSE(package.IsActive());
    EXPECT_EQ(simhost::GetCounts().flightLoopsCreated, 0);
}

TEST_F(DatarefPackageTest, ReactivationStopsAndRestartsTheCommands) {
    DatarefPackage package = Loaded("operators.tvo");
    package.Activate();
    package.Activate();  // once is enough
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(Value("tvo/op/counter"), 3.0);

    package.Deactivate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
    simhost::SetDataref("tvo/op/plus", -1.0);  // someone else's write stays while inactive
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(Value("tvo/op/counter"), 3.0);
    EXPECT_EQ(Value("tvo/op/plus"), -1.0);

    package.Activate();
    // The counter goes on from 3 because its value lives in the dataref, not in the package.
    // Nobody set a or b in this test, so plus is overwritten with 0 + 0.
    simhost::RunFrame(0.1f);
    EXPECT_EQ(Value("tvo/op/counter"), 4.0);
    EXPECT_EQ(Value("tvo/op/plus"), 0.0);
    package.Deactivate();
    package.Deactivate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
    // Two in total: the repeated Activate made no loop of its own, and the activation after the
    // stop made the second.
    EXPECT_EQ(simhost::GetCounts().flightLoopsCreated, 2);
}

TEST_F(DatarefPackageTest, PackagesKeepWorkingWhileTheirListGrows) {
    TempDir dir;
    std::vector<DatarefPackage> vctPackages;
    // A small capacity forces the vector to grow again and again, which moves packages whose loops
    // are already running. Their callbacks must then find the package at its new place.
    vctPackages.reserve(1);
    for (int i = 0; i < 9; ++i) {
        // One counter per package, raised by 1 in each frame, shows how many frames that package
        // took part in.
        const std::string strName = "tvo/grow/" + std::to_string(i);
        DatarefPackage package;
        package.Load(dir.Write("p" + std::to_string(i) + ".tvo",
                               "DREF," + strName + "\nVALUE," + strName + "," + strName + ",+,1\n"),
                     false);
        vctPackages.push_back(std::move(package));  // reallocates while earlier packages are active
        vctPackages.back().Activate();
        simhost::RunFrame(0.1f);
    }
    // Package 0 was there for all nine frames and shows 9, package 8 for the last one and shows 1.
    // A loop lost in a move would leave a lower number, a loop run twice a higher one.
    for (int i = 0; i < 9; ++i) {
        // Package i ran in frames i+1 .. 9.
        EXPECT_EQ(Value("tvo/grow/" + std::to_string(i)), 9.0 - i) << i;
        EXPECT_TRUE(vctPackages[i].IsActive());
    }
    EXPECT_EQ(simhost::GetCounts().callbackExceptions, 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    vctPackages.clear();  // the owners release their loops
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
}

TEST_F(DatarefPackageTest, OnlyInactivePackagesCopy) {
    DatarefPackage package = Loaded("operators.tvo");
    DatarefPackage copy = package;
    EXPECT_EQ(copy.Commands().size(), package.Commands().size());
    EXPECT_EQ(copy.Commands()[0].strTarget, "tvo/op/plus");

    package.Activate();
    // An active package owns its flight loop, and a copy would leave two owners for it.
    // Construction and assignment both refuse, and the target of the failed assignment stays
    // inactive.
    EXPECT_THROW(DatarefPackage{package}, std::logic_error);
    EXPECT_THROW(copy = package, std::logic_error);
    EXPECT_FALSE(copy.IsActive());

    // Moving an active package into an active one releases the loop that is overwritten.
    copy.Activate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 2);
    copy = std::move(package);
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 1);
    EXPECT_TRUE(copy.IsActive());
    simhost::RunFrame(0.1f);
    // A single frame gives 1. If the overwritten loop were still running as well, the counter
    // would stand at 2.
    EXPECT_EQ(Value("tvo/op/counter"), 1.0);
}

TEST_F(DatarefPackageTest, AKeyframeInputThatIsNotANumberStopsThePackagesCommandsNamingTheLine) {
    DatarefPackage package = Loaded("keyframes.tvo");
    package.Activate();
    simhost::SetDataref("tvo/kf/in", 5.0);
    simhost::RunFrame(0.1f);
    simhost::SetDataref("tvo/kf/in", NAN);
    simhost::RunFrame(0.1f);
    EXPECT_FALSE(boolFatalError) << "the fault is the package's, not the plugin's";
    EXPECT_TRUE(FatalLines().empty());
    EXPECT_THAT(captured_log::Messages(LogLevel::kError),
                ::testing::Contains(::testing::AllOf(
                    HasSubstr("keyframes.tvo:4: the dataref command of this line failed ("),
                    HasSubstr("this package's dataref commands stop until it is activated again"))));
    EXPECT_EQ(Value("tvo/kf/linear"), 50.0);  // nothing written on the way
    const int intCalls = simhost::FlightLoops().at(0).calls;
    simhost::SetDataref("tvo/kf/in", 1.0);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(simhost::FlightLoops().at(0).calls, intCalls);  // the loop ended itself
    EXPECT_EQ(simhost::GetCounts().callbackExceptions, 0);
    package.Deactivate();
    EXPECT_EQ(simhost::GetCounts().flightLoopsLive, 0);
}

// An infinity (a product beyond range, a power) or a not-a-number (a remainder by 0) never reaches a
// dataref, the simulator's own included: the target keeps its last finite value, the line is named once,
// and the other commands go on.
TEST_F(DatarefPackageTest, AResultThatIsNoFiniteNumberIsNotWrittenAndItsLineIsNamedOnce) {
    DatarefPackage package = Loaded("non-finite.tvo");
    simhost::SetDataref("sim/time/zulu_time_sec", 100.0);
    simhost::SetDataref("tvo/nf/x", 7.0);
    simhost::SetDataref("tvo/nf/y", 2.0);
    simhost::SetDataref("tvo/nf/p", 2.0);
    package.Activate();
    simhost::RunFrame(0.5f);
    EXPECT_EQ(Value("tvo/nf/remainder"), 1.0);
    EXPECT_EQ(Value("tvo/nf/power"), 49.0);

    simhost::SetDataref("tvo/nf/y", 0.0);  // remainder by 0: not a number
    simhost::RunFrames(2, 0.5f);
    simhost::SetDataref("tvo/nf/p", 400.0);  // 7^400: infinite
    simhost::RunFrames(2, 0.5f);
    EXPECT_EQ(Value("tvo/nf/remainder"), 1.0);
    EXPECT_EQ(Value("tvo/nf/power"), 49.0);
    EXPECT_DOUBLE_EQ(Value("sim/time/zulu_time_sec"), 102.5) << "the clock runs on, never written";
    EXPECT_EQ(Value("tvo/nf/counter"), 5.0);

    std::vector<std::string> vctErrors = Messages(LogLevel::kError);
    for (int intLine : {8, 9, 10, 11}) {
        const std::string strPlace = "non-finite.tvo:" + std::to_string(intLine) + ": the value for ";
        EXPECT_EQ(std::count_if(vctErrors.begin(), vctErrors.end(),
                                [&](const std::string& strError) {
                                    return strError.find(strPlace) != std::string::npos &&
                                           strError.find("is not a finite number") != std::string::npos;
                                }),
                  1)
            << "line " << intLine;
    }
    EXPECT_EQ(vctErrors.size(), 4u);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    package.Deactivate();
}

TEST_F(DatarefPackageTest, TheLatchStopsTheLoopWithoutWork) {
    DatarefPackage package = Loaded("operators.tvo");
    package.Activate();
    // Set from outside after activation, as a failure elsewhere in the plugin would do. The loop
    // must notice it before running a command, so the counter stays at 0, and must not ask to be
    // called again.
    boolFatalError = true;
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(Value("tvo/op/counter"), 0.0);
    EXPECT_FALSE(simhost::FlightLoops().at(0).scheduled);
}

TEST_F(DatarefPackageTest, DebugModeDescribesEveryCommand) {
    TempDir dir;
    // The VALUE line has an additional field in the middle. Its operator and second operand are
    // taken from the end of the line, so the description below shows + and 2 and leaves out
    // "ignored".
    const std::string strFile = dir.Write("Datarefs.tvo",
                                          "DREF,tvo/d/a\nVALUE,tvo/d/a,1,ignored,+,2\nCAP,tvo/d/"
                                          "a,0,5\nKEYFRAME,tvo/d/a,tvo/d/a\nKV,0,1\nKV,1,2\n");
    DatarefPackage quiet;
    quiet.Load(strFile, false);
    EXPECT_TRUE(Messages(LogLevel::kInfo).empty());
    // Every recognised line is echoed at Verbose, as its fields joined again.
    EXPECT_EQ(Messages(LogLevel::kVerbose),
              (std::vector<std::string>{"DREF,tvo/d/a", "VALUE,tvo/d/a,1,ignored,+,2", "CAP,tvo/d/a,0,5",
                                        "KEYFRAME,tvo/d/a,tvo/d/a", "KV,0,1", "KV,1,2"}));

    // Drops the messages of the quiet load, so the Info list below comes from the loud one alone.
    captured_log::Start();
    DatarefPackage loud;
    loud.Load(strFile, true);
    // Descriptions follow the order of the lines in the file. The comparison is exact, including
    // the line feed that the DREF text ends with and the others lack.
    EXPECT_EQ(Messages(LogLevel::kInfo),
              (std::vector<std::string>{
                  "DREF (create dataref) command Dref name: tvo/d/a\n",
                  "VALUE (continous set value) command Name of Dref to set value: tvo/d/a Operand 1: 1 "
                  "Operation to "
                  "perform: + Operand 2: 2",
                  "CAP (constrain) command Target Dref: tvo/d/a Min value operand: 0 Max value operand: 5",
                  "KEYFRAME (keyframe table) command Target Dref: tvo/d/a Keyframe To Dref: tvo/d/a",
                  "KV (keyframe value) command Keyframe Value: 0 Target Value: 1",
                  "KV (keyframe value) command Keyframe Value: 1 Target Value: 2",
              }));
}

}  // namespace
