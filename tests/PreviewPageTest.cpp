// The preview page of tarvelo-sim --html: what it reads of the packages through the plugin's model, how it
// escapes names from files and the command line, and what a recorded run puts into it. The page in a real
// browser is checked by tests/blackbox/check_preview.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/PluginPrefs.h"
#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "simhost/SimRecording.h"
#include "simhost/SimTraffic.h"
#include "simhost/preview/HtmlText.h"
#include "simhost/preview/PreviewPage.h"
#include "simhost/preview/PreviewScene.h"
#include "support/TestData.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// After the leading 0 come the bounds in the order north, south, east, west, so 8.49 is the value
// read back below as dblWest.
const char* const kInit = "0\n47.52\n47.41\n8.62\n8.49\n";

// Each search resumes one character after the last match, so overlapping matches count as well:
// "aa" occurs twice in "aaa". Text without the piece gives 0.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// A moving object whose waiting value is 1 is marked at those samples, and the page fills its mark red then;
// an object that never waited gets no mark list at all.
TEST(PreviewPage, MarksTheSamplesAtWhichAnObjectWaitedForTheAircraft) {
    TempDir root;
    root.Write("Custom Scenery/P/Init.tvo", kInit);
    root.Write("o.obj", "I\n800\nOBJ\n");
    simhost::Reset();
    simhost::SetRootPath(root.Path().string());
    simhost::SetLocalReference(47.46, 8.55);
    XPLMObjectRef object = XPLMLoadObject("o.obj");
    const char* waitingDataref[] = {"tvo/anim_obj_waiting", nullptr};
    XPLMInstanceRef waiter = XPLMCreateInstance(object, waitingDataref);
    XPLMInstanceRef driver = XPLMCreateInstance(object, waitingDataref);
    SimRecording recording({});
    for (int second = 0; second <= 3; ++second) {
        XPLMDrawInfo_t pose{};
        pose.structSize = sizeof(pose);
        pose.z = -10.0f * static_cast<float>(second);  // north
        const float fltWaiting = second == 1 || second == 2 ? 1.0f : 0.0f;
        const float fltNever = 0.0f;
        XPLMInstanceSetPosition(waiter, &pose, &fltWaiting);
        pose.x = 30.0f;
        XPLMInstanceSetPosition(driver, &pose, &fltNever);
        recording.Sample(second);
    }
    XPLMDestroyInstance(waiter);
    XPLMDestroyInstance(driver);
    XPLMUnloadObject(object);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);
    std::ostringstream page;
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 3.0, 30, 47.46, 8.55}, page);
    const std::string text = page.str();
    EXPECT_EQ(Count(text, "\"w\":["), 1u);
    EXPECT_THAT(text, HasSubstr("\"w\":[1,2]}"));
    EXPECT_THAT(text, HasSubstr("#map .object.waiting circle"));
    simhost::Reset();
}

// The recording keeps the other aircraft of --traffic while they are there, and per sample what each object
// waits for; the page lists each source's samples apart and the aircraft with id, span and first sample.
TEST(PreviewPage, RecordsOtherAircraftAndWhatEachObjectWaitsFor) {
    TempDir root;
    root.Write("Custom Scenery/P/Init.tvo", kInit);
    root.Write("o.obj", "I\n800\nOBJ\n");
    root.Write("traffic.csv",
               "seconds,id,lat,lon,heading,agl,span\n0,AI1,47.46,8.56,90,0,36\n2,AI1,47.46,8.57,90,0\n"
               "9,LATE,47.46,8.56,0,0\n");
    const SimTraffic traffic =
        SimTraffic::Load((root.Path() / "traffic.csv").string(), SimTraffic::Into::Both);
    simhost::Reset();
    simhost::SetRootPath(root.Path().string());
    simhost::SetLocalReference(47.46, 8.55);
    XPLMObjectRef object = XPLMLoadObject("o.obj");
    const char* datarefs[] = {"tvo/anim_obj_waiting", "tvo/anim_obj_waiting_for", nullptr};
    XPLMInstanceRef car = XPLMCreateInstance(object, datarefs);
    SimRecording recording({}, &traffic);
    // second -> waiting, waiting for: the user's aircraft, another aircraft twice, a vehicle, then nothing.
    const float values[][2] = {{1, 1}, {1, 2}, {1, 2}, {1, 3}, {0, 2}};
    for (int second = 0; second <= 4; ++second) {
        XPLMDrawInfo_t pose{};
        pose.structSize = sizeof(pose);
        pose.z = -10.0f * static_cast<float>(second);
        XPLMInstanceSetPosition(car, &pose, values[second]);
        recording.Sample(second);
    }
    XPLMDestroyInstance(car);
    XPLMUnloadObject(object);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);

    ASSERT_EQ(recording.Instances().size(), 1u);
    std::vector<int> vctFor;
    for (const SimRecording::Pose& pose : recording.Instances()[0].vctPoses) {
        vctFor.push_back(pose.intWaitingFor);
    }
    EXPECT_THAT(vctFor, ElementsAre(1, 2, 2, 3, 0));
    ASSERT_EQ(recording.OtherAircraft().size(), 2u);
    const SimRecording::Traffic& ai = recording.OtherAircraft()[0];
    EXPECT_EQ(ai.strId, "AI1");
    EXPECT_EQ(ai.ulFirstSample, 0u);
    EXPECT_EQ(ai.dblSpan, 36.0);
    ASSERT_EQ(ai.vctPoses.size(), 3u);  // gone after its last row at 2 s
    EXPECT_NEAR(ai.vctPoses[1].dblLon, 8.565, 1e-9);
    EXPECT_EQ(ai.vctPoses[1].fltHeading, 90.0f);
    EXPECT_TRUE(recording.OtherAircraft()[1].vctPoses.empty());  // not there during the run

    std::ostringstream page;
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 4.0, 30, 47.46, 8.55}, page);
    const std::string text = page.str();
    EXPECT_THAT(text, HasSubstr("\"w\":[0],\"wa\":[1,2],\"wv\":[3]}"));
    EXPECT_THAT(text, HasSubstr("\"traffic\":[{\"id\":\"AI1\",\"span\":36,\"first\":0,\"p\":["));
    EXPECT_EQ(Count(text, "\"id\":\"AI1\""), 1u);
    EXPECT_THAT(text, HasSubstr("waiting for another aircraft"));
    simhost::Reset();
}

}  // namespace

TEST(PreviewText, EscapesWhatCouldEndAnAttributeAScriptOrALine) {
    // Pairs of raw text and expected HTML. Control characters such as 0x01 and 0x7F turn into
    // U+FFFD (bytes EF BF BD), while tab, line feed and multi-byte UTF-8 pass through unchanged.
    const std::pair<std::string, std::string> html[] = {
        {"a&b", "a&amp;b"},
        {"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
        {"it's", "it&#39;s"},
        {std::string("a\x01z\x7f", 4), "a\xEF\xBF\xBDz\xEF\xBF\xBD"},
        {"tab\tline\n", "tab\tline\n"},
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},
    };
    for (const auto& [text, escaped] : html) {
        EXPECT_EQ(HtmlEscape(text), escaped);
    }
    const std::pair<std::string, std::string> json[] = {
        {"</script><script>", "\"\\u003c/script\\u003e\\u003cscript\\u003e\""},
        {"a\"b\\c\nd", "\"a\\\"b\\\\c\\nd\""},
        {std::string("\x00&", 2), "\"\\u0000\\u0026\""},
        {"x\xE2\x80\xA8y\xE2\x80\xA9", "\"x\\u2028y\\u2029\""},
        {"\xE2\x80\x99", "\"\xE2\x80\x99\""},  // a quotation mark that only looks like a separator's start
    };
    for (const auto& [text, literal] : json) {
        EXPECT_EQ(JsonString(text), literal);
    }
    // The second argument is the largest number of decimals, not a fixed width: trailing zeros and
    // a bare point are dropped. -0.01 at one decimal rounds to zero and must lose its sign too.
    EXPECT_EQ(PageNumber(12.50, 2), "12.5");
    EXPECT_EQ(PageNumber(-0.01, 1), "0");
    EXPECT_EQ(PageNumber(3.0, 1), "3");
}

TEST(PreviewScene, ReadsRoutesAsThePluginBuildsThem) {
    TempDir root;
    root.Write("Custom Scenery/Pack/Init.tvo", kInit);
    root.Write("Custom Scenery/Pack/Objects.tvo",
               "OBJECT,obj/house.obj,47.46,8.55,0,1,90\n"
               "HIGHWAY,car.obj,5,10\n"
               "WP,47.46,8.54,36\nWAIT,5\nDREFSET,3,1,2\nBRANCH,9,0.5\nWP,47.47,8.55,50\n"
               "LOOP,boat.obj\nWP,47.45,8.54,20\nREVERSE\nBRANCHIF,0, sim/x ,>,3\nWP,47.45,8.55,20\n"
               "WP,47.44,8.55,20\n"
               "TRAIN,loco.obj\nTRAINCAR,wagon.obj,20m\nWP,47.40,8.50,60\nWP,47.41,8.51,60\n"
               "LOOP,cabin.obj\nGONDOLASTART\nWP,47.43,8.52,15\nWP,47.44,8.53,15\n"
               "HIGHWAY,lone.obj,5,10\nWP,47.43,8.52,15\n");
    const PreviewScene scene = ReadPreviewScene(root.Path().string() + "/");
    ASSERT_EQ(scene.vctPackages.size(), 1u);
    const PreviewPackage& package = scene.vctPackages[0];
    EXPECT_EQ(package.strName, "Pack");
    EXPECT_TRUE(package.bHaveBounds);
    EXPECT_DOUBLE_EQ(package.dblWest, 8.49);
    // The plugin refuses the package for its branch to a route it does not have, once the whole file is
    // read: every route is still drawn, and the page says why the package would not load.
    EXPECT_THAT(package.strError, HasSubstr("Objects.tvo:6: the branch's route index 9 does not exist"));
    ASSERT_EQ(package.vctStatics.size(), 1u);
    EXPECT_EQ(package.vctStatics[0].strObject, "obj/house.obj");
    EXPECT_DOUBLE_EQ(package.vctStatics[0].dblHeading, 90.0);

    // The route with a single waypoint is skipped by the plugin, so it is not drawn either.
    ASSERT_EQ(package.vctRoutes.size(), 4u);
    struct Expected {
        PreviewRouteKind kind;
        std::size_t ulWaypoints;
        bool bClosed;
        const char* strObject;
    };
    const Expected expected[] = {{PreviewRouteKind::Highway, 2, false, "car.obj"},
                                 {PreviewRouteKind::Loop, 3, true, "boat.obj"},
                                 {PreviewRouteKind::Train, 2, false, "loco.obj"},
                                 {PreviewRouteKind::Gondola, 2, true, "cabin.obj"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const PreviewRoute& route = package.vctRoutes[i];
        EXPECT_EQ(route.intIndex, static_cast<int>(i));
        EXPECT_EQ(route.kind, expected[i].kind);
        EXPECT_EQ(route.vctWaypoints.size(), expected[i].ulWaypoints);
        EXPECT_EQ(route.bClosed, expected[i].bClosed);
        EXPECT_EQ(route.strObject, expected[i].strObject);
    }
    EXPECT_THAT(package.vctRoutes[2].vctCars, ElementsAre("loco.obj", "wagon.obj"));
    EXPECT_THAT(package.vctRoutes[0].vctWaypoints[1].vctCommands,
                ElementsAre("WP 47.47, 8.55 at 50 km/h", "WAIT 5 s", "DREFSET object value 3 to 1 over 2 s",
                            "BRANCH to route 9, chance 0.5"));
    EXPECT_THAT(package.vctRoutes[1].vctWaypoints[1].vctCommands,
                ElementsAre("WP 47.45, 8.55 at 20 km/h", "REVERSE", "BRANCHIF to route 0 when sim/x > 3"));
    ASSERT_EQ(package.vctRoutes[0].vctBranches.size(), 1u);
    EXPECT_EQ(package.vctRoutes[0].vctBranches[0].ulWaypoint, 1u);
    EXPECT_FALSE(package.vctRoutes[0].vctBranches[0].bTargetExists);
    ASSERT_EQ(package.vctRoutes[1].vctBranches.size(), 1u);
    EXPECT_TRUE(package.vctRoutes[1].vctBranches[0].bTargetExists);
}

TEST(PreviewScene, KeepsWhatCameBeforeAnUnreadableLineAndSaysWhy) {
    TempDir root;
    root.Write("Custom Scenery/A/Init.tvo", kInit);
    // The bad latitude is in the second loop, so the finished first loop is the one route that
    // remains.
    root.Write("Custom Scenery/A/Objects.tvo",
               "LOOP,a.obj\nWP,47.45,8.54,20\nWP,47.46,8.54,20\nLOOP,b.obj\nWP,abc,8.54,20\n");
    root.Write("Custom Scenery/B/Init.tvo", "0\nnorth\n");
    // The CR must not become part of the folder name, or Sub would not be found. Missing has no
    // folder and adds no entry, which leaves three packages, with B listed even though its bounds
    // are unreadable.
    root.Write("Custom Scenery/Multi/Packages.tvo", "Sub\r\nMissing\n");
    root.Write("Custom Scenery/Multi/Sub/Init.tvo", kInit);
    PreviewScene scene = ReadPreviewScene(root.Path().string() + "/");
    ASSERT_EQ(scene.vctPackages.size(), 3u);
    // Sorting by name makes the indices below independent of the order in which the packages were
    // found.
    std::sort(scene.vctPackages.begin(), scene.vctPackages.end(),
              [](const PreviewPackage& a, const PreviewPackage& b) { return a.strName < b.strName; });
    EXPECT_EQ(scene.vctPackages[0].strName, "A");
    EXPECT_EQ(scene.vctPackages[0].vctRoutes.size(), 1u);
    EXPECT_THAT(scene.vctPackages[0].strError, HasSubstr("Objects.tvo could not be read to the end"));
    EXPECT_EQ(scene.vctPackages[1].strName, "B");
    EXPECT_FALSE(scene.vctPackages[1].bHaveBounds);
    EXPECT_EQ(scene.vctPackages[2].strName, "Multi/Sub");
    EXPECT_TRUE(scene.vctPackages[2].bHaveBounds);
}

TEST(PreviewPage, NamesFromFilesCannotBreakOutOfThePage) {
    TempDir root;
    const std::string hostile = "<img src=x onerror=alert(1)>";
    root.Write("Custom Scenery/" + hostile + "/Init.tvo", kInit);
    root.Write("Custom Scenery/" + hostile + "/Objects.tvo",
               "OBJECT,</script><script>alert(2)</script>,47.46,8.55\n"
               "LOOP,\"'><b>boat.obj\nWP,47.45,8.54,20\nDREFSET,</title><i>x,1,2\nWP,47.46,8.54,20\n");
    const std::string objectFile = root.Write("objects/" + hostile + ".obj", "I\n800\nOBJ\n").string();
    root.Write("Custom Scenery/" + hostile + "/Earth nav data/apt.dat",
               "I\n1100\n1 0 0 0 <b>X</b>\n100 45 1 0 0.25 1 2 1 <i>07 47.46 8.54 0 0 3 0 0 0 </title>25 "
               "47.47 8.56 0 0 3 0 "
               "0 0\n110 1 0.25 0 <script>alert(4)</script>\n111 47.46 8.54\n111 47.46 8.55\n113 47.47 8.55\n"
               "<img>\n");

    simhost::Reset();
    simhost::SetLocalReference(47.46, 8.55);
    simhost::AddSimDataref("</script><script>alert(3)", xplmType_Double, 1.0);
    XPLMObjectRef object = XPLMLoadObject(objectFile.c_str());
    ASSERT_NE(object, nullptr);
    const char* noDatarefs[] = {nullptr};
    XPLMInstanceRef instance = XPLMCreateInstance(object, noDatarefs);
    SimRecording recording({"</script><script>alert(3)"});
    for (int second = 0; second <= 2; ++second) {
        XPLMDrawInfo_t pose{};
        pose.structSize = sizeof(pose);
        pose.x = 10.0f * static_cast<float>(second);
        XPLMInstanceSetPosition(instance, &pose, nullptr);
        recording.Sample(second);
    }
    XPLMDestroyInstance(instance);
    XPLMUnloadObject(object);

    std::ostringstream page;
    WritePreviewPage(recording, SimRunInfo{hostile, root.Path().string() + "/", 2.0, 30, 47.46, 8.55, {}},
                     page);
    const std::string text = page.str();
    // The page's own two scripts and nothing else: no tag of the hostile names survives as a tag.
    EXPECT_EQ(Count(text, "<script"), 2u);
    EXPECT_EQ(Count(text, "</script>"), 2u);
    EXPECT_THAT(text, Not(HasSubstr("<img")));
    EXPECT_THAT(text, Not(HasSubstr("<b>")));
    EXPECT_THAT(text, Not(HasSubstr("<i>")));
    EXPECT_THAT(text, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_THAT(text, HasSubstr("<title>&lt;i&gt;07/&lt;/title&gt;25</title>"));
    EXPECT_THAT(text, HasSubstr("<title>&lt;script&gt;alert(4)&lt;/script&gt;</title>"));
    EXPECT_THAT(text, HasSubstr("apt.dat line 9: &#39;&lt;img&gt;&#39; is not a row code"));
    EXPECT_THAT(text, HasSubstr("DREFSET &lt;/title&gt;&lt;i&gt;x to 1 over 2 s"));
    EXPECT_THAT(text, HasSubstr("\"name\":\"\\u003cimg src=x onerror=alert(1)\\u003e.obj\""));
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    simhost::Reset();
}

TEST(PreviewPage, RecordsMovingObjectsAndLeavesStaticOnesToTheMap) {
    TempDir root;
    root.Write("Custom Scenery/P/Init.tvo", kInit);
    root.Write("Custom Scenery/P/Objects.tvo", "OBJECT,house.obj,47.46,8.55\n");
    const std::string objectFile = root.Write("o.obj", "I\n800\nOBJ\n").string();
    simhost::Reset();
    simhost::SetLocalReference(47.46, 8.55);
    XPLMObjectRef object = XPLMLoadObject(objectFile.c_str());
    const char* noDatarefs[] = {nullptr};
    XPLMInstanceRef still = XPLMCreateInstance(object, noDatarefs);
    XPLMInstanceRef moving = XPLMCreateInstance(object, noDatarefs);
    SimRecording recording({"no/such/dataref"});
    for (int second = 0; second <= 3; ++second) {
        XPLMDrawInfo_t pose{};
        pose.structSize = sizeof(pose);
        XPLMInstanceSetPosition(still, &pose, nullptr);
        pose.x = 50.0f * static_cast<float>(second);  // metres east
        pose.heading = 90.0f;
        if (second < 3) {
            XPLMInstanceSetPosition(moving, &pose, nullptr);
        } else {
            XPLMDestroyInstance(moving);
        }
        recording.Sample(second);
    }
    ASSERT_EQ(recording.Instances().size(), 2u);
    EXPECT_EQ(recording.Instances()[1].vctPoses.size(), 3u);
    EXPECT_NEAR(recording.Instances()[1].vctPoses[2].dblLon,
                8.55 + 100.0 / (111195.0 * std::cos(47.46 * 3.14159265358979323846 / 180)), 1e-5);
    EXPECT_TRUE(std::isnan(recording.Datarefs()[0].vctValues[0]));

    std::ostringstream page;
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 3.0, 30, 47.46, 8.55, {}}, page);
    const std::string text = page.str();
    EXPECT_EQ(Count(text, "{\"id\":"), 1u);  // the still instance is the house, already on the map
    EXPECT_THAT(text, HasSubstr("\"times\":[0,1,2,3]"));
    EXPECT_THAT(text, HasSubstr("(never existed during the run)"));
    EXPECT_EQ(Count(text, "<g class=\"static"), 1u);
    XPLMDestroyInstance(still);
    XPLMUnloadObject(object);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    simhost::Reset();
}

namespace {

// The numbers of an SVG path's "d" in order.
std::vector<double> PathNumbers(const std::string& strData) {
    std::vector<double> numbers;
    std::string number;
    for (char chr : strData + " ") {
        if ((chr >= '0' && chr <= '9') || chr == '.' || chr == '-') {
            number += chr;
        } else if (!number.empty()) {
            numbers.push_back(std::stod(number));
            number.clear();
        }
    }
    return numbers;
}

std::string Between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + start.size();
    return text.substr(from, text.find(end, from) - from);
}

}  // namespace

TEST(PreviewMap, DrawsTheRunwayWhereTheFileHasItAndObjectsAtTheirSize) {
    TempDir root;
    root.Write("Custom Scenery/Field/Init.tvo", "0\n46.93\n46.87\n7.35\n7.27\n");
    root.Write("Custom Scenery/Field/Objects.tvo",
               "OBJECT,objects/shed.obj,46.905,7.31\n"
               "OBJECT,lib/hangar.obj,46.906,7.31,0,1,90\n"
               "OBJECT,objects/none.obj,46.907,7.31\n");
    root.Write("Custom Scenery/Field/objects/shed.obj", "I\n800\nOBJ\nVT -5 0 -10\nVT 5 4 10\n");
    root.Write("Custom Scenery/Lib/library.txt", "A\n800\nLIBRARY\nEXPORT lib/hangar.obj big/hangar.obj\n");
    root.Write("Custom Scenery/Lib/big/hangar.obj", "I\n800\nOBJ\nVT -40 0 -30\nVT 40 10 30\n");
    std::filesystem::create_directories(root.Path() / "Custom Scenery/Field/Earth nav data");
    std::filesystem::copy_file(std::string(TVO_TEST_DATA_DIR) + "/preview/apt-small.dat",
                               root.Path() / "Custom Scenery/Field/Earth nav data/apt.dat");
    simhost::Reset();
    simhost::SetRootPath(root.Path().string() + "/");
    const PreviewScene scene = ReadPreviewScene(root.Path().string() + "/");
    ASSERT_EQ(scene.vctPackages.size(), 1u);  // the library alone has no Init.tvo
    const std::size_t field = 0;
    const PreviewPackage& package = scene.vctPackages[field];
    ASSERT_TRUE(package.bHaveAirport);
    ASSERT_EQ(package.vctStatics.size(), 3u);
    EXPECT_DOUBLE_EQ(package.vctStatics[0].footprint.Along(), 20.0);
    EXPECT_DOUBLE_EQ(package.vctStatics[1].footprint.Across(), 80.0);  // found through the library
    EXPECT_EQ(package.vctStatics[2].footprint.strReason, "cannot be opened");

    const PreviewProjection projection(46.92, 46.88, 7.33, 7.29, 960, 640, 40);
    std::ostringstream out;
    PreviewMap(scene, {field}, projection).Write(out);
    const std::string svg = out.str();

    // The runway's outline: its two ends on the map, half its width to either side.
    const std::string runway = Between(svg, "<g class=\"runway\"", "</g>");
    EXPECT_THAT(runway, HasSubstr("<title>07L/25R</title>"));
    const std::vector<double> outline = PathNumbers(Between(runway, "<path d=\"", "\""));
    ASSERT_EQ(outline.size(), 8u);
    const PagePoint end1 = projection.ToPage(46.90, 7.30), end2 = projection.ToPage(46.91, 7.32);
    const double halfWidth = 22.5 * projection.PixelsPerMetre();
    EXPECT_NEAR((outline[0] + outline[6]) / 2, end1.dblX, 0.01);
    EXPECT_NEAR((outline[1] + outline[7]) / 2, end1.dblY, 0.01);
    EXPECT_NEAR((outline[2] + outline[4]) / 2, end2.dblX, 0.01);
    EXPECT_NEAR((outline[3] + outline[5]) / 2, end2.dblY, 0.01);
    EXPECT_NEAR(std::hypot(outline[0] - outline[6], outline[1] - outline[7]), 2 * halfWidth, 0.02);
    EXPECT_THAT(runway, HasSubstr(">07L</text>"));
    EXPECT_THAT(runway, HasSubstr(">25R</text>"));

    EXPECT_EQ(Count(svg, "<path class=\"pavement\" fill-rule=\"evenodd\""), 1u);
    EXPECT_EQ(Count(Between(svg, "<path class=\"pavement\"", "\"><title>"), "Z"), 2u);  // outline and hole
    EXPECT_EQ(Count(svg, "<path class=\"taxiline\""), 1u);
    EXPECT_EQ(Count(svg, "<path class=\"boundary\""), 1u);
    EXPECT_EQ(Count(svg, "<g class=\"water-runway\""), 1u);
    EXPECT_EQ(Count(svg, "<g class=\"helipad\""), 1u);
    // The airport lies beneath the routes: drawn first, inside the zoomed view.
    EXPECT_LT(svg.find("<g id=\"view\""), svg.find("<g class=\"airport\""));
    EXPECT_LT(svg.find("<g class=\"airport\""), svg.find("<g id=\"routes\""));

    // Static objects at their size: 20 m along, and the library's hangar 80 m across; the missing one is
    // the old mark.
    const double ppm = projection.PixelsPerMetre();
    EXPECT_THAT(svg, HasSubstr("<rect class=\"footprint\" x=\"" + PageNumber(-5 * ppm, 2) + "\" y=\"" +
                               PageNumber(-10 * ppm, 2) + "\" width=\"" + PageNumber(10 * ppm, 2) +
                               "\" height=\"" + PageNumber(20 * ppm, 2) + "\"/>"));
    EXPECT_THAT(svg,
                HasSubstr("width=\"" + PageNumber(80 * ppm, 2) + "\" height=\"" + PageNumber(60 * ppm, 2)));
    EXPECT_EQ(Count(svg, "<rect class=\"footprint\""), 2u);
    EXPECT_THAT(svg, HasSubstr("(drawn as a mark: cannot be opened)"));
    simhost::Reset();
}

TEST(PreviewPage, ShowsWhatIsWrongWithAPackageAndStillWritesThePage) {
    TempDir root;
    root.Write("Custom Scenery/Broken/Init.tvo", kInit);
    root.Write("Custom Scenery/Broken/Objects.tvo",
               "LOOP,a.obj\nWP,47.45,8.54,20\nWP,47.46,8.54,20\nLOOP,b.obj\nWP,abc,8.54,20\n");
    root.Write("Custom Scenery/Broken/Earth nav data/apt.dat", "<html>not an airport</html>\n");
    root.Write("Custom Scenery/Rows/Init.tvo", kInit);
    root.Write("Custom Scenery/Rows/Earth nav data/apt.dat",
               "I\n1100 Version\n100 45 1\n"
               "100 45 1 0 0.25 1 2 1 09 47.46 8.50 0 0 3 0 0 0 27 47.46 8.52 0 0 3 0 0 0\n111 47.4 8.5\n");
    root.Write("Custom Scenery/Fine/Init.tvo", kInit);
    std::ostringstream page;
    simhost::Reset();
    simhost::SetRootPath(root.Path().string() + "/");
    SimRecording recording({});
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 1.0, 30, 47.46, 8.55, {}}, page);
    const std::string text = page.str();

    // The package the plugin skips: its reason and every finding, on the page and on the map's mark.
    EXPECT_THAT(text, HasSubstr("The plugin does not load it: Objects.tvo could not be read to the end"));
    EXPECT_THAT(text, HasSubstr("<li>Objects.tvo:5: "));
    EXPECT_EQ(Count(text, "<g class=\"problem\">"), 1u);
    EXPECT_THAT(Between(text, "<g class=\"problem\">", "</g>"), HasSubstr("Objects.tvo:5: "));
    EXPECT_THAT(text, HasSubstr("apt.dat: <span class=\"error\">not drawn, line 1: not an apt.dat file"));
    // The rows apt.dat could not give are counted and named; what could be read is drawn.
    EXPECT_THAT(
        text, HasSubstr("1 runways, 0 pavements, 0 lines from 3 rows; <span class=\"error\">2 rows skipped"));
    EXPECT_THAT(text, HasSubstr("<li>apt.dat line 3: a land runway (100) needs 26 fields"));
    EXPECT_THAT(text,
                HasSubstr("<li>apt.dat line 5: a node (111) outside a pavement, line or boundary</li>"));
    EXPECT_EQ(Count(text, "<g class=\"runway\""), 1u);
    simhost::Reset();
}

TEST(PreviewScene, PreviewsOnlyTheNamedPackages) {
    TempDir root;
    root.Write("Custom Scenery/A/Init.tvo", kInit);
    root.Write("Custom Scenery/B/Init.tvo", kInit);
    root.Write("Custom Scenery/Multi/Packages.tvo", "North\nSouth\n");
    root.Write("Custom Scenery/Multi/North/Init.tvo", kInit);
    root.Write("Custom Scenery/Multi/South/Init.tvo", kInit);
    root.Write("Custom Scenery/Multi/Earth nav data/apt.dat",
               "I\n1100\n100 45 1 0 0.25 1 2 1 09 47.46 8.50 0 0 3 0 0 0 27 47.46 8.52 0 0 3 0 0 0\n");
    const std::string path = root.Path().string() + "/";
    struct Case {
        std::vector<std::string> vctOnly;
        std::vector<std::string> vctExpected;
    };
    const Case cases[] = {
        {{"B"}, {"B"}},
        {{"Multi"}, {"Multi/North", "Multi/South"}},
        {{"Multi/South", "A"}, {"A", "Multi/South"}},
        {{"Mul"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.vctOnly));
        std::vector<std::string> names;
        int airports = 0;
        for (const PreviewPackage& package : ReadPreviewScene(path, c.vctOnly).vctPackages) {
            names.push_back(package.strName);
            airports += package.bHaveAirport ? 1 : 0;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.vctExpected);
        // A multi-package's airport is drawn once, with the first of its sub-packages shown.
        const bool bMulti =
            std::any_of(names.begin(), names.end(), [](const std::string& n) { return n[0] == 'M'; });
        EXPECT_EQ(airports, bMulti ? 1 : 0);
    }
}

TEST(PreviewPage, MovingObjectsCarryTheirFootprint) {
    TempDir root;
    root.Write("Custom Scenery/P/Init.tvo", kInit);
    const std::string bus = root.Write("bus.obj", "I\n800\nOBJ\nVT -1.25 0 -6\nVT 1.25 3 6\n").string();
    const std::string old = root.Write("old.obj", "I\n800\nOBJ\n").string();
    simhost::Reset();
    simhost::SetLocalReference(47.46, 8.55);
    XPLMObjectRef busObject = XPLMLoadObject(bus.c_str());
    XPLMObjectRef oldObject = XPLMLoadObject(old.c_str());
    const char* noDatarefs[] = {nullptr};
    XPLMInstanceRef busInstance = XPLMCreateInstance(busObject, noDatarefs);
    XPLMInstanceRef oldInstance = XPLMCreateInstance(oldObject, noDatarefs);
    SimRecording recording({});
    for (int second = 0; second <= 2; ++second) {
        XPLMDrawInfo_t pose{};
        pose.structSize = sizeof(pose);
        pose.x = 30.0f * static_cast<float>(second);
        XPLMInstanceSetPosition(busInstance, &pose, nullptr);
        pose.z = 20.0f;
        XPLMInstanceSetPosition(oldInstance, &pose, nullptr);
        recording.Sample(second);
    }
    XPLMDestroyInstance(busInstance);
    XPLMDestroyInstance(oldInstance);
    XPLMUnloadObject(busObject);
    XPLMUnloadObject(oldObject);
    std::ostringstream page;
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 2.0, 30, 47.46, 8.55, {}}, page);
    const std::string text = page.str();
    const std::string busEntry = Between(text, "\"name\":\"bus.obj\"", "\"p\":");
    const std::vector<double> fp = PathNumbers(Between(busEntry, "\"fp\":[", "]"));
    ASSERT_EQ(fp.size(), 4u);
    const double ppm = std::stod(Between(text, "data-ppm=\"", "\""));  // the map's pixels per metre
    EXPECT_NEAR(fp[0], -1.25 * ppm, 0.006);
    EXPECT_NEAR(fp[1], -6.0 * ppm, 0.006);
    EXPECT_NEAR(fp[2], 2.5 * ppm, 0.006);
    EXPECT_NEAR(fp[3], 12.0 * ppm, 0.006);
    EXPECT_THAT(Between(text, "\"name\":\"old.obj\"", "\"p\":"), Not(HasSubstr("\"fp\"")));
    EXPECT_THAT(text, HasSubstr("old.obj: no VT row: the object has no vertices</li>"));
    simhost::Reset();
}

namespace {

const PreviewPackage& Named(const PreviewScene& scene, const std::string& strName) {
    for (const PreviewPackage& package : scene.vctPackages) {
        if (package.strName == strName) {
            return package;
        }
    }
    throw std::runtime_error("no package " + strName);
}

const PreviewFinding* FindingAt(const PreviewPackage& package, const std::string& strStart) {
    for (const PreviewFinding& finding : package.vctFindings) {
        if (finding.strText.rfind(strStart, 0) == 0) {
            return &finding;
        }
    }
    return nullptr;
}

}  // namespace

// tests/data/preview/mistakes: one of each mistake. Every lint finding is given to its package and placed on
// what its line puts on the map; the run's log lines join them; the bounds in the wrong order say why the
// package never activates.
TEST(PreviewScene, PlacesEachFindingOfLintAndTheLogOnWhatItsLineNames) {
    const std::string root = std::string(TVO_TEST_DATA_DIR) + "/preview/mistakes/";
    const std::string mistakes = root + "Custom Scenery/XTVO Mistakes/Objects.tvo";
    const std::string shed = "Tarvelo: 01/03/2027 17:22:43 [ERROR] " + mistakes +
                             ":6: No library object found for object objects/shed.obj\n";
    const std::string log = shed + shed +
                            "Tarvelo: 01/03/2027 17:22:43 [INFO] In range of package Custom Scenery/XTVO "
                            "Mistakes/ activating...\n"
                            "Tarvelo: 01/03/2027 17:22:43 [WARNING] the preferences are odd\n";
    simhost::Reset();
    simhost::SetRootPath(root);
    const PreviewScene scene = ReadPreviewScene(root, {}, &log);
    const PreviewPackage& package = Named(scene, "XTVO Mistakes");
    struct Case {
        const char* strStart;
        PreviewPlace place;
        double dblLat, dblLon;
    };
    const Case cases[] = {
        {"Objects.tvo:4: OBJECT: object at 46.88, 7.41 lies outside", PreviewPlace::Object, 46.88, 7.41},
        {"Objects.tvo:6: object 'objects/shed.obj' is neither", PreviewPlace::Object, 46.885, 7.37},
        {"Objects.tvo:6: No library object found", PreviewPlace::Object, 46.885, 7.37},
        {"Objects.tvo:8: OBJECT: object at 46, 88", PreviewPlace::Object, 46.0, 88.0},
        {"Objects.tvo:14: WP: waypoint 46.905, 7.385", PreviewPlace::Waypoint, 46.905, 7.385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strStart);
        const PreviewFinding* finding = FindingAt(package, c.strStart);
        ASSERT_NE(finding, nullptr) << ::testing::PrintToString(package.vctFindings.size());
        EXPECT_EQ(finding->place, c.place);
        EXPECT_DOUBLE_EQ(finding->dblLat, c.dblLat);
        EXPECT_DOUBLE_EQ(finding->dblLon, c.dblLon);
    }
    EXPECT_EQ(package.vctFindings.size(), std::size(cases));
    // The same line logged twice (two activations) is one finding with its count.
    EXPECT_TRUE(FindingAt(package, "Objects.tvo:6: No library")->bFromLog);
    EXPECT_THAT(FindingAt(package, "Objects.tvo:6: No library")->strText,
                ::testing::EndsWith("shed.obj (logged 2 times)"));
    EXPECT_TRUE(package.bActivated);

    // The bounds' finding on the bounds; a route's line on the route's first waypoint.
    const PreviewPackage& upsideDown = Named(scene, "XTVO Upside Down");
    EXPECT_FALSE(upsideDown.bActivated);
    const PreviewFinding* bounds = FindingAt(upsideDown, "Init.tvo:2: the north bound");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->place, PreviewPlace::Bounds);
    EXPECT_DOUBLE_EQ(bounds->dblLat, 46.90);
    EXPECT_DOUBLE_EQ(bounds->dblLon, 7.36);
    const PreviewFinding* route = FindingAt(upsideDown, "Objects.tvo:2: object");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->place, PreviewPlace::Route);
    EXPECT_DOUBLE_EQ(route->dblLat, 46.87);
    EXPECT_DOUBLE_EQ(route->dblLon, 7.37);

    // A sub-package's object is found in its multi-package's folder, as the plugin finds it.
    const PreviewPackage& north = Named(scene, "XTVO Valley/North");
    ASSERT_EQ(north.vctStatics.size(), 1u);
    EXPECT_TRUE(north.vctStatics[0].footprint.bOk) << north.vctStatics[0].footprint.strReason;
    EXPECT_TRUE(north.vctFindings.empty());

    // A logged line that names no package is kept for the page too.
    ASSERT_EQ(scene.vctOther.size(), 1u);
    EXPECT_EQ(scene.vctOther[0].strText, "warning: the preferences are odd");
    EXPECT_TRUE(scene.vctOther[0].bWarning);
    simhost::Reset();
}

namespace {

struct PagePlace {
    double dblX = 0.0;  // map pixels
    double dblY = 0.0;
};

// The number after `name="` in text, from `from` on.
std::string Attribute(const std::string& text, const std::string& strName, std::size_t from = 0) {
    const std::size_t at = text.find(strName + "=\"", from);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + strName.size() + 2;
    return text.substr(start, text.find('"', start) - start);
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> numbers;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, ',')) {
        std::istringstream words(piece);
        for (double value; words >> value;) {
            numbers.push_back(value);
        }
    }
    return numbers;
}

// Metres from a point to the nearest piece of a polyline, both in map pixels.
double MetresOff(const std::vector<PagePlace>& line, const PagePlace& point, double dblPixelsPerMetre) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const double dx = line[i + 1].dblX - line[i].dblX, dy = line[i + 1].dblY - line[i].dblY;
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0.0
                       ? ((point.dblX - line[i].dblX) * dx + (point.dblY - line[i].dblY) * dy) / length2
                       : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best,
                        std::hypot(line[i].dblX + t * dx - point.dblX, line[i].dblY + t * dy - point.dblY));
    }
    return best / dblPixelsPerMetre;
}

}  // namespace

// A car round a square of right-angle corners, driven by the plugin and recorded every frame, never leaves
// the route the page draws by more than a metre: the page draws the corners on the plugin's curves (a sharp
// corner lies 10 m outside them) and the waits where the plugin holds.
TEST(PreviewMap, DrawsTheRouteWhereThePluginDrivesRoundItsCorners) {
    TempDir root;
    root.Write("Custom Scenery/Square/Init.tvo", kInit);
    root.Write("Custom Scenery/Square/car.obj", "I\n800\nOBJ\n");
    root.Write("Custom Scenery/Square/Objects.tvo",
               "LOOP,car.obj\nWP,47.460,8.550,36\nWP,47.462,8.550,36\nWAIT,3\nWP,47.462,8.553,36\n"
               "WP,47.460,8.553,36\n");
    ClearDrefCacheForTests();
    simhost::Reset();
    simhost::SetRootPath(root.Path().string() + "/");
    simhost::SetLocalReference(47.461, 8.5515);
    simhost::SetAircraftPosition(47.461, 8.5515);
    SimRecording recording({});
    {
        simhost::PluginDriver driver{
            {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.Enable());
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        constexpr int kFps = 30;
        for (int frame = 0; frame <= 100 * kFps; ++frame) {  // a lap of 900 m at 10 m/s, and the wait
            simhost::RunFrame(1.0f / kFps);
            recording.Sample(static_cast<double>(frame + 1) / kFps);
        }
        driver.Disable();
        driver.Stop();
    }
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    std::ostringstream out;
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 100.0, 30, 47.461, 8.5515, {}},
                     out);
    const std::string page = out.str();

    const std::vector<double> centre = Numbers(Attribute(page, "data-centre"));
    const std::vector<double> perDegree = Numbers(Attribute(page, "data-pixels-per-degree"));
    const double ppm = std::stod(Attribute(page, "data-ppm"));
    ASSERT_EQ(centre.size(), 2u);
    ASSERT_EQ(perDegree.size(), 2u);
    auto toPage = [&](double lat, double lon) {
        return PagePlace{480.0 + (lon - centre[1]) * perDegree[1], 320.0 - (lat - centre[0]) * perDegree[0]};
    };
    const std::vector<double> points = Numbers(Attribute(page, "points", page.find("data-route=\"0\"")));
    std::vector<PagePlace> line;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        line.push_back(PagePlace{points[i], points[i + 1]});
    }
    ASSERT_GT(line.size(), 4u);
    ASSERT_EQ(recording.Instances().size(), 1u);
    const std::vector<SimRecording::Pose>& poses = recording.Instances()[0].vctPoses;
    ASSERT_GT(poses.size(), 2500u);
    double worst = 0.0;
    for (const SimRecording::Pose& pose : poses) {
        worst = std::max(worst, MetresOff(line, toPage(pose.dblLat, pose.dblLon), ppm));
    }
    EXPECT_LT(worst, 1.0);

    // The car holds its 3 s where the curve into the waypoint begins (the reader gives a WAIT to the
    // waypoint after it): the mark stands where the car stood.
    const std::size_t hold = page.find("<g class=\"hold\" data-waypoint=\"2\">");
    ASSERT_NE(hold, std::string::npos);
    const PagePlace mark{std::stod(Attribute(page, "cx", hold)), std::stod(Attribute(page, "cy", hold))};
    std::size_t ulStill = 0;
    for (std::size_t i = 1; i < poses.size(); ++i) {
        const PagePlace at = toPage(poses[i].dblLat, poses[i].dblLon);
        const PagePlace before = toPage(poses[i - 1].dblLat, poses[i - 1].dblLon);
        if (std::hypot(at.dblX - before.dblX, at.dblY - before.dblY) < 1e-6) {
            ++ulStill;
            EXPECT_LT(std::hypot(at.dblX - mark.dblX, at.dblY - mark.dblY) / ppm, 0.1);
        }
    }
    EXPECT_GE(ulStill, 80u);  // 3 s at 30 frames
    simhost::Reset();
}
