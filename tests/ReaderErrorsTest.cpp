// Errors of the control-file readers name the file, the line, the command, the field and what was
// expected, keep the standard exception types the package loader relies on, and reach the plugin log after
// "Error: ". PCL click settings are unsigned: the documented "never" value is accepted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "common/Logging.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "core/SceneryPackage.h"
#include "datarefs/DatarefPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "objects/ObjectPackage.h"
#include "pcl/PCL.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

using ::testing::HasSubstr;

class ReaderErrorsTest : public ::testing::Test {
  protected:
    // Cleans up first as well, so datarefs left by an earlier test in the same process cannot
    // affect this one. Log capture starts last, after that cleanup.
    void SetUp() override {
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
        captured_log::Start();
    }
    // Datarefs are deleted before simhost::Reset, while the simulator they were registered with
    // still has its state.
    void TearDown() override {
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }
};

// The standard exception a case must raise: InvalidArgument for text that is no number, OutOfRange
// for a number its field cannot hold.
enum class Kind { InvalidArgument, OutOfRange };

struct ErrorCase {
    const char* chrReader;  // objects, datarefs, pcl
    // The complete file contents. The line number in chrWhat counts from 1 within this text.
    const char* chrText;
    Kind kind;
    const char* chrWhat;  // the whole of what(), after the file name
};

// Lets whatever the reader throws reach the caller. A name other than "objects" or "datarefs"
// falls through to PCL, so a misspelt reader in a case would run against the wrong one.
void Read(const std::string& strReader, const std::string& strText, const std::string& strFile) {
    if (strReader == "objects") {
        ObjectPackage package;
        package.LoadFromText(strText, strFile, false);
    } else if (strReader == "datarefs") {
        DatarefPackage package;
        package.LoadFromText(strText, strFile, false);
    } else {
        PCL pcl;
        pcl.LoadFromText(strText, strFile, 47.5, 8.5, false);
    }
}

// Each case's text, read by its reader as a file of that name, fails with that kind and that message.
template <std::size_t N>
void ExpectEachRefused(const ErrorCase (&cases)[N]) {
    const std::string strFile = "/scenery/Pkg/File.tvo";
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.chrReader) + ": " + c.chrText);
        try {
            Read(c.chrReader, c.chrText, strFile);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(c.kind, Kind::InvalidArgument);
            EXPECT_EQ(std::string(error.what()), strFile + c.chrWhat);
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(c.kind, Kind::OutOfRange);
            EXPECT_EQ(std::string(error.what()), strFile + c.chrWhat);
        }
    }
}

TEST_F(ReaderErrorsTest, MalformedNumbersNameFileLineCommandAndField) {
    const ErrorCase cases[] = {
        {"objects", "HIGHWAY,car.obj,10,20\nWP,47.0,8.0,30\n\nWP,abc,8.1,30\n", Kind::InvalidArgument,
         ":4: WP: latitude 'abc' is not a number"},
        {"objects", "OBJECT,a.obj,47.5,8.25,120,1,north\n", Kind::InvalidArgument,
         ":1: OBJECT: heading 'north' is not a number"},
        {"objects", "OBJECT,a.obj,47.5,1e999\n", Kind::OutOfRange,
         ":1: OBJECT: longitude '1e999' is out of range for a number"},
        {"objects", "HIGHWAY,car.obj,soon,20\n", Kind::InvalidArgument,
         ":1: HIGHWAY: minimum spawn time 'soon' is not a number"},
        {"objects", "LOOP,bus.obj\nMINSPACING,wide\n", Kind::InvalidArgument,
         ":2: MINSPACING: minimum spacing 'wide' is not a number"},
        {"objects", "LOOP,bus.obj\nBRANCH,x,0.5\n", Kind::InvalidArgument,
         ":2: BRANCH: route index 'x' is not a whole number"},
        {"objects", "LOOP,bus.obj\nBRANCHIF,99999999999,a,<,b\n", Kind::OutOfRange,
         ":2: BRANCHIF: route index '99999999999' is out of range for a whole number"},
        {"objects", "LOOP,bus.obj\nDREFSET,tvo/x,1,2,high\n", Kind::InvalidArgument,
         ":2: DREFSET: priority 'high' is not a whole number"},
        // A train's car spacing is read when the train is finished, and still names its own line.
        {"objects", "TRAIN,lead.obj\nTRAINCAR,car.obj,m\nWP,47.0,8.0,36\nWP,47.001,8.0,36\n",
         Kind::InvalidArgument, ":2: TRAINCAR: car spacing in metres '' is not a number"},
        {"datarefs", "KEYFRAME,tvo/lamp,tvo/day\nKV,0,1\nKV,abc,1\n", Kind::InvalidArgument,
         ":3: KV: key 'abc' is not a number"},
        {"datarefs", "KEYFRAME,tvo/lamp,tvo/day\nKV,0,1e99\n", Kind::OutOfRange,
         ":2: KV: value '1e99' is out of range for a number"},
        {"pcl", "FREQ,abc\n", Kind::InvalidArgument, ":1: FREQ: frequency 'abc' is not a whole number"},
        {"pcl", "FREQ,12345\nMEDCLICKS,4294967296\n", Kind::OutOfRange,
         ":2: MEDCLICKS: click count '4294967296' is out of range (0 to 4294967295)"},
        {"pcl", "LOCLICKS,-2147483649\n", Kind::OutOfRange,
         ":1: LOCLICKS: click count '-2147483649' is out of range (0 to 4294967295)"},
        {"pcl", "RANGE,far\n", Kind::InvalidArgument, ":1: RANGE: range in metres 'far' is not a number"},
    };
    ExpectEachRefused(cases);
}

// What the C conversions read as an infinity or a NaN is no number in a file: the same error as any
// malformed number, with its place, instead of a value that later stops the plugin or spawns every frame.
// A branch to a route the file does not have is refused with its line in the same way.
TEST_F(ReaderErrorsTest, InfinitiesNaNsAndMissingBranchRoutesAreRefusedWithTheirLine) {
    const ErrorCase cases[] = {
        {"objects", "HIGHWAY,car.obj,10,20\nWP,nan,8.0,30\nWP,47.0,8.1,30\n", Kind::InvalidArgument,
         ":2: WP: latitude 'nan' is not a number"},
        {"objects", "HIGHWAY,car.obj,nan,4\nWP,47.0,8.0,30\nWP,47.0,8.1,30\n", Kind::InvalidArgument,
         ":1: HIGHWAY: minimum spawn time 'nan' is not a number"},
        {"objects", "OBJECT,a.obj,47.5,8.25,120,1,-inf\n", Kind::InvalidArgument,
         ":1: OBJECT: heading '-inf' is not a number"},
        {"objects", "TRAIN,lead.obj\nTRAINCAR,car.obj,infm\nWP,47.0,8.0,36\nWP,47.001,8.0,36\n",
         Kind::InvalidArgument, ":2: TRAINCAR: car spacing in metres 'inf' is not a number"},
        {"objects", "TRAIN,lead.obj\nTRAINCAR,car.obj,1e308\nWP,47.0,8.0,36\nWP,47.001,8.0,36\n",
         Kind::OutOfRange,
         ":2: TRAINCAR: car spacing '1e308' seconds at the first waypoint's speed is out of range for a "
         "distance"},
        {"objects", "LOOP,bus.obj\nWAIT,Infinity\nWP,47.0,8.0,30\n", Kind::InvalidArgument,
         ":2: WAIT: wait time 'Infinity' is not a number"},
        {"objects",
         "LOOP,bus.obj\nWP,47.0,8.0,30\nBRANCH,3,0.5\nWP,47.0,8.1,30\nLOOP,b.obj\n"
         "WP,47.0,8.0,30\nWP,47.0,8.1,30\n",
         Kind::OutOfRange,
         ":3: the branch's route index 3 does not exist (the package has 2 route(s), "
         "numbered from 0)"},
        {"objects", "LOOP,bus.obj\nWP,47.0,8.0,30\nBRANCHIF,-2,a,<,b\nWP,47.0,8.1,30\n", Kind::OutOfRange,
         ":3: the branch's route index -2 does not exist (the package has 1 route(s), numbered from 0)"},
        {"datarefs", "KEYFRAME,tvo/lamp,tvo/day\nKV,0,1\nKV,nan,1\n", Kind::InvalidArgument,
         ":3: KV: key 'nan' is not a number"},
        {"pcl", "RANGE,inf\n", Kind::InvalidArgument, ":1: RANGE: range in metres 'inf' is not a number"},
        {"pcl", "LAT,nan\n", Kind::InvalidArgument, ":1: LAT: latitude 'nan' is not a number"},
    };
    ExpectEachRefused(cases);
    // The branches that lead somewhere, and -1 for none, still load.
    EXPECT_NO_THROW(Read("objects",
                         "LOOP,bus.obj\nWP,47.0,8.0,30\nBRANCH,0,0.5\nWP,47.0,8.1,30\nBRANCHIF,-1,a,<,b\n"
                         "WP,47.0,8.2,30\n",
                         "/scenery/Pkg/File.tvo"));
}

TEST_F(ReaderErrorsTest, PclClickSettingsAreUnsignedAndNegativeOnesWrapAsBefore) {
    const std::string strText =
        "FREQ,12345\nDREF,tvo/lights\nLOCLICKS,-1\nMEDCLICKS,4294967295\nHICLICKS,4294967295\nCLICKTIME,7\n";
    PCL pcl;
    pcl.LoadFromText(strText, "PCL.tvo", 47.5, 8.5, false);
    EXPECT_EQ(pcl.Settings().intFrequency, 12345);
    // The text gives -1 here, which wraps to 2^32 - 1 = 4294967295, the same count the next two
    // settings write out in full.
    EXPECT_EQ(pcl.Settings().ulLowClicks, 4294967295u);
    EXPECT_EQ(pcl.Settings().ulMedClicks, 4294967295u);
    EXPECT_EQ(pcl.Settings().ulHighClicks, 4294967295u);
    EXPECT_EQ(pcl.Settings().ulClickTime, 7u);
}

TEST_F(ReaderErrorsTest, FileEntryAndTextEntryReadTheSame) {
    TempDir dir;
    // Mixes one CR LF ending with plain LF and leaves the last line unterminated, so both entries
    // must treat these alike.
    const std::string strText =
        "LOOP,bus.obj\r\nWP,47.0,8.0,30\nWAIT,5\nWP,47.001,8.0,30\nOBJECT,a.obj,47.5,8.2";
    ObjectPackage fromFile;
    fromFile.Load(dir.Write("Objects.tvo", strText), false);
    ObjectPackage fromText;
    fromText.LoadFromText(strText, "Objects.tvo", false);
    // Fatal on a wrong count, because vctRoutes[0] is read below.
    ASSERT_EQ(fromFile.vctRoutes.size(), 1u);
    ASSERT_EQ(fromText.vctRoutes.size(), 1u);
    EXPECT_EQ(fromFile.vctRoutes[0].vctLegs.size(), fromText.vctRoutes[0].vctLegs.size());
    EXPECT_EQ(fromFile.vctObjPaths.size(), 1u);
    EXPECT_EQ(fromText.vctObjPaths.size(), 1u);
}

// The package loader's log line carries the place after "Error: ", its own text unchanged.
TEST_F(ReaderErrorsTest, ThePluginLogNamesThePlaceAfterError) {
    TempDir root;
    root.Write("Custom Scenery/Pkg/Init.tvo", "0\n47.6\n47.4\n8.6\n8.4\n");
    // Init.tvo is valid, so the package fails on this file. Its third line has two odd fields, and
    // the message expected below names the speed 'fast', not the longitude '8.5x'.
    root.Write("Custom Scenery/Pkg/Objects.tvo", "LOOP,bus.obj\nWP,47.5,8.5,30\nWP,47.5,8.5x,fast\n");
    PREF_chrDirSep = '/';
    PREF_strXPPath = root.Path().string() + "/";
    PREF_strCSPath = PREF_strXPPath + "Custom Scenery";
    vctSpEnabledSceneries.clear();
    LoadSceneries();
    EXPECT_TRUE(vctSpEnabledSceneries.empty());
    // EXPECT_TRUE does not stop the test, so a package loaded by mistake is dropped here, before
    // TearDown deletes the datarefs.
    vctSpEnabledSceneries.clear();
    const std::string strPackage = PREF_strCSPath + "/Pkg";
    EXPECT_THAT(captured_log::Messages(LogLevel::kError),
                ::testing::Contains("Error loading TVO files for package " + strPackage +
                                    ". Attempting to load in debug mode then skipping... Error: " +
                                    strPackage + "/Objects.tvo:3: WP: speed 'fast' is not a number"));
}

// What a reader passes over (unknown commands, known ones with a field count it does not read) is one
// warning per file in the plugin's log, at the first such line, with their count and lines; comments and
// empty lines are no such lines. Bounds that leave no area are a warning at their line.
TEST_F(ReaderErrorsTest, IgnoredLinesAndBoundsThatNeverActivateAreWarningsWithTheirPlace) {
    const std::string kBounds = "47.6\n47.4\n8.6\n8.4\n";
    std::string strManyUnknown = "LOOP,bus.obj\n";
    for (int i = 0; i < 12; ++i) {
        strManyUnknown += "BUS,1\n";
    }
    const struct {
        const char*
            chrFile;  // the file of the package the text goes to; Init.tvo is the five lines otherwise
        std::string strText;
        const char* chrWarning;  // the one warning expected, after the path of the package; nullptr: none
    } cases[] = {
        {"Objects.tvo", "# a comma\n\nLOOP,bus.obj\nWP,47.5,8.5,30\nWAYPOINT,47.5,8.5,30\nWP,47.5,8.51,30\n",
         "Objects.tvo:5: 1 line of this file is ignored (an unknown command, or a field count the plugin "
         "does not "
         "read): line 5; tarvelo-lint tells why"},
        {"Objects.tvo",
         "OBJECT,a.obj,47.5,8.5,0\nLOOP,bus.obj\nWP,47.5,8.5\nWP,47.5,8.5,30\nMINSPACING,1,2\n",
         "Objects.tvo:1: 3 lines of this file are ignored (unknown commands, or field counts the plugin does "
         "not "
         "read): lines 1, 3 and 5; tarvelo-lint tells why of each"},
        {"Objects.tvo", strManyUnknown,
         "Objects.tvo:2: 12 lines of this file are ignored (unknown commands, or field counts the plugin "
         "does not "
         "read): lines 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 2 more; tarvelo-lint tells why of each"},
        {"Objects.tvo", "# only a comment\nLOOP,bus.obj\nWP,47.5,8.5,30\nWP,47.5,8.51,30\n", nullptr},
        {"Datarefs.tvo", "DREF,tvo/a\nKV,1,2\nVALUE,tvo/a,1,+\n# fine\n",
         "Datarefs.tvo:2: 2 lines of this file are ignored (unknown commands, or field counts the plugin "
         "does "
         "not read): lines 2 and 3"},
        {"PCL.tvo", "FREQ,12280\nDREF,tvo/a\nONTIME,60\nHICLICK,7\n#x\nRANGE\n",
         "PCL.tvo:4: 2 lines of this file are ignored (unknown commands, or field counts the plugin does not "
         "read): lines 4 and 6"},
        {"Init.tvo", "0\n" + kBounds + "primetime,30\n# a note\nPRIMETIME,30,5\n",
         "Init.tvo:6: 2 lines of this file are ignored (unknown commands, or field counts the plugin does "
         "not "
         "read): lines 6 and 8"},
        {"Init.tvo", "0\n47.4\n47.6\n8.6\n8.4\n",
         "Init.tvo:2: the north bound 47.400000 is not above the south bound 47.600000 (line 3); the package "
         "never activates"},
        {"Init.tvo", "0\n47.6\n47.4\n8.4\n8.4\n",
         "Init.tvo:4: the east bound 8.400000 is not east of the west bound 8.400000 (line 5); the package "
         "never activates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strText);
        TempDir dir;
        const std::string strFolder = dir.Path().string() + "/";
        const bool bInit = std::string(c.chrFile) == "Init.tvo";
        dir.Write("Init.tvo", bInit ? c.strText : "0\n" + kBounds);
        if (!bInit) {
            dir.Write(c.chrFile, c.strText);
        }
        captured_log::Start();
        SceneryPackage package(strFolder, "", false);
        EXPECT_TRUE(package.bLoadable);
        const std::vector<std::string> vctWarnings = captured_log::Messages(LogLevel::kWarning);
        if (c.chrWarning == nullptr) {
            EXPECT_THAT(vctWarnings, ::testing::IsEmpty());
        } else {
            EXPECT_THAT(vctWarnings, ::testing::ElementsAre(::testing::StartsWith(strFolder + c.chrWarning)));
        }
        DeleteAllDrefRefcons();
    }
}

// Waypoints that no route line opened still run, as a loop of the object named last; the log says so at the
// broken route line, or at the first of them when there is no route line at all.
TEST_F(ReaderErrorsTest, WaypointsWithoutARouteLineAreTold) {
    const struct {
        const char* chrText;
        const char* chrWarning;  // a part of one warning, after the file
    } cases[] = {
        {"LOOP,bus.obj\nWP,47.5,8.5,30\nWP,47.5,8.51,30\nHIGHWAY,car.obj,10\nWP,47.5,8.52,30\nWP,47.5,8.53,"
         "30\n",
         ":4: HIGHWAY: the line is ignored (it takes 4 or more fields, found 3), and the waypoints after it "
         "(lines 5 "
         "to 6) belong to no route line: they run as a loop of the object 'bus.obj' of the route before"},
        {"LOOP,bus.obj\nWP,47.5,8.5,30\nWP,47.5,8.51,30\nOBJECT,a.obj,47.5,8.5\nWP,47.5,8.52,30\nWP,47.5,8."
         "53,30\n",
         ":5: WP: outside a route (no HIGHWAY, LOOP or TRAIN line before it): the waypoints of lines 5 to 6 "
         "run as "
         "a loop of the object 'bus.obj' of the route before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chrText);
        captured_log::Start();
        ObjectPackage package;
        package.LoadFromText(c.chrText, "/scenery/Pkg/Objects.tvo", false);
        EXPECT_EQ(package.vctRoutes.size(), 2u);
        EXPECT_THAT(captured_log::Messages(LogLevel::kWarning),
                    ::testing::Contains("/scenery/Pkg/Objects.tvo" + std::string(c.chrWarning)));
    }
}

}  // namespace
