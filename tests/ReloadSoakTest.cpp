// Soak of reload on change: seeded random edits, valid and broken, across ten watched packages while the
// plugin runs in the stand-in simulator. No exception may reach the simulator, no handle may be left
// after stop, and every package must end up running its last valid version, checked against a fresh start
// on the final files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/FatalError.h"
#include "core/LiveEditing.h"
#include "core/PluginPrefs.h"
#include "core/SceneryDiscovery.h"
#include "core/tarvelo.h"
#include "datarefs/DatarefRegistry.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPackages = 10;
constexpr float kFrame = 0.1f;   // seconds: coarse frames keep a thousand edits quick; the pacing is by time
constexpr double kSettle = 2.2;  // seconds: a change is picked up within two

enum class Edit { Valid, BadNumber, HalfWrittenInit, Folder, Deleted, BadKeyframe, Count };
const char* const kEditNames[] = {
    "valid", "bad number", "half-written Init.tvo", "file became a folder", "file deleted", "bad keyframe"};

// What a package looks like: its static objects and the datarefs it registered.
struct Snapshot {
    std::multiset<std::string> setInstances;  // object file and latitude
    std::set<std::string> setDatarefs;
    bool operator==(const Snapshot& other) const {
        return setInstances == other.setInstances && setDatarefs == other.setDatarefs;
    }
};

// The soak's length. Its time goes into saving files (each save is written beside and renamed over the
// target), which is slow on some disks, so the regular run makes 250 edits; TVO_RELOAD_SOAK_EDITS=1000 (or
// more) makes the full soak.
int EditCount() {
    const char* chrEdits = std::getenv("TVO_RELOAD_SOAK_EDITS");
    const int intEdits = chrEdits != nullptr ? std::atoi(chrEdits) : 0;
    return intEdits > 0 ? intEdits : 250;
}

class ReloadSoakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearDrefCacheForTests();
        simhost::Reset();
        simhost::SetRootPath(root.Path().string());
        simhost::SetAircraftPosition(47.45, 8.55);
        PREF_bPersistentCache = false;
    }
    void TearDown() override {
        ClearDrefCacheForTests();
        simhost::Reset();
    }

    std::string Folder(int k) {
        return (root.Path() / "Custom Scenery" / ("P" + std::to_string(k))).string();
    }
    // Written beside the package and moved into place, as an editor saves; a folder that an earlier edit
    // put in the file's place is cleared first, as the author would (the stand-in never removes one).
    void Save(int k, const std::string& file, const std::string& text) {
        const fs::path staging = root.Write("staging/" + file, text);
        const std::string target = Folder(k) + "/" + file;
        if (fs::is_directory(target)) {
            fs::remove_all(target);
        }
        simhost::ReplaceFile(target, staging.string());
    }
    // Version v of package k: one object whose latitude tells the version, a dataref per version and one
    // kept across versions. The padding makes every save differ in size from the one before.
    void WriteValid(int k, int v) {
        const std::string padding(static_cast<std::size_t>(intSaves++ % 50), '-');
        const double lat = 47.41 + 0.001 * k + 0.00001 * v;
        Save(k, "Init.tvo", "1\n47.52\n47.40\n8.62\n8.49\n#" + padding + "\n");
        Save(k, "Objects.tvo",
             "OBJECT,objects/box" + std::to_string(k) + ".obj," + std::to_string(lat) + ",8.55\n#" + padding +
                 "\n");
        Save(k, "Datarefs.tvo",
             "DREF,tvo/soak/p" + std::to_string(k) + "/kept\nDREF,tvo/soak/p" + std::to_string(k) + "/v" +
                 std::to_string(v) + "\n#" + padding + "\n");
    }
    void WriteBroken(int k, Edit edit) {
        const std::string padding(static_cast<std::size_t>(intSaves++ % 50), '-');
        const std::string objects = Folder(k) + "/Objects.tvo";
        switch (edit) {
            case Edit::BadNumber:
                // A latitude cut short before its first digit; the line before it is fine.
                Save(k, "Objects.tvo",
                     "OBJECT,objects/box.obj,47.45,8.55\nOBJECT,objects/box.obj,-" + padding + ",8.55\n");
                break;
            case Edit::HalfWrittenInit:
                Save(k, "Init.tvo", "1\n47.52\n47." + padding);
                break;
            case Edit::Folder:
                fs::remove_all(objects);
                fs::create_directories(objects + "/inside");
                break;
            case Edit::Deleted:
                fs::remove_all(objects);
                break;
            default:
                Save(k, "Datarefs.tvo",
                     "DREF,tvo/soak/half\nKEYFRAME,tvo/soak/half,tvo/soak/half\nKV,x,1\n#" + padding + "\n");
                break;
        }
    }

    static Snapshot Take() {
        Snapshot snapshot;
        for (const simhost::InstanceInfo& instance : simhost::Instances()) {
            double lat = 0.0, lon = 0.0, alt = 0.0;
            XPLMLocalToWorld(instance.pose.x, instance.pose.y, instance.pose.z, &lat, &lon, &alt);
            char text[32];
            std::snprintf(text, sizeof(text), "%.5f", lat);
            snapshot.setInstances.insert(fs::path(instance.objectPath).filename().string() + "@" + text);
        }
        for (const std::string& name : RegisteredDatarefNames()) {
            if (name.rfind("tvo/soak/", 0) == 0) {
                snapshot.setDatarefs.insert(name);
            }
        }
        return snapshot;
    }

    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            simhost::RunFrame(kFrame);
        }
    }
    void Start() {
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.Enable());
        driver.Message(XPLM_MSG_SCENERY_LOADED);
        Run(1.0);
    }

    TempDir root;
    int intSaves = 0;
    simhost::PluginDriver driver{
        {XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, XPluginReceiveMessage}};
};

TEST_F(ReloadSoakTest, ThousandRandomEditsEndWithTheLastValidVersions) {
    const unsigned seed = 20240615;
    std::mt19937 rng(seed);
    std::vector<int> vctVersion(kPackages, 0);  // last valid version written, and so running
    std::vector<bool> vctBroken(kPackages, false);
    for (int k = 0; k < kPackages; ++k) {
        root.Write("Custom Scenery/P" + std::to_string(k) + "/objects/box" + std::to_string(k) + ".obj",
                   "I\n800\nOBJ\n");
        WriteValid(k, 0);
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(vctSpEnabledSceneries.size(), static_cast<std::size_t>(kPackages));

    std::map<Edit, int> mapEdits;
    int intVersions = 0;
    const int kEdits = EditCount();
    int intEdits = 0;
    while (intEdits < kEdits) {
        // A burst of edits to one package within a fraction of a second: broken ones alone, or any mix
        // that ends valid, so that the state after it has settled is known.
        const int k = static_cast<int>(rng() % kPackages);
        const bool bEndsValid = rng() % 2 == 0;
        const int intBurst = bEndsValid ? 1 + static_cast<int>(rng() % 3) : 1;
        for (int b = 0; b < intBurst && intEdits < kEdits; ++b, ++intEdits) {
            const bool bLast = b + 1 == intBurst;
            Edit edit = bEndsValid && bLast ? Edit::Valid
                                            : static_cast<Edit>(rng() % static_cast<unsigned>(Edit::Count));
            ++mapEdits[edit];
            if (edit == Edit::Valid) {
                WriteValid(k, ++intVersions);
                if (bLast) {
                    vctVersion[k] = intVersions;
                }
            } else {
                WriteBroken(k, edit);
            }
            Run(0.05 + 0.1 * (rng() % 3));
        }
        // Every broken edit leaves something unreadable until the next valid save rewrites all files.
        vctBroken[k] = !bEndsValid;
        Run(kSettle);
        ASSERT_EQ(simhost::GetCounts().callbackExceptions, 0) << "after edit " << intEdits;
        ASSERT_EQ(simhost::GetCounts().apiMisuses, 0) << "after edit " << intEdits;
        ASSERT_FALSE(boolFatalError) << "after edit " << intEdits;
    }

    // Every package runs its last valid version: its object where that version put it, its datarefs.
    const Snapshot running = Take();
    for (int k = 0; k < kPackages; ++k) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.5f", 47.41 + 0.001 * k + 0.00001 * vctVersion[k]);
        EXPECT_EQ(running.setInstances.count("box" + std::to_string(k) + ".obj@" + text), 1u)
            << "package " << k;
        EXPECT_EQ(running.setDatarefs.count("tvo/soak/p" + std::to_string(k) + "/v" +
                                            std::to_string(vctVersion[k])),
                  1u)
            << "package " << k;
    }
    EXPECT_EQ(running.setInstances.size(), static_cast<std::size_t>(kPackages));
    EXPECT_EQ(running.setDatarefs.size(), static_cast<std::size_t>(2 * kPackages));
    const long lngQueries = liveEditing.Watcher().QueryCount();
    const double dblSeconds = simhost::ElapsedSeconds();
    const std::string log = simhost::LogText();
    auto count = [&log](const std::string& needle) {
        int n = 0;
        for (std::size_t pos = log.find(needle); pos != std::string::npos; pos = log.find(needle, pos + 1)) {
            ++n;
        }
        return n;
    };
    const int intReloaded = count("[INFO] Reloaded package ");
    const int intFailed = count("[ERROR] Reloading package ");
    const int intRefused = count("[WARNING] Not reloading package ");

    driver.Stop();
    const simhost::Counts stopped = simhost::GetCounts();
    EXPECT_EQ(stopped.LiveHandles(), 0);
    EXPECT_EQ(stopped.callbackExceptions, 0);
    EXPECT_EQ(stopped.apiMisuses, 0);
    EXPECT_EQ(stopped.objectMisuses, 0);

    // A fresh start on the final files: the packages whose files are valid now look exactly the same. (The
    // others were checked above: a fresh start would not load them, or load what is left of them, while
    // the reloading plugin kept their last valid version running.)
    ClearDrefCacheForTests();
    simhost::Reset();
    simhost::SetAircraftPosition(47.45, 8.55);
    ASSERT_NO_FATAL_FAILURE(Start());
    auto onlyValid = [&vctBroken](const Snapshot& all) {
        Snapshot valid;
        for (const std::string& instance : all.setInstances) {
            if (!vctBroken[static_cast<std::size_t>(std::stoi(instance.substr(3)))]) {
                valid.setInstances.insert(instance);
            }
        }
        for (const std::string& name : all.setDatarefs) {
            const std::string strPackage = name.substr(std::string("tvo/soak/p").size());
            if (std::isdigit(static_cast<unsigned char>(strPackage[0])) &&
                !vctBroken[static_cast<std::size_t>(std::stoi(strPackage))]) {
                valid.setDatarefs.insert(name);
            }
        }
        return valid;
    };
    const Snapshot fresh = Take();
    EXPECT_TRUE(onlyValid(fresh) == onlyValid(running));
    EXPECT_EQ(onlyValid(running).setInstances.size(),
              static_cast<std::size_t>(std::count(vctBroken.begin(), vctBroken.end(), false)));
    driver.Stop();
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);

    std::cout << "soak: seed " << seed << ", " << kEdits << " edits (";
    for (const auto& entry : mapEdits) {
        std::cout << kEditNames[static_cast<int>(entry.first)] << " " << entry.second << ", ";
    }
    std::cout << "), " << intReloaded << " reloads, " << intFailed << " failed reads, " << intRefused
              << " refused, " << dblSeconds << " simulated s, " << lngQueries << " status queries ("
              << lngQueries / dblSeconds << " per s for " << 4 * kPackages << " files), "
              << std::count(vctBroken.begin(), vctBroken.end(), true) << " packages broken at the end\n";
}

}  // namespace
