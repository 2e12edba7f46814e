#include "core/PluginPrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PluginLog.h"
#include "simhost/SimHost.h"
#include "support/CapturedLog.h"
#include "support/TestData.h"

namespace {

using captured_log::Messages;

class PluginPrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        simhost::SetRootPath(dir.Path().string());
        captured_log::Start();
        PREF_bUseSimTime = false;
        PREF_bPersistentCache = false;
        PREF_bDebug = false;
    }
    void TearDown() override { PREF_bDebug = false; }

    // Puts a fixture (or a text) where the plugin looks for its preferences.
    void InstallPrefs(const std::string& strText) {
        dir.Write("Resources/plugins/Tarvelo/Prefs.tvo", strText);
    }
    void InstallFixture(const std::string& strName) {
        InstallPrefs(ReadFile(TestDataPath("prefs/" + strName)));
    }

    TempDir dir;
};

TEST_F(PluginPrefsTest, PathsComeFromTheSimulator) {
    InitPluginPrefs();
    const std::string strRoot = dir.Path().string() + "/";
    EXPECT_EQ(PREF_strXPPath, strRoot);
    EXPECT_EQ(PREF_strCSPath, strRoot + "Custom Scenery");
    EXPECT_EQ(PREF_chrDirSep, '/');
}

TEST_F(PluginPrefsTest, NoFileMeansDefaultsAndNoMessages) {
    PREF_bUseSimTime = true;
    PREF_bDebug = true;
    InitPluginPrefs();
    EXPECT_FALSE(PREF_bUseSimTime);
    EXPECT_FALSE(PREF_bDebug);
    EXPECT_FALSE(PREF_bPersistentCache);
    EXPECT_TRUE(Messages(LogLevel::kInfo).empty());
    EXPECT_TRUE(Messages(LogLevel::kVerbose).empty());
}

struct PrefsCase {
    const char* chrFixture;
    bool bSimTime, bPersistentCache, bDebug;
    std::vector<std::string> vctInfo;
};

TEST_F(PluginPrefsTest, FilesSetTheSwitches) {
    const PrefsCase cases[] = {
        // Every switch on; extra fields ignored; a last line without a line feed still counts.
        {"all-on.tvo",
         true,
         true,
         true,
         {"Found preference file, reading...", "Debug mode active", "Using sim time.",
          "Using persistent object cache"}},
        // Lines ending in CR LF, as Windows editors write them, mean what they say.
        {"crlf.tvo",
         true,
         true,
         true,
         {"Found preference file, reading...", "Using sim time.", "Using persistent object cache",
          "Debug mode active"}},
        // Lower-case keys, the key spelt the usual way, a leading space, a key without a value: ignored.
        {"ignored.tvo", false, false, false, {"Found preference file, reading..."}},
        // Values are upper case and exact; the last of repeated lines wins, every one is reported.
        {"values.tvo",
         false,
         false,
         false,
         {"Found preference file, reading...", "Using sim time.", "Debug mode inactive", "Using real time.",
          "Using temporary object cache", "Debug mode inactive"}},
    };
    for (const PrefsCase& c : cases) {
        SCOPED_TRACE(c.chrFixture);
        captured_log::Start();
        PREF_bPersistentCache = false;
        InstallFixture(c.chrFixture);
        InitPluginPrefs();
        EXPECT_EQ(PREF_bUseSimTime, c.bSimTime);
        EXPECT_EQ(PREF_bPersistentCache, c.bPersistentCache);
        EXPECT_EQ(PREF_bDebug, c.bDebug);
        EXPECT_EQ(Messages(LogLevel::kInfo), c.vctInfo);
        EXPECT_TRUE(Messages(LogLevel::kWarning).empty());
    }
}

TEST_F(PluginPrefsTest, PersistentCacheSurvivesAReRead) {
    InstallFixture("all-on.tvo");
    InitPluginPrefs();
    ASSERT_TRUE(PREF_bPersistentCache);

    // A file that no longer mentions the cache keeps it; time mode and debug are read afresh.
    InstallPrefs("TIMEMODE,REAL\n");
    InitPluginPrefs();
    EXPECT_TRUE(PREF_bPersistentCache);
    EXPECT_FALSE(PREF_bUseSimTime);
    EXPECT_FALSE(PREF_bDebug);

    InstallPrefs("PRESISTENT_CACHE,FALSE\n");
    InitPluginPrefs();
    EXPECT_FALSE(PREF_bPersistentCache);
}

TEST_F(PluginPrefsTest, ReadingMessagesAtVerboseNeverReachTheLog) {
    // Debug mode is switched off before reading, so the file's own Verbose lines stay out of the
    // simulator log even when the file switches debug on.
    InitLogger();
    InstallFixture("all-on.tvo");
    InitPluginPrefs();
    ASSERT_TRUE(PREF_bDebug);
    const std::vector<std::string> vctVerbose = Messages(LogLevel::kVerbose);
    ASSERT_EQ(vctVerbose.size(), 2u);
    EXPECT_EQ(vctVerbose[0], "Pref file at " + dir.Path().string() + "/Resources/plugins/Tarvelo/Prefs.tvo");
    EXPECT_EQ(vctVerbose[1], "Opened pref file");
    const std::string& strLog = simhost::LogText();
    EXPECT_EQ(strLog.find("Pref file at"), std::string::npos);
    EXPECT_EQ(strLog.find("Opened pref file"), std::string::npos);
    EXPECT_NE(strLog.find("[INFO] Debug mode active\n"), std::string::npos);
}

}  // namespace

namespace {

// The release ships the example root's file as the plugin's Prefs.tvo.
std::string ShippedPrefs() {
    return ReadFile(std::string(TVO_TEST_DATA_DIR) +
                    "/../../examples/xplane/Resources/plugins/Tarvelo/Prefs.tvo");
}

}  // namespace

// An author edits the shipped file rather than writing one: it names every setting, each at its default.
TEST_F(PluginPrefsTest, ShippedFileNamesEverySettingAtItsDefault) {
    const std::string strShipped = ShippedPrefs();
    for (const char* chrKey : {"TIMEMODE,", "PRESISTENT_CACHE,", "DEBUG,", "RELOAD,", "AVOID,"}) {
        EXPECT_NE(("\n" + strShipped).find(std::string("\n") + chrKey), std::string::npos) << chrKey;
    }
    PREF_bUseSimTime = PREF_bPersistentCache = PREF_bDebug = PREF_bReload = PREF_bAvoid = true;
    InstallPrefs(strShipped);
    InitPluginPrefs();
    EXPECT_FALSE(PREF_bUseSimTime);
    EXPECT_FALSE(PREF_bPersistentCache);
    EXPECT_FALSE(PREF_bDebug);
    EXPECT_FALSE(PREF_bReload);
    EXPECT_FALSE(PREF_bAvoid);
}
