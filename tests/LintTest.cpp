// tarvelo-lint: a fixture X-Plane root with one of each fault gives exactly the expected diagnostics; the
// demo packages give none; the command line behaves like a console tool's (exit status, --json, --library,
// --help, --version, usage errors).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Utf8Path.h"
#include "support/TestData.h"
#include "tools/lint/LintConsole.h"
#include "tools/lint/PackageLinter.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One row of the expected report. The test turns each row into a "file:line: severity: message"
// string, so a row matches only if all four parts agree exactly.
struct Expected {
    const char* chrFile;  // below the fixture root
    int intLine;
    Severity severity;
    // The full message text, not an excerpt, so rewording a diagnostic in the linter means
    // changing its row here too.
    const char* chrMessage;
};

// The same string is handed to the linter and later expected at the front of the reported paths,
// so both uses have to spell the root identically.
std::string FixtureRoot() {
    return TestDataPath("lint").string();
}

// What one command-line run leaves behind. In these tests the status is 0 for a run without
// errors, 1 when errors were found and 2 for a usage error.
struct LintRun {
    int intStatus;
    std::string strOut;
    std::string strErr;
};

// Runs the console entry point inside the test process, with string streams in place of the
// terminal, so a test can check the status and both outputs without starting a program.
LintRun Lint(const std::vector<std::string>& vctArgs) {
    std::ostringstream out;
    std::ostringstream err;
    const int intStatus = RunLint(vctArgs, out, err);
    return {intStatus, out.str(), err.str()};
}

TEST(LintTest, FixtureWithOneOfEachFaultGivesExactlyTheExpectedDiagnostics) {
    const Severity E = Severity::Error;
    const Severity W = Severity::Warning;
    const Expected expected[] = {
        {"Custom Scenery/Faulty/Datarefs.tvo", 2, E,
         "VALUE: operation '?' does not start with one of + - * / % ^; the result is always 0"},
        {"Custom Scenery/Faulty/Datarefs.tvo", 3, W,
         "dataref 'tvo/faulty/undeclared' is neither declared in this package (DREF, ACTIVEDREF) nor one "
         "that "
         "Tarvelo reads; it reads as 0 unless the simulator or another plugin publishes it"},
        {"Custom Scenery/Faulty/Datarefs.tvo", 6, E,
         "KV: key '5' is below the key before it; keys must ascend"},
        {"Custom Scenery/Faulty/Datarefs.tvo", 7, E,
         "CAP: takes 4 fields (the keyword included), found 3; the line is ignored"},
        {"Custom Scenery/Faulty/Datarefs.tvo", 8, E,
         "KV: outside a keyframe table (no KEYFRAME line before it)"},
        {"Custom Scenery/Faulty/Init.tvo", 6, E,
         "PRIMETIME: takes 2 fields (the keyword included), found 3; the line is ignored"},
        {"Custom Scenery/Faulty/Init.tvo", 7, E,
         "MINVER: the package needs Tarvelo 1.14, above this version (1.13.2); the plugin does not load "
         "it"},
        {"Custom Scenery/Faulty/Objects.tvo", 2, E,
         "WP: outside a route (no HIGHWAY, LOOP or TRAIN line before it)"},
        {"Custom Scenery/Faulty/Objects.tvo", 5, E, "unknown command 'WAYPOINT'; the line is ignored"},
        {"Custom Scenery/Faulty/Objects.tvo", 6, E,
         "WP: takes 4 fields (the keyword included), found 3; the line is ignored"},
        {"Custom Scenery/Faulty/Objects.tvo", 7, E, "WP: latitude 'abc' is not a number"},
        {"Custom Scenery/Faulty/Objects.tvo", 9, E,
         "BRANCH: route index 7 does not exist (the package has 1 route(s), numbered from 0)"},
        {"Custom Scenery/Faulty/Objects.tvo", 11, E,
         "WP: waypoint 47.7, 8.5 lies outside the package bounds (north 47.6, south 47.4, east 8.6, west "
         "8.4)"},
        {"Custom Scenery/Faulty/Objects.tvo", 12, W,
         "WAIT: after the last waypoint of the route; it applies to nothing"},
        {"Custom Scenery/Faulty/Objects.tvo", 13, E,
         "TRAINCAR: outside a train (the route being defined is not a TRAIN)"},
        {"Custom Scenery/Faulty/Objects.tvo", 14, E,
         "route has 1 waypoint(s); a route needs at least 2 and is skipped"},
        {"Custom Scenery/Faulty/Objects.tvo", 14, E,
         "object 'missing/bus.obj' is neither in a library.txt nor a file in the package; nothing is drawn "
         "for it"},
        {"Custom Scenery/Faulty/PCL.tvo", 4, E, "unknown setting 'HICLICK'; the line is ignored"},
        {"Custom Scenery/Inverted/Init.tvo", 2, E,
         "the north bound 47.400000 is not above the south bound 47.600000 (line 3); the package never "
         "activates"},
        {"Custom Scenery/Multi/Packages.tvo", 2, E, "sub-package folder 'Missing' does not exist"},
        {"Custom Scenery/Multi/Packages.tvo", 3, E,
         "sub-package 'NoInit' has no Init.tvo; the plugin does not load it"},
        {"Resources/plugins/Tarvelo/Prefs.tvo", 2, W,
         "unknown setting 'PERSISTENT_CACHE' (TIMEMODE, PRESISTENT_CACHE, DEBUG, RELOAD and AVOID are read); "
         "the "
         "line is "
         "ignored"},
    };
    PackageLinter linter({});
    linter.LintPath(FixtureRoot());
    const LintResult result = linter.Result();
    EXPECT_EQ(result.intPackages, 3);  // Faulty, Inverted, Multi/Good
    const std::string strPrefix = FixtureRoot() + "/";
    std::vector<std::string> vctActual;
    for (const Diagnostic& d : result.vctDiagnostics) {
        std::string strFile = d.strFile;
        if (strFile.rfind(strPrefix, 0) == 0) {
            strFile = strFile.substr(strPrefix.size());
        }
        vctActual.push_back(strFile + ":" + std::to_string(d.intLine) + ": " +
                            (d.severity == Severity::Error ? "error" : "warning") + ": " + d.strMessage);
    }
    std::vector<std::string> vctExpected;
    for (const Expected& e : expected) {
        vctExpected.push_back(std::string(e.chrFile) + ":" + std::to_string(e.intLine) + ": " +
                              (e.severity == Severity::Error ? "error" : "warning") + ": " + e.chrMessage);
    }
    EXPECT_THAT(vctActual, ::testing::ElementsAreArray(vctExpected));
}

// ---- One line of a good package changed: what the plugin drops, misplaces or misreads is named -----------

namespace {

// How a row changes the good package.
enum class Change {
    Line,        // replace the line (or remove it, with no text)
    RenameInit,  // rename Init.tvo to the text
    NestPackage  // move the whole package one folder down, into the folder named by the text
};

struct TableRow {
    const char* chrName;
    Change change;
    const char* chrFile;       // below the package folder
    int intLine;               // 1-based; 0 for the Change kinds that need none
    const char* chrText;       // the new line, nullptr to remove it; the new name for the other kinds
    const char* chrFoundFile;  // below "Custom Scenery"
    int intFoundLine;
    Severity severity;
    const char* chrMessage;  // a part of the message; nullptr: no finding at all at that place
};

void ChangeLine(const fs::path& pathFile, int intLine, const char* chrText) {
    std::istringstream in(ReadFile(pathFile));
    std::string strOut;
    std::string strLine;
    for (int i = 1; std::getline(in, strLine); ++i) {
        if (i != intLine) {
            strOut += strLine + "\n";
        } else if (chrText != nullptr) {
            strOut += std::string(chrText) + "\n";
        }
    }
    std::ofstream(pathFile, std::ios::binary | std::ios::trunc) << strOut;
}

std::vector<Diagnostic> LintChanged(const TableRow& row, const fs::path& pathCustomScenery) {
    fs::copy(TestDataPath("lint-table/Custom Scenery"), pathCustomScenery, fs::copy_options::recursive);
    const fs::path package = pathCustomScenery / "Good";
    if (row.change == Change::Line) {
        ChangeLine(package / row.chrFile, row.intLine, row.chrText);
    } else if (row.change == Change::RenameInit) {
        fs::rename(package / "Init.tvo", package / row.chrText);
    } else {
        fs::rename(package, pathCustomScenery / "Moved");
        fs::create_directories(package);
        fs::rename(pathCustomScenery / "Moved", package / row.chrText);
    }
    PackageLinter linter({});
    linter.LintPath(pathCustomScenery);
    return linter.Result().vctDiagnostics;
}

}  // namespace

TEST(LintTable, EachChangedLineIsNamedWithItsFileLineAndCause) {
    const Severity E = Severity::Error;
    const Severity W = Severity::Warning;
    const Change L = Change::Line;
    const TableRow rows[] = {
        // OBJECT lines the plugin drops without a word.
        {"Object3Fields", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47.5", "Good/Objects.tvo", 2, E,
         "OBJECT: takes 4, 7, 9 or 10 fields (the keyword included), found 3; the line is ignored"},
        {"Object5Fields", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47.5,8.5,0", "Good/Objects.tvo", 2,
         E, "found 5; the line is ignored"},
        {"Object6Fields", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47.5,8.5,0,1", "Good/Objects.tvo", 2,
         E, "found 6; the line is ignored"},
        {"Object8Fields", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47.5,8.5,0,1,90,0",
         "Good/Objects.tvo", 2, E, "found 8; the line is ignored"},
        {"Object11Fields", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47.5,8.5,0,1,90,0,0,0,0",
         "Good/Objects.tvo", 2, E, "found 11; the line is ignored"},
        {"RouteLineWrongCount", L, "Objects.tvo", 8, "LOOP,objects/car.obj,1", "Good/Objects.tvo", 8, E,
         "LOOP: takes 2 fields (the keyword included), found 3"},
        // The lines after it are named as following that line, not only as lying outside a route.
        {"WaypointAfterABrokenRouteLine", L, "Objects.tvo", 8, "LOOP,objects/car.obj,1", "Good/Objects.tvo",
         9, E,
         "WP: outside a route: it follows the LOOP line at Objects.tvo:8, which is ignored (it takes 2 "
         "fields, "
         "found 3)"},
        {"SettingAfterABrokenHighway", L, "Objects.tvo", 3, "HIGHWAY,objects/car.obj,10", "Good/Objects.tvo",
         4, E, "MINSPACING: outside a route: it follows the HIGHWAY line at Objects.tvo:3"},
        // Comma decimals: a valid line that misplaces the object, and one that the count gives away.
        {"ObjectCommaDecimals", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47,5,8,5,0,1,90",
         "Good/Objects.tvo", 2, E,
         "OBJECT: object at 47, 5 lies outside the package bounds (north 47.6, south 47.4, east 8.6, west "
         "8.4); "
         "comma used as decimal point? '47,5,8,5' would be 47.5, 8.5"},
        {"WaypointCommaDecimals", L, "Objects.tvo", 5, "WP,47,45,8,45,30", "Good/Objects.tvo", 5, E,
         "WP: takes 4 fields (the keyword included), found 6; the line is ignored (comma used as decimal "
         "point? "
         "'47,45' would be 47.45)"},
        {"StaticObjectOutsideBounds", L, "Objects.tvo", 2, "OBJECT,objects/tower.obj,47.7,8.5,0,1,90",
         "Good/Objects.tvo", 2, E, "OBJECT: object at 47.7, 8.5 lies outside the package bounds"},
        // A waypoint exactly on a bound counts as inside; a hair beyond it does not.
        {"WaypointOnTheNorthBound", L, "Objects.tvo", 9, "WP,47.6,8.5,20", "Good/Objects.tvo", 9, E, nullptr},
        {"WaypointOnTheWestBound", L, "Objects.tvo", 9, "WP,47.5,8.4,20", "Good/Objects.tvo", 9, E, nullptr},
        {"WaypointBeyondTheNorthBound", L, "Objects.tvo", 9, "WP,47.600001,8.5,20", "Good/Objects.tvo", 9, E,
         "WP: waypoint 47.600001, 8.5 lies outside the package bounds"},
        {"MinimumAboveMaximum", L, "Objects.tvo", 3, "HIGHWAY,objects/car.obj,20,10", "Good/Objects.tvo", 3,
         W, "HIGHWAY: the minimum spawn time 20 is above the maximum 10; swapped?"},
        // Branch cycles: objects that can never reach the end of a highway pile up without end.
        {"BranchCycleWithoutExit", L, "Objects.tvo", 5, "WP,47.45,8.45,30\nBRANCH,0,1\nWP,47.455,8.455,30",
         "Good/Objects.tvo", 3, E,
         "HIGHWAY: its objects can reach route 0 (numbered from 0) and never come to"},
        {"BranchOntoALoop", L, "Objects.tvo", 5, "WP,47.45,8.45,30\nBRANCH,1,0.5\nWP,47.455,8.455,30",
         "Good/Objects.tvo", 3, E, "HIGHWAY: its objects can reach route 1 (numbered from 0)"},
        {"BranchCycleWithAnExit", L, "Objects.tvo", 5, "WP,47.45,8.45,30\nBRANCH,0,0.5\nWP,47.455,8.455,30",
         "Good/Objects.tvo", 3, E, nullptr},
        {"ValueSlotBeyondTen", L, "Objects.tvo", 10, "DREFSET,11,1,0", "Good/Objects.tvo", 10, E,
         "DREFSET: '11' is not one of the object's value slots 1 to 10"},
        {"MinSpacingBeforeItsHighway", L, "Objects.tvo", 7, "MINSPACING,20", "Good/Objects.tvo", 7, W,
         "MINSPACING: applies to the route before it (line 3), not to the route on the next line"},
        {"TabForAComma", L, "Objects.tvo", 5, "WP,47.45,8.45\t30", "Good/Objects.tvo", 5, E,
         "found 3; the line is ignored (a tab is not a field separator: use a comma)"},
        {"TabNamed", L, "Objects.tvo", 5, "WP,47.45,8.45\t30", "Good/Objects.tvo", 5, W,
         "field 3 '8.45<TAB>30' holds a tab"},
        // Infinities and NaNs, which the C conversions would read, are no number.
        {"WaypointLatitudeNaN", L, "Objects.tvo", 5, "WP,nan,8.45,30", "Good/Objects.tvo", 5, E,
         "WP: latitude 'nan' is not a number"},
        {"BoundInfinity", L, "Init.tvo", 2, "inf", "Good/Init.tvo", 2, E,
         "the north bound 'inf' is not a number"},
        {"BranchToAMissingRoute", L, "Objects.tvo", 10, "BRANCH,2,0.5", "Good/Objects.tvo", 10, E,
         "BRANCH: route index 2 does not exist (the package has 2 route(s), numbered from 0)"},
        // Init.tvo.
        {"BoundWithCommaDecimal", L, "Init.tvo", 2, "47,6", "Good/Init.tvo", 2, E,
         "the north bound '47,6' reads as 47: comma used as decimal point? Write 47.6"},
        {"BoundLineMissing", L, "Init.tvo", 5, nullptr, "Good/Init.tvo", 5, E,
         "line 5, the west bound, is missing: Init.tvo starts with five lines"},
        // The guide's trap: CR LF line ends keep the first line from switching debug on.
        {"DebugFlagWithCarriageReturn", L, "Init.tvo", 1, "1\r", "Good/Init.tvo", 1, W,
         "the debug flag '1<CR>' does not switch debug on: the file has CR LF line ends"},
        {"DebugFlagWithoutCarriageReturn", L, "Init.tvo", 1, "1", "Good/Init.tvo", 1, W, nullptr},
        // Invisible characters, named.
        {"ByteOrderMark", L, "Datarefs.tvo", 1,
         "\xEF\xBB\xBF"
         "DREF,tvo/good/lights",
         "Good/Datarefs.tvo", 1, E, "the file starts with a byte-order mark"},
        {"ByteOrderMarkInTheKeyword", L, "Datarefs.tvo", 1,
         "\xEF\xBB\xBF"
         "DREF,tvo/good/lights",
         "Good/Datarefs.tvo", 1, E, "'<BOM>DREF'"},
        {"TrailingSpace", L, "Datarefs.tvo", 1, "DREF,tvo/good/lights ", "Good/Datarefs.tvo", 1, W,
         "field 2 'tvo/good/lights ' ends with a space"},
        // PCL.tvo: settings that keep the lights off.
        {"PclDatarefNotDeclared", L, "PCL.tvo", 2, "DREF,tvo/good/lamps", "Good/PCL.tvo", 2, W,
         "DREF: dataref 'tvo/good/lamps' is neither declared in this package's Datarefs.tvo"},
        {"PclOnTimeBelowZero", L, "PCL.tvo", 3, "ONTIME,-60", "Good/PCL.tvo", 3, E,
         "ONTIME: the on time '-60' is below 0 seconds; the lights go off again at the next second"},
        {"CapMinimumAboveMaximum", L, "Datarefs.tvo", 1, "CAP,tvo/good/lights,5,1", "Good/Datarefs.tvo", 1, E,
         "CAP: the minimum '5' is above the maximum '1'; the result is always the minimum (swapped?)"},
        {"PclFrequencyInMHz", L, "PCL.tvo", 1, "FREQ,122.80", "Good/PCL.tvo", 1, E,
         "FREQ: '122.80' looks like MHz; the frequency is compared in the radio's 10 kHz units"},
        {"PclDatarefWithASpace", L, "PCL.tvo", 2, "DREF, tvo/good/lights", "Good/PCL.tvo", 2, W,
         "field 2 ' tvo/good/lights' starts with a space"},
        // Packages the plugin does not find.
        {"InitInLowerCase", Change::RenameInit, "", 0, "init.tvo", "Good/init.tvo", 0, E,
         "rename 'init.tvo' to Init.tvo"},
        {"InitWithTxt", Change::RenameInit, "", 0, "Init.tvo.txt", "Good/Init.tvo.txt", 0, E,
         "rename 'Init.tvo.txt' to Init.tvo (Windows may hide an extension such as .txt)"},
        {"PackageOneFolderTooDeep", Change::NestPackage, "", 0, "Riverside", "Good", 0, E,
         "this folder holds no Init.tvo, but its folder 'Riverside' does"},
    };
    {
        TempDir dir;
        fs::copy(TestDataPath("lint-table"), dir.Path(), fs::copy_options::recursive);
        PackageLinter linter({});
        linter.LintPath(dir.Path());
        EXPECT_THAT(linter.Result().vctDiagnostics, ::testing::IsEmpty()) << "the good package has findings";
    }
    for (const TableRow& row : rows) {
        SCOPED_TRACE(row.chrName);
        TempDir dir;
        const fs::path customScenery = dir.Path() / "Custom Scenery";
        const std::vector<Diagnostic> found = LintChanged(row, customScenery);
        std::vector<std::string> atPlace;
        std::string strAll;
        const std::string strPlace = Utf8FromPath(customScenery / fs::u8path(row.chrFoundFile));
        for (const Diagnostic& d : found) {
            strAll += d.strFile + ":" + std::to_string(d.intLine) + ": " + d.strMessage + "\n";
            if (fs::path(d.strFile).lexically_normal() == fs::path(strPlace).lexically_normal() &&
                d.intLine == row.intFoundLine && (row.chrMessage == nullptr || d.severity == row.severity)) {
                atPlace.push_back(d.strMessage);
            }
        }
        if (row.chrMessage == nullptr) {
            EXPECT_THAT(atPlace, ::testing::IsEmpty()) << strAll;
        } else {
            EXPECT_THAT(atPlace, ::testing::Contains(HasSubstr(row.chrMessage))) << strAll;
        }
    }
}

// A package is checked when any file or folder inside it is given; a path without a package is an error.
TEST(LintTable, APackageIsFoundFromAnyFileInsideIt) {
    const fs::path package = TestDataPath("lint-table/Custom Scenery/Good");
    for (const fs::path& given :
         {package / "Objects.tvo", package / "objects" / "car.obj", package / "objects"}) {
        const LintRun run = Lint({given.string()});
        EXPECT_EQ(run.intStatus, 0) << given << run.strOut << run.strErr;
        EXPECT_THAT(run.strOut, HasSubstr("tarvelo-lint: 1 package checked: 0 errors, 0 warnings")) << given;
    }
    TempDir empty;
    const LintRun run = Lint({empty.Path().string()});
    EXPECT_EQ(run.intStatus, 1);
    EXPECT_THAT(run.strOut, HasSubstr(": error: no Tarvelo package here"));
}

// Lint says what the plugin does with a control file that is there but cannot be read, and with an
// absolute path in Packages.tvo: the same file, line and reason.
TEST(LintTest, UnreadableFilesAndAbsoluteSubPackagesAreNamedLikeThePluginDoes) {
    TempDir dir;
    const fs::path customScenery = dir.Path() / "Custom Scenery";
    fs::copy(TestDataPath("lint-table/Custom Scenery"), customScenery, fs::copy_options::recursive);
    const fs::path good = customScenery / "Good";
    fs::remove(good / "Datarefs.tvo");
    fs::create_directories(good / "Datarefs.tvo");
    fs::remove(good / "PCL.tvo");
    ASSERT_EQ(::mkfifo((good / "PCL.tvo").c_str(), 0644), 0);
    dir.Write("Custom Scenery/Multi/Inner/Init.tvo", "0\n47.6\n47.4\n8.6\n8.4\n");
    const std::string strAbsolute = (customScenery / "Multi" / "Inner").string();
    dir.Write("Custom Scenery/Multi/Packages.tvo", "Inner\n" + strAbsolute + "\n");
    PackageLinter linter({});
    linter.LintPath(customScenery);
    std::vector<std::string> vctFound;
    for (const Diagnostic& d : linter.Result().vctDiagnostics) {
        vctFound.push_back(fs::relative(d.strFile, customScenery).generic_string() + ":" +
                           std::to_string(d.intLine) + ": " + d.strMessage);
    }
    EXPECT_THAT(
        vctFound,
        ::testing::IsSupersetOf(std::vector<std::string>{
            "Good/Datarefs.tvo:0: the file cannot be read: it is a folder, not a file; the plugin "
            "loads the package without it",
            "Good/PCL.tvo:0: the file cannot be read: it is a named pipe (FIFO), not a regular file; the "
            "plugin loads the package without it",
            "Multi/Packages.tvo:2: the sub-package '" + strAbsolute +
                "' is an absolute path; name the folder relative to this package folder (the line is "
                "passed over)"}));
}

// Errors alone are ruled out here; the assertions leave the number of warnings open.
TEST(LintTest, DemoPackagesHaveNoError) {
    const LintRun run = Lint({TestDataPath("../../examples/xplane").string()});
    EXPECT_EQ(run.intStatus, 0) << run.strOut;
    EXPECT_THAT(run.strOut, HasSubstr(": 0 errors,"));
    EXPECT_THAT(run.strOut, ::testing::Not(HasSubstr(": error:")));
}

TEST(LintTest, TextReportEndsWithASummaryAndErrorsGiveStatusOne) {
    const LintRun run = Lint({FixtureRoot()});
    EXPECT_EQ(run.intStatus, 1);
    EXPECT_THAT(run.strOut,
                HasSubstr(FixtureRoot() + "/Custom Scenery/Faulty/Objects.tvo:7: error: WP: latitude "
                                          "'abc' is not a number\n"));
    // The totals follow from the table in the first test: 22 rows, of which 3 are warnings and 19
    // errors. A fault added to the fixture changes the table, this line and the JSON counts
    // together.
    EXPECT_THAT(run.strOut, ::testing::EndsWith("tarvelo-lint: 3 packages checked: 19 errors, 3 warnings\n"));
}

TEST(LintTest, JsonReportCarriesTheSameDiagnostics) {
    const LintRun run = Lint({"--json", FixtureRoot()});
    EXPECT_EQ(run.intStatus, 1);
    // Matched as literal text, so the line breaks, the two-space indent and the order of the keys
    // are part of what is checked.
    EXPECT_THAT(run.strOut, HasSubstr("\"packages\": 3,\n  \"errors\": 19,\n  \"warnings\": 3,"));
    EXPECT_THAT(run.strOut,
                HasSubstr("{\"file\": \"" + FixtureRoot() +
                          "/Custom Scenery/Faulty/Objects.tvo\", \"line\": 7, \"severity\": \"error\", "
                          "\"message\": \"WP: latitude 'abc' is not a number\"}"));
}

// A byte that is no UTF-8 (a Latin-1 'é' in a hand-edited file) must not make the report invalid JSON text:
// it is written as the Latin-1 character, and UTF-8 stays as it is.
TEST(LintTest, JsonReportIsValidUtf8WhateverTheFilesHold) {
    TempDir dir;
    dir.Write("Custom Scenery/Caf\xC3\xA9/Init.tvo", "0\n47.6\n47.4\n8.6\n8.4\n");
    dir.Write("Custom Scenery/Caf\xC3\xA9/Objects.tvo",
              "LOOP,car.obj\nWP,caf\xE9,8.5,20\nWP,47.5,\xC3\xA9,20\nWP,47.5,8.5\xF0\x9F\x9A\x8C,20\n");
    const LintRun run = Lint({"--json", (dir.Path() / "Custom Scenery").string()});
    EXPECT_THAT(run.strOut, HasSubstr("\"message\": \"WP: latitude 'caf\\u00e9' is not a number\""))
        << run.strOut;
    EXPECT_THAT(run.strOut, HasSubstr("WP: longitude '\xC3\xA9' is not a number"));
    EXPECT_THAT(run.strOut, HasSubstr("Caf\xC3\xA9/Objects.tvo"));
    EXPECT_EQ(run.strOut.find('\xE9'), std::string::npos) << "a byte that is no UTF-8 went out as it is";
}

TEST(LintTest, ALibraryFolderResolvesObjectPaths) {
    TempDir extra;
    // The EXPORT line alone has to settle the path, since no bus.obj is written next to it.
    extra.Write("Buses/library.txt", "A\n800\nLIBRARY\nEXPORT missing/bus.obj bus.obj\n");
    const std::string strPackage = FixtureRoot() + "/Custom Scenery/Faulty";
    // The run without the option comes first to show that the diagnostic is there to begin with;
    // otherwise its absence below would prove nothing.
    const LintRun without = Lint({strPackage});
    EXPECT_THAT(without.strOut, HasSubstr("object 'missing/bus.obj'"));
    const LintRun with = Lint({"--library", extra.Path().string(), strPackage});
    EXPECT_THAT(with.strOut, ::testing::Not(HasSubstr("object 'missing/bus.obj'")));
    // The other packages of the same "Custom Scenery" lend their library to a package checked alone.
    EXPECT_THAT(with.strOut, ::testing::Not(HasSubstr("lib/car.obj")));
}

// The sim/ datarefs a package uses, against X-Plane's dataref list: given with --datarefs, or found in the
// X-Plane folder the package sits in. Without a list none of this is said.
TEST(LintTest, SimDatarefsAreCheckedAgainstXPlanesList) {
    TempDir root;
    root.Write("Custom Scenery/Lights/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    const std::string datarefs =
        root.Write("Custom Scenery/Lights/Datarefs.tvo",
                   "DREF,tvo/lights/level\n"
                   "VALUE,sim/time/paused,1,+,0\n"
                   "VALUE,tvo/lights/level,sim/graphics/scenery/percent_light_on,+,0\n"
                   "VALUE,tvo/lights/level,sim/weather/aircraft/wind_now_speed_msc,+,0\n"
                   "CAP,sim/time/sim_speed,1,4\n")
            .string();
    const std::string list = TestDataPath("simhost/DataRefs.txt").string();
    const std::string package = root.Path().string() + "/Custom Scenery/Lights";

    const LintRun given = Lint({"--datarefs", list, package});
    EXPECT_EQ(given.intStatus, 1);
    EXPECT_THAT(given.strOut,
                HasSubstr(datarefs + ":2: error: dataref 'sim/time/paused' is read-only in X-Plane; the "
                                     "line's writes do nothing"));
    EXPECT_THAT(given.strOut,
                HasSubstr(datarefs + ":3: warning: dataref 'sim/graphics/scenery/percent_light_on' is not in "
                                     "X-Plane's dataref list (--datarefs); it reads as 0. Nearest: "
                                     "sim/graphics/scenery/percent_lights_on"));
    EXPECT_THAT(given.strOut,
                HasSubstr(datarefs + ":4: error: dataref 'sim/weather/aircraft/wind_now_speed_msc' is "
                                     "float[13] in X-Plane"));
    EXPECT_THAT(given.strOut, ::testing::Not(HasSubstr(":5: ")));  // writable, and an int

    // The same from the X-Plane folder's own list.
    root.Write("Resources/plugins/DataRefs.txt", ReadFile(list));
    const LintRun found = Lint({package});
    EXPECT_THAT(found.strOut, HasSubstr(":2: error: dataref 'sim/time/paused' is read-only"));
    EXPECT_THAT(found.strOut, HasSubstr("is not in X-Plane's dataref list (" + root.Path().string() +
                                        "/Resources/plugins/DataRefs.txt)"));

    fs::remove(root.Path() / "Resources/plugins/DataRefs.txt");
    const LintRun without = Lint({package});
    EXPECT_THAT(without.strOut, ::testing::Not(HasSubstr("read-only")));

    const LintRun broken = Lint({"--datarefs", datarefs, package});
    EXPECT_EQ(broken.intStatus, 2);
    EXPECT_THAT(broken.strErr, HasSubstr("--datarefs " + datarefs + ":1:"));
}

// Every dataref an Objects.tvo line reads or writes goes through the checks of Datarefs.tvo's: a name that
// no one declares, one X-Plane does not have, one of a type Tarvelo cannot use, a write to a read-only one.
TEST(LintTest, ObjectsDatarefOperandsAreCheckedLikeThoseOfDatarefsFile) {
    struct Row {
        const char* chrLine;     // a line of the route, between its two waypoints
        const char* chrMessage;  // a part of the finding at that line; nullptr: none
    };
    const Row rows[] = {
        {"SPAWNFACTOR,tvo/lights/levl", "dataref 'tvo/lights/levl' is neither declared in this package"},
        {"SPAWNFACTOR,tvo/lights/level", nullptr},
        {"SPAWNFACTOR,2.5", nullptr},
        {"BRANCHIF,0, sim/graphics/scenery/percent_light_on ,>,1",
         "dataref 'sim/graphics/scenery/percent_light_on' is not in X-Plane's dataref list (--datarefs); it "
         "reads as 0. Nearest: sim/graphics/scenery/percent_lights_on"},
        {"BRANCHIF,0,1,<,sim/weather/aircraft/wind_now_speed_msc",
         "dataref 'sim/weather/aircraft/wind_now_speed_msc' is float[13] in X-Plane"},
        {"DREFSET,sim/time/paused,1,0", "dataref 'sim/time/paused' is read-only in X-Plane"},
        {"DREFSET,2,tvo/lights/levle,0", "dataref 'tvo/lights/levle' is neither declared"},
        {"DREFSET,sim/time/sim_speed,tvo/lights/level,0", nullptr},
        {"DREFCYCLE,tvo/lights/lvel,1,2", "dataref 'tvo/lights/lvel' is neither declared"},
        {"DREFWAIT,sim/time/total_running_time_sex,>,10",
         "dataref 'sim/time/total_running_time_sex' is not in X-Plane's"},
        {"DREFWAIT,sim/time/total_running_time_sec,>,tvo/anim_obj_3", nullptr},
        {"DREFOP,tvo/lights/level,1,2,NULL,<,5", nullptr},
        {"DREFOP,x,tvo/lights/level,1,2,y,tvo/lights/levl,<,tvo/lights/wait",
         "dataref 'tvo/lights/wait' is neither declared"},
        {"DREFOP,x,tvo/lights/level,1,2,y,tvo/lights/levl,<,tvo/lights/wait",
         "dataref 'tvo/lights/levl' is neither declared"},
    };
    TempDir root;
    root.Write("Custom Scenery/Lights/Init.tvo",
               "0\n47.52\n47.41\n8.62\n8.49\nACTIVEDREF,tvo/lights/level\n");
    std::string strObjects = "LOOP,car.obj\nWP,47.5,8.5,20\n";
    for (const Row& row : rows) {
        strObjects += std::string(row.chrLine) + "\nWP,47.5,8.5,20\n";
    }
    const std::string objects = root.Write("Custom Scenery/Lights/Objects.tvo", strObjects).string();
    root.Write("Custom Scenery/Lights/car.obj", "I\n800\nOBJ\n");
    const LintRun run = Lint({"--datarefs", TestDataPath("simhost/DataRefs.txt").string(),
                              root.Path().string() + "/Custom Scenery/Lights"});
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].chrLine);
        const std::string strPlace = objects + ":" + std::to_string(3 + 2 * i) + ": ";
        if (rows[i].chrMessage == nullptr) {
            EXPECT_THAT(run.strOut, ::testing::Not(HasSubstr(strPlace))) << run.strOut;
        } else {
            EXPECT_THAT(run.strOut, ::testing::AnyOf(HasSubstr(strPlace + "warning: " + rows[i].chrMessage),
                                                     HasSubstr(strPlace + "error: " + rows[i].chrMessage)))
                << run.strOut;
        }
    }
}

TEST(LintTest, CommandLineLikeAConsoleTool) {
    struct Case {
        std::vector<std::string> vctArgs;
        int intStatus;
        const char* chrOut;
        const char* chrErr;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: tarvelo-lint", ""},
        {{"--version"}, 0, "tarvelo-lint 1.13.2\n", ""},
        {{"--bogus"}, 2, "", "tarvelo-lint: unknown option '--bogus'\n\nUsage: tarvelo-lint"},
        {{"--library"}, 2, "", "--library needs a value"},
        {{"/no/such/folder"}, 2, "", "not a file or folder: /no/such/folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vctArgs.front());
        const LintRun run = Lint(c.vctArgs);
        EXPECT_EQ(run.intStatus, c.intStatus);
        EXPECT_THAT(run.strOut, HasSubstr(c.chrOut));
        EXPECT_THAT(run.strErr, HasSubstr(c.chrErr));
    }
}

}  // namespace
