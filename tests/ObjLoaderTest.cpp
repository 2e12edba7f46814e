// The object cache: library lookups with variants, the package folder as the fallback, "blank"
// placeholders, missing files, sound companions, asynchronous loads and releasing everything it loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Logging.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "simobjects/ObjInstance.h"
#include "simobjects/ObjLoader.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

using captured_log::Messages;

const std::filesystem::path kRoot = TestDataPath("simobjects/xplane");
const std::filesystem::path kScenery = kRoot / "Custom Scenery";
const std::filesystem::path kTown = kScenery / "Town";
constexpr double kLat = 47.5;  // degrees; where the objects are placed
constexpr double kLon = 8.5;

class ObjLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        captured_log::Start();
        simhost::Reset();
        simhost::SetRootPath(kRoot.string());
        simhost::RescanLibrary();
        PREF_strXPPath = simhost::RootPath();
        captured_log::Clear();
    }

    void TearDown() override {
        // Clearing drops the loader's hold on its resources. The frames after it let asynchronous
        // loads still in flight deliver and be released, since the counts below would otherwise
        // miss them.
        loader.ClearCache();
        simhost::RunFrames(3, 0.1f);
        simhost::Counts counts = simhost::GetCounts();
        EXPECT_EQ(counts.objectsLive, 0);
        EXPECT_EQ(counts.instancesLive, 0);
        EXPECT_EQ(ObjResource::PendingAsyncLoads(), 0u);
    }

    // As a member it is destroyed only after TearDown, too late for the counts checked there,
    // which is why TearDown clears the cache explicitly.
    ObjLoader loader;
};

TEST_F(ObjLoaderTest, LibraryVariantsAreAllLoadedOnceAndPickedAtRandom) {
    ObjResource* first = loader.GetObj("tvo/cars/sedan.obj", kTown, kLat, kLon, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 3);
    ASSERT_EQ(loader.Cache().size(), 1u);
    EXPECT_EQ(loader.Cache()[0].key, "tvo/cars/sedan.obj");
    EXPECT_EQ(loader.Cache()[0].value.size(), 3u);

    captured_log::Clear();
    std::set<std::string> setSeen;
    for (int i = 0; i < 100; ++i) {
        ObjResource* resource = loader.GetObj("tvo/cars/sedan.obj", kTown, kLat, kLon, true);
        ASSERT_NE(resource, nullptr);
        EXPECT_TRUE(resource->bLoaded);  // a cached resource comes back as it is, whatever the flag
        setSeen.insert(resource->pathObj.filename().string());
    }
    EXPECT_EQ(setSeen, (std::set<std::string>{"sedan_blue.obj", "sedan_green.obj", "sedan_red.obj"}));
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 3);
    EXPECT_EQ(
        Messages(LogLevel::kVerbose, "Found cached object for virtual path tvo/cars/sedan.obj real path is: ")
            .size(),
        100u);
    EXPECT_EQ(Messages(LogLevel::kVerbose,
                       "Searching cache for object tvo/cars/sedan.obj in scenery " + kTown.string())
                  .size(),
              100u);
}

// One row of the table below. Every path is requested for the package Town, and a null expected
// selects the branch that demands a null result and an empty cache.
struct ResolveCase {
    const char* name;
    const char* virtualPath;
    const char* expected;  // below "Custom Scenery", or null when nothing can be loaded
    std::vector<std::string> vctErrors;
    int intBlankSkips;
};

// Deriving from ObjLoaderTest gives each row its own loader, set-up and leak check, so rows cannot
// influence one another through the cache.
class ObjLoaderResolveTest : public ObjLoaderTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ObjLoaderResolveTest, ResolvesTheVirtualPath) {
    const ResolveCase& c = GetParam();
    ObjResource* resource = loader.GetObj(c.virtualPath, kTown, kLat, kLon, false);
    if (c.expected == nullptr) {
        EXPECT_EQ(resource, nullptr);
        EXPECT_TRUE(loader.Cache().empty());  // a failed path is not remembered
    } else {
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->pathObj, std::filesystem::canonical(kScenery / c.expected));
        ASSERT_EQ(loader.Cache().size(), 1u);
        EXPECT_EQ(loader.Cache()[0].key, c.virtualPath);  // the key as given, backslashes and all
        EXPECT_EQ(loader.Cache()[0].value.size(), 1u);
    }
    EXPECT_EQ(Messages(LogLevel::kError), c.vctErrors);
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Skipping \"blank\" object at real path: ").size(),
              static_cast<std::size_t>(c.intBlankSkips));
}

// The library is asked before the package folder, so objects/shadowed.obj must come from LibPkg.
// The lambda at the end turns the row's name into the test's name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, ObjLoaderResolveTest,
    ::testing::Values(
        ResolveCase{"SameFileOfferedTwice", "tvo/twice.obj", "LibPkg/misc/twice.obj", {}, 0},
        ResolveCase{
            "LibraryBeforePackageFolder", "objects/shadowed.obj", "LibPkg/misc/library_shadow.obj", {}, 0},
        ResolveCase{"PackageFile", "objects/car.obj", "Town/objects/car.obj", {}, 0},
        ResolveCase{"PackageFileWithBackslashes", "objects\\car.obj", "Town/objects/car.obj", {}, 0},
        ResolveCase{"OnlyABlankPlaceholder",
                    "tvo/placeholder.obj",
                    nullptr,
                    {"Failed to load any objects for virtual path: tvo/placeholder.obj"},
                    1},
        ResolveCase{"LibraryFileNotThere",
                    "tvo/gone.obj",
                    nullptr,
                    {"Failed to load any objects for virtual path: tvo/gone.obj"},
                    0},
        // Not a valid object: the simulator refuses it, but the resource stays cached and is returned.
        ResolveCase{"NotAnObjectFile",
                    "tvo/not_an_object.obj",
                    "LibPkg/misc/not_an_object.obj",
                    {"X-Plane could not load object " +
                     std::filesystem::canonical(kScenery / "LibPkg/misc/not_an_object.obj").string()},
                    0}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

// The real path as it is, with the characters an editor does not show written out, and the line of the
// Objects file that named it. Every object spawned with the path asks again, as the cache keeps only what
// was found: the error is logged at the first request of an activation, and the count of the others when
// the package is deactivated.
TEST_F(ObjLoaderTest, MissingFileReportsTheRealPathReadablyWithItsLineOncePerActivation) {
    struct {
        const char* virtualPath;
        int intLine;          // 0: no line known
        const char* visible;  // the path as shown, when it holds characters that do not show; else ""
    } cases[] = {{"objects/nothing.obj", 0, ""},
                 {"objects/nothing.obj", 12, ""},
                 {"objects\\caf\xc3\xa9\t.obj", 3, "objects/caf\xc3\xa9<TAB>.obj"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.virtualPath);
        std::string strVirtual = c.virtualPath;
        std::replace(strVirtual.begin(), strVirtual.end(), '\\', '/');
        std::string strReal = (kTown / strVirtual).string();
        std::string strExpected = "No library object found for object " + std::string(c.virtualPath) +
                                  " and real path: " + strReal + " does not exist!";
        if (*c.visible != '\0') {
            strExpected += " It holds characters that do not show: '" + (kTown / c.visible).string() + "'";
        }
        if (c.intLine > 0) {
            strExpected = "/pkg/Objects.tvo:" + std::to_string(c.intLine) + ": " + strExpected;
        }
        for (int activation = 0; activation < 2; ++activation) {
            captured_log::Clear();
            for (int request = 0; request < 3; ++request) {
                EXPECT_EQ(
                    loader.GetObj(c.virtualPath, kTown, kLat, kLon, false, "/pkg/Objects.tvo", c.intLine),
                    nullptr);
            }
            EXPECT_EQ(Messages(LogLevel::kError), std::vector<std::string>{strExpected});
            EXPECT_TRUE(Messages(LogLevel::kWarning).empty());
            loader.ReportRepeatedErrors();
            EXPECT_EQ(
                Messages(LogLevel::kWarning),
                std::vector<std::string>{
                    strExpected + " (logged once; asked for 2 more times while the package was active)"});
        }
        EXPECT_THAT(Messages(LogLevel::kError).front(), ::testing::Not(::testing::HasSubstr("0x")));
        EXPECT_TRUE(loader.Cache().empty());
    }
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 0);
}

// An error asked for once in an activation has nothing to add when the package is deactivated.
TEST_F(ObjLoaderTest, AnErrorLoggedOnceGetsNoCount) {
    EXPECT_EQ(loader.GetObj("objects/nothing.obj", kTown, kLat, kLon, false, "/pkg/Objects.tvo", 4), nullptr);
    EXPECT_EQ(loader.GetObj("objects/other.obj", kTown, kLat, kLon, false, "/pkg/Objects.tvo", 5), nullptr);
    EXPECT_EQ(Messages(LogLevel::kError).size(), 2u);
    loader.ReportRepeatedErrors();
    EXPECT_TRUE(Messages(LogLevel::kWarning).empty());
}

TEST_F(ObjLoaderTest, SoundCompanionsAreFoundBesideLibraryAndPackageObjects) {
    struct {
        const char* virtualPath;
        const char* sound;  // below "Custom Scenery"
        double dblRange;    // metres, read on the asynchronous path
    } cases[] = {{"tvo/bus.obj", "LibPkg/misc/bus_sound.obj", 120.0},
                 {"objects/horn.obj", "Town/objects/horn_sound.obj", 75.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.virtualPath);
        ObjResource* resource = loader.GetObj(c.virtualPath, kTown, kLat, kLon, true);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->pathSound, std::filesystem::canonical(kScenery / c.sound));
        EXPECT_EQ(resource->GetSoundRange(), c.dblRange);
    }
    ObjResource* car = loader.GetObj("objects/car.obj", kTown, kLat, kLon, true);
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->pathSound.empty());

    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::GetCounts().objectsLive, 5);  // two objects with their sound objects, and the car
}

TEST_F(ObjLoaderTest, CacheStaysSortedAndEveryPathIsLoadedOnce) {
    const std::vector<std::string> vctPaths = {"tvo/twice.obj",        "objects/car.obj",
                                               "tvo/bus.obj",          "objects\\car.obj",
                                               "objects/shadowed.obj", "tvo/cars/sedan.obj"};
    for (const std::string& path : vctPaths) {
        ASSERT_NE(loader.GetObj(path, kTown, kLat, kLon, false), nullptr) << path;
    }
    const int intLoaded = simhost::GetCounts().objectsLoaded;
    ASSERT_EQ(loader.Cache().size(), vctPaths.size());
    EXPECT_TRUE(std::is_sorted(loader.Cache().begin(), loader.Cache().end()));
    for (const auto& entry : loader.Cache()) {
        EXPECT_FALSE(entry.value.empty());
    }
    for (const std::string& path : vctPaths) {
        EXPECT_NE(loader.GetObj(path, kTown, kLat, kLon, false), nullptr) << path;
    }
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, intLoaded);
}

TEST_F(ObjLoaderTest, ClearCacheUnloadsEverythingIncludingLoadsStillPending) {
    simhost::SetAsyncLoadDelay(3);
    ObjResource* sedan = loader.GetObj("tvo/cars/sedan.obj", kTown, kLat, kLon, false);
    ObjResource* bus = loader.GetObj("tvo/bus.obj", kTown, kLat, kLon, true);
    ASSERT_NE(sedan, nullptr);
    ASSERT_NE(bus, nullptr);

    // Instances go first, as deactivation does.
    float values[ObjInstance::kDatarefCount] = {};
    ObjInstance instance(sedan, 0.0);
    instance.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 0.0, 0.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 1);
    instance.Destroy();

    simhost::RunFrame(0.1f);  // the bus is still on its way
    EXPECT_EQ(simhost::PendingAsyncLoads(), 2);
    loader.ClearCache();
    EXPECT_TRUE(loader.Cache().empty());
    EXPECT_EQ(simhost::GetCounts().objectsLive, 0);

    // The late completions deliver into a cache that no longer holds the bus: released on arrival.
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 0);
    simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.objectsLive, 0);
    EXPECT_EQ(counts.objectsUnloaded, counts.objectsLoaded);

    // A cleared path is loaded anew at the next request.
    ASSERT_NE(loader.GetObj("tvo/cars/sedan.obj", kTown, kLat, kLon, false), nullptr);
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, counts.objectsLoaded + 3);
}

TEST_F(ObjLoaderTest, MalformedSoundRangeThrowsAndLeavesTheCacheAsItWas) {
    TempDir package;
    package.Write("objects/siren.obj", "A\n800\nOBJ\n");
    package.Write("objects/siren_sound.obj", "A\n800\nOBJ\n#TVOSoundRange loud\n");
    ASSERT_NE(loader.GetObj("tvo/twice.obj", package.Path(), kLat, kLon, false), nullptr);

    EXPECT_THROW(loader.GetObj("objects/siren.obj", package.Path(), kLat, kLon, true), std::invalid_argument);
    ASSERT_EQ(loader.Cache().size(), 1u);
    EXPECT_EQ(loader.Cache()[0].key, "tvo/twice.obj");
    EXPECT_EQ(simhost::PendingAsyncLoads(), 1);  // the siren itself was requested before the sound was read

    // Asking again gives the same error rather than a half-loaded entry.
    EXPECT_THROW(loader.GetObj("objects/siren.obj", package.Path(), kLat, kLon, true), std::invalid_argument);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::GetCounts().objectsLive, 1);  // only tvo/twice.obj
}

TEST_F(ObjLoaderTest, CopiesShareResourcesAndTheLastHolderUnloadsThem) {
    ObjResource* sedan = loader.GetObj("tvo/cars/sedan.obj", kTown, kLat, kLon, false);
    ASSERT_NE(sedan, nullptr);
    {
        ObjLoader copy = loader;
        loader.ClearCache();
        EXPECT_EQ(simhost::GetCounts().objectsLive, 3);
        EXPECT_EQ(copy.Cache().size(), 1u);
        EXPECT_TRUE(sedan->bLoaded);  // still alive through the copy

        auto owned = std::make_unique<ObjLoader>(copy);
        copy.ClearCache();
        EXPECT_EQ(simhost::GetCounts().objectsLive, 3);
        owned.reset();  // destroying the last holder releases the objects too
    }
    EXPECT_EQ(simhost::GetCounts().objectsLive, 0);
}

TEST_F(ObjLoaderTest, LibraryEnumeratorCollectsEveryFile) {
    std::vector<std::string> vctFiles;
    // The callback is static and gets its target vector through a pointer argument. It keeps
    // duplicates, which are dealt with later in the lookup, and ignores a null path or a null
    // target.
    ObjLoader::load_cb("/a/b.obj", &vctFiles);
    ObjLoader::load_cb("/a/b.obj", &vctFiles);
    ObjLoader::load_cb(nullptr, &vctFiles);
    ObjLoader::load_cb("/c.obj", nullptr);
    EXPECT_EQ(vctFiles, (std::vector<std::string>{"/a/b.obj", "/a/b.obj"}));
}

}  // namespace
