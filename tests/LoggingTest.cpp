/*
 * Checks the path of a log message from a LogHandler, which adds date, time and level tag, to the
 * sinks whose masks select that level. The clock is replaced by a fixed one, so whole lines can be
 * compared as text. Local handlers with capturing sinks test stamps and masks, the plugin's two
 * sinks are then called directly, and the last test runs the global logger through both. The clock
 * and PREF_bDebug are shared by the whole process, so the fixture sets them before each test and
 * resets them afterwards.
 */
#include "common/Logging.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/PluginLog.h"
#include "core/PluginPrefs.h"
#include "simhost/SimHost.h"

namespace {

// 5 March 2024, 09:07:02 local time.
std::tm FixedClock() {
    // The braces zero the fields not set below. tm_year counts from 1900 and tm_mon from 0, so 124
    // and 2 stand for March 2024.
    std::tm tmNow{};
    tmNow.tm_year = 2024 - 1900;
    tmNow.tm_mon = 2;
    tmNow.tm_mday = 5;
    tmNow.tm_hour = 9;
    tmNow.tm_min = 7;
    tmNow.tm_sec = 2;
    return tmNow;
}

// 31 December 1999, 23:59:59: two-digit fields at their largest, a 24-hour clock.
std::tm LateClock() {
    std::tm tmNow{};
    tmNow.tm_year = 1999 - 1900;
    tmNow.tm_mon = 11;
    tmNow.tm_mday = 31;
    tmNow.tm_hour = 23;
    tmNow.tm_min = 59;
    tmNow.tm_sec = 59;
    return tmNow;
}

class LoggingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        SetLogClock(FixedClock);
        PREF_bDebug = false;
    }
    void TearDown() override {
        // The clock is a process-wide setting, so the fixed one must not stay installed for later
        // tests.
        SetLogClock(nullptr);
        PREF_bDebug = false;
    }
};

// One call of a sink: which sink it was, and the two strings it received.
struct Captured {
    std::string strSink;
    std::string strPrefix;
    std::string strMessage;
};

// The vector is captured by reference and must exist for as long as the handler logs; the sink's
// name is copied into the function.
LogHandler::LogFunction Capture(std::vector<Captured>& vctLines, const std::string& strSink) {
    return [&vctLines, strSink](std::string strPrefix, std::string strMessage) {
        vctLines.push_back({strSink, strPrefix, strMessage});
    };
}

TEST_F(LoggingTest, StampsDateTimeAndLevelTag) {
    EXPECT_EQ(GetCurDateAsStr(), "03/05/2024");
    EXPECT_EQ(GetCurTimeAsStr(), "09:07:02");
    SetLogClock(LateClock);
    EXPECT_EQ(GetCurDateAsStr(), "12/31/1999");
    EXPECT_EQ(GetCurTimeAsStr(), "23:59:59");
    SetLogClock(FixedClock);

    LogHandler handler;
    std::vector<Captured> vctLines;
    // 31 is 1 + 2 + 4 + 8 + 16, one bit for each of the five levels, so this sink hears them all.
    handler.AddLogFunction(Capture(vctLines, "all"), 31);
    handler.Verbose("v");
    handler.Info("i");
    handler.Warning("w");
    handler.Error("e");
    handler.Fatal("f");
    const std::vector<std::string> vctPrefixes = {
        "03/05/2024 09:07:02 [VERBOSE] ", "03/05/2024 09:07:02 [INFO] ", "03/05/2024 09:07:02 [WARNING] ",
        "03/05/2024 09:07:02 [ERROR] ", "03/05/2024 09:07:02 [FATAL] "};
    // An ASSERT, because the loop below indexes vctPrefixes by the number of captured lines.
    ASSERT_EQ(vctLines.size(), 5u);
    for (std::size_t i = 0; i < vctLines.size(); ++i) {
        EXPECT_EQ(vctLines[i].strPrefix, vctPrefixes[i]);
    }
    EXPECT_EQ(vctLines[1].strMessage, "i");  // the handler adds no formatting of its own
}

TEST_F(LoggingTest, MasksChooseTheLevelsASinkHears) {
    LogHandler handler;
    std::vector<Captured> vctLines;
    handler.AddLogFunction(Capture(vctLines, "none"), 0);
    // These bits lie above the five levels, so the sink is accepted but never called.
    handler.AddLogFunction(Capture(vctLines, "high bits"), 32 | 64 | 128);
    // Bits 2 and 8 select info and error; the extra 32 matches no level and changes nothing.
    handler.AddLogFunction(Capture(vctLines, "info+error"), 2 | 8 | 32);
    handler.AddLogFunction(Capture(vctLines, "info"), 2);
    handler.Verbose("1");
    handler.Info("2");
    handler.Warning("3");
    handler.Error("4");
    handler.Fatal("5");
    // Sinks of one level in registration order; a sink on two levels is called once for each.
    ASSERT_EQ(vctLines.size(), 3u);
    EXPECT_EQ(vctLines[0].strSink, "info+error");
    EXPECT_EQ(vctLines[0].strMessage, "2");
    EXPECT_EQ(vctLines[1].strSink, "info");
    EXPECT_EQ(vctLines[1].strMessage, "2");
    EXPECT_EQ(vctLines[2].strSink, "info+error");
    EXPECT_EQ(vctLines[2].strMessage, "4");
}

TEST_F(LoggingTest, PluginSinkWritesOneLineToTheSimulatorLog) {
    const struct {
        std::string strMessage;
        std::string strLine;
    } cases[] = {
        {"Hello", "Tarvelo: 03/05/2024 09:07:02 [INFO] Hello\n"},
        {"Done in 3 seconds.\n", "Tarvelo: 03/05/2024 09:07:02 [INFO] Done in 3 seconds.\n"},
        {"two\nlines", "Tarvelo: 03/05/2024 09:07:02 [INFO] two\nlines\n"},
        // No line feed for an empty message: the next line continues this one.
        {"", "Tarvelo: 03/05/2024 09:07:02 [INFO] "},
    };
    for (const auto& c : cases) {
        // Each case compares the whole log, so the line before has to be cleared. A line feed is
        // added only where a message that is not empty lacks one at its end.
        simhost::ClearLog();
        Log("03/05/2024 09:07:02 [INFO] ", c.strMessage);
        EXPECT_EQ(simhost::LogText(), c.strLine) << "message '" << c.strMessage << "'";
    }
}

TEST_F(LoggingTest, VerboseSinkWritesOnlyInDebugMode) {
    VerboseLog("03/05/2024 09:07:02 [VERBOSE] ", "quiet");
    EXPECT_EQ(simhost::LogText(), "");
    PREF_bDebug = true;  // read at each call
    VerboseLog("03/05/2024 09:07:02 [VERBOSE] ", "loud");
    EXPECT_EQ(simhost::LogText(), "Tarvelo: 03/05/2024 09:07:02 [VERBOSE] loud\n");
    PREF_bDebug = false;
    VerboseLog("03/05/2024 09:07:02 [VERBOSE] ", "quiet again");
    // The same text as before: the third message added nothing.
    EXPECT_EQ(simhost::LogText(), "Tarvelo: 03/05/2024 09:07:02 [VERBOSE] loud\n");
}

// The global logger is wired once per process, so its whole story is told in one test.
TEST_F(LoggingTest, GlobalLoggerWritesOnlyAfterInitLogger) {
    // Needs a logger without sinks, so nothing in the process may have called InitLogger earlier.
    // Messages logged now are lost, not held back for later.
    Logger.Info("lost");
    Logger.Fatal("lost too");
    EXPECT_EQ(simhost::LogText(), "");

    InitLogger();
    Logger.Info("Hello");
    Logger.Verbose("hidden");
    Logger.Warning("careful\n");
    PREF_bDebug = true;
    Logger.Verbose("shown");
    Logger.Error("bad");
    Logger.Fatal("worse");
    // Each message appears once, so the verbose sink and the general one do not overlap. "hidden"
    // is absent because debug mode was off when it was logged.
    EXPECT_EQ(simhost::LogText(),
              "Tarvelo: 03/05/2024 09:07:02 [INFO] Hello\n"
              "Tarvelo: 03/05/2024 09:07:02 [WARNING] careful\n"
              "Tarvelo: 03/05/2024 09:07:02 [VERBOSE] shown\n"
              "Tarvelo: 03/05/2024 09:07:02 [ERROR] bad\n"
              "Tarvelo: 03/05/2024 09:07:02 [FATAL] worse\n");
}

}  // namespace
