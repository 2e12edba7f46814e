// The GroundTraffic converter: word-by-word translation, the files it writes, and its two program forms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/PluginPrefs.h"
#include "core/SceneryPackage.h"
#include "core/XPLMInterface.h"
#include "core/tarvelo.h"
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

// Turns an LF text into its CR LF form: "a\nb" becomes "a\r\nb". A carriage return already present
// is not looked for, so the input must use bare line feeds, or its lines would end in two carriage
// returns.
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

const char* const kNoWaypointsInit = "0\n-0.8\n-1.2\n-0.8\n-1.2\nAVOID,TRUE\n";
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
        EXPECT_THAT(result.vctWarnings,
                    ::testing::ElementsAre(HasSubstr("line 8: a further highway car"),
                                           HasSubstr("line 14: 'when sim/time/zulu_time_sec > 100'"),
                                           HasSubstr("line 18: 'at 0800 1600'")));
    }
}

TEST(ConverterConversion, NoWaypointsGivesEmptyObjectsAndUnsetBounds) {
    tvoconv::ConversionResult result =
        tvoconv::ConvertGroundTraffic(ReadFile(TestDataPath("converter/no_waypoints/GroundTraffic.txt")), 10);
    EXPECT_EQ(result.strObjects, "");
    EXPECT_EQ(result.strInit, kNoWaypointsInit);
    // Empty text takes the same course as a file without waypoints; it is neither an error nor an
    // early stop.
    EXPECT_EQ(tvoconv::ConvertGroundTraffic("", 10).strInit, kNoWaypointsInit);
}

struct TranslationCase {
    // Becomes the suffix of the generated test name, so it must be unique in the suite and consist
    // of letters, digits and underscores.
    const char* name;
    const char* input;
    const char* objects;
};

class ConverterTranslation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(ConverterTranslation, WritesObjectsLines) {
    // The 5 is the number of seconds between minimum and maximum spawn time, which is why the
    // highway cases end in pairs such as 100,105 and 0,5.
    tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(GetParam().input, 5);
    EXPECT_EQ(result.strObjects, GetParam().objects);
    // The stop reason is streamed so that a failing case shows where reading ended. A case could
    // otherwise match its objects text although the rest of the input was skipped.
    EXPECT_TRUE(result.strStopped.empty()) << result.strStopped;
}

INSTANTIATE_TEST_SUITE_P(
    Words, ConverterTranslation,
    ::testing::Values(
        // The spawn time to the 1024th of a second, not truncated to a second, and cars that queue.
        TranslationCase{"ZeroSpeedHighwayStaysFinite", "highway 0 10 a b car.obj\n",
                        "HIGHWAY,car.obj,100,105\n"},
        TranslationCase{"HighwaySpawnTimeIsNotTruncated", "highway 65 50 a b car.obj\n",
                        "HIGHWAY,car.obj,2.7539062,7.7539062\nMINSPACING,8.2\n"},
        // Cars queue a quarter of the spacing apart, but never so far that a new car would stop for the
        // one before it, which is still gathering speed when it spawns (the road would jam behind it).
        TranslationCase{"QueueSpacingIsAQuarterOfTheSpacing", "highway 36 40 a b car.obj\n",
                        "HIGHWAY,car.obj,3.959961,8.959961\nMINSPACING,10\n"},
        TranslationCase{"DenseHighwayNeedsNoQueueSpacing", "highway 36 7 a b car.obj\n",
                        "HIGHWAY,car.obj,0.6933594,5.6933594\n"},
        TranslationCase{"HighwayPathKeepsTrailingBlanks", "highway 36 0 a b \tcar.obj \n",
                        "HIGHWAY,car.obj ,0,5\n"},
        TranslationCase{"PauseAndBackupLandBeforeTheirWaypoint",
                        "highway 10 0 a b bus\n1.00 2\npause 30\nbackup\n3.00 4\n",
                        "HIGHWAY,bus,0,5\nWAIT,30\nREVERSE,\nWP,1.00000000000,2.00000000000,10\n"
                        "WP,3.00000000000,4.00000000000,10\n"},
        // GroundTraffic's pause applies to the waypoint before it, also after a set line.
        TranslationCase{
            "PauseAfterASetLineKeepsItsWaypoint",
            "route 10 a b bus\n47.5 8.5\n47.501 8.5\nset x rise linear 0\npause 30\n47.502 8.5\n",
            "LOOP,bus\nWP,47.5000000000,8.50000000000,10\nWAIT,30\nWP,47.5010000000,8.50000000000,10\n"
            "#,set x rise linear 0\nWP,47.5020000000,8.50000000000,10\n"},
        // The way back along the same waypoints; the loop closes from the second waypoint to the first.
        TranslationCase{"ReverseDrivesBackAlongThePath",
                        "route 36 a b bus\n47.5 8.5\n47.501 8.5\n47.501 8.501\nreverse\n",
                        "LOOP,bus\nWP,47.5000000000,8.50000000000,36\nWP,47.5010000000,8.50000000000,36\n"
                        "WP,47.5010000000,8.50100000000,36\nWP,47.5010000000,8.50000000000,36\n"},
        TranslationCase{"ReverseWithTwoWaypointsIsALoop", "route 36 a b bus\n47.5 8.5\n47.501 8.5\nreverse\n",
                        "LOOP,bus\nWP,47.5000000000,8.50000000000,36\nWP,47.5010000000,8.50000000000,36\n"},
        // Pauses both ways, once at the turn. The way back ends at a pause, which a loop's last waypoint
        // would hold twice: the loop starts and ends a metre and two before its first waypoint instead.
        TranslationCase{
            "ReverseKeepsEveryPauseBothWays",
            "route 36 a b bus\n47.5 8.5\n47.501 8.5\npause 5\n47.501 8.501\npause 10\nreverse\n",
            "LOOP,bus\nWP,47.5000089907,8.50000000000,36\nWP,47.5000000000,8.50000000000,36\n"
            "WAIT,5\nWP,47.5010000000,8.50000000000,36\nWAIT,10\nWP,47.5010000000,8.50100000000,36\n"
            "WAIT,5\nWP,47.5010000000,8.50000000000,36\nWP,47.5000179814,8.50000000000,36\n"},
        // An object that starts at its first waypoint would leave it at once: it starts a metre before.
        TranslationCase{
            "FirstPauseIsHeldBeforeLeaving",
            "route 36 a b bus\n47.5 8.5\npause 20\n47.501 8.5\n47.501 8.501\n",
            "LOOP,bus\nWP,47.5000074499,8.50000744990,36\nWAIT,20\nWP,47.5000000000,8.50000000000,36\n"
            "WP,47.5010000000,8.50000000000,36\nWP,47.5010000000,8.50100000000,36\n"
            "WP,47.5000148998,8.50001489979,36\n"},
        // A train starts its length and two metres before, and comes back there: its route does not close.
        TranslationCase{
            "TrainHoldsItsFirstPause",
            "train T\n0 a b lead.obj\n10 a b car.obj\nroute 36 a b T\n47.5 8.5\npause 30\n"
            "47.501 8.5\n47.501 8.501\n",
            "TRAIN,lead.obj\nTRAINCAR,car.obj,1.000000\nWP,47.5001713476,8.50017134759,36\nWAIT,30\n"
            "WP,47.5000000000,8.50000000000,36\nWP,47.5010000000,8.50000000000,36\n"
            "WP,47.5010000000,8.50100000000,36\nWP,47.5001713476,8.50017134759,36\n"},
        // Where an object starts or stops backing up the plugin holds nothing: the pause is held 0.2 m
        // before, driving as the object arrived (into the stand backwards; forwards before it backs out).
        TranslationCase{
            "PauseInTheStandIsHeldBackingIn",
            "route 20 a b tug\n47.5 8.5\n47.501 8.5\nbackup\n47.5014 8.5\npause 10\n47.501 8.5\n",
            "LOOP,tug\nWP,47.5000000000,8.50000000000,20\nREVERSE,\nWP,47.5010000000,8.50000000000,20\n"
            "WAIT,10\nREVERSE,\nWP,47.5013982019,8.50000000000,20\nWP,47.5014000000,8.50000000000,20\n"
            "WP,47.5010000000,8.50000000000,20\n"},
        TranslationCase{
            "PauseBeforeBackupIsHeldFacingForwards",
            "route 20 a b tug\n47.5 8.5\n47.501 8.5\npause 10\nbackup\n47.5014 8.5\n47.502 8.5\n",
            "LOOP,tug\nWP,47.5000000000,8.50000000000,20\nWAIT,10\nWP,47.5009982019,8.50000000000,20\n"
            "REVERSE,\nWP,47.5010000000,8.50000000000,20\nWP,47.5014000000,8.50000000000,20\n"
            "WP,47.5020000000,8.50000000000,20\n"},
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

// What the plugin cannot do as GroundTraffic does is named with its input line, in the order of the file.
TEST(ConverterConversion, WhatIsNotConvertedIsListedWithItsLine) {
    const std::string input =
        "route 10 a b bus\n"
        "47.5 8.5\n"
        "at 08:00 20:00 on Mon Tue\n"
        "47.501 8.5\n"
        "when sim/x 0 0.2\n"
        "and sim/y 1 2\n"
        "pause 60 set var[0] rise linear 5\n"
        "47.502 8.5\n"
        "pasue 30\n"
        "47.503 8.5\n"
        "47.504 8.5\n"
        "route 10 a b tug\n"
        "47.5 8.5\n"
        "backup\n"
        "47.501 8.5\n"
        "reverse\n"
        "highway 36 10\n"
        "0 0 car.obj\n"
        "0 0 van.obj\n"
        "47.5 8.6\n"
        "47.501 8.6\n"
        "reverse\n";
    tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(input, 5);
    EXPECT_THAT(
        result.vctWarnings,
        ::testing::ElementsAre(
            "line 3: 'at 08:00 20:00 on Mon Tue': waiting for a time of day or a day of the week is not "
            "converted; kept as a comment.",
            "line 5: 'when sim/x 0 0.2': waiting for a dataref's range is not converted (a DREFWAIT line can "
            "wait for one condition); kept as a comment.",
            "line 6: 'and sim/y 1 2': waiting for a dataref's range is not converted (a DREFWAIT line can "
            "wait "
            "for one condition); kept as a comment.",
            "line 7: 'set var[0] rise linear 5': setting a dataref at a waypoint is not converted (a DREFSET "
            "line can set one); kept as a comment.",
            "line 9: 'pasue' is not a GroundTraffic instruction and ends the route; the waypoints after it, "
            "from line 10, are left out.",
            "line 16: GroundTraffic does not allow 'backup' in a route with 'reverse'; the way back is "
            "driven "
            "forwards.",
            "line 19: a further highway car is kept as a comment; the highway carries its first car's object "
            "only.",
            "line 22: 'reverse' in a highway is left out: a highway's traffic drives one way."));
    // Each stays in the Objects file as a comment where it was.
    EXPECT_THAT(result.strObjects,
                HasSubstr("WP,47.5000000000,8.50000000000,10\n#,at 08:00 20:00 on Mon Tue\n"));
    EXPECT_THAT(result.strObjects,
                HasSubstr("WAIT,60\nWP,47.5010000000,8.50000000000,10\n#,when sim/x 0 0.2\n#,and sim/y 1 2\n"
                          "#,set var[0] rise linear 5\n"));
    EXPECT_THAT(result.strObjects, Not(HasSubstr("47.5030000000")));
}

// Objects stop for the user's aircraft as GroundTraffic's do, and the highways are full when the traffic is
// first drawn: priming lasts as long as a car takes along the longest highway, up to ten minutes.
TEST(ConverterConversion, InitStopsForTheAircraftAndPrimesTheHighways) {
    struct Case {
        const char* name;
        const char* input;
        const char* options;
    };
    const Case cases[] = {
        {"NoHighway", "route 10 a b bus\n47.5 8.5\n47.51 8.5\n", "AVOID,TRUE\n"},
        // 1112 m and 2224 m at 10 m/s; the longer one decides.
        {"LongestHighway",
         "highway 36 20 a b car\n47.5 8.5\n47.51 8.5\nhighway 36 20 a b car\n47.5 8.6\n47.51 8.6\n47.52 "
         "8.6\n",
         "AVOID,TRUE\nPRIMETIME,223\n"},
        {"SlowHighwayIsCapped", "highway 3.6 20 a b car\n47.5 8.5\n47.51 8.5\n",
         "AVOID,TRUE\nPRIMETIME,600\n"},
        // Nothing drives on a highway at speed 0 or without an object.
        {"StandingHighways",
         "highway 0 20 a b car\n47.5 8.5\n47.51 8.5\nhighway 36 20\n47.5 8.6\n47.51 8.6\n", "AVOID,TRUE\n"},
    };
    for (const Case& c : cases) {
        const std::string init = tvoconv::ConvertGroundTraffic(c.input, 5).strInit;
        const std::size_t options = init.find("AVOID");
        ASSERT_NE(options, std::string::npos) << c.name;
        EXPECT_EQ(init.substr(options), c.options) << c.name;
    }
}

TEST(ConverterConversion, BoundsTreatMinusOneDegreeAsAnOrdinaryValue) {
    // -1 is only the value written for a bound that no waypoint set.
    tvoconv::ConversionResult result =
        tvoconv::ConvertGroundTraffic("route 10 a b bus\n-3 -1\n-1 -2\n-2 -1.5\n", 0);
    EXPECT_EQ(result.strInit, "0\n-0.8\n-3.2\n-0.8\n-2.2\nAVOID,TRUE\n");
}

// A header that lacks its last field costs a warning, not the conversion. Both the highway and the
// route fall back to the line HIGHWAY,NULL,-1,-1, which keeps the waypoints below them attached to
// a header of their own. The nameless train and its car line write nothing at all.
TEST(ConverterConversion, EmptyRestOfLineWritesNoBrokenLineAndGoesOn) {
    tvoconv::ConversionResult result = tvoconv::ConvertGroundTraffic(
        "train \t\n0 a b x.obj\nhighway 36 10 a b\n10.5 20.5\n30.5 40.5\nroute 36 a b  \n50.5 60.5\n70.5 "
        "80.5\n",
        0);
    EXPECT_EQ(result.strObjects,
              "HIGHWAY,NULL,-1,-1\nWP,10.5000000000,20.5000000000,36\nWP,30.5000000000,40.5000000000,36\n"
              "HIGHWAY,NULL,-1,-1\nWP,50.5000000000,60.5000000000,36\nWP,70.5000000000,80.5000000000,36\n");
    // An ASSERT, because the lines below index the vector and would read past its end if a warning
    // were absent.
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
        // A decimal comma would move the waypoint by kilometres (8,51 reads as 8): refused, not guessed.
        {"route 10 a b bus\n47.5 8.5\n47.51 8,51\n",
         "the longitude '8,51' holds a comma; GroundTraffic writes decimals with a point and separates "
         "latitude and longitude by a space",
         3},
        {"route 10 a b bus\n47,51 8.51\n", "the latitude '47,51' holds a comma", 2},
        {"route 10 a b bus\n47.51, 8.51\n", "the latitude '47.51,' holds a comma", 2},
    };
    for (const auto& [input, message, line] : cases) {
        try {
            tvoconv::ConvertGroundTraffic(input, 0);
            ADD_FAILURE() << "no error for " << input;
        } catch (const tvoconv::ConversionError& error) {
            EXPECT_THAT(std::string(error.what()), ::testing::StartsWith(message)) << input;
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
        EXPECT_EQ(result.strInit, "0\n1.2\n0.8\n2.2\n1.8\nAVOID,TRUE\n") << input;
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

// The plugin splits Objects lines at commas and hands the simulator the path up to a NUL: a path holding
// either would load another object, so the conversion stops at the line that has it.
TEST(ConverterSafety, ObjectPathsWithACommaOrANulAreErrorsNamingTheLine) {
    struct Case {
        std::string strInput;
        std::string strMessage;
    };
    const std::string waypoints = "47.5 8.5\n47.501 8.501\n";
    const Case cases[] = {
        {"highway 20 10 a b lib/car,red.obj\n" + waypoints,
         "at line 1: the object path 'lib/car,red.obj' holds a comma"},
        {"route 10 a b lib/bus" + std::string(1, '\0') + "x.obj\n" + waypoints,
         "at line 1: the object path 'lib/bus?x.obj' holds a NUL character"},
        {"train T\n0 a b lead.obj\n12 a b car,1.obj\nroute 10 a b T\n" + waypoints,
         "at line 3: the object path 'car,1.obj' holds a comma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strMessage);
        TempDir dir;
        const fs::path input = dir.Write("GroundTraffic.txt", c.strInput);
        std::ostringstream report;
        EXPECT_EQ(tvoconv::ConvertFile(input.string(), 5, report), 1);
        EXPECT_THAT(report.str(), HasSubstr(c.strMessage));
        EXPECT_THAT(report.str(), HasSubstr("Nothing was written."));
        EXPECT_FALSE(fs::exists(dir.Path() / "Objects.tvo"));
    }
}

// Two runs never cost the author a hand-written file, a folder that takes a backup's name stops nothing,
// and the report names every backup.
TEST(ConverterSafety, HandWrittenFilesSurviveRepeatedRunsAndTakenNames) {
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", ReadFile(TestDataPath("converter/full/GroundTraffic.txt")));
    dir.Write("Init.tvo", "0\n48\n47\n9\n8\nPRIMETIME,30\nACTIVEDREF,my/active\n");
    dir.Write("Objects.tvo", "hand-written Objects\n");
    fs::create_directory(dir.Path() / "Init.tvo.bak");
    std::ostringstream first, second;
    ASSERT_EQ(tvoconv::ConvertFile(input.string(), 5, first), 0) << first.str();
    ASSERT_EQ(tvoconv::ConvertFile(input.string(), 9, second), 0) << second.str();
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo.bak2"),
              "0\n48\n47\n9\n8\nPRIMETIME,30\nACTIVEDREF,my/active\n");
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo.bak2"), "hand-written Objects\n");
    EXPECT_THAT(first.str(), HasSubstr("Kept the earlier " + (dir.Path() / "Init.tvo").string() + " as " +
                                       (dir.Path() / "Init.tvo.bak2").string() + "\n"));
    // The second run changes only Objects.tvo (the spawn times): that one is kept, Init.tvo needs no copy.
    EXPECT_THAT(second.str(), HasSubstr("Kept the earlier " + (dir.Path() / "Objects.tvo").string() + " as " +
                                        (dir.Path() / "Objects.tvo.bak3").string() + "\n"));
    EXPECT_THAT(second.str(), Not(HasSubstr("Init.tvo.bak")));
    EXPECT_FALSE(fs::exists(dir.Path() / "Init.tvo.new"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "Init.tvo.bak"));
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
    // Starts at -1, a value none of the expected exit codes 0, 1 and 2 can be confused with.
    int intStatus = -1;
    std::string strOut;
    std::string strErr;
    int intPauses = 0;
};

// Runs the converter inside the test process, with string streams in place of the console. The
// answers hold one line per question, and when they run out the program sees the end of its input.
// The pause is a callback that just counts, so no test waits for a key.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& answers) {
    std::istringstream in(answers);
    std::ostringstream out, err;
    ProgramRun run;
    run.intStatus = tvoconv::RunConverter(args, in, out, err, [&run] { ++run.intPauses; });
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

// Both prompts as they appear in the output. Typed answers are not echoed into it and the second
// prompt has no line feed, so the next message follows directly after its last blank.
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
    // The questions, what was not converted, then where the files are.
    EXPECT_THAT(run.strOut, ::testing::StartsWith(kQuestions + "Warning: " + input.string() + ", line 8:"));
    EXPECT_THAT(
        run.strOut,
        ::testing::EndsWith("Wrote Init.tvo file to " + (dir.Path() / "Init.tvo").string() +
                            "\nWrote Objects.tvo file to " + (dir.Path() / "Objects.tvo").string() + "\n"));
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
    // Input that ends before the answers.
    run = RunProgram({}, "");
    EXPECT_EQ(run.intStatus, 1);
    EXPECT_EQ(run.intPauses, 1);
    EXPECT_EQ(run.strOut, kQuestions + "\nNo number of seconds was given. Nothing was written.\n");
}

TEST(ConverterDialogue, AbortedConversionWritesNothing) {
    TempDir dir;
    const fs::path input = dir.Write("GroundTraffic.txt", "route 10 a b bus\n1 2\n-x 3\n");
    // An output file from an earlier run. It must survive, which means the conversion has to
    // finish before the output files are opened for writing, as opening them would empty this one.
    dir.Write("Objects.tvo", "earlier");
    ProgramRun run = RunProgram({}, input.string() + "\n5\n");
    EXPECT_NE(run.intStatus, 0);
    EXPECT_THAT(run.strOut, HasSubstr("Error in " + input.string() + " at line 3: invalid stod argument"));
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), "earlier");
    EXPECT_FALSE(fs::exists(dir.Path() / "Init.tvo"));
}

// The question says the number must be greater than 0: any other answer is named and the question asked
// again, until a whole number of seconds above 0 comes or the input ends.
TEST(ConverterDialogue, ExtraSecondsMustBeAWholeNumberAboveZero) {
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", std::string("highway 0 10 a b car.obj\n") + kTwoWaypoints);
    const std::string kExtra = kQuestions.substr(kQuestions.find('\n') + 1);
    for (const auto& [answer, spawn] : std::vector<std::pair<std::string, std::string>>{
             {"7", "100,107"}, {" 12\t", "100,112"}, {"+3", "100,103"}}) {
        ProgramRun run = RunProgram({}, input.string() + "\n" + answer + "\n");
        EXPECT_EQ(run.intStatus, 0) << answer;
        EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), "HIGHWAY,car.obj," + spawn + "\n" + kTwoWaypointLines)
            << answer;
    }
    const std::vector<std::string> refused = {"0", "-20", "soon", "12 seconds", "2.5", "99999999999", ""};
    std::string answers = input.string() + "\n";
    std::string asked = kQuestions;
    for (const std::string& answer : refused) {
        answers += answer + "\n";
        asked += "'" + answer + "' is not a whole number of seconds greater than 0.\n" + kExtra;
    }
    ProgramRun run = RunProgram({}, answers + "4\n");
    EXPECT_EQ(run.intStatus, 0);
    // The earlier runs' Objects.tvo is kept, and the report says so before it names the files written.
    EXPECT_THAT(run.strOut, ::testing::StartsWith(asked + "Kept the earlier " +
                                                  (dir.Path() / "Objects.tvo").string() + " as "));
    EXPECT_THAT(run.strOut, HasSubstr("\nWrote Init.tvo file to "));
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              "HIGHWAY,car.obj,100,104\n" + std::string(kTwoWaypointLines));

    // The input ends before a usable answer: nothing is written.
    fs::remove(dir.Path() / "Objects.tvo");
    fs::remove(dir.Path() / "Init.tvo");
    run = RunProgram({}, input.string() + "\n0\n");
    EXPECT_EQ(run.intStatus, 1);
    EXPECT_EQ(run.intPauses, 1);
    EXPECT_THAT(run.strOut, ::testing::EndsWith("No number of seconds was given. Nothing was written.\n"));
    EXPECT_FALSE(fs::exists(dir.Path() / "Objects.tvo"));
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
         std::vector<std::vector<std::string>>{{input.string(), "3s"},
                                               {input.string(), "-1"},
                                               {input.string(), " 3"},
                                               {input.string(), "1", "2"}}) {
        run = RunProgram(args, "");
        EXPECT_EQ(run.intStatus, 2);
        EXPECT_THAT(run.strErr, HasSubstr("Usage: tarvelo-converter"));
    }
}

TEST(ConverterProgram, BuiltProgramArgumentForm) {
    // Finds the program relative to the running test: a test at build/tests/run leads to
    // build/tarvelo-converter. /proc/self/exe exists on Linux, and the result does not depend on
    // the working directory.
    const fs::path program =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarvelo-converter";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "tarvelo-converter is not built";
    }
    TempDir dir;
    const fs::path input =
        dir.Write("GroundTraffic.txt", ReadFile(TestDataPath("converter/full/GroundTraffic.txt")));
    // Single quotes keep a path with blanks in one shell argument; this relies on neither path
    // containing a single quote.
    const std::string command = "'" + program.string() + "' '" + input.string() + "' 5 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("converter/full/expected_Objects.tvo")));
    const std::string missing =
        "'" + program.string() + "' '" + (dir.Path() / "none.txt").string() + "' > /dev/null";
    // std::system returns an encoded wait status, not the plain exit code, so the test compares
    // with zero and nothing more.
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
        // To the 1024th of a second, the spread exactly the 5 s asked: the plugin then draws whole seconds.
        EXPECT_EQ(objects.vctRoutes[0].fltMinSpawn, 1.98046875f);
        EXPECT_EQ(objects.vctRoutes[0].fltMaxSpawn - objects.vctRoutes[0].fltMinSpawn, 5.0f);
        EXPECT_FLOAT_EQ(objects.vctRoutes[0].fltMinSpacing, 4.7f);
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

// ---- Converted traffic drives where and as GroundTraffic's drove ---------------------------------------

namespace {

constexpr float kFrame = 0.1f;  // seconds

struct LocalPoint {
    double x = 0.0;  // metres east
    double z = 0.0;  // metres south
};

LocalPoint ToLocalPoint(double lat, double lon) {
    double x = 0.0, y = 0.0, z = 0.0;
    XPLMWorldToLocal(lat, lon, 0.0, &x, &y, &z);
    return LocalPoint{x, z};
}

double Distance(const LocalPoint& a, const LocalPoint& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Distance from p to the path through the points in order (not closed).
double DistanceToPath(const LocalPoint& p, const std::vector<LocalPoint>& path) {
    double best = Distance(p, path.front());
    for (std::size_t i = 1; i < path.size(); ++i) {
        const LocalPoint& a = path[i - 1];
        const LocalPoint& b = path[i];
        const double dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
        const double t =
            len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, Distance(p, LocalPoint{a.x + t * dx, a.z + t * dz}));
    }
    return best;
}

// Where one object was drawn, frame by frame.
struct Sample {
    double seconds = 0.0;
    LocalPoint at;
    float heading = 0.0f;  // degrees
};

// A stretch of time in which the object did not move.
struct Stand {
    double start = 0.0;  // seconds
    double length = 0.0;
    LocalPoint at;
};

std::vector<Stand> StandsOf(const std::vector<Sample>& samples) {
    std::vector<Stand> stands;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= samples.size(); ++i) {
        if (i < samples.size() && Distance(samples[i].at, samples[begin].at) < 0.01) {
            continue;
        }
        const double length = samples[i - 1].seconds - samples[begin].seconds;
        if (length >= 2.0) {
            stands.push_back(Stand{samples[begin].seconds, length, samples[begin].at});
        }
        begin = i;
    }
    return stands;
}

// A GroundTraffic package of tests/data/converter converted into a fresh X-Plane root and run in the stand-in
// with the plugin, the aircraft parked off the routes.
class ConvertedTrafficRun {
  public:
    // intExtraSeconds answers the converter's second question.
    ConvertedTrafficRun(const std::string& strFixture, int intExtraSeconds) {
        Clean();
        simhost::SetRootPath(root.Path().string());
        const fs::path input =
            root.Write("Custom Scenery/Converted/GroundTraffic.txt",
                       ReadFile(TestDataPath("converter/" + strFixture + "/GroundTraffic.txt")));
        for (const char* name : {"truck", "tug", "tractor", "cart", "car", "van"}) {
            root.Write(std::string("Custom Scenery/Converted/objects/") + name + ".obj", "I\n800\nOBJ\n");
        }
        std::ostringstream report;
        bConverted = tvoconv::ConvertFile(input.string(), intExtraSeconds, report) == 0;
        strReport = report.str();
    }
    ~ConvertedTrafficRun() {
        driver.Stop();
        EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
        EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
        EXPECT_EQ(simhost::GetCounts().objectMisuses, 0);
        Clean();
    }
    ConvertedTrafficRun(const ConvertedTrafficRun&) = delete;
    ConvertedTrafficRun& operator=(const ConvertedTrafficRun&) = delete;

    // Runs the given simulated time; every drawn object's position is kept per instance, and the drawn
    // objects of each frame counted per object file.
    void Run(double dblSeconds) {
        // The local frame near the routes, as X-Plane keeps it near the aircraft: poses are floats.
        simhost::SetLocalReference(47.45, 8.55);
        simhost::SetAircraftPosition(47.45225, 8.55333);
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.Enable());
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        for (int frame = 1; frame <= static_cast<int>(dblSeconds / kFrame); ++frame) {
            simhost::RunFrame(kFrame);
            const double seconds = frame * kFrame;
            std::map<std::string, int> drawn;
            int standingVans = 0;
            for (const simhost::InstanceInfo& info : simhost::Instances()) {
                if (!info.positioned) {
                    continue;
                }
                const std::string name = fs::path(info.objectPath).stem().string();
                ++drawn[name];
                std::vector<Sample>& track = tracks[info.id];
                const Sample sample{seconds, LocalPoint{info.pose.x, info.pose.z}, info.pose.heading};
                if (track.empty() || info.positionUpdates != lastUpdates[info.id]) {
                    track.push_back(sample);
                } else {
                    track.push_back(Sample{seconds, track.back().at, track.back().heading});
                }
                lastUpdates[info.id] = info.positionUpdates;
                if (name == "van" && seconds >= dblCheckSpacingFrom && info.values.size() > 1 &&
                    info.values[1] < 0.5f) {
                    ++standingVans;
                }
                objectOf[info.id] = name;
            }
            drawnPerFrame.push_back(drawn);
            intMostStandingVans = std::max(intMostStandingVans, standingVans);
            if (seconds >= dblCheckSpacingFrom) {
                CheckCarsApart();
            }
        }
    }

    // The one instance of an object file (a loop's object, a train's lead car).
    const std::vector<Sample>& TrackOf(const std::string& name) const {
        for (const auto& [id, object] : objectOf) {
            if (object == name) {
                return tracks.at(id);
            }
        }
        static const std::vector<Sample> none;
        ADD_FAILURE() << "no " << name << " was drawn";
        return none;
    }

    bool bConverted = false;
    std::string strReport;
    std::vector<std::map<std::string, int>> drawnPerFrame;
    double dblCheckSpacingFrom = 10.0;  // seconds: cars made while priming wait at the road's start
    double dblClosestCars = 1e9;        // metres, over the frames from then on
    int intMostStandingVans = 0;        // vans slower than 0.5 m/s in one frame, from then on

  private:
    // Cars start from walking pace: the first metres after the start are where a new car catches up with
    // the one before it, however the spawn times are written.
    void CheckCarsApart() {
        const LocalPoint start = ToLocalPoint(47.4491007, 8.5473402);
        std::vector<LocalPoint> cars;
        for (const simhost::InstanceInfo& info : simhost::Instances()) {
            const LocalPoint at{info.pose.x, info.pose.z};
            if (info.positioned && fs::path(info.objectPath).stem() == "car" && Distance(at, start) > 10.0) {
                cars.push_back(at);
            }
        }
        for (std::size_t i = 0; i < cars.size(); ++i) {
            for (std::size_t j = i + 1; j < cars.size(); ++j) {
                dblClosestCars = std::min(dblClosestCars, Distance(cars[i], cars[j]));
            }
        }
    }
    static void Clean() {
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    TempDir root;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
    std::map<std::uint64_t, std::vector<Sample>> tracks;
    std::map<std::uint64_t, int> lastUpdates;
    std::map<std::uint64_t, std::string> objectOf;
};

std::vector<LocalPoint> PathOf(const std::vector<std::pair<double, double>>& latLons) {
    std::vector<LocalPoint> path;
    for (const auto& [lat, lon] : latLons) {
        path.push_back(ToLocalPoint(lat, lon));
    }
    return path;
}

}  // namespace

// The fuel truck drives out and back along its own path, holds its first pause before it leaves and its
// pause at the turn once per visit; the tug backs into its stand and holds its pause there; the baggage train
// holds its first pause at its first waypoint.
TEST(ConvertedTraffic, ApronPausesAndReversesAsGroundTrafficDoes) {
    ConvertedTrafficRun run("apron", 5);
    ASSERT_TRUE(run.bConverted) << run.strReport;
    run.Run(300.0);

    const std::vector<LocalPoint> truckPath =
        PathOf({{47.45, 8.55}, {47.451349, 8.55}, {47.451349, 8.5515959}, {47.452698, 8.5515959}});
    const std::vector<Sample>& truck = run.TrackOf("truck");
    ASSERT_FALSE(truck.empty());
    double farthest = 0.0;
    for (const Sample& s : truck) {
        farthest = std::max(farthest, DistanceToPath(s.at, truckPath));
    }
    EXPECT_LT(farthest, 8.0) << "the truck left its path (a straight leg back to the start?)";
    // Stands: 20 s at the start, 15 s at the turn, 20 s at the start again... each at its waypoint and as
    // long as its pause.
    const std::vector<Stand> stands = StandsOf(truck);
    ASSERT_GE(stands.size(), 4u);
    EXPECT_LT(stands[0].start, truck.front().seconds + 0.5) << "the truck left before its first pause";
    for (std::size_t i = 0; i < stands.size(); ++i) {
        const bool bAtStart = i % 2 == 0;
        const Stand& stand = stands[i];
        if (stand.start + stand.length >= 299.0) {
            break;  // cut off by the end of the run
        }
        // The first stand also holds the frames before the object starts.
        EXPECT_NEAR(stand.length, bAtStart ? 20.0 : 15.0, i == 0 ? 1.0 : 0.5)
            << "stand " << i << " at " << stand.start;
        EXPECT_LT(Distance(stand.at, truckPath[bAtStart ? 0 : 3]), 2.0) << "stand " << i;
    }

    // The tug stands 12 s at its start and 10 s in its stand, which it enters backwards: facing south while
    // it moves north.
    const std::vector<Sample>& tug = run.TrackOf("tug");
    const LocalPoint standAt = ToLocalPoint(47.4512591, 8.5539897);
    const std::vector<Stand> tugStands = StandsOf(tug);
    ASSERT_GE(tugStands.size(), 2u);
    EXPECT_LT(tugStands[0].start, tug.front().seconds + 0.5);
    EXPECT_NEAR(tugStands[0].length, 12.0, 1.0);
    EXPECT_NEAR(tugStands[1].length, 10.0, 0.5);
    EXPECT_LT(Distance(tugStands[1].at, standAt), 1.0);
    int backing = 0;
    for (std::size_t i = 1; i < tug.size(); ++i) {
        const double north = tug[i - 1].at.z - tug[i].at.z;
        if (north > 0.05 && Distance(tug[i].at, standAt) < 30.0) {
            ++backing;
            EXPECT_NEAR(tug[i].heading, 180.0, 1.0) << "at " << tug[i].seconds;
        }
    }
    EXPECT_GT(backing, 10);

    // The train's lead car holds 30 s first thing, on its path where its curve into the first waypoint
    // begins: at most its length (8 m) and two metres before it.
    const std::vector<Sample>& tractor = run.TrackOf("tractor");
    const std::vector<Stand> trainStands = StandsOf(tractor);
    ASSERT_FALSE(trainStands.empty());
    EXPECT_LT(trainStands[0].start, tractor.front().seconds + 1.0);
    EXPECT_NEAR(trainStands[0].length, 30.0, 1.0);
    const std::vector<LocalPoint> trainPath = PathOf({{47.4491007, 8.5593093}, {47.4491007, 8.5566495}});
    EXPECT_LT(Distance(trainStands[0].at, trainPath[1]), 10.0);
    EXPECT_LT(DistanceToPath(trainStands[0].at, trainPath), 0.5);
}

// The road is full when its traffic is first drawn, as GroundTraffic fills it at its start, and no car is
// ever drawn on another, however short the spacing.
TEST(ConvertedTraffic, RoadIsFullFromTheStartAndNoCarSpawnsOnAnother) {
    // One extra second: the spawn times' spread is a whole number of seconds, so each road spawns at its
    // minimum spawn time exactly, its cars as far apart as GroundTraffic's.
    ConvertedTrafficRun run("road", 1);
    ASSERT_TRUE(run.bConverted) << run.strReport;
    run.Run(120.0);
    // 1300 m of road, a car every 0.69 s at 10 m/s: some 187 cars once the road has run for minutes. Priming
    // (in steps of 3 s, over well before 10 s) spawns every car the spawn times put into a step, so the
    // road is as full when first drawn; one car a step gave some 40.
    const std::size_t ulAfterPriming = static_cast<std::size_t>(10.0 / kFrame);
    ASSERT_GT(run.drawnPerFrame.size(), ulAfterPriming);
    EXPECT_GE(run.drawnPerFrame[ulAfterPriming]["car"], 150);
    EXPECT_GT(run.dblClosestCars, 2.0);
    // The vans' road beside it, a van every 40 m: they keep flowing. A queue spacing as wide as half the
    // spacing stopped each new van behind the one before it, still gathering speed, and the road jammed
    // from its start.
    EXPECT_GE(run.drawnPerFrame[ulAfterPriming]["van"], 20);
    EXPECT_EQ(run.intMostStandingVans, 0);
}
