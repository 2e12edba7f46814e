// The stand-in simulator's objects: the library, the object header check, async loads and instances.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

// An instance without datarefs still gets a list: one holding only its end.
const char* kNoDatarefs[] = {nullptr};

// The trailing slash is needed because paths are made by plain concatenation and then compared as
// exact strings. kScenery is built from kRoot when the program starts, so it has to stay below it.
const std::string kRoot = TestDataPath("simhost/xplane").string() + "/";
const std::string kScenery = kRoot + "Custom Scenery/";

// The simulator is one global state shared by the tests of the process. The reset comes before
// each test so that the counters can be compared with absolute numbers, and the root is set after
// it so that nothing the reset does can undo it.
class SimObjectsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        simhost::SetRootPath(kRoot);
    }
};

// The ref is the address of the vector that is local to Lookup, so it is valid just while the
// lookup runs. Storing a std::string copies the text, and the path pointer is not needed
// afterwards.
void Collect(const char* path, void* ref) {
    static_cast<std::vector<std::string>*>(ref)->push_back(path);
}

std::vector<std::string> Lookup(const std::string& virtualPath, int* count = nullptr, float lat = 0.0f,
                                float lon = 0.0f) {
    std::vector<std::string> files;
    const int n = XPLMLookupObjects(virtualPath.c_str(), lat, lon, Collect, &files);
    if (count != nullptr) {
        *count = n;
    }
    return files;
}

TEST_F(SimObjectsTest, LibraryPathsListEveryVariantOfEveryPackageRelativeToTheRoot) {
    int count = 0;
    EXPECT_EQ(Lookup("lib/cars/car.obj", &count),
              (std::vector<std::string>{"Custom Scenery/A Library/objects/car_red.obj",
                                        "Custom Scenery/A Library/objects/car_blue.obj",  // written with '\\'
                                        "Custom Scenery/B_Library/cars/car_green.obj"}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Lookup("lib/tree.obj"),
              (std::vector<std::string>{"Custom Scenery/A Library/objects/my tree.obj"}));
    for (const char* unknown : {"lib/unknown.obj", "lib/half.obj", "lib/broken.obj", "objects/car_red.obj"}) {
        EXPECT_EQ(Lookup(unknown, &count), std::vector<std::string>{}) << unknown;
        EXPECT_EQ(count, 0) << unknown;
    }
    // Every listed variant loads as it is named: relative to the root, whatever the working folder.
    for (const std::string& file : Lookup("lib/cars/car.obj")) {
        XPLMObjectRef object = XPLMLoadObject(file.c_str());
        EXPECT_NE(object, nullptr) << file;
        XPLMUnloadObject(object);
    }
}

TEST_F(SimObjectsTest, RescanPicksUpANewLibrary) {
    TempDir root;
    root.Write("Custom Scenery/Pkg/library.txt", "A\n800\nLIBRARY\n");
    simhost::SetRootPath(root.Path().string());
    EXPECT_TRUE(Lookup("lib/new.obj").empty());
    root.Write("Custom Scenery/Pkg/library.txt", "A\n800\nLIBRARY\nEXPORT lib/new.obj new.obj\n");
    EXPECT_TRUE(Lookup("lib/new.obj").empty());  // read once, until asked to read again
    simhost::RescanLibrary();
    EXPECT_EQ(Lookup("lib/new.obj"), (std::vector<std::string>{"Custom Scenery/Pkg/new.obj"}));
}

// The library's regions, in tests/data/simhost/regions: "alps" is two rectangles of 1-degree tiles (5..10 E,
// 45..47 N, and the single tile at 11 E, 47 N), "earth" is REGION_ALL; the exports under an undefined region
// are offered nowhere.
TEST_F(SimObjectsTest, LookupsOfferOnlyWhatTheRegionsAllowAtThePosition) {
    const std::string kRegions = TestDataPath("simhost/regions").string();
    simhost::SetRootPath(kRegions);
    const std::vector<std::string> kEverywhere = {"Custom Scenery/Regional/objects/sign_any.obj",
                                                  "Custom Scenery/Regional/objects/sign_earth.obj"};
    const std::vector<std::string> kInAlps = {"Custom Scenery/Regional/objects/sign_any.obj",
                                              "Custom Scenery/Regional/objects/sign_alps.obj",
                                              "Custom Scenery/Regional/objects/sign_earth.obj"};
    const struct {
        float lat, lon;
        bool inAlps;
    } cases[] = {
        {46.5f, 7.5f, true},           // inside the first rectangle
        {45.0f, 5.0f, true},           // its south-west corner
        {47.99f, 10.99f, true},        // its north-east tile, near the far corner
        {48.0f, 10.5f, false},         // the next tile north
        {47.5f, 11.5f, true},          // the single tile of the second rectangle
        {46.5f, 11.5f, false},         // south of it
        {44.99f, 7.0f, false},         // just south of the first
        {-33.9f, 18.4f, false},        // far away
        {0.0f, 0.0f, false},           // where a lookup that ignores the position asks
        {std::nanf(""), 7.0f, false},  // nowhere
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lookup("lib/sign.obj", nullptr, c.lat, c.lon), c.inAlps ? kInAlps : kEverywhere)
            << c.lat << "," << c.lon;
        EXPECT_EQ(Lookup("lib/alps_only.obj", nullptr, c.lat, c.lon).size(), c.inAlps ? 1u : 0u)
            << c.lat << "," << c.lon;
    }
    // What the library could not use is noted with its file and line; the rest of the file still counts.
    const std::string file = kRegions + "/Custom Scenery/Regional/library.txt:";
    EXPECT_NE(simhost::LogText().find(file + "13: REGION atlantis was not defined above"), std::string::npos)
        << simhost::LogText();
    EXPECT_NE(simhost::LogText().find(file + "16: REGION_RECT expects four whole degrees"),
              std::string::npos);
    EXPECT_NE(simhost::LogText().find(file + "17: REGION_BITMAP is not modelled"), std::string::npos);
}

TEST_F(SimObjectsTest, OnlyFilesWithAnObjectHeaderLoad) {
    const struct {
        const char* file;
        bool loads;
    } cases[] = {
        {"good_lf.obj", true},      {"good_crlf.obj", true}, {"good_blank_lines.obj", true},
        {"old_version.obj", false}, {"swapped.obj", false},  {"bad_origin.obj", false},
        {"truncated.obj", false},   {"empty.obj", false},    {"one_line.obj", false},
        {"missing.obj", false},
    };
    int loaded = 0;
    for (const auto& c : cases) {
        const std::string path = TestDataPath("simhost/objects").string() + "/" + c.file;
        XPLMObjectRef object = XPLMLoadObject(path.c_str());
        EXPECT_EQ(object != nullptr, c.loads) << c.file;
        // Adds up what the table expects, not what happened, so the counters below are checked
        // against the table. Three of the ten files load, which makes 3 loaded, 3 unloaded and 0
        // live; failed loads, the folder included, add nothing.
        loaded += c.loads ? 1 : 0;
        // Unloading null is counted as a misuse, so a refused load is not passed on.
        if (object != nullptr) {
            XPLMUnloadObject(object);
        }
    }
    EXPECT_EQ(XPLMLoadObject(TestDataPath("simhost/objects").string().c_str()), nullptr);  // a folder
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.objectsLoaded, loaded);
    EXPECT_EQ(counts.objectsUnloaded, loaded);
    EXPECT_EQ(counts.objectsLive, 0);
}

TEST_F(SimObjectsTest, EveryLoadIsADistinctHandleAndMisusedUnloadsAreCounted) {
    const std::string house = kScenery + "C_NoLibrary/house.obj";
    XPLMObjectRef first = XPLMLoadObject(house.c_str());
    XPLMObjectRef second = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");  // relative to the root
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Of these three unloads one is valid; the repeat and the null are misuses. With two objects
    // loaded that gives 1 unloaded, 2 - 1 = 1 live and 2 misuses.
    XPLMUnloadObject(first);
    XPLMUnloadObject(first);
    XPLMUnloadObject(nullptr);
    simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.objectsUnloaded, 1);
    EXPECT_EQ(counts.objectsLive, 1);
    EXPECT_EQ(counts.objectMisuses, 2);

    // The same path loaded above, so the null comes from the switch and not from the file. Objects
    // loaded earlier can still be unloaded while it is on.
    simhost::FaultSwitches().loadObjectReturnsNull = true;
    EXPECT_EQ(XPLMLoadObject(house.c_str()), nullptr);
    XPLMUnloadObject(second);
}

// The event list must stay the first member, because the tests fill it with Delivery{&events}. A
// frame of -1 means that no callback has come, which the null object alone could not tell from a
// delivered null. The simulator holds a pointer to the record, so it must live until the delivery.
struct Delivery {
    std::vector<std::string>* pEvents = nullptr;
    XPLMObjectRef objDelivered = nullptr;
    int intFrame = -1;
};

void Loaded(XPLMObjectRef object, void* refcon) {
    auto* delivery = static_cast<Delivery*>(refcon);
    delivery->objDelivered = object;
    delivery->intFrame = simhost::FrameNumber();
    delivery->pEvents->push_back(object == nullptr ? "loaded null" : "loaded");
}

// A negative return value asks to be called again after that many frames, here on the next one.
float RecordingLoop(float, float, int, void* refcon) {
    static_cast<std::vector<std::string>*>(refcon)->push_back("loop");
    return -1.0f;
}

TEST_F(SimObjectsTest, AsyncLoadsCompleteOnALaterFrameBeforeTheFlightLoops) {
    std::vector<std::string> events;
    // The loop is scheduled before the loads are requested, so its place behind them in the event
    // list comes from the simulator's order within a frame and not from the order of the calls.
    XPLMCreateFlightLoop_t params{sizeof(XPLMCreateFlightLoop_t), 0, RecordingLoop, &events};
    XPLMScheduleFlightLoop(XPLMCreateFlightLoop(&params), -1.0f, 1);
    Delivery good{&events}, bad{&events};
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/house.obj", Loaded, &good);
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/missing.obj", Loaded, &bad);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 2);
    EXPECT_TRUE(events.empty());  // never inside the request

    simhost::RunFrame(0.1f);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "loaded null", "loop"}));
    EXPECT_NE(good.objDelivered, nullptr);
    EXPECT_EQ(good.intFrame, 1);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 0);
    // The missing file was delivered as null and left no live object, so just the good one counts.
    EXPECT_EQ(simhost::GetCounts().objectsLive, 1);
    XPLMUnloadObject(good.objDelivered);
}

TEST_F(SimObjectsTest, AsyncDelayAndNullDeliveryAreConfigurable) {
    std::vector<std::string> events;
    simhost::SetAsyncLoadDelay(3);
    Delivery slow{&events};
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/house.obj", Loaded, &slow);
    // With a delay of 3 a request made before frame 1 stays silent in frames 1 and 2 and is
    // delivered in frame 3.
    simhost::RunFrames(2, 0.1f);
    EXPECT_TRUE(events.empty());
    simhost::RunFrame(0.1f);
    EXPECT_EQ(slow.intFrame, 3);
    XPLMUnloadObject(slow.objDelivered);

    simhost::FaultSwitches().asyncLoadDeliversNull = true;
    Delivery failed{&events};
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/house.obj", Loaded, &failed);
    // Requested after frame 3, so delivery falls in frame 3 + 3 = 6. The file is a good one: the
    // switch alone turns the result into null, and the callback still comes.
    simhost::RunFrames(3, 0.1f);
    EXPECT_EQ(failed.intFrame, 6);
    EXPECT_EQ(failed.objDelivered, nullptr);
    EXPECT_EQ(simhost::GetCounts().objectsLive, 0);
}

TEST_F(SimObjectsTest, AsyncLoadsDueTogetherCompleteReversedOnRequest) {
    std::vector<std::string> events;
    simhost::SetAsyncLoadOrder(simhost::LoadOrder::Reversed);
    Delivery first{&events}, second{&events};
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/house.obj", Loaded, &first);
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/missing.obj", Loaded, &second);
    simhost::RunFrame(0.1f);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded null", "loaded"}));
    XPLMUnloadObject(first.objDelivered);
}

// A plugin that does nothing: only its being enabled or not matters here.
simhost::PluginEntryPoints IdlePlugin() {
    simhost::PluginEntryPoints entry;
    entry.start = [](char*, char*, char*) { return 1; };
    entry.enable = [] { return 1; };
    return entry;
}

TEST_F(SimObjectsTest, AsyncLoadsWaitWhileThePluginIsDisabledAndEndWithItsStop) {
    std::vector<std::string> events;
    simhost::PluginDriver driver(IdlePlugin());
    ASSERT_TRUE(driver.Start());
    ASSERT_TRUE(driver.Enable());
    Delivery held{&events};
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/house.obj", Loaded, &held);
    driver.Disable();
    simhost::RunFrames(3, 0.1f);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(simhost::PendingAsyncLoads(), 1);

    ASSERT_TRUE(driver.Enable());
    simhost::RunFrame(0.1f);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
    EXPECT_EQ(held.intFrame, 4);
    XPLMUnloadObject(held.objDelivered);

    // A stopped plugin is gone: what it still waited for is never delivered, nor loaded.
    Delivery dropped{&events};
    XPLMLoadObjectAsync("Custom Scenery/C_NoLibrary/house.obj", Loaded, &dropped);
    driver.Stop();
    simhost::RunFrames(2, 0.1f);
    EXPECT_EQ(dropped.intFrame, -1);
    EXPECT_EQ(simhost::PendingAsyncLoads(), 0);
    EXPECT_EQ(simhost::GetCounts().objectsLoaded, 1);
}

TEST_F(SimObjectsTest, InstancesKeepTheirNamesPoseAndValues) {
    XPLMObjectRef object = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
    XPLMInstanceRef instance = nullptr;
    {
        // The simulator copies the names: the caller's strings die right after the call.
        std::vector<std::string> names = {"tvo/anim_obj_dist_travelled", "tvo/anim_obj_speed"};
        const char* list[] = {names[0].c_str(), names[1].c_str(), nullptr};
        instance = XPLMCreateInstance(object, list);
        names[0].assign(names[0].size(), '?');
    }
    ASSERT_NE(instance, nullptr);
    XPLMInstanceRef bare = XPLMCreateInstance(object, kNoDatarefs);
    std::vector<simhost::InstanceInfo> live = simhost::Instances();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].datarefs,
              (std::vector<std::string>{"tvo/anim_obj_dist_travelled", "tvo/anim_obj_speed"}));
    EXPECT_EQ(live[0].objectPath, kScenery + "C_NoLibrary/house.obj");
    EXPECT_FALSE(live[0].positioned);
    EXPECT_LT(live[0].id, live[1].id);

    XPLMDrawInfo_t pose{sizeof(XPLMDrawInfo_t), 1.0f, 2.0f, -3.0f, 4.0f, 90.0f, -5.0f};
    const float values[] = {12.5f, 3.0f};
    XPLMInstanceSetPosition(instance, &pose, values);
    pose.x = 10.0f;
    XPLMInstanceSetPosition(instance, &pose, values);
    live = simhost::Instances();
    EXPECT_TRUE(live[0].positioned);
    EXPECT_EQ(live[0].positionUpdates, 2);
    EXPECT_EQ(live[0].pose.x, 10.0f);
    EXPECT_EQ(live[0].pose.z, -3.0f);
    EXPECT_EQ(live[0].pose.heading, 90.0f);
    EXPECT_EQ(live[0].pose.roll, -5.0f);
    EXPECT_EQ(live[0].values, (std::vector<float>{12.5f, 3.0f}));

    XPLMDrawInfo_t wrongSize = pose;
    wrongSize.structSize = 24;
    XPLMInstanceSetPosition(instance, &wrongSize, values);
    EXPECT_EQ(simhost::Instances()[0].positionUpdates, 2);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);

    XPLMDestroyInstance(instance);
    live = simhost::Instances();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_TRUE(live[0].datarefs.empty());
    XPLMDestroyInstance(bare);
    XPLMUnloadObject(object);
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.instancesCreated, 2);
    EXPECT_EQ(counts.instancesDestroyed, 2);
    EXPECT_EQ(counts.LiveHandles(), 0);
    EXPECT_EQ(counts.objectMisuses, 0);
}

TEST_F(SimObjectsTest, InstancesOfMissingObjectsAreRefusedAndCounted) {
    XPLMObjectRef object = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
    XPLMInstanceRef kept = XPLMCreateInstance(object, kNoDatarefs);
    XPLMUnloadObject(object);  // with an instance still drawn from it
    EXPECT_EQ(XPLMCreateInstance(object, kNoDatarefs), nullptr);
    EXPECT_EQ(XPLMCreateInstance(nullptr, nullptr), nullptr);
    const simhost::Counts counts = simhost::GetCounts();
    EXPECT_EQ(counts.objectMisuses, 3);
    EXPECT_EQ(counts.instancesCreated, 1);
    XPLMDestroyInstance(kept);
    XPLMDestroyInstance(kept);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
}

TEST_F(SimObjectsTest, AnInstanceNeedsADatarefListEvenAnEmptyOne) {
    XPLMObjectRef object = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
    EXPECT_EQ(XPLMCreateInstance(object, nullptr), nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    EXPECT_EQ(simhost::GetCounts().instancesCreated, 0);
    XPLMUnloadObject(object);
}

double ReadLevel(void*) {
    return 1.0;
}

XPLMDataRef RegisterLevel(const char* name) {
    return XPLMRegisterDataAccessor(name, xplmType_Double, 0, nullptr, nullptr, nullptr, nullptr, ReadLevel,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr);
}

// X-Plane binds an object's datarefs when it loads the object: an instance may list only datarefs that were
// registered before, an asynchronous load counting from its completion.
TEST_F(SimObjectsTest, InstancesListOnlyDatarefsRegisteredBeforeTheirObjectLoaded) {
    enum class When { BeforeLoad, BeforeAsyncCompletion, AfterLoad, AfterInstance };
    const struct {
        When when;
        int misuses;
    } kCases[] = {{When::BeforeLoad, 0},
                  {When::BeforeAsyncCompletion, 0},
                  {When::AfterLoad, 1},
                  {When::AfterInstance, 1}};
    const char* list[] = {"tvo/level", "sim/not/a/plugin/one", nullptr};
    for (const auto& c : kCases) {
        simhost::Reset();
        simhost::SetRootPath(kRoot);
        XPLMDataRef level = c.when == When::BeforeLoad ? RegisterLevel("tvo/level") : nullptr;
        XPLMObjectRef object = nullptr;
        if (c.when == When::BeforeAsyncCompletion) {
            XPLMLoadObjectAsync(
                "Custom Scenery/C_NoLibrary/house.obj",
                [](XPLMObjectRef loaded, void* ref) { *static_cast<XPLMObjectRef*>(ref) = loaded; }, &object);
            level = RegisterLevel("tvo/level");
            simhost::RunFrame(0.1f);
        } else {
            object = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
        }
        ASSERT_NE(object, nullptr);
        if (c.when == When::AfterLoad) {
            level = RegisterLevel("tvo/level");
        }
        XPLMInstanceRef instance = XPLMCreateInstance(object, list);
        if (c.when == When::AfterInstance) {
            level = RegisterLevel("tvo/level");
        }
        EXPECT_EQ(simhost::GetCounts().apiMisuses, c.misuses) << static_cast<int>(c.when);
        if (c.misuses > 0) {
            EXPECT_THAT(simhost::LogText(),
                        ::testing::HasSubstr("lists tvo/level, registered after the object was loaded"));
        }
        XPLMDestroyInstance(instance);
        XPLMUnloadObject(object);
        XPLMUnregisterDataAccessor(level);
        EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    }
}

// "The path for the object must be relative to the X-System base folder." (XPLMLoadObject): a full path is
// flagged, for the blocking and the asynchronous load alike (the stand-in still loads it).
TEST_F(SimObjectsTest, ObjectPathsAreRelativeToTheRootAndAFullOneIsFlagged) {
    const std::string full = kScenery + "C_NoLibrary/house.obj";
    XPLMObjectRef relative = XPLMLoadObject("Custom Scenery/C_NoLibrary/house.obj");
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
    XPLMObjectRef absolute = XPLMLoadObject(full.c_str());
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 1);
    XPLMLoadObjectAsync(
        full.c_str(), [](XPLMObjectRef object, void*) { XPLMUnloadObject(object); }, nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 2);
    EXPECT_THAT(simhost::LogText(), ::testing::HasSubstr("XPLMLoadObjectAsync got the full path " + full));
    simhost::RunFrame(0.1f);
    EXPECT_NE(absolute, nullptr);
    XPLMUnloadObject(absolute);
    XPLMUnloadObject(relative);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

}  // namespace
