// The stand-in simulator's paths: legacy paths until the plugin enables native ones, in the style of the
// platform (on Windows backslashes and the ANSI code page, modelled as Windows-1252), and path arguments read
// in the mode in force at the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "simhost/SimCodePage.h"
#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

constexpr const char* kNative = "XPLM_USE_NATIVE_PATHS";
const char* const kObject = "I\n800\nOBJ\n";

class SimPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost::Reset();
        root = (dir.Path() / u8"Ольга Ω" / "X-Plane 12").u8string() + "/";
        simhost::SetRootPath(root);
        dir.Write(u8"Ольга Ω/X-Plane 12/Custom Scenery/Zürich Harbour/library.txt",
                  "A\n800\nLIBRARY\nEXPORT lib/crane.obj objects/crane.obj\n");
        dir.Write(u8"Ольга Ω/X-Plane 12/Custom Scenery/Zürich Harbour/objects/crane.obj", kObject);
    }
    void TearDown() override {
        simhost::SetPathStyle(simhost::kPlatformPathStyle);
        simhost::Reset();
    }

    static std::string SystemPath() {
        char buffer[512];
        XPLMGetSystemPath(buffer);
        return buffer;
    }

    TempDir dir;
    std::string root;
};

void Collect(const char* path, void* ref) {
    static_cast<std::vector<std::string>*>(ref)->push_back(path);
}

TEST(SimCodePage, WindowsAnsiConversionKeepsWhatTheCodePageHoldsAndWritesQuestionMarksForTheRest) {
    using simhost::detail::Cp1252FromUtf8;
    using simhost::detail::Utf8FromCp1252;
    const struct {
        const char* utf8;
        const char* cp1252;
    } cases[] = {
        {"plain ASCII/\\:", "plain ASCII/\\:"},
        {u8"Zürich",
         "Z\xFC"
         "rich"},                              // Latin-1
        {u8"€ – ™ Ÿ", "\x80 \x96 \x99 \x9F"},  // the code page's own characters at 0x80..0x9F
        {u8"Ольга Ω", "????? ?"},              // nothing of it in the code page
        {u8"\U0001F600", "?"},                 // one character of four bytes
        {"\xC3", "?"},                         // a sequence cut short
        {"\xE2\x82", "??"},
        {"\xC0\xAF", "??"},       // an overlong '/', which must not become one
        {"\xED\xA0\x80", "???"},  // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252FromUtf8(c.utf8), c.cp1252) << c.utf8;
    }
    for (const char* text : {u8"Zürich", u8"€ – ™ Ÿ", "plain"}) {
        EXPECT_EQ(Utf8FromCp1252(Cp1252FromUtf8(text)), text);
    }
    // The five bytes the code page leaves undefined travel as the control characters of their number.
    EXPECT_EQ(Utf8FromCp1252("\x81\x8D"), "\xC2\x81\xC2\x8D");
    EXPECT_EQ(Cp1252FromUtf8("\xC2\x81\xC2\x8D"), "\x81\x8D");
}

// What the plugin receives and how its paths are read, in each style and mode: the root, the separator,
// a library lookup, and which spellings of one object's path load.
TEST_F(SimPathsTest, PathsFollowTheStyleAndTheModeInForce) {
    std::string legacyRoot = root;
    std::replace(legacyRoot.begin(), legacyRoot.end(), '/', '\\');
    legacyRoot.replace(legacyRoot.find(u8"Ольга Ω"), std::string(u8"Ольга Ω").size(), "????? ?");
    const std::string utf8Object = u8"Custom Scenery/Zürich Harbour/objects/crane.obj";
    const std::string ansiObject = "Custom Scenery\\Z\xFCrich Harbour\\objects\\crane.obj";
    const struct {
        const char* name;
        simhost::PathStyle style;
        bool native;
        std::string systemPath;
        const char* separator;
        std::string libraryFile;
        bool utf8Loads, ansiLoads;
        bool rootedLoads;  // the library's file joined to the root the plugin received
    } cases[] = {
        {"posix legacy", simhost::PathStyle::Posix, false, root, "/", utf8Object, true, false, true},
        {"posix native", simhost::PathStyle::Posix, true, root, "/", utf8Object, true, false, true},
        // The root's '?' name no folder: a plugin that stays in legacy mode cannot reach its files.
        {"windows legacy", simhost::PathStyle::Windows, false, legacyRoot, "\\", ansiObject, false, true,
         false},
        {"windows native", simhost::PathStyle::Windows, true, root, "/", utf8Object, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simhost::Reset();
        simhost::SetPathStyle(c.style);
        XPLMEnableFeature(kNative, c.native ? 1 : 0);
        EXPECT_EQ(SystemPath(), c.systemPath);
        EXPECT_STREQ(XPLMGetDirectorySeparator(), c.separator);
        std::vector<std::string> files;
        EXPECT_EQ(XPLMLookupObjects("lib/crane.obj", 47.5f, 8.5f, Collect, &files), 1);
        EXPECT_EQ(files, std::vector<std::string>{c.libraryFile});

        for (const auto& [path, loads] :
             {std::pair{utf8Object, c.utf8Loads}, std::pair{ansiObject, c.ansiLoads},
              std::pair{c.systemPath + c.libraryFile, c.rootedLoads}}) {
            XPLMObjectRef object = XPLMLoadObject(path.c_str());
            EXPECT_EQ(object != nullptr, loads) << path;
            if (object != nullptr) {
                XPLMUnloadObject(object);
            }
        }
        EXPECT_EQ(simhost::GetCounts().objectsLive, 0);
    }
}

// An asynchronous load is read in the mode of its request, not of its completion.
TEST_F(SimPathsTest, AsyncLoadsReadTheirPathInTheModeOfTheRequest) {
    simhost::SetPathStyle(simhost::PathStyle::Windows);
    static XPLMObjectRef delivered = nullptr;
    auto loaded = [](XPLMObjectRef object, void*) { delivered = object; };
    XPLMLoadObjectAsync("Custom Scenery\\Z\xFCrich Harbour\\objects\\crane.obj", loaded, nullptr);
    XPLMEnableFeature(kNative, 1);
    simhost::RunFrame(0.1f);
    ASSERT_NE(delivered, nullptr);
    XPLMUnloadObject(delivered);
    EXPECT_EQ(simhost::GetCounts().objectsLive, 0);
}

// The style is the host's configuration, like the root: it outlives Reset, which ends native paths.
TEST_F(SimPathsTest, TheStyleIsTheHostsAndOutlivesReset) {
    EXPECT_EQ(simhost::GetPathStyle(), simhost::kPlatformPathStyle);
    simhost::SetPathStyle(simhost::PathStyle::Windows);
    simhost::Reset();
    EXPECT_EQ(simhost::GetPathStyle(), simhost::PathStyle::Windows);
    EXPECT_STREQ(XPLMGetDirectorySeparator(), "\\");
}

}  // namespace
