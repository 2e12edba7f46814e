// The plugin's paths as the simulator hands them over: native paths asked for on every platform, so that a
// root and a package whose names the Windows code page cannot hold still load; the library's files found
// against the root, whatever the working folder; and the library asked where each object stands.
#include "core/tarvelo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/PluginPrefs.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

const char* const kObject = "I\n800\nOBJ\n";

class PluginPathsTest : public ::testing::TestWithParam<simhost::PathStyle> {
  protected:
    void SetUp() override {
        Clean();
        simhost::SetPathStyle(GetParam());
        simhost::SetRootPath(Root().u8string());
        fs::create_directories(Root() / "Custom Scenery");
        PREF_bPersistentCache = false;
    }
    void TearDown() override {
        driver.Stop();
        const simhost::Counts counts = simhost::GetCounts();
        EXPECT_EQ(counts.LiveHandles(), 0) << "handles left after stop";
        EXPECT_EQ(counts.apiMisuses + counts.objectMisuses + counts.callbackExceptions, 0);
        simhost::SetPathStyle(simhost::kPlatformPathStyle);
        Clean();
    }
    static void Clean() {
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    fs::path Root() const { return dir.Path() / u8"Ольга Ω" / "X-Plane 12"; }
    void Write(const std::string& relative, const std::string& text) {
        dir.Write(u8"Ольга Ω/X-Plane 12/" + relative, text);
    }
    // Runs the plugin for a few seconds with the aircraft at the package, as after a scenery load.
    void Fly(double lat, double lon) {
        simhost::SetAircraftPosition(lat, lon);
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.Enable());
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        simhost::RunFrames(60, 0.1f);
    }
    static std::string ErrorLines() {
        std::string errors;
        const std::string& log = simhost::LogText();
        for (std::size_t pos = log.find("[ERROR]"); pos != std::string::npos;
             pos = log.find("[ERROR]", pos + 1)) {
            errors += log.substr(pos, log.find('\n', pos) - pos) + "\n";
        }
        return errors;
    }
    static std::vector<std::string> ObjectFiles() {
        std::vector<std::string> files;
        for (const simhost::InstanceInfo& instance : simhost::Instances()) {
            files.push_back(fs::u8path(instance.objectPath).filename().u8string());
        }
        return files;
    }

    TempDir dir;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
};

// A root under "Ольга Ω" and a package "Zürich Ω Harbour" with an object of its own folder and one of its
// library: in legacy Windows paths neither name survives the code page.
TEST_P(PluginPathsTest, FoldersTheCodePageCannotNameLoad) {
    const std::string package = u8"Custom Scenery/Zürich Ω Harbour/";
    Write(package + "Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write(package + "Objects.tvo",
          "OBJECT,objects/crane.obj,47.464,8.554\nOBJECT,tvo/harbour/lamp.obj,47.466,8.558\n");
    Write(package + "library.txt", "A\n800\nLIBRARY\nEXPORT tvo/harbour/lamp.obj objects/lamp.obj\n");
    Write(package + "objects/crane.obj", kObject);
    Write(package + "objects/lamp.obj", kObject);
    Write("Resources/plugins/Tarvelo/Prefs.tvo", "DEBUG,TRUE\n");

    Fly(47.465, 8.555);
    EXPECT_TRUE(simhost::FeatureEnabled("XPLM_USE_NATIVE_PATHS"));
    EXPECT_EQ(PREF_strXPPath, Root().u8string() + "/");
    EXPECT_EQ(ObjectFiles(), (std::vector<std::string>{"crane.obj", "lamp.obj"}));
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 2);
    EXPECT_EQ(ErrorLines(), "");
    EXPECT_NE(simhost::LogText().find("Debug mode active"), std::string::npos) << "the preferences were read";
}

// The library offers the harbour's sign only in the tiles of 47..47 N, 8..8 E; a package there gets it, one
// elsewhere is told that neither the library nor its folder has it.
TEST_P(PluginPathsTest, TheLibraryIsAskedWhereTheObjectStands) {
    Write("Custom Scenery/Signs/library.txt",
          "A\n800\nLIBRARY\nREGION_DEFINE zurich\nREGION_RECT 8 47 8 47\nREGION zurich\n"
          "EXPORT tvo/signs/sign.obj objects/sign_zurich.obj\n");
    Write("Custom Scenery/Signs/objects/sign_zurich.obj", kObject);
    Write("Custom Scenery/Harbour/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Harbour/Objects.tvo", "OBJECT,tvo/signs/sign.obj,47.464,8.554\n");
    Write("Custom Scenery/Lake/Init.tvo", "0\n45.52\n45.41\n7.62\n7.49\n");
    Write("Custom Scenery/Lake/Objects.tvo", "OBJECT,tvo/signs/sign.obj,45.464,7.554\n");

    Fly(47.465, 8.555);
    EXPECT_EQ(ObjectFiles(), std::vector<std::string>{"sign_zurich.obj"});
    EXPECT_EQ(ErrorLines(), "");

    simhost::SetAircraftPosition(45.465, 7.555);
    simhost::RunFrames(60, 0.1f);
    EXPECT_EQ(ObjectFiles(), std::vector<std::string>{});
    EXPECT_NE(ErrorLines().find("No library object found for object tvo/signs/sign.obj"), std::string::npos)
        << ErrorLines();
}

// Every car of a highway asks for its object again; a missing one is an error once each time the package
// is shown, and how often it was asked for is told when the package is left.
TEST_P(PluginPathsTest, AMissingHighwayObjectIsOneErrorPerActivationWithItsCount) {
    Write("Custom Scenery/Road/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Road/Objects.tvo",
          "HIGHWAY,objects/missing.obj,2,3\nWP,47.464,8.554,30\nWP,47.466,8.558,30\n");
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
            ++n;
        }
        return n;
    };
    const std::string error = "Objects.tvo:1: No library object found for object objects/missing.obj";
    Fly(47.465, 8.555);
    simhost::RunFrames(300, 0.1f);
    EXPECT_EQ(count(ErrorLines(), error), 1) << ErrorLines();
    EXPECT_EQ(count(simhost::LogText(), "more times while the package was active)"), 0);

    for (int activation = 1; activation <= 2; ++activation) {
        simhost::SetAircraftPosition(40.0, 8.0);
        simhost::RunFrames(30, 0.1f);
        EXPECT_EQ(count(simhost::LogText(), "more times while the package was active)"), activation);
        simhost::SetAircraftPosition(47.465, 8.555);
        simhost::RunFrames(300, 0.1f);
        EXPECT_EQ(count(ErrorLines(), error), activation + 1) << ErrorLines();
    }
    EXPECT_NE(simhost::LogText().find("[WARNING] " + (Root() / "Custom Scenery/Road/").u8string()),
              std::string::npos);
}

// The waypoints after a route line the plugin does not read still run, as a loop of no object: the log says
// so at that line, and the object error that follows names it too.
TEST_P(PluginPathsTest, ABrokenRouteLineIsNamedInTheLog) {
    Write("Custom Scenery/My Field/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/My Field/Objects.tvo",
          "HIGHWAY,objects/car.obj,10\nWP,47.464,8.554,30\nWP,47.466,8.558,30\nWP,47.467,8.558,30\n");
    Write("Custom Scenery/My Field/objects/car.obj", kObject);
    Fly(47.465, 8.555);
    const std::string objects = (Root() / "Custom Scenery/My Field/Objects.tvo").u8string();
    const std::string& log = simhost::LogText();
    EXPECT_NE(
        log.find("[WARNING] " + objects +
                 ":1: HIGHWAY: the line is ignored (it takes 4 or more fields, found 3), and the waypoints "
                 "after it (lines 2 to 4) belong to no route line: they run as a loop of no object, so "
                 "nothing is drawn"),
        std::string::npos)
        << log;
    EXPECT_NE(ErrorLines().find("[ERROR] " + objects + ":1: X-Plane could not load object "),
              std::string::npos)
        << ErrorLines();
}

// Every car of a highway asks again for an object whose library entries are all placeholders; that error,
// like a missing object's, is logged once per activation with its count when the package is left.
TEST_P(PluginPathsTest, AnyRepeatedObjectErrorIsLoggedOncePerActivation) {
    Write("Custom Scenery/Lib/library.txt", "A\n800\nLIBRARY\nEXPORT tvo/lib/car.obj objects/blank.obj\n");
    Write("Custom Scenery/Lib/objects/blank.obj", kObject);
    Write("Custom Scenery/Road/Init.tvo", "0\n47.52\n47.41\n8.62\n8.49\n");
    Write("Custom Scenery/Road/Objects.tvo",
          "HIGHWAY,tvo/lib/car.obj,2,3\nWP,47.464,8.554,30\nWP,47.466,8.558,30\n");
    const std::string error = "Objects.tvo:1: Failed to load any objects for virtual path: tvo/lib/car.obj";
    const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
            ++n;
        }
        return n;
    };
    Fly(47.465, 8.555);
    simhost::RunFrames(300, 0.1f);
    EXPECT_EQ(count(ErrorLines(), error), 1) << ErrorLines();
    simhost::SetAircraftPosition(40.0, 8.0);
    simhost::RunFrames(30, 0.1f);
    EXPECT_EQ(count(simhost::LogText(), error + " (logged once; asked for "), 1) << simhost::LogText();
    simhost::SetAircraftPosition(47.465, 8.555);
    simhost::RunFrames(300, 0.1f);
    EXPECT_EQ(count(ErrorLines(), error), 2) << ErrorLines();
}

INSTANTIATE_TEST_SUITE_P(Styles, PluginPathsTest,
                         ::testing::Values(simhost::PathStyle::Posix, simhost::PathStyle::Windows),
                         [](const ::testing::TestParamInfo<simhost::PathStyle>& info) {
                             return info.param == simhost::PathStyle::Posix ? "Posix" : "Windows";
                         });

}  // namespace
