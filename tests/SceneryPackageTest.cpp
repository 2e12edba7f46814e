// A scenery package on its own: reading Init.tvo (bounds, debug flag, priming time, activity dataref,
// minimum version), loading its three components, and switching them as the aircraft moves.
#include "core/SceneryPackage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/ActivationWork.h"
#include "anim/AircraftAvoidance.h"
#include "core/PluginPrefs.h"
#include "core/ReadDiagnostics.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const std::string kBounds = "47.52\n47.41\n8.62\n8.49\n";  // north, south, east, west

// Points the plugin's global path preferences at a temporary simulator folder. Packages read their
// files while they are constructed, so a test writes the files first and then builds the package.
class SceneryPackageTest : public ::testing::Test {
  protected:
    // The order matters: the root must be set before it is read back into PREF_strXPPath, and
    // PREF_strCSPath is built from that. No separator is added between the two parts, because the
    // root path already ends in one.
    void SetUp() override {
        Clean();
        simhost::SetRootPath(root.Path().string());
        PREF_strXPPath = simhost::RootPath();
        PREF_strCSPath = PREF_strXPPath + "Custom Scenery";
        PREF_chrDirSep = '/';
        PREF_bPersistentCache = false;
        captured_log::Start();
    }
    // Locals of the test body are destroyed before this runs, so packages have had their chance to
    // release what they hold. Dataref registrations outlive packages and are removed by Clean,
    // after which a handle still alive fails the test.
    void TearDown() override {
        Clean();
        EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    }
    // Runs before and after each test, because the dataref registry, its cache and the simulator
    // are global state: a name left by one test would satisfy HasDataref in the next.
    static void Clean() {
        DeleteAllDrefRefcons();
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    // Writes the files of a package folder "Custom Scenery/<name>/" and returns that folder with its trailing
    // separator, as scenery discovery passes it.
    std::string Package(const std::string& name, const std::string& init) {
        std::string folder = PREF_strCSPath + "/" + name + "/";
        // Replaces an earlier Init.tvo of the same name, which lets the table tests reuse one
        // folder for each of their cases.
        root.Write("Custom Scenery/" + name + "/Init.tvo", init);
        return folder;
    }
    // Adds a further file to a package folder. Call it before constructing the package, since the
    // constructor does the loading.
    void Write(const std::string& name, const std::string& file, const std::string& text) {
        root.Write("Custom Scenery/" + name + "/" + file, text);
    }

    TempDir root;
};

// ---- Init file -----------------------------------------------------------------------------------------

TEST_F(SceneryPackageTest, FiveLineInitFileGivesBoundsAndDefaults) {
    // The arguments are the folder, an optional sub folder inside it and the initial debug flag.
    SceneryPackage package(Package("Plain", "0\n" + kBounds), "", false);
    EXPECT_DOUBLE_EQ(package.dblNorth, 47.52);
    EXPECT_DOUBLE_EQ(package.dblSouth, 47.41);
    EXPECT_DOUBLE_EQ(package.dblEast, 8.62);
    EXPECT_DOUBLE_EQ(package.dblWest, 8.49);
    EXPECT_TRUE(package.bLoadable);
    EXPECT_FALSE(package.bDebug);
    EXPECT_FALSE(package.bActive);
    EXPECT_FALSE(package.bPclActive);
    EXPECT_EQ(package.strActiveDref, "");
    EXPECT_EQ(package.objPackage.intPrimeTime, 0);
    // The path stays absolute for file access, while the name used in messages loses the simulator
    // root.
    EXPECT_EQ(package.strPath, PREF_strCSPath + "/Plain/");
    EXPECT_EQ(package.strName, "Custom Scenery/Plain/");
    EXPECT_EQ(package.objPackage.strName, "Custom Scenery/Plain/");
    // The centre of the bounds is the origin of the package's local frame.
    EXPECT_DOUBLE_EQ(package.objPackage.dblOriginLat, (47.52 + 47.41) / 2.0);
    EXPECT_DOUBLE_EQ(package.objPackage.dblOriginLon, (8.62 + 8.49) / 2.0);
}

TEST_F(SceneryPackageTest, OptionLinesSetPrimingTimeAndActivityDataref) {
    struct Case {
        const char* strOptions;
        int intPrimeTime;
        const char* strActiveDref;
    };
    // A keyword line counts only with its exact upper-case keyword and exactly two fields;
    // otherwise it is skipped without an error. A line that starts with a number sets the priming
    // time whatever follows, cut to whole seconds, so 30.5 gives 30. Later lines win: 30 followed
    // by PRIMETIME,10 gives 10.
    const Case cases[] = {
        {"PRIMETIME,30\n", 30, ""},
        {"PRIMETIME,30\r\n", 30, ""},  // option lines are cut at the carriage return
        {"30\n", 30, ""},
        {"30.5,anything,else\n", 30, ""},
        {"30\nPRIMETIME,10\n", 10, ""},
        {"PRIMETIME,10\n45", 45, ""},  // a last line without a line feed counts
        {"primetime,30\n", 0, ""},
        {"PRIMETIME,30,5\n", 0, ""},
        {" PRIMETIME,30\n", 0, ""},
        {"\n\n,,,\nWHATEVER,1\n", 0, ""},
        {"ACTIVEDREF,tvo/test/area\n", 0, "tvo/test/area"},
        {"ACTIVEDREF,tvo/test/first\nACTIVEDREF,tvo/test/second\r\n", 0, "tvo/test/second"},
        {"ACTIVEDREF,tvo/test/a,extra\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strOptions);
        SceneryPackage package(Package("Options", "0\n" + kBounds + c.strOptions), "", false);
        EXPECT_EQ(package.objPackage.intPrimeTime, c.intPrimeTime);
        EXPECT_EQ(package.strActiveDref, c.strActiveDref);
        EXPECT_EQ(package.objPackage.strActiveDref, c.strActiveDref);
        EXPECT_TRUE(package.bLoadable);
    }
    // Every ACTIVEDREF line registered its name at once, also the one that was replaced.
    EXPECT_TRUE(simhost::HasDataref("tvo/test/area"));
    EXPECT_TRUE(simhost::HasDataref("tvo/test/first"));
    EXPECT_TRUE(simhost::HasDataref("tvo/test/second"));
    // That line had three fields, so it was skipped before its name could be registered.
    EXPECT_FALSE(simhost::HasDataref("tvo/test/a"));
}

// AVOID switches stopping for the user's aircraft for the package and may give the clearance, GIVEWAY giving
// way between its routes; a line the plugin cannot use is named in the log and passed over (the package
// loads as without it), and tarvelo-lint reports it as an error.
TEST_F(SceneryPackageTest, AvoidAndGiveWayLinesSwitchTheirBehaviours) {
    struct Case {
        const char* strOptions;
        int intAvoid;
        float fltClearance;
        const char* strProblem;  // "" for a good line
        int intGiveWay = -1;
    };
    const Case cases[] = {
        {"", -1, kDefaultAvoidClearance, ""},
        {"AVOID,TRUE\n", 1, kDefaultAvoidClearance, ""},
        {"AVOID,FALSE\r\n", 0, kDefaultAvoidClearance, ""},
        {"AVOID,TRUE,12.5\n", 1, 12.5f, ""},
        {"AVOID,TRUE,0\n", 1, 0.0f, ""},
        {"AVOID,TRUE\nAVOID,FALSE\n", 0, kDefaultAvoidClearance, ""},  // the last line wins
        {"AVOID,true\n", -1, kDefaultAvoidClearance, "AVOID takes TRUE or FALSE, found 'true'"},
        {"AVOID,TRUE,far\n", -1, kDefaultAvoidClearance, "AVOID: the clearance 'far' is not a distance"},
        {"AVOID,TRUE,-3\n", -1, kDefaultAvoidClearance, "AVOID: the clearance '-3' is not a distance"},
        {"AVOID,TRUE,5000\n", -1, kDefaultAvoidClearance, "AVOID: the clearance '5000' is not a distance"},
        {"AVOID\n", -1, kDefaultAvoidClearance, "AVOID: takes 2 or 3 fields"},
        {"AVOID,TRUE,5,6\n", -1, kDefaultAvoidClearance, "AVOID: takes 2 or 3 fields"},
        {"GIVEWAY,TRUE\n", -1, kDefaultAvoidClearance, "", 1},
        {"AVOID,TRUE\nGIVEWAY,FALSE\r\n", 1, kDefaultAvoidClearance, "", 0},
        {"GIVEWAY,yes\n", -1, kDefaultAvoidClearance, "GIVEWAY takes TRUE or FALSE, found 'yes'"},
        {"GIVEWAY,TRUE,5\n", -1, kDefaultAvoidClearance, "GIVEWAY: takes 2 fields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strOptions);
        captured_log::Start();
        SceneryPackage package(Package("Avoid", "0\n" + kBounds + c.strOptions), "", false);
        EXPECT_TRUE(package.bLoadable);
        EXPECT_EQ(package.objPackage.intAvoid, c.intAvoid);
        EXPECT_EQ(package.objPackage.fltAvoidClearance, c.fltClearance);
        EXPECT_EQ(package.objPackage.intGiveWay, c.intGiveWay);
        const bool bProblem = c.strProblem[0] != '\0';
        const bool bWrongCount = bProblem && std::string(c.strProblem).find("fields") != std::string::npos;
        // A keyword with the wrong field count is counted among the lines the reader ignored, as any other
        // such line.
        EXPECT_EQ(!captured_log::Messages(LogLevel::kWarning).empty(), bProblem);
        if (bWrongCount) {
            EXPECT_THAT(
                captured_log::Messages(LogLevel::kWarning),
                ::testing::ElementsAre(::testing::HasSubstr(
                    "Init.tvo:6: 1 line of this file is ignored (an unknown command, or a field count "
                    "the plugin does not read): line 6; tarvelo-lint tells why")));
        }

        DiagnosticList sink;
        SceneryPackage linted(Package("Avoid", "0\n" + kBounds + c.strOptions), "", false, &sink);
        if (bProblem) {
            ASSERT_EQ(sink.vctDiagnostics.size(), 1u);
            EXPECT_EQ(sink.vctDiagnostics[0].intLine, 6);
            EXPECT_THAT(sink.vctDiagnostics[0].strMessage, HasSubstr(c.strProblem));
        } else {
            EXPECT_TRUE(sink.vctDiagnostics.empty());
        }
    }
}

TEST_F(SceneryPackageTest, OnlyAFirstLineOfExactlyOneTurnsDebugOn) {
    struct Case {
        const char* strFirstLine;
        bool bDebug;
    };
    // The first line is cut at the first comma and then compared as text with "1". That is why
    // "1,whatever" passes while "01" and "1 " do not. Unlike option lines it keeps its carriage
    // return, so "1\r" fails as well.
    const Case cases[] = {{"1", true},     {"1,whatever", true}, {"1 ", false}, {"01", false},
                          {"true", false}, {"1\r", false},       {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strFirstLine);
        SceneryPackage package(Package("Debug", std::string(c.strFirstLine) + "\n" + kBounds), "", false);
        EXPECT_EQ(package.bDebug, c.bDebug);
    }
    // The constructor's argument is kept when the file does not turn debug on.
    SceneryPackage forced(Package("Debug", "0\n" + kBounds), "", true);
    EXPECT_TRUE(forced.bDebug);
}

TEST_F(SceneryPackageTest, DebugModeLogsWhatItReads) {
    std::string folder = Package("Verbose",
                                 "1\r\n47.52\r\n47.41\r\n8.62\r\n8.49\r\nPRIMETIME,30\r\n"
                                 "ACTIVEDREF,tvo/test/area\r\nMINVER,1.13\r\n");
    SceneryPackage package(folder, "", true);  // "1\r" does not turn debug on, the argument does
    EXPECT_EQ(package.objPackage.intPrimeTime, 30);
    // The version message at the end of the list shows the minimum as written in the file, but the
    // current version as a number with six decimals.
    const std::string init = folder + "Init.tvo";
    // The bounds are logged as written, carriage return included, before they are converted.
    EXPECT_THAT(captured_log::Messages(LogLevel::kInfo),
                ElementsAre("Tarvelo: Debug flag set for package " + init, " North Bound: 47.52\r",
                            " South Bound: 47.41\r", " East Bound: 8.62\r", " West Bound: 8.49\r\n",
                            " Objects have a priming time of 30 seconds.\n",
                            " Package has an active dref of tvo/test/area.\n",
                            "Tarvelo: Minimum version met for package " + init +
                                ". Minimum version is 1.13. Current version is 1.132000.\n"));
}

TEST_F(SceneryPackageTest, MinimumVersionIsCheckedInHundredths) {
    struct Case {
        const char* strVersion;
        bool bLoadable;
    };
    const Case cases[] = {{"1.13", true},  {"1.139", true}, {"1.0", true},  {"-7", true},
                          {"1.14", false}, {"2", false},    {"1e30", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strVersion);
        captured_log::Start();
        std::string folder = Package("Version", "0\n" + kBounds + "MINVER," + c.strVersion + "\n");
        SceneryPackage package(folder, "", false);
        EXPECT_EQ(package.bLoadable, c.bLoadable);
        if (!c.bLoadable) {
            EXPECT_THAT(captured_log::Messages(LogLevel::kWarning),
                        ElementsAre("Minimum version not met for package " + folder +
                                    "Init.tvo. Minimum version is " + c.strVersion +
                                    ". Current version is 1.132000. Package will not be loaded.\n"));
        } else {
            EXPECT_TRUE(captured_log::Messages(LogLevel::kWarning).empty());
        }
    }
}

TEST_F(SceneryPackageTest, FailedVersionCheckStopsReadingAndLoadsNothing) {
    // The order of the options is the point: one dataref before the failing MINVER and one after
    // it. The last line would make the constructor throw if it were still read.
    std::string folder = Package("TooNew", "0\n" + kBounds +
                                               "ACTIVEDREF,tvo/test/before\nMINVER,1.14\n"
                                               "ACTIVEDREF,tvo/test/after\nPRIMETIME,x\n");
    // Both files are well formed, so finding nothing loaded can only mean that loading was
    // skipped.
    Write("TooNew", "Objects.tvo", "OBJECT,objects/box.obj,47.45,8.55\n");
    Write("TooNew", "Datarefs.tvo", "DREF,tvo/test/declared\n");
    SceneryPackage package(folder, "", false);
    // A version that is too new is no exception: the object is constructed, and the caller has to
    // look at bLoadable.
    EXPECT_FALSE(package.bLoadable);
    EXPECT_TRUE(simhost::HasDataref("tvo/test/before"));
    EXPECT_FALSE(simhost::HasDataref("tvo/test/after"));  // not read, and neither is the bad PRIMETIME
    EXPECT_TRUE(package.objPackage.vctObjPaths.empty());
    EXPECT_FALSE(simhost::HasDataref("tvo/test/declared"));
    EXPECT_EQ(package.objPackage.strPath, "");  // not even initialised
}

TEST_F(SceneryPackageTest, MalformedInitFileThrowsNamingFileAndLine) {
    struct Case {
        const char* strInit;
        bool bInvalidArgument;  // else out of range
        const char* strMessage;
    };
    const Case cases[] = {
        {"0\n47.52\n47.41\n", false, "Init.tvo: line 4 is missing"},
        {"", false, "Init.tvo: line 1 is missing"},
        {"0\n47.52\n,,,\n8.62\n8.49\n", false, "Init.tvo: line 3 has no value"},
        {"0\nN47\n47.41\n8.62\n8.49\n", true, "Init.tvo: line 2: the north bound 'N47' is not a number"},
        {"0\n47.52\n47.41\n8.62\n1e999\n", false, "Init.tvo: line 5: the west bound '1e999' is out of range"},
        {"0\n47.52\n47.41\n8.62\n8.49\nPRIMETIME,soon\n", true,
         "Init.tvo: line 6: the priming time 'soon' is not a whole number of seconds"},
        {"0\n47.52\n47.41\n8.62\n8.49\n\n99999999999\n", false,
         "Init.tvo: line 7: the priming time '99999999999' is out of range"},
        {"0\n47.52\n47.41\n8.62\n8.49\nMINVER,new\n", true, "Init.tvo: line 6: the minimum version 'new'"},
        // The C conversions read these as an infinity and a NaN; in Init.tvo they are no number.
        {"0\nnan\n47.41\n8.62\n8.49\n", true, "Init.tvo: line 2: the north bound 'nan' is not a number"},
        {"0\n47.52\n47.41\ninf\n8.49\n", true, "Init.tvo: line 4: the east bound 'inf' is not a number"},
        {"0\n47.52\n47.41\n8.62\n8.49\nMINVER,nan\n", true, "Init.tvo: line 6: the minimum version 'nan'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strInit);
        std::string folder = Package("Broken", c.strInit);
        try {
            SceneryPackage package(folder, "", false);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_TRUE(c.bInvalidArgument);
            EXPECT_THAT(error.what(), HasSubstr(folder + c.strMessage));
        } catch (const std::out_of_range& error) {
            EXPECT_FALSE(c.bInvalidArgument);
            EXPECT_THAT(error.what(), HasSubstr(folder + c.strMessage));
        }
    }
}

// An Init.tvo saved as UTF-16 holds a NUL after every character: the error names the field with the NULs
// written out, not cut short at the first one (which left the author a line ending in "the north bound '").
TEST_F(SceneryPackageTest, AUtf16InitFileIsNamedWholeInItsError) {
    std::string strUtf16 = "\xFF\xFE";
    for (char c : std::string("0\n47.52\n47.41\n8.62\n8.49\n")) {
        strUtf16 += c;
        strUtf16 += '\0';
    }
    std::string folder = Package("Wide", strUtf16);
    try {
        SceneryPackage package(folder, "", false);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()),
                  folder +
                      "Init.tvo: line 2: the north bound '<0x00>4<0x00>7<0x00>.<0x00>5<0x00>2<0x00>' is "
                      "not a number");
    }
}

TEST_F(SceneryPackageTest, UnreadableInitFileIsAnOutOfRangeError) {
    std::string folder = PREF_strCSPath + "/Odd/";
    // The path exists but yields no lines, which is an error. An Init.tvo that does not exist at
    // all is accepted and leaves the bounds at zero.
    root.Write("Custom Scenery/Odd/Init.tvo/placeholder", "");  // Init.tvo is a folder
    EXPECT_THROW(SceneryPackage(folder, "", false), std::out_of_range);
}

TEST_F(SceneryPackageTest, ComponentErrorsReachTheCaller) {
    // Each part uses its own folder with a valid Init.tvo, so the exception can only come from the
    // one broken component file.
    std::string folder = Package("BadKeyframe", "0\n" + kBounds);
    Write("BadKeyframe", "Datarefs.tvo", "KEYFRAME,tvo/test/x,tvo/test/y\nKV,zero,1\n");
    EXPECT_THROW(SceneryPackage(folder, "", false), std::invalid_argument);

    folder = Package("BadPcl", "0\n" + kBounds);
    Write("BadPcl", "PCL.tvo", "FREQ,often\n");
    EXPECT_THROW(SceneryPackage(folder, "", false), std::invalid_argument);

    folder = Package("BadObjects", "0\n" + kBounds);
    Write("BadObjects", "Objects.tvo", "OBJECT,objects/box.obj,north,8.55\n");
    EXPECT_THROW(SceneryPackage(folder, "", false), std::invalid_argument);
}

TEST_F(SceneryPackageTest, LoadsEachComponentItsFileAndToleratesMissingOnes) {
    std::string folder = Package("Full", "0\n" + kBounds);
    // The model file itself is not written. Construction records its path without needing the
    // object on disk; it has to exist only for activation.
    Write("Full", "Objects.tvo", "OBJECT,objects/box.obj,47.45,8.55\n");
    Write("Full", "Datarefs.tvo", "DREF,tvo/test/lamp\nVALUE,tvo/test/lamp,1,+,1\n");
    Write("Full", "PCL.tvo", "FREQ,12345\nDREF,tvo/test/lamp\n");
    SceneryPackage full(folder, "", false);
    EXPECT_THAT(full.objPackage.vctObjPaths, ElementsAre("objects/box.obj"));
    // The DREF line declares a dataref and adds no command; the VALUE line is the one command.
    EXPECT_EQ(full.drefPackage.Commands().size(), 1u);
    EXPECT_TRUE(simhost::HasDataref("tvo/test/lamp"));
    EXPECT_EQ(full.pcl.Settings().intFrequency, 12345);
    // PCL.tvo without LAT and LON places the lights at the centre of the bounds.
    EXPECT_DOUBLE_EQ(full.pcl.Settings().dblLat, (47.52 + 47.41) / 2.0);
    EXPECT_DOUBLE_EQ(full.pcl.Settings().dblLon, (8.62 + 8.49) / 2.0);

    SceneryPackage bare(Package("Bare", "0\n" + kBounds), "", false);
    EXPECT_TRUE(bare.objPackage.vctObjPaths.empty());
    EXPECT_TRUE(bare.drefPackage.Commands().empty());
    // Zero is the frequency of a package that has no PCL.tvo.
    EXPECT_EQ(bare.pcl.Settings().intFrequency, 0);
}

TEST_F(SceneryPackageTest, MissingInitFileLeavesZeroBoundsAndStillLoads) {
    Write("NoInit", "Objects.tvo", "OBJECT,objects/box.obj,0.5,0.5\n");
    SceneryPackage package(PREF_strCSPath + "/NoInit/", "", false);
    EXPECT_TRUE(package.bLoadable);
    // A position must lie strictly between the bounds, so a box with zero on every side contains
    // no point and the objects, though loaded, cannot become active.
    EXPECT_EQ(package.dblNorth, 0.0);
    EXPECT_EQ(package.dblWest, 0.0);
    EXPECT_EQ(package.objPackage.vctObjPaths.size(), 1u);
}

TEST_F(SceneryPackageTest, SubPackageReadsItsSubFolderAndKeepsTheTopFolder) {
    root.Write("Custom Scenery/Multi/North/Init.tvo", "0\n" + kBounds);
    root.Write("Custom Scenery/Multi/North/Objects.tvo", "OBJECT,North/objects/box.obj,47.45,8.55\n");
    // The two parts are joined as plain text, so the separators have to come from the caller:
    // "/Multi" and "/North/" lead to "/Multi/North/Init.tvo".
    SceneryPackage package(PREF_strCSPath + "/Multi", "/North/", false);
    EXPECT_DOUBLE_EQ(package.dblNorth, 47.52);
    EXPECT_EQ(package.strPath, PREF_strCSPath + "/Multi");
    // Object paths are relative to the top folder, not the sub folder, which is why the entry in
    // Objects.tvo starts with "North/".
    EXPECT_EQ(package.objPackage.strPath, PREF_strCSPath + "/Multi");
    EXPECT_EQ(package.objPackage.vctObjPaths.size(), 1u);
}

TEST_F(SceneryPackageTest, DisplayNameDropsTheRootOnlyAtTheStart) {
    // Hides the fixture's TempDir member of the same name. This is the root as text, with its
    // trailing separator.
    const std::string root = PREF_strXPPath;
    struct Case {
        std::string strFolder;
        std::string strName;
    };
    const Case cases[] = {
        {root + "Custom Scenery/A/", "Custom Scenery/A/"},
        // A linked package elsewhere whose path merely contains the root's text keeps its whole path.
        {"/mnt/copy" + root + "B/", "/mnt/copy" + root + "B/"},
        {"/somewhere/else/", "/somewhere/else/"},
    };
    for (const Case& c : cases) {
        SceneryPackage package(c.strFolder, "", false);  // no Init.tvo there: defaults
        EXPECT_EQ(package.strName, c.strName);
        EXPECT_EQ(package.strPath, c.strFolder);
    }
}

// ---- Activation ----------------------------------------------------------------------------------------

class SceneryPackageActivationTest : public SceneryPackageTest {
  protected:
    void SetUp() override {
        SceneryPackageTest::SetUp();
        PluginActivationWork().ForgetFrames();  // the simulator was started anew
        folder = Package("Field", "0\n" + kBounds + "ACTIVEDREF,tvo/test/field_active\n");
        Write("Field", "objects/box.obj", "I\n800\nOBJ\n");
        Write("Field", "Objects.tvo", "OBJECT,objects/box.obj,47.45,8.55\n");
        Write("Field", "Datarefs.tvo",
              "DREF,tvo/test/counter\nVALUE,tvo/test/counter,tvo/test/counter,+,1\n");
        Write("Field", "PCL.tvo", "FREQ,12345\nDREF,tvo/test/lights\n");
    }

    void At(double lat, double lon) { simhost::SetAircraftPosition(lat, lon); }
    double Activity() { return simhost::GetDataref("tvo/test/field_active"); }
    // Handlers on the push-to-talk command show whether the lighting is listening: one while it is
    // active, none after it has stopped.
    int PclHandlers() { return simhost::CommandHandlerCount("tvo/ptt_for_lights"); }
    // Live handles other than the dataref registrations, which stay until plugin stop.
    static int LiveWork() {
        // Subtracting the registrations leaves what activation creates, which must be back at zero
        // after deactivation.
        simhost::Counts counts = simhost::GetCounts();
        return counts.LiveHandles() - counts.accessorsLive;
    }

    std::string folder;
};

TEST_F(SceneryPackageActivationTest, ObjectsFirstThenLightingInTheNextCall) {
    XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    SceneryPackage package(folder, "", false);
    At(47.45, 8.55);
    package.TryActivate(false);
    EXPECT_TRUE(package.bActive);
    EXPECT_FALSE(package.bPclActive);
    EXPECT_EQ(Activity(), 1.0);
    EXPECT_THAT(
        captured_log::Messages(LogLevel::kInfo),
        ElementsAre("In range of package Custom Scenery/Field/ activating...", "Finished activating."));

    package.TryActivate(false);
    EXPECT_TRUE(package.bPclActive);
    EXPECT_EQ(PclHandlers(), 1);

    // Datarefs run every frame while active; the static object comes in the package's first frame.
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(simhost::GetDataref("tvo/test/counter"), 3.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);

    // Leaving: objects and datarefs first, the lighting (still within a degree) stays.
    At(47.60, 8.55);
    package.TryActivate(false);
    EXPECT_FALSE(package.bActive);
    EXPECT_TRUE(package.bPclActive);
    EXPECT_EQ(Activity(), 0.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 0);
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(simhost::GetDataref("tvo/test/counter"), 3.0);

    At(48.60, 8.55);
    package.TryActivate(false);
    EXPECT_FALSE(package.bPclActive);
    EXPECT_EQ(PclHandlers(), 0);
    EXPECT_EQ(LiveWork(), 0);
}

TEST_F(SceneryPackageActivationTest, PositionsOnOrOutsideTheBoundsAreOutside) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double dblLat, dblLon;
        bool bObjects;  // after two calls
        bool bLighting;
    };
    // The comparisons are strict on both boxes: 47.52 is outside for objects, and 48.52, one
    // degree further, is outside for lighting. A NaN coordinate makes every comparison false and
    // so counts as outside.
    const Case cases[] = {
        {47.45, 8.55, true, true},   {47.52, 8.55, false, true},  {47.41, 8.55, false, true},
        {47.45, 8.62, false, true},  {47.45, 8.49, false, true},  {48.02, 8.55, false, true},
        {48.52, 8.55, false, false}, {46.41, 8.55, false, false}, {47.45, 9.62, false, false},
        {47.45, 7.49, false, false}, {nan, 8.55, false, false},   {47.45, nan, false, false},
    };
    XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dblLat) + "," + std::to_string(c.dblLon));
        // A new package for each case. The forced deactivation at the end of the loop takes down
        // what the case started before the package is destroyed.
        SceneryPackage package(folder, "", false);
        At(c.dblLat, c.dblLon);
        package.TryActivate(false);
        package.TryActivate(false);
        // Two calls were needed because one call starts either the objects or the lighting, not
        // both.
        EXPECT_EQ(package.bActive, c.bObjects);
        EXPECT_EQ(package.bPclActive, c.bLighting);
        package.TryActivate(true);
    }
}

TEST_F(SceneryPackageActivationTest, BoundsTheWrongWayRoundNeverActivateObjects) {
    // North below south and west east of east, as for an area across the 180th meridian.
    std::string reversed = Package("Reversed", "0\n47.41\n47.52\n8.49\n8.62\n");
    XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    Write("Reversed", "PCL.tvo", "FREQ,12345\nDREF,tvo/test/lights\n");
    SceneryPackage package(reversed, "", false);
    At(47.45, 8.55);
    package.TryActivate(false);
    // No latitude is both below 47.41 and above 47.52. With no objects to start, the first call
    // goes straight to the lighting.
    EXPECT_FALSE(package.bActive);
    EXPECT_TRUE(package.bPclActive);  // the widened boxes overlap here
    // The widened longitudes run from 7.62 to 9.49. Had the bounds been put in order first, the
    // range would start at 7.49 and 7.55 would still be inside.
    At(47.45, 7.55);
    package.TryActivate(false);
    EXPECT_FALSE(package.bPclActive);
    package.TryActivate(true);
}

TEST_F(SceneryPackageActivationTest, ForcedDeactivationRunsWhateverTheState) {
    XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    SceneryPackage idle(folder, "", false);
    // A value that neither state writes, so the zero read afterwards proves that a forced call
    // writes the dataref even when nothing was active.
    simhost::SetDataref("tvo/test/field_active", 5.0);
    idle.TryActivate(true);
    EXPECT_EQ(Activity(), 0.0);
    EXPECT_THAT(
        captured_log::Messages(LogLevel::kInfo),
        ElementsAre("Deactivating. Deactivating package Custom Scenery/Field/...", "Finished deactivating."));

    SceneryPackage busy(folder, "", false);
    At(47.45, 8.55);
    busy.TryActivate(false);
    busy.TryActivate(false);
    ASSERT_TRUE(busy.bActive && busy.bPclActive);
    // One forced call takes down objects and lighting together, although the aircraft is still
    // inside the bounds.
    busy.TryActivate(true);
    EXPECT_FALSE(busy.bActive);
    EXPECT_FALSE(busy.bPclActive);
    EXPECT_EQ(Activity(), 0.0);
    EXPECT_EQ(LiveWork(), 0);
}

TEST_F(SceneryPackageActivationTest, CopiesOfInactivePackagesWorkAndActiveOnesCannotMove) {
    XPLMCreateCommand("tvo/ptt_for_lights", "TVO PTT For PCL");
    std::vector<SceneryPackage> packages;
    {
        SceneryPackage loaded(folder, "", false);
        packages.push_back(loaded);
    }  // the original is gone; the copy stands on its own
    packages.push_back(packages[0]);
    At(47.45, 8.55);
    packages[0].TryActivate(false);
    packages[0].TryActivate(false);
    ASSERT_TRUE(packages[0].bActive && packages[0].bPclActive);

    // Growing the list would move the active package away from under its callbacks: refused, list intact.
    ASSERT_EQ(packages.capacity(), packages.size());
    EXPECT_THROW(packages.push_back(packages[1]), std::logic_error);
    ASSERT_EQ(packages.size(), 2u);
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(simhost::GetDataref("tvo/test/counter"), 2.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);  // the static object, from the package's first frame
    EXPECT_EQ(simhost::GetCounts().callbackExceptions, 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);

    packages[0].TryActivate(true);
    packages.push_back(packages[1]);  // fine again once nothing is active
    EXPECT_EQ(LiveWork(), 0);
}

}  // namespace
