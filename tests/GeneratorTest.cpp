// The route generator: OSM export in, Init.tvo and Objects.tvo out, through its conversion, its path
// cleaning and its console dialogue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "common/Logging.h"
#include "core/PluginPrefs.h"
#include "core/SceneryPackage.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"
#include "tools/generator/GeneratorConsole.h"
#include "tools/generator/OsmConversion.h"
#include "tools/generator/PathCleaner.h"
#include "tools/generator/Platform.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A logger that keeps every line as "LEVEL message" for assertions.
struct CapturedLog {
    // The callback registered below captures this, so the object has to stay where it was
    // constructed: a copy would leave the callback writing to the first one.
    LogHandler log;
    std::vector<std::string> vctLines;
    CapturedLog() {
        log.AddLogFunction(
            [this](std::string prefix, std::string message) {
                // The level is the text between the first '[' and the next ']', so a prefix
                // holding "[ERROR]" gives "ERROR". Without a '[', find returns npos, npos + 1
                // wraps to 0 and the whole prefix is kept.
                std::string level = prefix.substr(prefix.find('[') + 1);
                level = level.substr(0, level.find(']'));
                vctLines.push_back(level + " " + message);
            },
            kAllLevels);
    }
    // Each line gets its own newline, so an assertion can end its text with "\n" to pin the end of
    // a message, or span two lines to prove they were logged one right after the other.
    std::string All() const {
        std::string all;
        for (const std::string& line : vctLines) {
            all += line + "\n";
        }
        return all;
    }
};

// Route 0 starts (within 2e-6 degrees) on the middle node of route 1; that crossing node carries the
// description.
std::string CrossingOsm(const std::string& crossingDescription) {
    // An empty description leaves the tag out altogether, so the node has no property rather than
    // an empty one. The text goes into an XML attribute as it stands, which is why a caller has to
    // write '>' as &gt;.
    std::string description =
        crossingDescription.empty() ? "" : "<tag k=\"description\" v=\"" + crossingDescription + "\"/>";
    // Node 4 lies 1.5e-9 degrees from node 2 in latitude and in longitude but has its own id, so
    // the crossing can be found only by comparing positions, not by a shared node.
    return "<osm>\n"
           "<node id=\"1\" lat=\"47.0\" lon=\"8.0\"/>\n"
           "<node id=\"2\" lat=\"47.001\" lon=\"8.001\">" +
           description +
           "</node>\n"
           "<node id=\"3\" lat=\"47.002\" lon=\"8.002\"/>\n"
           "<node id=\"4\" lat=\"47.0010000015\" lon=\"8.0009999985\"/>\n"
           "<node id=\"5\" lat=\"47.003\" lon=\"8.0\"/>\n"
           "<way><nd ref=\"4\"/><nd ref=\"5\"/><tag k=\"description\" v=\"LOOP,lib/a.obj\"/></way>\n"
           "<way><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"3\"/>"
           "<tag k=\"description\" v=\"HIGHWAY,lib/b.obj,1,2\"/></way>\n"
           "</osm>\n";
}

// The lines of route 1 from its first waypoint on.
std::string RouteOneWaypoints(const std::string& objects) {
    // Latitude 47.0 belongs to node 1 alone, which only route 1 uses, so the cut drops route 0 and
    // route 1's heading lines. If the waypoint is missing, find returns npos and substr throws
    // std::out_of_range, which fails the test.
    return objects.substr(objects.find("WP,47.0000000000"));
}

// copy_file throws if the target already exists, so a folder can take one fixture only and must
// not have a doc.osm yet.
fs::path CopyFixture(const TempDir& dir, const std::string& name) {
    fs::copy_file(TestDataPath("generator/" + name + "/doc.osm"), dir.Path() / "doc.osm");
    return dir.Path();
}

}  // namespace

TEST(GeneratorConversion, TwoWaysEndToEndMatchExpectedFiles) {
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    CapturedLog captured;
    tvogen::GenerateTvoFiles(dir.Path(), captured.log);

    // The files are compared as whole texts, so a change in number format, line order or the final
    // newline shows up here too.
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Objects.tvo")));
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Init.tvo")));
    // The reading is traced for authors who need to find a broken export.
    EXPECT_THAT(captured.All(), HasSubstr("VERBOSE \tNode Property: Name: lat Value: 47.5010000000\n"));
    EXPECT_THAT(captured.All(), HasSubstr("VERBOSE \t\t\tSetting node speed to 12.345\n"));
    // Both lines are matched as one text, which also checks that the count comes directly before
    // the first property.
    EXPECT_THAT(captured.All(),
                HasSubstr("VERBOSE \t\t\tGot 2 way properties\nVERBOSE \t\t\t\tHIGHWAY,lib/car.obj,10,20\n"));
    // Ids may be negative, and the trace has to show them with their sign as the export wrote
    // them.
    EXPECT_THAT(captured.All(), HasSubstr("VERBOSE \t\t\tAdding node -3 to way...\n"));
}

TEST(GeneratorConversion, InvalidWaysAreRemovedAndEmptyDescriptionGetsNullHighway) {
    TempDir dir;
    CopyFixture(dir, "invalid_ways");
    CapturedLog captured;
    tvogen::GenerateTvoFiles(dir.Path(), captured.log);

    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("generator/invalid_ways/expected_Objects.tvo")));
    // The line is expected twice in a row with the same number, so the position counts the routes
    // still left at that moment and not the ways of the export.
    const std::string removal =
        "VERBOSE Removing invalid route 1. Reason: Route property 0 does not start with HIGHWAY LOOP or "
        "TRAIN\n";
    // The second invalid way moved up into position 1 when the first one went.
    EXPECT_THAT(captured.All(), HasSubstr(removal + removal));
    EXPECT_THAT(captured.All(),
                HasSubstr("WARNING Route 1 has no properties. Adding empty highway command.\n"));
}

struct CrossingCase {
    const char* description;             // of the crossing node
    // The text goes between two waypoint lines unchanged, so it needs its own final newline for
    // every line it holds.
    const char* expectedBeforeCrossing;  // lines between the previous waypoint and the crossing waypoint
    const char* expectedWarning;         // empty for none
};

// The fixture has no state of its own; it only ties the test body to its parameter type.
class GeneratorCrossing : public ::testing::TestWithParam<CrossingCase> {};

// The node's description is the only input that varies. Route 0 starts at the crossing, so route 1
// has to offer a branch to route 0 just before it reaches that waypoint.
TEST_P(GeneratorCrossing, BranchLineBeforeTheCrossingWaypoint) {
    const CrossingCase& c = GetParam();
    TempDir dir;
    dir.Write("doc.osm", CrossingOsm(c.description));
    CapturedLog captured;
    tvogen::GenerateTvoFiles(dir.Path(), captured.log);

    // The first piece is made a std::string because two character pointers cannot be joined with
    // +.
    const std::string expected = std::string("WP,47.0000000000,8.0000000000,0.00\n") +
                                 c.expectedBeforeCrossing +
                                 "WP,47.0010000000,8.0010000000,0.00\nWP,47.0020000000,8.0020000000,0.00\n";
    // The comparison runs to the end of the file, so a second branch line or a command after the
    // last waypoint would fail as well.
    EXPECT_EQ(RouteOneWaypoints(ReadFile(dir.Path() / "Objects.tvo")), expected);
    // An empty expectation is the stricter one: no warning of any kind may appear in the whole
    // log.
    if (*c.expectedWarning != '\0') {
        EXPECT_THAT(captured.All(), HasSubstr(std::string("WARNING ") + c.expectedWarning));
    } else {
        EXPECT_THAT(captured.All(), Not(HasSubstr("WARNING")));
    }
}

// The 0 after BRANCH is the route that starts at the crossing. A chance written after a comma is a
// percentage, so 25 becomes 0.250000, while BRANCH_0.3 is taken as the fraction itself. Without a
// description the chance is a plain 0.5; once the node asks for a branch, it is written with six
// decimals, also when "abc" falls back to the default. The XML reader turns &gt; back into '>'
// before the condition is written.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, GeneratorCrossing,
    ::testing::Values(CrossingCase{"", "BRANCH,0,0.5\n", ""},
                      CrossingCase{"BRANCH,25", "BRANCH,0,0.250000\n", ""},
                      CrossingCase{"BRANCH_0.3", "BRANCH,0,0.300000\n", ""},
                      CrossingCase{
                          "BRANCH_abc", "BRANCH,0,0.500000\n",
                          "BRANCH Chance is not a number. Defaulting to 0.5. Entered chance was: abc\n"},
                      CrossingCase{"BRANCHIF,sim/x,&gt;,3", "BRANCHIF,0,sim/x,>,3\n", ""},
                      CrossingCase{"BRANCHIF_tvo/anim_obj_1=1", "BRANCHIF,0,1=1\n", ""},
                      // Other commands of the node come first, the branch last before its waypoint.
                      CrossingCase{"BRANCH,25;WAIT,5;REVERSE", "WAIT,5\nREVERSE\nBRANCH,0,0.250000\n", ""}));

TEST(GeneratorConversion, BranchAtTheLastWaypointAlwaysHasChanceOne) {
    // Route 0 ends on route 1's first node; whatever the node asks for, a route's end branches for sure, and
    // the author is told where a chance or condition asked for there was not kept.
    const std::string kept = "WARNING Route 0 waypoint 1 (node 2 at 2.0000000,2.0000000): ";
    const struct {
        std::string description, expected, warning;
    } cases[] = {
        {"", "BRANCH,1,1\n", ""},
        {"BRANCH,100", "BRANCH,1,1.000000\n", ""},
        {"BRANCH,25", "BRANCH,1,1.000000\n",
         kept + "BRANCH,25 is written as a branch with chance 1: at the end of its route every object takes "
                "it."},
        {"BRANCHIF,x,=,1", "BRANCH,1,1\n", kept + "BRANCHIF,x,=,1 is written as a branch with chance 1"}};
    for (const auto& [description, expected, warning] : cases) {
        TempDir dir;
        dir.Write("doc.osm",
                  "<osm><node id=\"1\" lat=\"1\" lon=\"1\"/>"
                  "<node id=\"2\" lat=\"2\" lon=\"2\"><tag k=\"description\" v=\"" +
                      description +
                      "\"/></node><node id=\"3\" lat=\"3\" lon=\"3\"/>"
                      "<way><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"description\" v=\"LOOP,a\"/></way>"
                      "<way><nd ref=\"2\"/><nd ref=\"3\"/><tag k=\"description\" v=\"LOOP,b\"/></way>"
                      "</osm>");
        CapturedLog captured;
        tvogen::GenerateTvoFiles(dir.Path(), captured.log);
        EXPECT_THAT(ReadFile(dir.Path() / "Objects.tvo"),
                    HasSubstr("WP,1.0000000000,1.0000000000,0.00\n" + expected + "WP,2.0000000000"))
            << description;
        if (warning.empty()) {
            EXPECT_THAT(captured.All(), Not(HasSubstr(kept))) << description;
        } else {
            EXPECT_THAT(captured.All(), HasSubstr(warning)) << description;
        }
    }
}

// Node 1 is both the first and the last waypoint, so the route's start matches twice. A branch
// before the first waypoint would send an object back to where it already is; only the last one
// gets BRANCH,0,1.
TEST(GeneratorConversion, ClosedLoopBranchesBackToItselfAtItsEndOnly) {
    TempDir dir;
    dir.Write("doc.osm",
              "<osm><node id=\"1\" lat=\"1\" lon=\"1\"/><node id=\"2\" lat=\"2\" lon=\"2\"/>"
              "<way><nd ref=\"1\"/><nd ref=\"2\"/><nd ref=\"1\"/><tag k=\"description\" "
              "v=\"LOOP,a\"/></way></osm>");
    CapturedLog captured;
    tvogen::GenerateTvoFiles(dir.Path(), captured.log);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              "# Route 0\nLOOP,a\nWP,1.0000000000,1.0000000000,0.00\nWP,2.0000000000,2.0000000000,0.00\n"
              "BRANCH,0,1\nWP,1.0000000000,1.0000000000,0.00\n");
}

TEST(GeneratorConversion, BranchPropertyWithoutARouteStartIsDroppedWithAWarning) {
    TempDir dir;
    dir.Write("doc.osm",
              "<osm><node id=\"1\" lat=\"1\" lon=\"1\"><tag k=\"description\" v=\"BRANCH,50\"/></node>"
              "<node id=\"2\" lat=\"2\" lon=\"2\"/>"
              "<way><nd ref=\"2\"/><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"description\" "
              "v=\"LOOP,a\"/></way></osm>");
    CapturedLog captured;
    tvogen::GenerateTvoFiles(dir.Path(), captured.log);
    EXPECT_THAT(ReadFile(dir.Path() / "Objects.tvo"), Not(HasSubstr("BRANCH,50")));
    EXPECT_THAT(ReadFile(dir.Path() / "Objects.tvo"),
                HasSubstr("WP,2.0000000000,2.0000000000,0.00\nWP,1.0000000000"));
    EXPECT_THAT(captured.All(),
                HasSubstr("WARNING Route 0 waypoint 1 (node 1 at 1.0000000,1.0000000) asks for a branch, "
                          "but no route starts there"));
}

TEST(GeneratorConversion, NumbersAreWrittenWithAPointWhateverTheLocale) {
    // A default constructed locale copies the current global one; the assignment in the try block
    // replaces it.
    std::locale german;
    try {
        // The constructor throws std::runtime_error when the system lacks this locale, and the
        // test is then skipped rather than failed.
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no German locale installed";
    }
    // Setting a named global locale also sets the C locale, so both streams and functions such as
    // strtod and printf would use a decimal comma from here on.
    std::locale previous = std::locale::global(german);
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    CapturedLog captured;
    tvogen::GenerateTvoFiles(dir.Path(), captured.log);
    // The old locale comes back straight after the conversion, so the comparisons and later tests
    // do not run under the German one.
    std::locale::global(previous);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Objects.tvo")));
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Init.tvo")));
}

// The members are std::string because some inputs are joined from pieces at run time; the message
// is matched as a part of the log.
struct FailureCase {
    std::string osm;
    std::string message;
};

TEST(GeneratorConversion, FailuresNameTheProblemAndWriteNothing) {
    // Together with the two nodes this way makes a valid export, so a case that uses both fails
    // only because of what it adds.
    const std::string route =
        "<way><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"description\" v=\"LOOP,a\"/></way>";
    const std::string nodes = "<node id=\"1\" lat=\"1\" lon=\"1\"/><node id=\"2\" lat=\"2\" lon=\"2\"/>";
    // The number cases cover text that is no number and values too large: 1e999 is beyond a
    // double, and twenty nines exceed the 64-bit limit of 18446744073709551615. A negative id is
    // different, because stoull accepts a minus sign, so -5 is reported as an unknown node and not
    // as a bad number. The way's id appears in the message only if the way has one.
    const std::vector<FailureCase> cases = {
        {"<osm><node id=\"1\" lat=\"abc\" lon=\"1\"/></osm>", "invalid stod argument"},
        {"<osm><node id=\"1\" lat=\"1e999\" lon=\"1\"/></osm>", "stod argument out of range"},
        {"<osm><node id=\"x1\" lat=\"1\" lon=\"1\"/></osm>", "invalid stoull argument"},
        {"<osm><node id=\"99999999999999999999\" lat=\"1\" lon=\"1\"/></osm>",
         "stoull argument out of range"},
        {"<osm><node id=\"1\"><tag k=\"z_value\" v=\"fast\"/></node></osm>", "invalid stof argument"},
        {"<osm><way><nd ref=\"two\"/></way></osm>", "invalid stoull argument"},
        {"<osm>< /></osm>", "expected element name"},
        {"<osm><node id=\"1\"", "expected"},
        {"<osm>", "unexpected end of data"},
        {std::string("<osm>" + nodes + route + "<way id=\"7\"><nd ref=\"1\"/><nd ref=\"-5\"/></way></osm>"),
         "Route 1 (way 7) refers to node -5, but the export has no node with that id."},
        {std::string("<osm>" + nodes + "<way id=\"8\"><tag k=\"description\" v=\"LOOP,a\"/></way>" + route +
                     "</osm>"),
         "Route 0 (way 8) has 0 node(s). Every route needs at least 2 waypoints."},
        {std::string("<osm>" + nodes + route + "<way><nd ref=\"2\"/></way></osm>"),
         "Route 1 has 1 node(s). Every route needs at least 2 waypoints."},
        {std::string("<osm>" + nodes + "</osm>"), "The export holds no routes."},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        dir.Write("doc.osm", c.osm);
        // The two outputs of an earlier run stand ready with known text. If the converter opened
        // either for writing before the whole export had proved valid, that text would be gone.
        dir.Write("Objects.tvo", "earlier objects");
        dir.Write("Init.tvo", "earlier init");
        CapturedLog captured;
        // ConvertFolder turns a failure into a false result and an ERROR line, so nothing may
        // escape it as an exception. The input is printed with a failure to tell the cases apart.
        EXPECT_FALSE(tvogen::ConvertFolder(dir.Path(), captured.log)) << c.osm;
        EXPECT_THAT(captured.All(), HasSubstr("ERROR An error occurred while generating the TVO files: "));
        EXPECT_THAT(captured.All(), HasSubstr(c.message)) << c.osm;
        EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), "earlier objects") << c.osm;
        EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo"), "earlier init") << c.osm;
    }
}

// Input an export should never hold: numbers that are no coordinates, nesting that would exhaust the
// parser's stack, entities that would be expanded into the output or break its lines.
TEST(GeneratorConversion, HostileExportsAreErrorsNamingTheNode) {
    const std::string nodes = "<node id=\"1\" lat=\"1\" lon=\"1\"/><node id=\"2\" lat=\"2\" lon=\"2\"/>";
    auto way = [&nodes](const std::string& description) {
        return "<osm>" + nodes + "<way id=\"9\"><nd ref=\"1\"/><nd ref=\"2\"/><tag k=\"description\" v=\"" +
               description + "\"/></way></osm>";
    };
    std::string deep = "<osm>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    const std::vector<FailureCase> cases = {
        {"<osm>\n<node id=\"5\" lat=\"nan\" lon=\"1\"/></osm>", "node 5 (line 2 of "},
        {"<osm><node id=\"5\" lat=\"nan\" lon=\"1\"/></osm>", "lat \"nan\" is no finite number"},
        {"<osm><node lon=\"-inf\" id=\"6\" lat=\"1\"/></osm>", "node 6 (line 1 of "},
        {"<osm><node id=\"7\" lat=\"1\" lon=\"INFINITY\"/></osm>", "lon \"INFINITY\" is no finite number"},
        {"<osm><node id=\"8\" lat=\"1\" lon=\"1\"><tag k=\"z_value\" v=\"inf\"/></node></osm>",
         "node 8 (line 1 of "},
        {deep, "elements are nested more than 100 deep at line 1"},
        {"<!DOCTYPE osm [<!ENTITY car \"lib/car.obj\">]>" + way("LOOP,&car;"), "way 9 (line 1 of "},
        {way("LOOP,&car;"), "the entity reference &car; is not one XML defines"},
        {way("HIGHWAY,lib/a.obj,1,2&#10;WP,0,0,1"), "character reference &#10; is a control character"},
        {way("LOOP,lib/a.obj&#x0D;"), "&#x0D;"},
        {way("LOOP,a&b"), "a '&' starts no entity reference"},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        dir.Write("doc.osm", c.osm);
        dir.Write("Objects.tvo", "earlier objects");
        CapturedLog captured;
        EXPECT_FALSE(tvogen::ConvertFolder(dir.Path(), captured.log)) << c.osm.substr(0, 200);
        EXPECT_THAT(captured.All(), HasSubstr(c.message)) << c.osm.substr(0, 200);
        EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"), "earlier objects");
    }
}

// What XML itself defines is read as the text it stands for; white space written inside a value is a
// space, as an XML reader takes it, never the end of an Objects line.
TEST(GeneratorConversion, XmlEntitiesAndWhiteSpaceInValuesStayOnTheirLine) {
    TempDir dir;
    dir.Write("doc.osm",
              "<osm><node id=\"1\" lat=\"1\" lon=\"1\"/><node id=\"2\" lat=\"2\" lon=\"2\"/>"
              "<way><nd ref=\"1\"/><nd ref=\"2\"/>"
              "<tag k=\"description\" "
              "v=\"LOOP,lib/&lt;a&gt;&amp;&quot;&apos;&#65;&#xE9;\nWP,0,0,1\"/></way></osm>");
    CapturedLog captured;
    ASSERT_TRUE(tvogen::ConvertFolder(dir.Path(), captured.log)) << captured.All();
    const std::string objects = ReadFile(dir.Path() / "Objects.tvo");
    EXPECT_THAT(objects, HasSubstr("LOOP,lib/<a>&\"'A\xC3\xA9 WP,0,0,1\n"));
    EXPECT_THAT(objects, Not(HasSubstr("\nWP,0,0,1")));
}

// A folder's Init.tvo and Objects.tvo may be the author's own by now: a new conversion keeps them, and the
// log says where.
TEST(GeneratorConversion, EditedFilesAreKeptAndTheLogNamesTheBackups) {
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    dir.Write("Init.tvo", "0\n48\n47\n9\n8\nPRIMETIME,30\n");
    dir.Write("Objects.tvo", "edited objects\n");
    CapturedLog captured;
    ASSERT_TRUE(tvogen::ConvertFolder(dir.Path(), captured.log)) << captured.All();
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo.bak"), "0\n48\n47\n9\n8\nPRIMETIME,30\n");
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo.bak"), "edited objects\n");
    EXPECT_THAT(captured.All(), HasSubstr("INFO Kept the earlier " + (dir.Path() / "Init.tvo").string() +
                                          " as " + (dir.Path() / "Init.tvo.bak").string()));
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Objects.tvo")));
}

TEST(GeneratorConversion, XmlErrorNamesTheLine) {
    TempDir dir;
    dir.Write("doc.osm", "<osm>\n<node id=\"1\"\n lat=\"1\" <tag/>\n</osm>\n");
    CapturedLog captured;
    EXPECT_FALSE(tvogen::ConvertFolder(dir.Path(), captured.log));
    EXPECT_THAT(captured.All(), HasSubstr("(line 3 of " + (dir.Path() / "doc.osm").string() + ")"));
}

TEST(GeneratorConversion, UnreadableExportIsReported) {
    TempDir dir;
    // A folder called doc.osm exists but cannot be read as a file. Unlike removed permissions,
    // this also works when the tests run as root.
    fs::create_directory(dir.Path() / "doc.osm");
    CapturedLog captured;
    EXPECT_FALSE(tvogen::ConvertFolder(dir.Path(), captured.log));
    EXPECT_FALSE(fs::exists(dir.Path() / "Objects.tvo"));
    TempDir empty;
    // Here the export does not exist at all. The log still holds the first failure, so the
    // assertion includes this folder's path to match only the second.
    EXPECT_FALSE(tvogen::ConvertFolder(empty.Path(), captured.log));
    EXPECT_THAT(captured.All(), HasSubstr("cannot open file " + (empty.Path() / "doc.osm").string()));
}

TEST(GeneratorPathCleaning, WindowsPaths) {
    // The separator is passed in, so Windows rules can be checked on any system. In
    // "a/b/../../MyPack" the slashes become backslashes, then b cancels the first ".." and a the
    // second, which leaves only MyPack.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:/Scenery//MyPack/", "C:\\Scenery\\MyPack\\"},
        {"\"C:\\Scenery\\MyPack\"", "C:\\Scenery\\MyPack"},
        {"C:\\Scenery\\MyPack", "C:\\Scenery\\MyPack"},
        {"C:\\Scenery\\Other\\..\\MyPack", "C:\\Scenery\\MyPack"},
        {"C:\\Scenery\\Other\\..\\", "C:\\Scenery\\"},
        {"C:\\Scenery/a/b/../../MyPack", "C:\\Scenery\\MyPack"},
        {"C:\\a\\..\\b\\..\\MyPack", "C:\\MyPack"},
        {"C:\\Scenery\\..", "C:\\Scenery\\.."},                  // no final separator: kept
        {"\\\\server\\share//pack", "\\\\server\\share\\pack"},  // the network prefix stays
        {"\"", "\""},                                            // one character: not a pair of quotes
        {"\"\"", ""},
        {"", ""},
    };
    for (const auto& [raw, cleaned] : cases) {
        EXPECT_EQ(tvogen::CleanPathText(raw, '\\'), cleaned) << raw;
    }
}

TEST(GeneratorPathCleaning, LinuxPaths) {
    // With '/' as the separator the backslashes are converted instead, and spaces inside a quoted
    // path stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/me/Scenery//MyPack/", "/home/me/Scenery/MyPack/"},
        {"\"/home/me/X-Plane 12/Custom Scenery/My Pack\"", "/home/me/X-Plane 12/Custom Scenery/My Pack"},
        {"/home/me\\Scenery\\MyPack", "/home/me/Scenery/MyPack"},
        {"/home/me/Other/../MyPack", "/home/me/MyPack"},
    };
    for (const auto& [raw, cleaned] : cases) {
        EXPECT_EQ(tvogen::CleanPathText(raw, '/'), cleaned) << raw;
    }
}

TEST(GeneratorPathCleaning, SymbolicLinksAreFollowed) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "absolute");
    fs::create_symlink("absolute", dir.Path() / "relative");  // a link to a link, relative to its folder
    // Two steps are needed: "relative" names "absolute", which is looked up in the link's own
    // folder, and that one leads to "real". Stopping after one step would return the wrong path.
    EXPECT_EQ(tvogen::CleanPath(dir.Path().string() + "/relative"), (dir.Path() / "real").string());
    // A cycle ends the following instead of hanging; the path is then left as it is.
    fs::create_symlink("loop2", dir.Path() / "loop1");
    fs::create_symlink("loop1", dir.Path() / "loop2");
    // Either link's name is accepted, as only the ending matters and not the point in the cycle
    // where it happens.
    EXPECT_THAT(tvogen::CleanPath(dir.Path().string() + "/loop1"), HasSubstr("loop"));
}

namespace {

// One run of the whole program with answers piped in.
struct ProgramRun {
    // The start value differs from the statuses the tests expect, so an unset result cannot pass
    // as success.
    int intStatus = -1;
    std::string strOut;
    std::string strErr;
};

// Each answer is one line of the input text, and the input ends after the last one, just as a
// closed pipe would. The log goes to a path the test chooses.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& answers,
                      const fs::path& logFile) {
    std::istringstream in(answers);
    std::ostringstream out, err;
    ProgramRun run;
    // Clearing the screen is replaced by a visible mark, so a test can check when it happens among
    // the questions.
    run.intStatus = tvogen::RunGenerator(args, in, out, err, logFile,
                                         [](std::ostream& console) { console << "<CLEAR>"; });
    run.strOut = out.str();
    run.strErr = err.str();
    return run;
}

// The questions end without a newline, and piped answers are not echoed, so in the captured output
// one question follows the other directly.
const std::string kPathQuestion = "Please enter the path to scenery you want to generate TVO files for: ";
const std::string kAgainQuestion = "Would you like to perform another conversion? (y for yes, n for no): ";
const std::string kInvalid =
    "The path you entered is invalid. Please ensure that the path is correct and you have created and "
    "exported "
    "routes with the WED shape tool.\n";

std::string Wrote(const std::string& folder) {
    return "Wrote Init.tvo and Objects.tvo to " + folder + "\n";
}

}  // namespace

TEST(GeneratorDialogue, InvalidPathIsAskedAgainThenQuotedPathConverts) {
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    const fs::path logFile = dir.Path() / "log" / "TVO-Generator-Log.txt";
    fs::create_directory(dir.Path() / "log");
    ProgramRun run =
        RunProgram({}, dir.Path().string() + "/missing\n\"" + dir.Path().string() + "//\"\nn\n", logFile);

    EXPECT_EQ(run.intStatus, 0);
    // The message about the wrong path stays on the screen after the clear; the dialogue says what it wrote.
    EXPECT_EQ(run.strOut, kPathQuestion + "<CLEAR>" + kInvalid + kPathQuestion +
                              Wrote(dir.Path().string() + "/") + kAgainQuestion);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Objects.tvo")));
    const std::string log = ReadFile(logFile);
    EXPECT_THAT(log,
                HasSubstr(" [VERBOSE] User entered the path (raw): \"" + dir.Path().string() + "//\"\n"));
    EXPECT_THAT(log, HasSubstr(" [VERBOSE] User entered the path (cleaned): " + dir.Path().string() + "/\n"));
    EXPECT_THAT(log, HasSubstr("\n" + kInvalid));  // Info lines are plain in the file too
}

TEST(GeneratorDialogue, OnlyYesContinues) {
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    const fs::path logFile = dir.Path() / "TVO-Generator-Log.txt";
    for (std::string answer : {"n", "N", "yes", "", "y ", "x"}) {
        ProgramRun run =
            RunProgram({}, dir.Path().string() + "\n" + answer + "\n" + dir.Path().string() + "\n", logFile);
        EXPECT_EQ(run.intStatus, 0) << answer;
        EXPECT_EQ(run.strOut, kPathQuestion + Wrote(dir.Path().string()) + kAgainQuestion) << answer;
    }
    for (std::string answer : {"y", "Y", "y\r"}) {
        ProgramRun run = RunProgram(
            {}, dir.Path().string() + "\n" + answer + "\n" + dir.Path().string() + "\nn\n", logFile);
        const std::string once = kPathQuestion + Wrote(dir.Path().string()) + kAgainQuestion;
        EXPECT_EQ(run.strOut, once + "<CLEAR>" + once) << answer;
        EXPECT_THAT(ReadFile(logFile), HasSubstr(" [VERBOSE] User selected to perform another operation.\n"));
    }
}

TEST(GeneratorDialogue, FailedConversionIsLoggedAndTheLoopGoesOn) {
    TempDir dir;
    dir.Write("bad/doc.osm", "<osm><node id=\"1\" lat=\"north\"/></osm>");
    CopyFixture(dir, "end_to_end");
    const fs::path logFile = dir.Path() / "TVO-Generator-Log.txt";
    ProgramRun run =
        RunProgram({}, (dir.Path() / "bad").string() + "\ny\n" + dir.Path().string() + "\nn\n", logFile);

    EXPECT_EQ(run.intStatus, 0);
    EXPECT_THAT(run.strOut,
                HasSubstr(" [ERROR] An error occurred while generating the TVO files: node 1 (line 1 of " +
                          (dir.Path() / "bad" / "doc.osm").string() +
                          "): lat \"north\" is no finite number (invalid stod argument)\n" + kAgainQuestion +
                          "<CLEAR>"));
    EXPECT_FALSE(fs::exists(dir.Path() / "bad" / "Objects.tvo"));
    EXPECT_TRUE(fs::exists(dir.Path() / "Objects.tvo"));
    // The console shows warnings and errors with their stamp; the log holds the same line.
    EXPECT_THAT(ReadFile(logFile),
                HasSubstr(" [ERROR] An error occurred while generating the TVO files: node 1 (line 1 of " +
                          (dir.Path() / "bad" / "doc.osm").string() +
                          "): lat \"north\" is no finite number (invalid stod argument)\n"));
}

TEST(GeneratorDialogue, EndOfInputEndsTheProgram) {
    TempDir dir;
    // With no input at all the question is still printed once, and the run ends normally.
    ProgramRun run = RunProgram({}, "", dir.Path() / "log.txt");
    EXPECT_EQ(run.intStatus, 0);
    EXPECT_EQ(run.strOut, kPathQuestion);
    // After the refused path the next read meets the end of the input. If that were taken as
    // another empty path, the program would ask for ever.
    run = RunProgram({}, dir.Path().string() + "/nothing-here\n", dir.Path() / "log.txt");
    EXPECT_EQ(run.intStatus, 0);
}

TEST(GeneratorDialogue, EachRunStartsAFreshLog) {
    TempDir dir;
    const fs::path logFile = dir.Path() / "TVO-Generator-Log.txt";
    // The path need not lead anywhere, because what the user entered is logged even when it is
    // refused.
    RunProgram({}, "first-run-path\n", logFile);
    EXPECT_THAT(ReadFile(logFile), HasSubstr("first-run-path"));
    RunProgram({}, "second-run-path\n", logFile);
    EXPECT_THAT(ReadFile(logFile), HasSubstr("second-run-path"));
    // The first path would still be here if the log were opened for appending.
    EXPECT_THAT(ReadFile(logFile), Not(HasSubstr("first-run-path")));
}

TEST(GeneratorArguments, FolderArgumentConvertsOnceWithoutQuestions) {
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    ProgramRun run = RunProgram({dir.Path().string()}, "", dir.Path() / "log.txt");
    EXPECT_EQ(run.intStatus, 0);
    EXPECT_THAT(run.strOut, Not(HasSubstr("Please enter")));
    EXPECT_EQ(ReadFile(dir.Path() / "Init.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Init.tvo")));

    TempDir bad;
    bad.Write("doc.osm", "<osm><node id=\"1\"><tag k=\"z_value\" v=\"fast\"/></node></osm>");
    run = RunProgram({bad.Path().string()}, "", bad.Path() / "log.txt");
    EXPECT_NE(run.intStatus, 0);
    EXPECT_THAT(run.strOut, HasSubstr("z_value \"fast\" is no finite number (invalid stof argument)"));
    EXPECT_FALSE(fs::exists(bad.Path() / "Objects.tvo"));

    run = RunProgram({(bad.Path() / "nowhere").string()}, "", bad.Path() / "log.txt");
    EXPECT_NE(run.intStatus, 0);
    EXPECT_THAT(run.strOut, HasSubstr("The path you entered is invalid."));

    run = RunProgram({"a", "b"}, "", bad.Path() / "log.txt");
    EXPECT_EQ(run.intStatus, 2);
    EXPECT_THAT(run.strErr, HasSubstr("Usage: tarvelo-generator"));
}

namespace {

// The built program sits in the build root, one folder above the test programs.
fs::path BuiltProgram(const std::string& name) {
    // On Linux /proc/self/exe links to the running test program. A test at /build/tests/x
    // therefore gives /build, and the name is added to that.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

}  // namespace

TEST(GeneratorProgram, BuiltProgramAnswersPipedInput) {
    const fs::path program = BuiltProgram("tarvelo-generator");
    if (!fs::exists(program)) {
        GTEST_SKIP() << "tarvelo-generator is not built";
    }
    TempDir dir;
    CopyFixture(dir, "end_to_end");
    const std::string command = "printf '%s\\nn\\n' '" + dir.Path().string() + "' | '" + program.string() +
                                "' > '" + (dir.Path() / "out.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir.Path() / "out.txt"), kPathQuestion + Wrote(dir.Path().string()) + kAgainQuestion);
    EXPECT_EQ(ReadFile(dir.Path() / "Objects.tvo"),
              ReadFile(TestDataPath("generator/end_to_end/expected_Objects.tvo")));
    // The log sits beside the program.
    EXPECT_THAT(ReadFile(program.parent_path() / "TVO-Generator-Log.txt"),
                HasSubstr("User entered the path (raw): " + dir.Path().string()));

    const std::string failing =
        "'" + program.string() + "' '" + (dir.Path() / "nowhere").string() + "' > /dev/null";
    EXPECT_NE(std::system(failing.c_str()), 0);
}

// ---- The plugin reads what the generator writes
// ------------------------------------------------------------

TEST(GeneratorRoundTrip, PluginLoadsTheGeneratedPackage) {
    TempDir root;
    simhost::Reset();
    simhost::SetRootPath(root.Path().string());
    // The next line appends a folder name without a separator, so this relies on RootPath ending
    // in one.
    PREF_strXPPath = simhost::RootPath();
    PREF_strCSPath = PREF_strXPPath + "Custom Scenery";
    PREF_chrDirSep = '/';
    // This records the plugin's own log, while the CapturedLog further down receives only what the
    // generator writes.
    captured_log::Start();
    const fs::path folder = root.Path() / "Custom Scenery" / "Generated";
    fs::create_directories(folder);
    fs::copy_file(TestDataPath("generator/round_trip/doc.osm"), folder / "doc.osm");
    CapturedLog captured;
    tvogen::GenerateTvoFiles(folder, captured.log);
    {
        // The package reads the files from the folder, so it is built after they are generated.
        // Its block ends before the cleanup below, so the package is gone when the handles are
        // counted.
        SceneryPackage package(folder.string() + "/", "", true);
        EXPECT_TRUE(package.bLoadable);
        EXPECT_DOUBLE_EQ(package.dblNorth, 47.705);
        EXPECT_DOUBLE_EQ(package.dblSouth, 47.3);
        EXPECT_DOUBLE_EQ(package.dblEast, 8.703);
        EXPECT_DOUBLE_EQ(package.dblWest, 8.298);
        const ObjectPackage& objects = package.objPackage;
        // Every way became a route, in order, so the route numbers of the branches point where they should.
        ASSERT_EQ(objects.vctRoutes.size(), 3u);
        EXPECT_EQ(objects.vctRoutes[0].strObjPath, "lib/car.obj");
        EXPECT_TRUE(objects.vctRoutes[0].bHighway);
        EXPECT_EQ(objects.vctRoutes[1].strObjPath, "lib/bus.obj");
        // The sizes are checked with ASSERT because the next lines index into the lists, and
        // reading past the end would be undefined.
        ASSERT_EQ(objects.vctTrains.size(), 1u);
        EXPECT_EQ(objects.vctTrains[0].ulRoute, 2u);
        EXPECT_THAT(objects.vctTrains[0].vctSpacings, ::testing::ElementsAre(20.0, 20.0));

        // The condition has to survive the whole way from the node's description through
        // Objects.tvo into the operands and operator of the leg.
        const AnimLeg& crossing = objects.vctRoutes[0].vctLegs.at(1);
        EXPECT_EQ(crossing.branch.intRoute, 1);
        EXPECT_EQ(crossing.branch.strOperand1, "sim/x");
        EXPECT_EQ(crossing.branch.chrOperator, '>');
        EXPECT_EQ(crossing.branch.strOperand2, "3");
        EXPECT_FLOAT_EQ(crossing.general.fltWaitTime, 5.0f);
        const AnimLeg& loopCrossing = objects.vctRoutes[1].vctLegs.at(2);
        // No condition is involved here: the branch carries the default chance of 0.5 and the
        // number of the route it leads to.
        EXPECT_EQ(loopCrossing.branch.intRoute, 2);
        EXPECT_FLOAT_EQ(loopCrossing.branch.fltChance, 0.5f);

        // An unknown command would only be logged and not fail the load, so the log is searched to
        // show that the plugin understood each line it was given.
        EXPECT_THAT(captured_log::Text(LogLevel::kInfo), Not(HasSubstr("Unknown command")));
        EXPECT_THAT(captured_log::Text(LogLevel::kVerbose), Not(HasSubstr("did not have at least 2")));
    }
    // The dataref references and the cache are released before the simulated host is reset, and
    // afterwards no handle may be left alive.
    DeleteAllDrefRefcons();
    ClearDrefCacheForTests();
    simhost::Reset();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}
