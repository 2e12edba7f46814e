// The preview page of tarvelo-sim --html: what it reads of the packages through the plugin's model, how it
// escapes names from files and the command line, and what a recorded run puts into it. The page in a real
// browser is checked by tests/blackbox/check_preview.sh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "simhost/SimRecording.h"
#include "simhost/preview/HtmlText.h"
#include "simhost/preview/PreviewPage.h"
#include "simhost/preview/PreviewScene.h"
#include "support/TestData.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char* const kInit = "0\n47.52\n47.41\n8.62\n8.49\n";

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
    const std::string objectFile = root.Write("o.obj", "I\n800\nOBJ\n").string();
    simhost::Reset();
    simhost::SetLocalReference(47.46, 8.55);
    XPLMObjectRef object = XPLMLoadObject(objectFile.c_str());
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
    std::ostringstream page;
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 3.0, 30, 47.46, 8.55}, page);
    const std::string text = page.str();
    EXPECT_EQ(Count(text, "\"w\":["), 1u);
    EXPECT_THAT(text, HasSubstr("\"w\":[1,2]}"));
    EXPECT_THAT(text, HasSubstr("#map .object.waiting circle"));
    XPLMDestroyInstance(waiter);
    XPLMDestroyInstance(driver);
    XPLMUnloadObject(object);
    EXPECT_EQ(simhost::GetCounts().Misuses(), 0);
    simhost::Reset();
}

}  // namespace

TEST(PreviewText, EscapesWhatCouldEndAnAttributeAScriptOrALine) {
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
    EXPECT_TRUE(package.strError.empty());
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
    root.Write("Custom Scenery/A/Objects.tvo",
               "LOOP,a.obj\nWP,47.45,8.54,20\nWP,47.46,8.54,20\nLOOP,b.obj\nWP,abc,8.54,20\n");
    root.Write("Custom Scenery/B/Init.tvo", "0\nnorth\n");
    root.Write("Custom Scenery/Multi/Packages.tvo", "Sub\r\nMissing\n");
    root.Write("Custom Scenery/Multi/Sub/Init.tvo", kInit);
    PreviewScene scene = ReadPreviewScene(root.Path().string() + "/");
    ASSERT_EQ(scene.vctPackages.size(), 3u);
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
    WritePreviewPage(recording, SimRunInfo{hostile, root.Path().string() + "/", 2.0, 30, 47.46, 8.55}, page);
    const std::string text = page.str();
    // The page's own two scripts and nothing else: no tag of the hostile names survives as a tag.
    EXPECT_EQ(Count(text, "<script"), 2u);
    EXPECT_EQ(Count(text, "</script>"), 2u);
    EXPECT_THAT(text, Not(HasSubstr("<img")));
    EXPECT_THAT(text, Not(HasSubstr("<b>")));
    EXPECT_THAT(text, Not(HasSubstr("<i>")));
    EXPECT_THAT(text, HasSubstr("&lt;img src=x onerror=alert(1)&gt;"));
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
    WritePreviewPage(recording, SimRunInfo{"r", root.Path().string() + "/", 3.0, 30, 47.46, 8.55}, page);
    const std::string text = page.str();
    EXPECT_EQ(Count(text, "{\"id\":"), 1u);  // the still instance is the house, already on the map
    EXPECT_THAT(text, HasSubstr("\"times\":[0,1,2,3]"));
    EXPECT_THAT(text, HasSubstr("(never existed during the run)"));
    EXPECT_EQ(Count(text, "<g class=\"static\""), 1u);
    XPLMDestroyInstance(still);
    XPLMUnloadObject(object);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    simhost::Reset();
}
