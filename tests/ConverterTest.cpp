// The GroundTraffic converter: word-by-word translation, the files it writes, and its two program forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/PluginPrefs.h"
#include "core/SceneryPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"
#include "tools/converter/ConverterConsole.h"
#include "tools/converter/GroundTrafficConverter.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string WithCrLf(const std::string& text) {
    std::string converted;
    for (char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

const char* const kNoWaypointsInit = "0\n-0.8\n-1.2\n-0.8\n-1.2\n";
const char* const kTwoWaypoints = "47.5 8.5\n47.51 8.5\n";
const char* const kTwoWaypointLines = "WP,47.5000000000,8.50000000000,0\nWP,47.5100000000,8.50000000000,0\n";

}  // namespace

TEST(ConverterConversion, FullFileMatchesExpectedFilesWithLfAndCrLf) {
    const std::string input = ReadFile(TestDataPath("converter/full/GroundTraffic.txt"));
    for (const std::string& text : {input, WithCrLf(input)}) {
        tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(text, 5);
        EXPECT_EQ(result.strObjects, ReadFile(TestDataPath("converter/full/expected_Objects.tvo")));
        EXPECT_EQ(result.strInit, ReadFile(TestDataPath("converter/full/expected_Init.tvo")));
        EXPECT_TRUE(result.strStopped.empty());
        EXPECT_TRUE(result.vctWarnings.empty());
    }
}

TEST(ConverterConversion, NoWaypointsGivesEmptyObjectsAndUnsetBounds) {
    tvoconv::ConversionResult result =
        tvoconv::ConvertGroundTraffic(ReadFile(TestDataPath("converter/no_waypoints/GroundTraffic.txt")), 10);
    EXPECT_EQ(result.strObjects, "");
    EXPECT_EQ(result.strInit, kNoWaypointsInit);
    EXPECT_EQ(tvoconv::ConvertGroundTraffic("", 10).strInit, kNoWaypointsInit);
}

struct TranslationCase {
    const char* name;
    const char* input;
    const char* objects;
};

class ConverterTranslation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(ConverterTranslation, WritesObjectsLines) {
    tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(GetParam().input, 5);
    EXPECT_EQ(result.strObjects, GetParam().objects);
    EXPECT_TRUE(result.strStopped.empty()) << result.strStopped;
}

INSTANTIATE_TEST_SUITE_P(
    Words, ConverterTranslation,
    ::testing::Values(
        TranslationCase{"ZeroSpeedHighwayStaysFinite", "highway 0 10 a b car.obj\n",
                        "HIGHWAY,car.obj,100,105\n"},
        TranslationCase{"HighwayPathKeepsTrailingBlanks", "highway 36 5 a b \tcar.obj \n",
                        "HIGHWAY,car.obj ,0,5\n"},
        TranslationCase{"PauseAndBackupLandBeforeTheirWaypoint",
                        "route 10 a b bus\n1 2\npause 30\nbackup\n3 4\n",
                        "LOOP,bus\nWAIT,30\nREVERSE,\nWP,1.00000000000,2.00000000000,10\n"
                        "WP,3.00000000000,4.00000000000,10\n"},
        TranslationCase{"TwelveSignificantDigits", "route 12.9 a b bus\n47.5 -8.123456789012345\n",
                        "LOOP,bus\nWP,47.5000000000,-8.12345678901,12\n"},
        TranslationCase{"ThreeCarTrainTrailingBlanksOnRouteName",
                        "train T\n0 a b lead.obj\n10 a b car1.obj\n20 a b car2.obj\nroute 36 a b T \t \n",
                        "TRAIN,lead.obj\nTRAINCAR,car1.obj,1.000000\nTRAINCAR,car2.obj,2.000000\n"},
        TranslationCase{"LaterTrainWithTheSameNameWins",
                        "train T\n0 a b old.obj\ntrain T\n0 a b new.obj\nroute 36 a b T\n",
                        "TRAIN,new.obj\n"},
        TranslationCase{"TrainCarWithoutPathIsLeftOut",
                        "train T\n0 a b lead.obj\n10 a b\n20 a b car2.obj\nroute 36 a b T\n",
                        "TRAIN,lead.obj\nTRAINCAR,car2.obj,2.000000\n"},
        // No time stands for a distance at speed 0; the plugin also reads car spacings in metres.
        TranslationCase{"TrainAtSpeedZeroKeepsMetres",
                        "train T\n0 a b lead.obj\n12.5 a b car.obj\nroute 0 a b T\n",
                        "TRAIN,lead.obj\nTRAINCAR,car.obj,12.5m\n"},
        TranslationCase{"TrainWithoutCarsIsALoop", "train T\nroute 36 a b T\n", "LOOP,T\n"},
        TranslationCase{"RouteNameIsMatchedExactly", "train T\n0 a b x.obj\nroute 36 a b t\n", "LOOP,t\n"},
        TranslationCase{"HeaderNumbersBecomeComments", "highway 36 0 a b car\n0 1 2\n1234 5\n",
                        "HIGHWAY,car,0,5\n#, 1 2\nWP,1234.00000000,5.00000000000,36\n"},
        TranslationCase{"KeptInstructionsBecomeComments",
                        "#note here\nset a/b 1\nwhen x = 1\nand y\nat 1200\nreverse\n",
                        "#,note here\n#,set a/b 1\n#,when x = 1\n#,and y\n#,at 1200\n#,reverse\n"},
        // A latitude may start with '-' and no digit before the point; a longitude with the point alone.
        TranslationCase{"NumbersWithoutADigitBeforeThePoint", "route 10 a b bus\n-.25 .5\n",
                        "LOOP,bus\nWP,-0.250000000000,0.500000000000,10\n"},
        TranslationCase{"NumbersOutsideAPathAreIgnored", "47.5 8.5\nroute 10 a b bus\nstop\n47.5 8.5\n",
                        "LOOP,bus\n"}),
    [](const ::testing::TestParamInfo<TranslationCase>& info) { return std::string(info.param.name); });

TEST(ConverterConversion, BoundsTreatMinusOneDegreeAsAnOrdinaryValue) {
    // -1 is only the value written for a bound that no waypoint set.
    tvoconv::ConversionResult result =
        tvoconv::ConvertGroundTraffic("route 10 a b bus\n-3 -1\n-1 -2\n-2 -1.5\n", 0);
    EXPECT_EQ(result.strInit, "0\n-0.8\n-3.2\n-0.8\n-2.2\n");
}

TEST(ConverterConversion, EmptyRestOfLineWritesNoBrokenLineAndGoesOn) {
    tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(
        "train \t\n0 a b x.obj\nhighway 36 10 a b\n10.5 20.5\n30.5 40.5\nroute 36 a b  \n50.5 60.5\n70.5 "
        "80.5\n",
        0);
    EXPECT_EQ(result.strObjects,
              "HIGHWAY,NULL,-1,-1\nWP,10.5000000000,20.5000000000,36\nWP,30.5000000000,40.5000000000,36\n"
              "HIGHWAY,NULL,-1,-1\nWP,50.5000000000,60.5000000000,36\nWP,70.5000000000,80.5000000000,36\n");
    ASSERT_EQ(result.vctWarnings.size(), 3u);
    EXPECT_THAT(result.vctWarnings[0], HasSubstr("line 1: a train without a name"));
    EXPECT_THAT(result.vctWarnings[1], HasSubstr("line 3: a highway without an object path"));
    EXPECT_THAT(result.vctWarnings[2], HasSubstr("line 6: a route without an object or train name"));
    EXPECT_TRUE(result.strStopped.empty());
}

TEST(ConverterConversion, MalformedLatitudeOrCarSpacingAborts) {
    const std::vector<std::tuple<std::string, std::string, std::size_t>> cases = {
        {"route 10 a b bus\n1 2\n-x 3\n", "invalid stod argument", 3},
        {"route 10 a b bus\n\n1e999 3\n", "stod argument out of range", 3},
        {"train T\n0 a b x.obj\n1e99 a b y.obj\n", "stof argument out of range", 3},
    };
    for (const auto& [input, message, line] : cases) {
        try {
            tvoconv::ConvertGroundTraffic(input, 0);
            ADD_FAILURE() << "no error for " << input;
        } catch (const tvoconv::ConversionError& error) {
            EXPECT_EQ(std::string(error.what()), message) << input;
            EXPECT_EQ(error.ulLine, line) << input;
        }
    }
}

TEST(ConverterConversion, UnreadableNumberStopsReadingAndSaysWhere) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"route 10 a b bus\n1 2\nhighway fast 10 a b car\n3 4\n",
         "LOOP,bus\nWP,1.00000000000,2.00000000000,10\n",
         "line 3: the highway speed is not a number: 'fast'"},
        {"route 10 a b bus\n1 2\n3 east\n", "LOOP,bus\nWP,1.00000000000,2.00000000000,10\n",
         "line 3: the waypoint longitude is not a number: 'east'"},
        {"route 10 a b bus\n1 2\npause long\n", "LOOP,bus\nWP,1.00000000000,2.00000000000,10\n",
         "line 3: the pause time is not a number: 'long'"},
        {"route 10 a b bus\n1 2\npause", "LOOP,bus\nWP,1.00000000000,2.00000000000,10\n",
         "the pause time is missing (the file ends)"},
    };
    for (const auto& [input, objects, stopped] : cases) {
        tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(input, 0);
        EXPECT_EQ(result.strObjects, objects) << input;
        EXPECT_THAT(result.strStopped, HasSubstr(stopped)) << input;
        // The bounds hold what was read before the stop.
        EXPECT_EQ(result.strInit, "0\n1.2\n0.8\n2.2\n1.8\n") << input;
    }
}

TEST(ConverterPaths, OutputFilesGoBesideTheInput) {
    struct Case {
        std::string typed;
        bool bBackslashSeparates;
        std::string init;
        std::string objects;
    };
    const std::vector<Case> cases = {
        {"\"C:\\scenery\\GroundTraffic.txt\"", true, "C:\\scenery\\Init.tvo", "C:\\scenery\\Objects.tvo"},
        {"C:/scenery/GroundTraffic.txt", true, "C:/scenery/Init.tvo", "C:/scenery/Objects.tvo"},
        {"win1/GroundTraffic.txt", true, "win1/Init.tvo", "win1/Objects.tvo"},
        {"win1\\GroundTraffic.txt", true, "win1\\Init.tvo", "win1\\Objects.tvo"},
        {"C:\\a/b\\GroundTraffic.txt", true, "C:\\a/b\\Init.tvo", "C:\\a/b\\Objects.tvo"},
        {"C:GroundTraffic.txt", true, "C:Init.tvo", "C:Objects.tvo"},
        {"GroundTraffic.txt", true, "Init.tvo", "Objects.tvo"},
        {"\"/home/me/My Pack/GroundTraffic.txt\"", false, "/home/me/My Pack/Init.tvo",
         "/home/me/My Pack/Objects.tvo"},
        {"GroundTraffic.txt", false, "Init.tvo", "Objects.tvo"},
        {"/GroundTraffic.txt", false, "/Init.tvo", "/Objects.tvo"},
        // On a '/' system a backslash is part of a name: that file lies in the current folder.
        {"win1\\GroundTraffic.txt", false, "Init.tvo", "Objects.tvo"},
    };
    for (const Case& c : cases) {
        tvoconv::OutputPaths paths =
            tvoconv::MakeOutputPaths(tvoconv::StripTypedQuotes(c.typed), c.bBackslashSeparates);
        EXPECT_EQ(paths.strInit, c.init) << c.typed;
        EXPECT_EQ(paths.strObjects, c.objects) << c.typed;
    }
    EXPECT_EQ(tvoconv::StripTypedQuotes("\""), "");
    EXPECT_EQ(tvoconv::StripTypedQuotes("\"abc"), "ab");
    EXPECT_EQ(tvoconv::StripTypedQuotes("abc\""), "abc\"");
}

// Every form of the input path, run from a working folder that holds a package folder: the files land
// beside the input, and the report names where they are.
TEST(ConverterPaths, EveryPathFormWritesBesideTheInputAndNamesThePlace) {
    TempDir dir;
    const std::string input = ReadFile(TestDataPath("converter/full/GroundTraffic.txt"));
    struct Case {
        std::string typed;   // relative to dir, or absolute when it starts with '/'
        std::string folder;  // where the files must land, relative to dir
    };
    const std::vector<Case> cases = {
        {"GroundTraffic.txt", "."},
        {"win1/GroundTraffic.txt", "win1"},
        {"./win1/../win2/GroundTraffic.txt", "win2"},
        {(dir.Path() / "abs/GroundTraffic.txt").string(), "abs"},
        {"Zürich Ω/Flugplatz/GroundTraffic.txt", "Zürich Ω/Flugplatz"},
    };
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path folder = dir.Path() / fs::u8path(c.folder);
        fs::create_directories(folder);
        dir.Write((fs::relative(folder, dir.Path()) / "GroundTraffic.txt").string(), input);
        std::ostringstream report;
        EXPECT_EQ(tvoconv::ConvertFile(c.typed, 5, report), 0) << report.str();
        EXPECT_EQ(ReadFile(folder / "Objects.tvo"),
                  ReadFile(TestDataPath("converter/full/expected_Objects.tvo")));
        EXPECT_EQ(ReadFile(folder / "Init.tvo"), ReadFile(TestDataPath("converter/full/expected_Init.tvo")));
        // The place as a file manager shows it: absolute, without "." or ".." steps.
        EXPECT_THAT(report.str(), HasSubstr("Wrote Init.tvo file to " +
                                            (folder / "Init.tvo").lexically_normal().string() + "\n"));
        EXPECT_THAT(report.str(), HasSubstr("Wrote Objects.tvo file to " +
                                            (folder / "Objects.tvo").lexically_normal().string() + "\n"));
        fs::remove(folder / "Init.tvo");
        fs::remove(folder / "Objects.tvo");
    }
    fs::current_path(before);
    // Nothing anywhere else: only the inputs and their folders are left.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "GroundTraffic.txt") << entry.path();
    }
}

// A conversion that fails for any reason leaves the author's files as they were, and no file of its own.
TEST(ConverterSafety, FailedConversionLeavesTheOldFilesUntouched) {
    struct Case {
        const char* name;
        const char* input;
        const char* message;
    };
    const Case cases[] = {
        {"MalformedLatitude", "route 10 a b bus\n1 2\n-x 3\n", "at line 3: invalid stod argument"},
        {"ReadingStopsEarly", "route 10 a b bus\n1 2\n3 4\npause long\n",
         "line 4: the pause time is not a number: 'long'"},
        {"NoRouteAtAll", "# nothing but a comment\n", "no route found"},
        // A train block whose car line cannot be read: everything after it is lost.
        {"TrainCarsUnreadable", "train T\nx a b lead.obj\nx a b car.obj\n", "no route found"},
        {"PluginRejectsTheResult", "route 10 a b bus\n47 8\n48 9\n",
         "the plugin would not accept the converted files: Objects.tvo line 1, from line 1 of the input: "
         "route has a leg longer than the plugin accepts (100 km)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path input = dir.Write("GroundTraffic.txt", c.input);
        dir.Write("Init.tvo", "0\n47.6\n47.4\n8.6\n8.4\n");
        dir.Write("Objects.tvo", "OBJECT,objects/house.obj,47.5,8.5\n");
        std::ostringstream report;
        EXPECT_EQ(tvoconv::ConvertFile(input.string(), 5, report), 1);
        EXPECT_THAT(report.str(), HasSubstr("Error in " + input.string()));
        EXPECT_THAT(report.str(), HasSubstr(c.message));
        EXPECT_THAT(report.str(), HasSubstr("Nothing was written."));
        EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo"), "0\n47.6\n47.4\n8.6\n8.4\n");
        EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), "OBJECT,objects/house.obj,47.5,8.5\n");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_THAT(names, ::testing::UnorderedElementsAre("GroundTraffic.txt", "Init.tvo", "Objects.tvo"));
    }
}

TEST(ConverterSafety, ReplacedFilesAreKeptAsBak) {
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", ReadFile(TestDataPath("converter/full/GroundTraffic.txt")));
    dir.Write("Init.tvo", "hand-written Init\n");
    dir.Write("Objects.tvo", "hand-written Objects\n");
    std::ostringstream report;
    ASSERT_EQ(tvoconv::ConvertFile(input.string(), 5, report), 0) << report.str();
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo.bak"), "hand-written Init\n");
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo.bak"), "hand-written Objects\n");
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("converter/full/expected_Objects.tvo")));
    EXPECT_FALSE(fs::exists(dir.Path() / "Init.tvo.new"));
    EXPECT_FALSE(fs::exists(dir.Path() / "Objects.tvo.new"));
}

// Output that the plugin reads, but not as the author meant: warned about with the input's line.
TEST(ConverterSafety, OddOutputIsWarnedAboutWithTheInputLine) {
    TempDir dir;
    const fs::path input = dir.Write("GroundTraffic.txt",
                                     "route 10 0 0 bus\n47 8\n"             // one waypoint
                                     "route 10 a b 0 0\n47 8\n47.1 8\n"     // the path is numbers
                                     "train T\n0 a b lead.obj\n8 a b 12\n"  // so is a car's
                                     "route 36 a b T\n47 8\n47.1 8\n");
    std::ostringstream report;
    ASSERT_EQ(tvoconv::ConvertFile(input.string(), 5, report), 0) << report.str();
    const std::string prefix = "Warning: " + input.string() + ", line ";
    EXPECT_THAT(report.str(),
                HasSubstr(prefix + "1: the route has 1 waypoint(s); the plugin needs at least 2 "
                                   "and skips it.\n"));
    EXPECT_THAT(report.str(), HasSubstr(prefix + "3: the object path '0 0' is only numbers; is a word "
                                                 "missing before it?\n"));
    EXPECT_THAT(report.str(), HasSubstr(prefix + "8: the object path '12' is only numbers"));
    EXPECT_THAT(report.str(), Not(HasSubstr("line 10")));
}

namespace {

struct ProgramRun {
    int intStatus = -1;
    std::string strOut;
    std::string strErr;
    int intPauses = 0;
};

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& answers) {
    std::istringstream in(answers);
    std::ostringstream out, err;
    ProgramRun run;
    run.intStatus = tvoconv::RunConverter(args, in, out, err, [&run] { ++run.intPauses; });
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

const std::string kQuestions =
    "Please enter the path of the GroundTraffic.txt file: \n"
    "Please enter how much longer in seconds the max spawn time should be than the min spawn time (must be "
    "greater "
    "than 0): ";

}  // namespace

TEST(ConverterDialogue, QuotedPathConvertsReportsAndPauses) {
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", ReadFile(TestDataPath("converter/full/GroundTraffic.txt")));
    ProgramRun run = RunProgram({}, "\"" + input.string() + "\"\n5\n");

    EXPECT_EQ(run.intStatus, 0);
    EXPECT_EQ(run.intPauses, 1);
    EXPECT_EQ(run.strOut, kQuestions + "Wrote Init.tvo file to " + (dir.Path() / "Init.tvo").string() +
                              "\nWrote Objects.tvo file to " + (dir.Path() / "Objects.tvo").string() + "\n");
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("converter/full/expected_Objects.tvo")));
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo"), ReadFile(TestDataPath("converter/full/expected_Init.tvo")));
}

TEST(ConverterDialogue, MissingFileIsReportedAndNothingIsWritten) {
    TempDir dir;
    const std::string missing = (dir.Path() / "GroundTraffic.txt").string();
    ProgramRun run = RunProgram({}, missing + "\n5\n");
    EXPECT_NE(run.intStatus, 0);
    EXPECT_EQ(run.intPauses, 1);  // the message stays readable before the window closes
    EXPECT_EQ(run.strOut, kQuestions + "Cannot open the file " + missing + ". Nothing was written.\n");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // Input that ends before the answers: an empty path, which cannot be opened either.
    run = RunProgram({}, "");
    EXPECT_NE(run.intStatus, 0);
    EXPECT_THAT(run.strOut, HasSubstr("Cannot open the file . Nothing was written."));
}

TEST(ConverterDialogue, AbortedConversionWritesNothing) {
    TempDir dir;
    const fs::path input = dir.Write("GroundTraffic.txt", "route 10 a b bus\n1 2\n-x 3\n");
    dir.Write("Objects.tvo", "earlier");
    ProgramRun run = RunProgram({}, input.string() + "\n5\n");
    EXPECT_NE(run.intStatus, 0);
    EXPECT_THAT(run.strOut, HasSubstr("Error in " + input.string() + " at line 3: invalid stod argument"));
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), "earlier");
    EXPECT_FALSE(fs::exists(dir.Path() / "Init.tvo"));
}

TEST(ConverterDialogue, ExtraSecondsAnswerReadsLikeAStreamInteger) {
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", std::string("highway 0 10 a b car.obj\n") + kTwoWaypoints);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"7", "HIGHWAY,car.obj,100,107\n"},
        {" 12 seconds", "HIGHWAY,car.obj,100,112\n"},
        {"soon", "HIGHWAY,car.obj,100,100\n"},
        {"-20", "HIGHWAY,car.obj,100,80\n"},
        {"99999999999", "HIGHWAY,car.obj,100,2147483747\n"},
    };
    for (const auto& [answer, objects] : cases) {
        RunProgram({}, input.string() + "\n" + answer + "\n");
        EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), objects + kTwoWaypointLines) << answer;
    }
}

TEST(ConverterArguments, FileArgumentConvertsWithoutQuestionsOrPause) {
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", std::string("highway 0 10 a b car.obj\n") + kTwoWaypoints);
    ProgramRun run = RunProgram({input.string(), "3"}, "");
    EXPECT_EQ(run.intStatus, 0);
    EXPECT_EQ(run.intPauses, 0);
    EXPECT_THAT(run.strOut, Not(HasSubstr("Please enter")));
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              std::string("HIGHWAY,car.obj,100,103\n") + kTwoWaypointLines);

    run = RunProgram({input.string()}, "");
    EXPECT_EQ(run.intStatus, 0);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              std::string("HIGHWAY,car.obj,100,100\n") + kTwoWaypointLines);

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{input.string(), "3s"}, {input.string(), "1", "2"}}) {
        run = RunProgram(args, "");
        EXPECT_EQ(run.intStatus, 2);
        EXPECT_THAT(run.strErr, HasSubstr("Usage: tarvelo-converter"));
    }
}

TEST(ConverterProgram, BuiltProgramArgumentForm) {
    const fs::path program =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarvelo-converter";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "tarvelo-converter is not built";
    }
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", ReadFile(TestDataPath("converter/full/GroundTraffic.txt")));
    const std::string command = "'" + program.string() + "' '" + input.string() + "' 5 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("converter/full/expected_Objects.tvo")));
    const std::string missing =
        "'" + program.string() + "' '" + (dir.Path() / "none.txt").string() + "' > /dev/null";
    EXPECT_NE(std::system(missing.c_str()), 0);
}

// ---- The plugin reads what the converter writes
// ------------------------------------------------------------

TEST(ConverterRoundTrip, PluginLoadsTheConvertedPackage) {
    TempDir root;
    simhost::Reset();
    simhost::SetRootPath(root.Path().string());
    PREF_strXPPath = simhost::RootPath();
    PREF_strCSPath = PREF_strXPPath + "Custom Scenery";
    PREF_chrDirSep = '/';
    captured_log::Start();
    const fs::path input = root.Write("Custom Scenery/Converted/GroundTraffic.txt",
                                      ReadFile(TestDataPath("converter/full/GroundTraffic.txt")));
    std::ostringstream report;
    ASSERT_EQ(tvoconv::ConvertFile(input.string(), 5, report), 0) << report.str();
    {
        SceneryPackage package(input.parent_path().string() + "/", "", true);
        EXPECT_TRUE(package.bLoadable);
        EXPECT_DOUBLE_EQ(package.dblNorth, 47.81);
        EXPECT_DOUBLE_EQ(package.dblSouth, -47.46);
        EXPECT_DOUBLE_EQ(package.dblEast, 8.81);
        EXPECT_DOUBLE_EQ(package.dblWest, -8.326);
        const ObjectPackage& objects = package.objPackage;
        ASSERT_EQ(objects.vctRoutes.size(), 3u);
        EXPECT_EQ(objects.vctRoutes[0].strObjPath, "lib/car.obj");
        EXPECT_TRUE(objects.vctRoutes[0].bHighway);
        EXPECT_FLOAT_EQ(objects.vctRoutes[0].fltMinSpawn, 1.0f);
        EXPECT_FLOAT_EQ(objects.vctRoutes[0].fltMaxSpawn, 6.0f);
        // The pause and the backup apply to the waypoints they followed in the GroundTraffic file.
        EXPECT_FLOAT_EQ(objects.vctRoutes[0].vctLegs.at(0).general.fltWaitTime, 30.0f);
        EXPECT_TRUE(objects.vctRoutes[0].vctLegs.at(1).general.bReverse);
        // Car delays in seconds at the route's speed come back as the car spacings in metres.
        ASSERT_EQ(objects.vctTrains.size(), 1u);
        EXPECT_EQ(objects.vctTrains[0].vctCarPaths,
                  (std::vector<std::string>{"lib/loco.obj", "lib/wagon.obj", "lib/tank wagon.obj"}));
        ASSERT_EQ(objects.vctTrains[0].vctSpacings.size(), 2u);
        EXPECT_NEAR(objects.vctTrains[0].vctSpacings[0], 30.0, 1e-4);
        EXPECT_NEAR(objects.vctTrains[0].vctSpacings[1], 30.0, 1e-4);
        EXPECT_EQ(objects.vctRoutes[2].strObjPath, "lib/bus.obj");
        EXPECT_FALSE(objects.vctRoutes[2].bHighway);

        EXPECT_THAT(captured_log::Text(LogLevel::kInfo), Not(HasSubstr("Unknown command")));
        EXPECT_THAT(captured_log::Text(LogLevel::kVerbose), Not(HasSubstr("did not have at least 2")));
    }
    DeleteAllDrefRefcons();
    ClearDrefCacheForTests();
    simhost::Reset();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}
