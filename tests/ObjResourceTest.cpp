// Object resources (loading, sound companions and their range lines, asynchronous completions) and the
// instances drawn from them (lazy creation, the sound copy near the viewer, destroy and show again).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/Geometry.h"
#include "common/Logging.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"
#include "simobjects/ObjInstance.h"
#include "simobjects/ObjResource.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

// Range lines are appended directly to this text, so it must end in a newline: a range line counts
// only when its "#" stands in the first column.
const char* const kObjText = "A\n800\nOBJ\n\nPOINT_COUNTS 0 0 0 0\n";

using captured_log::Messages;

int CountInstancesOf(const std::string& fileName) {
    int count = 0;
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        // Only the file name is compared, and in full, so "car.obj" does not count the instances
        // of "car_sound.obj".
        if (std::filesystem::path(info.objectPath).filename() == fileName) {
            ++count;
        }
    }
    return count;
}

class ObjResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        captured_log::Start();
        simhost::Reset();
        simhost::SetRootPath(dir.Path().string());
        PREF_strXPPath = simhost::RootPath();
        captured_log::Clear();
    }

    void TearDown() override {
        // Every test releases what it made: no simulator object or instance may outlive it.
        simhost::Counts counts = simhost::GetCounts();
        EXPECT_EQ(counts.objectsLive, 0);
        EXPECT_EQ(counts.instancesLive, 0);
        EXPECT_EQ(ObjResource::PendingAsyncLoads(), 0u);
    }

    // An object file, optionally with a companion "<stem>_sound.obj" holding the given text.
    std::filesystem::path MakeObject(const std::string& name, const std::string* soundText = nullptr) {
        std::filesystem::path path = dir.Write(name + ".obj", kObjText);
        if (soundText != nullptr) {
            dir.Write(name + "_sound.obj", *soundText);
        }
        return path;
    }

    // The resource lives on the heap, so its address stays the same while the pointer is handed
    // on. The caller must keep it longer than the ObjInstance objects built on it, which take a
    // raw pointer.
    std::unique_ptr<ObjResource> LoadedResource(const std::filesystem::path& path, bool bAsync) {
        auto resource = std::make_unique<ObjResource>();
        resource->SetPath(path);
        resource->LoadIntoXP(bAsync);
        if (bAsync) {
            simhost::RunFrame(0.1f);
        }
        return resource;
    }

    TempDir dir;
    // One value per dataref, all zero unless a test fills them in.
    float values[ObjInstance::kDatarefCount] = {};
};

TEST_F(ObjResourceTest, SetPathFindsTheSoundCompanionAndMarksMissingFiles) {
    std::string sound = kObjText;
    std::filesystem::path withSound = MakeObject("car", &sound);
    std::filesystem::path plain = MakeObject("tree");

    ObjResource car;
    car.SetPath(withSound);
    EXPECT_FALSE(car.bMissing);
    EXPECT_EQ(car.pathObj, std::filesystem::canonical(withSound));
    EXPECT_EQ(car.pathSound, std::filesystem::canonical(dir.Path() / "car_sound.obj"));

    ObjResource tree;
    tree.SetPath(plain);
    EXPECT_TRUE(tree.pathSound.empty());

    // Backslashes an author typed become slashes; a path that is not there marks the resource missing.
    ObjResource missing;
    // The path is joined as a string so that the backslashes reach SetPath unchanged.
    missing.SetPath(dir.Path().string() + "\\sub\\nothing.obj");
    EXPECT_TRUE(missing.bMissing);
    // Compared without canonical, which would throw for a file that does not exist.
    EXPECT_EQ(missing.pathObj, dir.Path() / "sub" / "nothing.obj");
    // Loading a missing resource returns before anything happens: no request to the simulator and
    // not even the starting message.
    missing.LoadIntoXP(false);
    EXPECT_FALSE(missing.bLoaded);
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 0);
    EXPECT_TRUE(Messages(LogLevel::kVerbose, "Starting async").empty());
}

TEST_F(ObjResourceTest, SynchronousLoadIsReadyAtOnceAndReadsNoSoundRange) {
    // The companion does name a range of 250, so the 0 expected below shows that the synchronous
    // path never reads it, not that the line is absent.
    std::string sound = std::string(kObjText) + "#TVOSoundRange 250\n";
    ObjResource resource;
    resource.SetPath(MakeObject("car", &sound));
    resource.LoadIntoXP(false);

    EXPECT_TRUE(resource.bLoaded);
    EXPECT_NE(resource.objRef, nullptr);
    EXPECT_NE(resource.soundObjRef, nullptr);
    EXPECT_TRUE(resource.mapProperties.empty());
    // Without an "MSD" property the range reads as 0.
    EXPECT_EQ(resource.GetSoundRange(), 0.0);
    // The message says "async" for a synchronous load as well, so it cannot be used to tell the
    // two apart.
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Starting async X-Plane loading for "),
              std::vector<std::string>{"Starting async X-Plane loading for " + resource.pathObj.string() +
                                       " and sound object " + resource.pathSound.string()});

    resource.Unload();
    // Two releases: the object and its sound companion.
    EXPECT_EQ(simhost::GetCounts().objectsUnloaded, 2);
    // Unloading twice releases nothing twice.
    resource.Unload();
    EXPECT_EQ(simhost::GetCounts().objectsUnloaded, 2);
}

TEST_F(ObjResourceTest, AsynchronousLoadCompletesOnALaterFrame) {
    std::string sound = std::string(kObjText) + "#TVOSoundRange 250\n";
    ObjResource resource;
    resource.SetPath(MakeObject("car", &sound));
    // The sound file is parsed inside this call, while both objects are only requested from the
    // simulator. That is why the range can be checked before any frame has run.
    resource.LoadIntoXP(true);

    // The range is known before either load completes.
    EXPECT_FALSE(resource.bLoaded);
    EXPECT_EQ(resource.GetSoundRange(), 250.0);
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Parsed sound range of "),
              std::vector<std::string>{"Parsed sound range of 250.000000 for sound object " +
                                       resource.pathSound.string()});
    // The count is kept for the class and not for one resource. Here it holds one load for the
    // object and one for its sound companion.
    EXPECT_EQ(ObjResource::PendingAsyncLoads(), 2u);

    simhost::RunFrame(0.1f);
    EXPECT_TRUE(resource.bLoaded);
    EXPECT_NE(resource.objRef, nullptr);
    EXPECT_NE(resource.soundObjRef, nullptr);
    // Both completions name the object file, the sound one included.
    EXPECT_EQ(Messages(LogLevel::kVerbose, resource.pathObj.string()).size(), 2u);
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Async loading of obj finished for obj: ").size(), 2u);
    resource.Unload();
}

// Loads that fall due together may complete in any order: each completion finds its own resource.
TEST_F(ObjResourceTest, CompletionsInReverseOrderReachTheirOwnResources) {
    simhost::SetAsyncLoadOrder(simhost::LoadOrder::Reversed);
    ObjResource car, bus;
    car.SetPath(MakeObject("car"));
    bus.SetPath(MakeObject("bus"));
    car.LoadIntoXP(true);
    bus.LoadIntoXP(true);
    simhost::RunFrame(0.1f);
    ASSERT_TRUE(car.bLoaded);
    ASSERT_TRUE(bus.bLoaded);
    ObjInstance carInstance(&car, 0.0);
    ObjInstance busInstance(&bus, 0.0);
    carInstance.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0, 8.0);
    busInstance.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0, 8.0);
    EXPECT_EQ(CountInstancesOf("car.obj"), 1);
    EXPECT_EQ(CountInstancesOf("bus.obj"), 1);
    carInstance.Destroy();
    busInstance.Destroy();
    car.Unload();
    bus.Unload();
}

// One row of the table of range lines. The test treats any negative dblExpected as "no property",
// so a negative range cannot be expressed here.
struct SoundRangeCase {
    const char* name;
    const char* lines;   // the range lines of the sound object, after the OBJ header
    double dblExpected;  // -1: no "MSD" property
    int intParsed;       // "Parsed sound range of " messages
    int intWarnings;     // "Invalid #TVOSoundRange line" warnings
};

class SoundRangeLineTest : public ObjResourceTest, public ::testing::WithParamInterface<SoundRangeCase> {};

TEST_P(SoundRangeLineTest, ReadsTheRangeOfTheSoundObject) {
    const SoundRangeCase& c = GetParam();
    std::string sound = std::string(kObjText) + c.lines;
    ObjResource resource;
    resource.SetPath(MakeObject("car", &sound));
    resource.LoadIntoXP(true);

    if (c.dblExpected < 0) {
        EXPECT_EQ(resource.mapProperties.count("MSD"), 0u);
    } else {
        // The property is checked right after LoadIntoXP, with no frame in between, because the
        // range is parsed during the call itself.
        EXPECT_DOUBLE_EQ(resource.mapProperties.at("MSD"), c.dblExpected);
    }
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Parsed sound range of ").size(),
              static_cast<std::size_t>(c.intParsed));
    // All warnings are fetched, not just those about range lines, so an unexpected one fails the
    // count too.
    std::vector<std::string> vctWarnings = Messages(LogLevel::kWarning);
    EXPECT_EQ(vctWarnings.size(), static_cast<std::size_t>(c.intWarnings));
    for (const std::string& warning : vctWarnings) {
        EXPECT_EQ(warning, "Invalid #TVOSoundRange line in sound object " + resource.pathSound.string());
    }
    // Lets the object and the sound object arrive, so that Unload has real handles to release and
    // nothing is pending at TearDown.
    simhost::RunFrame(0.1f);
    resource.Unload();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SoundRangeLineTest,
    ::testing::Values(
        SoundRangeCase{"LastOfSeveralWins", "#tvosoundrange 30\n#TVOSoundRange +45.5\n", 45.5, 2, 0},
        SoundRangeCase{"ThreeFieldsWarn", "#tvosoundrange 30 40\n", -1, 0, 1},
        SoundRangeCase{"KeywordAloneWarns", "#tvosoundrange\n", -1, 0, 1},
        SoundRangeCase{"WarningDoesNotStopReading", "#tvosoundrange\n#TVOSOUNDRANGE 12\n", 12, 1, 1},
        SoundRangeCase{"IndentedLineIgnored", " #tvosoundrange 12\n", -1, 0, 0},
        SoundRangeCase{"AnythingAfterKeyword", "#tvosoundrangefoo 12\n", 12, 1, 0},
        SoundRangeCase{"TabAndCarriageReturn", "#TVOSoundRange\t250\r\n", 250, 1, 0},
        SoundRangeCase{"TextAfterNumberIgnored", "#tvosoundrange 80m\n", 80, 1, 0},
        SoundRangeCase{"OtherCommentsIgnored", "# tvosoundrange 5\n#tvosound 5\n", -1, 0, 0}),
    [](const ::testing::TestParamInfo<SoundRangeCase>& info) { return std::string(info.param.name); });

TEST_F(ObjResourceTest, SoundRangeOfTwoValuesLogsBothInFixedNotation) {
    std::string sound = std::string(kObjText) + "#tvosoundrange 30\n#TVOSoundRange +45.5\n";
    ObjResource resource;
    resource.SetPath(MakeObject("car", &sound));
    resource.LoadIntoXP(true);
    std::string strSuffix = " for sound object " + resource.pathSound.string();
    // One message per valid line in file order, each with six decimals: 30 becomes 30.000000, and
    // the plus sign of +45.5 is dropped.
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Parsed sound range of "),
              (std::vector<std::string>{"Parsed sound range of 30.000000" + strSuffix,
                                        "Parsed sound range of 45.500000" + strSuffix}));
    simhost::RunFrame(0.1f);
}

// The simulator may run under a decimal-comma locale; the log keeps the point that authors write.
TEST_F(ObjResourceTest, SoundRangeMessageKeepsItsDecimalPointUnderAnyLocale) {
    // A null argument only queries the locale. The result is copied into a string because a later
    // setlocale call may overwrite the buffer it points to.
    const std::string strSaved = std::setlocale(LC_ALL, nullptr);
    // The same locale goes by different names on different systems, and the second spelling is
    // tried only when the first fails. A failed call changes nothing, so the skip has nothing to
    // restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "no de_DE locale here (scripts/install-deps.sh generates it)";
    }
    std::string sound = std::string(kObjText) + "#tvosoundrange 250\n";
    ObjResource resource;
    resource.SetPath(MakeObject("car", &sound));
    resource.LoadIntoXP(true);
    // The locale belongs to the whole process, so it is put back as soon as the message has been
    // logged, before the checks and the tests that follow.
    std::setlocale(LC_ALL, strSaved.c_str());
    // Formatting that followed the German locale would have logged 250,000000.
    EXPECT_EQ(Messages(LogLevel::kVerbose, "Parsed sound range of "),
              std::vector<std::string>{"Parsed sound range of 250.000000 for sound object " +
                                       resource.pathSound.string()});
    simhost::RunFrame(0.1f);
}

TEST_F(ObjResourceTest, MalformedRangeValueThrowsAfterTheObjectLoadWasRequested) {
    // "far" and a lone "+" contain no number, which gives invalid_argument. 1e999 is a number but
    // exceeds the largest double, about 1.8e308, which gives out_of_range.
    struct {
        const char* line;
        bool bOutOfRange;
    } cases[] = {
        {"#tvosoundrange far\n", false}, {"#tvosoundrange +\n", false}, {"#tvosoundrange 1e999\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string sound = std::string(kObjText) + c.line;
        {
            // The inner block ends the resource's life before the frame runs, so the completion
            // finds its receiver gone.
            ObjResource resource;
            resource.SetPath(MakeObject("car", &sound));
            if (c.bOutOfRange) {
                EXPECT_THROW(resource.LoadIntoXP(true), std::out_of_range);
            } else {
                EXPECT_THROW(resource.LoadIntoXP(true), std::invalid_argument);
            }
            // The object's own load is in flight, the sound object's is not.
            EXPECT_EQ(simhost::PendingAsyncLoads(), 1);
            // The error is logged in addition to the exception, once for each failed load.
            EXPECT_EQ(Messages(LogLevel::kError, "Invalid sound range").size(), 1u);
        }
        // The resource died before its completion: the object delivered then is released at once.
        simhost::RunFrame(0.1f);
        EXPECT_EQ(simhost::GetCounts().objectsLive, 0);
        // Without this the next row would also count the error of this one.
        captured_log::Clear();
    }
}

TEST_F(ObjResourceTest, LateCompletionAfterUnloadOrDestructionReleasesTheObject) {
    std::string sound = std::string(kObjText) + "#TVOSoundRange 10\n";
    std::filesystem::path path = MakeObject("car", &sound);

    ObjResource unloaded;
    unloaded.SetPath(path);
    unloaded.LoadIntoXP(true);
    // Unload while both loads are pending has no handles to release yet, but it must keep the
    // later completions from filling the resource.
    unloaded.Unload();

    auto destroyed = std::make_unique<ObjResource>();
    destroyed->SetPath(path);
    destroyed->LoadIntoXP(true);
    // The harder case: the resource itself is gone when its completions arrive, so they must not
    // touch it.
    destroyed.reset();

    // Two resources with two loads each, the object and the sound companion.
    EXPECT_EQ(simhost::PendingAsyncLoads(), 4);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 0);
    EXPECT_FALSE(unloaded.bLoaded);
    EXPECT_EQ(unloaded.objRef, nullptr);
    EXPECT_EQ(unloaded.soundObjRef, nullptr);
    simhost::Counts counts = simhost::GetCounts();
    // All four objects are delivered and then released on arrival, so loaded and unloaded match
    // although no handle was ever stored.
    EXPECT_EQ(counts.objectsLoaded, 4);
    EXPECT_EQ(counts.objectsUnloaded, 4);
}

TEST_F(ObjResourceTest, NullHandlesFromTheSimulatorAreNeverDrawn) {
    std::string sound = kObjText;
    std::filesystem::path path = MakeObject("car", &sound);
    for (bool bAsync : {false, true}) {
        SCOPED_TRACE(bAsync ? "asynchronous" : "synchronous");
        // Each pass turns on the fault for its own kind of load and turns the other one off.
        simhost::FaultSwitches().loadObjectReturnsNull = !bAsync;
        simhost::FaultSwitches().asyncLoadDeliversNull = bAsync;
        std::unique_ptr<ObjResource> resource = LoadedResource(path, bAsync);
        EXPECT_FALSE(resource->bLoaded);
        EXPECT_EQ(resource->objRef, nullptr);
        EXPECT_EQ(resource->soundObjRef, nullptr);
        // Both handles are null, yet there is a single error and it names the object file.
        EXPECT_EQ(Messages(LogLevel::kError),
                  std::vector<std::string>{"X-Plane could not load object " + resource->pathObj.string()});

        // The huge range and a viewer right at the object rule out distance as the reason why
        // nothing is created.
        ObjInstance instance(resource.get(), 1e9);
        instance.SetPosition(47.0, 8.0, 400.0, 90.0, 0.0, 0.0, values, 47.0, 8.0);
        EXPECT_FALSE(instance.bCreated);
        EXPECT_EQ(simhost::GetCounts().instancesCreated, 0);
        instance.Destroy();
        captured_log::Clear();
    }
}

TEST_F(ObjResourceTest, ObjectThatIsNotAnObjFileIsNeverDrawn) {
    std::filesystem::path path = dir.Write("notes.obj", "just text\n");
    // The file exists, so SetPath accepts it. The refusal comes from the simulator, which leaves
    // the resource not loaded rather than missing.
    std::unique_ptr<ObjResource> resource = LoadedResource(path, false);
    EXPECT_FALSE(resource->bLoaded);
    ObjInstance instance(resource.get(), 0.0);
    instance.SetPosition(47.0, 8.0, 400.0, 90.0, 0.0, 0.0, values, 0.0, 0.0);
    EXPECT_EQ(simhost::GetCounts().instancesCreated, 0);
}

// ---- Instances -------------------------------------------------------------------------------------------

TEST_F(ObjResourceTest, InstanceOfAPendingResourceIsShownAfterTheLoadCompletes) {
    ObjResource resource;
    resource.SetPath(MakeObject("car"));
    resource.LoadIntoXP(true);
    ObjInstance instance(&resource, resource.GetSoundRange());

    captured_log::Clear();
    // While the resource is loading, SetPosition stores the pose and returns without drawing or
    // logging, so it can be called on every frame until the load is done.
    instance.SetPosition(47.0, 8.0, 400.0, 90.0, 0.0, 0.0, values, 0.0, 0.0);
    EXPECT_FALSE(instance.bCreated);
    EXPECT_EQ(instance.dblLat, 47.0);  // the pose is kept for later
    EXPECT_EQ(captured_log::Count(), 0u);
    EXPECT_TRUE(simhost::Instances().empty());

    simhost::RunFrame(0.1f);
    captured_log::Clear();
    // The instance is created by the first SetPosition after the load. The completion alone shows
    // nothing.
    instance.SetPosition(47.0, 8.0, 400.0, 90.0, 0.0, 0.0, values, 0.0, 0.0);
    EXPECT_TRUE(instance.bCreated);
    EXPECT_EQ(Messages(LogLevel::kVerbose), std::vector<std::string>{"Showing object"});
    EXPECT_EQ(simhost::Instances().size(), 1u);

    // Later positions move the same instance and log nothing.
    captured_log::Clear();
    instance.SetPosition(47.001, 8.0, 400.0, 90.0, 0.0, 0.0, values, 0.0, 0.0);
    EXPECT_EQ(captured_log::Count(), 0u);
    EXPECT_EQ(simhost::GetCounts().instancesCreated, 1);
    // The instance goes before the object it was made from is unloaded.
    instance.Destroy();
    resource.Unload();
}

// The simulator must only get finite numbers: a pose that is not one (a height of infinity, an angle that is
// not a number, a height beyond a float) leaves the instance where it was, said once per object on either
// path, and how many more instances were refused is told when the package is left.
TEST_F(ObjResourceTest, APoseThatIsNotFiniteLeavesTheInstanceWhereItWas) {
    std::unique_ptr<ObjResource> resource = LoadedResource(MakeObject("car"), false);
    std::string sound = kObjText;
    std::unique_ptr<ObjResource> withSound = LoadedResource(MakeObject("horn", &sound), false);
    simhost::SetLocalReference(47.0, 8.0, 0.0);
    const struct {
        double alt;
        double heading;
    } cases[] = {{INFINITY, 10.0}, {100.0, NAN}, {1e39, 10.0}};
    for (ObjResource* ptrResource : {resource.get(), withSound.get()}) {
        for (const auto& c : cases) {
            ObjInstance instance(ptrResource, 1e9);
            instance.SetPosition(47.001, 8.002, 100.0, 20.0, 0.0, 0.0, values, 47.001, 8.002);
            instance.SetPosition(47.002, 8.002, c.alt, c.heading, 0.0, 0.0, values, 47.001, 8.002);
            instance.SetPosition(47.003, 8.002, c.alt, c.heading, 0.0, 0.0, values, 47.001, 8.002);
            std::vector<simhost::InstanceInfo> vctInfo = simhost::Instances();
            ASSERT_FALSE(vctInfo.empty());
            EXPECT_EQ(vctInfo[0].positionUpdates, 1) << c.alt << " " << c.heading;
            EXPECT_FLOAT_EQ(vctInfo[0].pose.heading, 20.0f);
            EXPECT_EQ(instance.dblLat, 47.001);
            instance.Destroy();
        }
    }
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    EXPECT_EQ(Messages(LogLevel::kError, "An instance of ").size(), 2u);  // once per object
    resource->errorsOnce.Report();
    EXPECT_THAT(
        Messages(LogLevel::kWarning, "An instance of "),
        ::testing::ElementsAre(::testing::EndsWith(
            "it stays where it was. (logged once; asked for 2 more times while the package was active)")));
    resource->Unload();
    withSound->Unload();
}

TEST_F(ObjResourceTest, InstanceGetsThePoseTheValuesAndTheTwelveDatarefs) {
    std::unique_ptr<ObjResource> resource = LoadedResource(MakeObject("car"), false);
    // Poses are local coordinates relative to this reference point, so it is set before the
    // position and stays the same for the conversion that yields the expected values.
    simhost::SetLocalReference(47.0, 8.0, 0.0);
    ObjInstance instance(resource.get(), 0.0);
    for (int i = 0; i < ObjInstance::kDatarefCount; ++i) {
        // Gives 1.5, 3.0 and so on up to 18.0. All values differ, so two that were swapped on the
        // way would show.
        values[i] = static_cast<float>(i + 1) * 1.5f;
    }
    instance.SetPosition(47.001, 8.002, 412.5, 271.0, 3.0, -2.0, values, 0.0, 0.0);

    std::vector<simhost::InstanceInfo> vctInfo = simhost::Instances();
    ASSERT_EQ(vctInfo.size(), 1u);
    const simhost::InstanceInfo& info = vctInfo[0];
    // The order of names must match the order of values, since the simulator pairs them by
    // position: distance, speed, then 1 to 10.
    std::vector<std::string> vctNames = {"tvo/anim_obj_dist_travelled", "tvo/anim_obj_speed"};
    for (int i = 1; i <= 10; ++i) {
        vctNames.push_back("tvo/anim_obj_" + std::to_string(i));
    }
    EXPECT_EQ(info.datarefs, vctNames);
    EXPECT_EQ(info.values, std::vector<float>(values, values + ObjInstance::kDatarefCount));

    double x = 0, y = 0, z = 0;
    XPLMWorldToLocal(47.001, 8.002, 412.5, &x, &y, &z);
    // An int of 4 bytes and six floats make 28. The simulator uses this field to tell which layout
    // it has been given.
    EXPECT_EQ(info.pose.structSize, 28);
    EXPECT_FLOAT_EQ(info.pose.x, static_cast<float>(x));
    EXPECT_FLOAT_EQ(info.pose.y, static_cast<float>(y));
    EXPECT_FLOAT_EQ(info.pose.z, static_cast<float>(z));
    // SetPosition takes heading, pitch and roll in this order. Three different values reveal a
    // mix-up with the order of the fields in the pose.
    EXPECT_FLOAT_EQ(info.pose.heading, 271.0f);
    EXPECT_FLOAT_EQ(info.pose.pitch, 3.0f);
    EXPECT_FLOAT_EQ(info.pose.roll, -2.0f);
    instance.Destroy();
}

TEST_F(ObjResourceTest, SoundCopyExistsExactlyWhileTheViewerIsInRange) {
    std::string sound = std::string(kObjText) + "#TVOSoundRange 50\n";
    std::unique_ptr<ObjResource> resource = LoadedResource(MakeObject("car", &sound), true);
    const double dblLat = 47.0, dblLon = 8.0;
    // A viewer exactly at the range counts as near: take the range from the distance itself.
    const double dblViewLat = 47.00045;
    // The instance uses the range passed here, not the 50 parsed from the file. 0.00045 degrees of
    // latitude are about 50 metres, and using the computed distance makes the first step hit the
    // limit exactly.
    ObjInstance instance(resource.get(), GetWorldDistance(dblLat, dblLon, dblViewLat, dblLon));

    struct Step {
        double dblViewLat;
        int intSoundCopies;
    } steps[] = {{dblViewLat, 1}, {dblViewLat + 0.000001, 0}, {47.0, 1}, {47.1, 0}, {dblViewLat, 1}};
    // The steps cross the limit each time: at the limit, about 0.1 metres beyond it, at the
    // object, about 11 kilometres away and at the limit again. That creates the sound copy three
    // times and removes it twice.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.dblViewLat);
        instance.SetPosition(dblLat, dblLon, 400.0, 0.0, 0.0, 0.0, values, step.dblViewLat, dblLon);
        EXPECT_EQ(CountInstancesOf("car_sound.obj"), step.intSoundCopies);
        // The object itself stays a single instance at any distance. The range governs the sound
        // copy alone.
        EXPECT_EQ(CountInstancesOf("car.obj"), 1);
        EXPECT_EQ(instance.bSoundCreated, step.intSoundCopies == 1);
    }
    // The sound copy is placed with the object.
    for (const simhost::InstanceInfo& info : simhost::Instances()) {
        EXPECT_TRUE(info.positioned);
    }
    EXPECT_EQ(simhost::GetCounts().instancesCreated, 4);  // the object once, the sound copy three times
    instance.Destroy();
    EXPECT_FALSE(instance.bSoundCreated);
}

// The sound copy lists the same datarefs as the object and gets the same values, the waiting dataref of
// traffic that stops for aircraft included: a sound object keyed to tvo/anim_obj_waiting hears it.
TEST_F(ObjResourceTest, TheSoundCopyCarriesTheObjectsDatarefsAndValues) {
    std::string sound = std::string(kObjText) + "#TVOSoundRange 50\n";
    std::unique_ptr<ObjResource> resource = LoadedResource(MakeObject("car", &sound), true);
    for (bool bWaiting : {false, true}) {
        SCOPED_TRACE(bWaiting);
        ObjInstance instance(resource.get(), 50.0, bWaiting);
        float valuesWithWaiting[ObjInstance::kDatarefCount + 1] = {};
        for (int i = 0; i <= ObjInstance::kDatarefCount; ++i) {
            valuesWithWaiting[i] = 0.5f * static_cast<float>(i + 1);
        }
        instance.SetPosition(47.0, 8.0, 400.0, 0.0, 0.0, 0.0, valuesWithWaiting, 47.0, 8.0);
        const std::vector<simhost::InstanceInfo> instances = simhost::Instances();
        ASSERT_EQ(instances.size(), 2u);
        EXPECT_EQ(instances[1].datarefs, instances[0].datarefs);
        EXPECT_EQ(instances[1].values, instances[0].values);
        EXPECT_EQ(instances[0].datarefs.size(), bWaiting ? 13u : 12u);
        EXPECT_EQ(instances[0].datarefs.back() == "tvo/anim_obj_waiting", bWaiting);
        instance.Destroy();
    }
}

TEST_F(ObjResourceTest, NoSoundCopyWithoutACompanionOrBeyondARangeOfZero) {
    std::string sound = kObjText;
    std::unique_ptr<ObjResource> plain = LoadedResource(MakeObject("tree"), true);
    std::unique_ptr<ObjResource> synchronous = LoadedResource(MakeObject("car", &sound), false);

    // The range would cover any viewer, so the missing companion is the only thing that prevents a
    // sound copy.
    ObjInstance tree(plain.get(), 1e9);
    tree.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0, 8.0);
    EXPECT_FALSE(tree.bSoundCreated);

    // Loaded synchronously: no range property, so range 0 and the sound copy only at the object itself.
    ObjInstance car(synchronous.get(), synchronous->GetSoundRange());
    // 0.0001 degrees of latitude are about 11 metres, beyond a range of 0. At the object the
    // distance is 0, which still counts as within range.
    car.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0001, 8.0);
    EXPECT_FALSE(car.bSoundCreated);
    car.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0, 8.0);
    EXPECT_TRUE(car.bSoundCreated);
    EXPECT_EQ(CountInstancesOf("car_sound.obj"), 1);
    tree.Destroy();
    car.Destroy();
}

TEST_F(ObjResourceTest, DestroyHidesAndTheNextPositionShowsAgain) {
    std::string sound = kObjText;
    std::unique_ptr<ObjResource> resource = LoadedResource(MakeObject("car", &sound), false);
    ObjInstance instance(resource.get(), 10.0);
    // The viewer stands at the object, so the object and its sound copy are both created. This is
    // why Destroy releases two instances below.
    instance.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0, 8.0);
    std::uint64_t ulFirstId = simhost::Instances().at(0).id;

    instance.Destroy();
    EXPECT_FALSE(instance.bCreated);
    EXPECT_EQ(instance.instRef, nullptr);
    EXPECT_EQ(instance.soundInstRef, nullptr);
    EXPECT_EQ(simhost::GetCounts().instancesDestroyed, 2);
    instance.Destroy();  // a second destroy does nothing
    EXPECT_EQ(simhost::GetCounts().instancesDestroyed, 2);
    // Destroy drops the handles but keeps the stored pose.
    EXPECT_EQ(instance.dblLat, 47.0);

    instance.SetPosition(47.0, 8.0, 0.0, 0.0, 0.0, 0.0, values, 47.0, 8.0);
    EXPECT_TRUE(instance.bCreated);
    EXPECT_TRUE(instance.bSoundCreated);
    ASSERT_EQ(simhost::Instances().size(), 2u);
    // A different id shows that a new simulator instance was created and the old one was not
    // brought back.
    EXPECT_NE(simhost::Instances().at(0).id, ulFirstId);
    instance.Destroy();
}

TEST_F(ObjResourceTest, InstanceOfAMissingOrNullResourceNeverShows) {
    ObjResource missing;
    missing.SetPath(dir.Path() / "gone.obj");
    missing.LoadIntoXP(false);
    const std::string kFailed =
        "You tried to create an ObjInstance from a failed ObjResource! Obj path must be wrong, or file is "
        "missing!";

    // The cast gives both list elements the same pointer type, without which the compiler could
    // not deduce the type of the list.
    for (ObjResource* resource : {&missing, static_cast<ObjResource*>(nullptr)}) {
        captured_log::Clear();
        ObjInstance instance(resource, 100.0);
        EXPECT_TRUE(instance.bFailed);
        // Other verbose messages may come first, so only the last one is compared, after the check
        // that there is one at all.
        std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
        ASSERT_FALSE(vctVerbose.empty());
        EXPECT_EQ(vctVerbose.back(), kFailed);

        // None of the pose values is zero, so anything stored despite the failure would differ
        // from the zeros expected below.
        instance.SetPosition(47.0, 8.0, 400.0, 90.0, 1.0, 2.0, values, 47.0, 8.0);
        EXPECT_EQ(instance.dblLat, 0.0);  // nothing stored
        EXPECT_EQ(instance.dblHeading, 0.0);
        instance.Destroy();
        EXPECT_EQ(vctVerbose.size(), Messages(LogLevel::kVerbose).size());  // logged once, at construction
    }
    EXPECT_EQ(simhost::GetCounts().instancesCreated, 0);
}

TEST_F(ObjResourceTest, FreshInstanceCopiedIntoAFreedSlotReleasesOnlyItsOwnHandle) {
    std::unique_ptr<ObjResource> resource = LoadedResource(MakeObject("car"), false);
    std::vector<ObjInstance> vctSlots;
    // Reserving up front keeps emplace_back from reallocating, so the instances are not moved or
    // copied while they hold handles.
    vctSlots.reserve(4);
    std::vector<std::uint64_t> vctIds;
    for (int i = 0; i < 2; ++i) {
        vctSlots.emplace_back(resource.get(), 0.0);
        vctSlots.back().SetPosition(47.0 + i * 0.01, 8.0, 0.0, 0.0, 0.0, 0.0, values, 0.0, 0.0);
        vctIds.push_back(simhost::Instances().back().id);
    }
    vctSlots[0].Destroy();
    // The temporary has never been positioned and holds no simulator instance, so neither the copy
    // nor its destruction may release anything. The slot's earlier handle was given up by Destroy
    // just before.
    vctSlots[0] = ObjInstance(resource.get(), 0.0);
    vctSlots[0].SetPosition(47.5, 8.0, 0.0, 0.0, 0.0, 0.0, values, 0.0, 0.0);
    EXPECT_EQ(simhost::GetCounts().instancesLive, 2);

    vctSlots[0].Destroy();
    std::vector<simhost::InstanceInfo> vctLive = simhost::Instances();
    ASSERT_EQ(vctLive.size(), 1u);
    // The survivor must be the instance of the second slot. A handle shared by mistake would have
    // removed that one or left the wrong one alive.
    EXPECT_EQ(vctLive[0].id, vctIds[1]);
    vctSlots[1].Destroy();
}

}  // namespace
