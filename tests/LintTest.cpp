// tarvelo-lint: a fixture X-Plane root with one of each fault gives exactly the expected diagnostics; the
// demo packages give none; the command line behaves like a console tool's (exit status, --json, --library,
// --help, --version, usage errors).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TestData.h"
#include "tools/lint/LintConsole.h"
#include "tools/lint/PackageLinter.h"

namespace {

using ::testing::HasSubstr;

struct Expected {
    const char* chrFile;  // below the fixture root
    int intLine;
    Severity severity;
    const char* chrMessage;
};

std::string FixtureRoot() {
    return TestDataPath("lint").string();
}

struct LintRun {
    int intStatus;
    std::string strOut;
    std::string strErr;
};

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
         "MINVER: the package needs Tarvelo 1.14, above this version (1.132000); the plugin does not load "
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
    EXPECT_THAT(run.strOut, ::testing::EndsWith("tarvelo-lint: 3 packages checked: 19 errors, 3 warnings\n"));
}

TEST(LintTest, JsonReportCarriesTheSameDiagnostics) {
    const LintRun run = Lint({"--json", FixtureRoot()});
    EXPECT_EQ(run.intStatus, 1);
    EXPECT_THAT(run.strOut, HasSubstr("\"packages\": 3,\n  \"errors\": 19,\n  \"warnings\": 3,"));
    EXPECT_THAT(run.strOut,
                HasSubstr("{\"file\": \"" + FixtureRoot() +
                          "/Custom Scenery/Faulty/Objects.tvo\", \"line\": 7, \"severity\": \"error\", "
                          "\"message\": \"WP: latitude 'abc' is not a number\"}"));
}

TEST(LintTest, ALibraryFolderResolvesObjectPaths) {
    TempDir extra;
    extra.Write("Buses/library.txt", "A\n800\nLIBRARY\nEXPORT missing/bus.obj bus.obj\n");
    const std::string strPackage = FixtureRoot() + "/Custom Scenery/Faulty";
    const LintRun without = Lint({strPackage});
    EXPECT_THAT(without.strOut, HasSubstr("object 'missing/bus.obj'"));
    const LintRun with = Lint({"--library", extra.Path().string(), strPackage});
    EXPECT_THAT(with.strOut, ::testing::Not(HasSubstr("object 'missing/bus.obj'")));
    // The other packages of the same "Custom Scenery" lend their library to a package checked alone.
    EXPECT_THAT(with.strOut, ::testing::Not(HasSubstr("lib/car.obj")));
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
        {{"--version"}, 0, "tarvelo-lint (Tarvelo v1.13.2)", ""},
        {{"--bogus"}, 2, "", "tarvelo-lint: unknown option --bogus\nUsage: tarvelo-lint"},
        {{"--library"}, 2, "", "--library needs a folder"},
        {{"/no/such/folder"}, 2, "", "not a folder: /no/such/folder"},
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
