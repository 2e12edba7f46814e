// The stand-in simulator's other plugins, menus and file edits: what the plugin's live-editing features
// rely on, checked without the plugin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simhost/SimHost.h"
#include "support/TestData.h"

namespace {

// These tests drive the simulator's plugin registry, menus and timed file edits through its C
// interface and read the outcome back through simhost calls. They share one global simulator,
// which is reset on both sides of a test. The reset afterwards matters when an assertion ends a
// test early: menus and handlers would otherwise keep pointers to locals that are gone.
class SimPluginsMenusTest : public ::testing::Test {
  protected:
    void SetUp() override { simhost::Reset(); }
    void TearDown() override { simhost::Reset(); }
};

TEST_F(SimPluginsMenusTest, FakePluginsAreFoundBySignatureAndRecordWhatTheyReceive) {
    EXPECT_EQ(XPLMFindPluginBySignature("com.leecbaker.datareftool"), XPLM_NO_PLUGIN_ID);
    const XPLMPluginID tool = simhost::LoadFakePlugin("com.leecbaker.datareftool");
    const XPLMPluginID editor = simhost::LoadFakePlugin("xplanesdk.examples.DataRefEditor");
    EXPECT_NE(tool, editor);
    // Loading a signature that is already present gives back the same id instead of a second
    // plugin.
    EXPECT_EQ(simhost::LoadFakePlugin("com.leecbaker.datareftool"), tool);
    EXPECT_EQ(XPLMFindPluginBySignature("com.leecbaker.datareftool"), tool);

    std::string name = "tvo/anim_obj_1";
    XPLMSendMessageToPlugin(tool, simhost::kMsgAddDataref, const_cast<char*>(name.c_str()));
    name = "changed after the call";  // the receiver copied the text during the call
    // Sending to no particular plugin is a broadcast, so the tool ends up with two messages and
    // the editor with one. A null parameter is accepted for this message, unlike for the dataref
    // message below.
    XPLMSendMessageToPlugin(XPLM_NO_PLUGIN_ID, 12345, nullptr);
    const std::vector<simhost::ReceivedMessage> received =
        simhost::MessagesReceived("com.leecbaker.datareftool");
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, simhost::kMsgAddDataref);
    EXPECT_EQ(received[0].text, "tvo/anim_obj_1");
    EXPECT_EQ(received[1].message, 12345);
    EXPECT_EQ(simhost::MessagesReceived("xplanesdk.examples.DataRefEditor").size(), 1u);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);

    // A browser would crash on a null name; an id nobody has is a plugin fault too.
    XPLMSendMessageToPlugin(tool, simhost::kMsgAddDataref, nullptr);
    XPLMSendMessageToPlugin(7, 1, nullptr);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 2);

    simhost::Reset();
    EXPECT_EQ(XPLMFindPluginBySignature("com.leecbaker.datareftool"), XPLM_NO_PLUGIN_ID);
}

struct MenuCalls {
    std::vector<std::string> vctPicked;
};

// The first pointer was given when the menu was created, the second when the item was appended.
// The item's must be a non-null C string, since a std::string is built from it. Items bound to a
// command do not come through here.
void RecordPick(void* menuRef, void* itemRef) {
    static_cast<MenuCalls*>(menuRef)->vctPicked.push_back(static_cast<const char*>(itemRef));
}

// A global because the handler ignores its refcon; the test sets it to 0 before picking.
int pressed = 0;
// A command goes through several phases, so counting just the begin phase makes one pick count
// once. Returning 1 lets other handlers see the command too.
int CountPress(XPLMCommandRef, XPLMCommandPhase phase, void*) {
    pressed += phase == xplm_CommandBegin ? 1 : 0;
    return 1;
}

TEST_F(SimPluginsMenusTest, SubmenusUnderPluginsArePickedByPathAndCheckMarksKept) {
    MenuCalls calls;
    XPLMMenuID plugins = XPLMFindPluginsMenu();
    // The returned index ties the submenu to this item in the call below, and is needed again to
    // remove the item at the end.
    const int item = XPLMAppendMenuItem(plugins, "Mine", nullptr, 0);
    ASSERT_EQ(item, 0);
    XPLMMenuID mine = XPLMCreateMenu("Mine", plugins, item, RecordPick, &calls);
    ASSERT_NE(mine, nullptr);
    // The address of this array is handed back when the item is picked, so it must outlive the
    // pick.
    char verbose[] = "verbose";
    XPLMCommandRef command = XPLMCreateCommand("test/reload", "Reload");
    XPLMRegisterCommandHandler(command, CountPress, 1, nullptr);
    pressed = 0;
    EXPECT_EQ(XPLMAppendMenuItemWithCommand(mine, "Reload", command), 0);
    EXPECT_EQ(XPLMAppendMenuItem(mine, "Verbose", verbose, 0), 1);
    XPLMCheckMenuItem(mine, 1, xplm_Menu_Checked);

    EXPECT_EQ(simhost::MenuItems("Plugins"), std::vector<std::string>{"Mine"});
    EXPECT_EQ(simhost::MenuItems("Plugins/Mine"), (std::vector<std::string>{"Reload", "Verbose"}));
    EXPECT_EQ(simhost::MenuItemCheck("Plugins/Mine/Verbose"), xplm_Menu_Checked);
    // Starts with the opposite value, so the check passes only if the call writes to it.
    XPLMMenuCheck state = xplm_Menu_NoCheck;
    XPLMCheckMenuItemState(mine, 1, &state);
    EXPECT_EQ(state, xplm_Menu_Checked);

    EXPECT_TRUE(simhost::PickMenuItem("Plugins/Mine/Verbose"));
    EXPECT_TRUE(simhost::PickMenuItem("Plugins/Mine/Reload"));
    EXPECT_FALSE(simhost::PickMenuItem("Plugins/Mine"));  // opens a submenu
    EXPECT_FALSE(simhost::PickMenuItem("Plugins/Mine/Nothing"));
    EXPECT_EQ(calls.vctPicked, std::vector<std::string>{"verbose"});
    EXPECT_EQ(pressed, 1);

    // Both the menu and the item in the simulator's menu are the plugin's to release.
    EXPECT_EQ(simhost::GetCounts().menusLive, 1);
    EXPECT_EQ(simhost::GetCounts().simMenuItemsLive, 1);
    // Destroying the submenu takes its own items along but leaves the parent item in the Plugins
    // menu, which has to be removed separately.
    XPLMDestroyMenu(mine);
    EXPECT_FALSE(simhost::HasMenuItem("Plugins/Mine/Reload"));
    EXPECT_EQ(simhost::GetCounts().menusLive, 0);
    EXPECT_EQ(simhost::GetCounts().simMenuItemsLive, 1);
    XPLMRemoveMenuItem(plugins, item);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 1);  // the command handler
    // Must repeat the handler, the order flag and the refcon of the registration, as these
    // together identify it.
    XPLMUnregisterCommandHandler(command, CountPress, 1, nullptr);
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, 0);
}

TEST_F(SimPluginsMenusTest, StaleAndWrongMenuCallsAreCountedNotFollowed) {
    XPLMMenuID plugins = XPLMFindPluginsMenu();
    XPLMAppendMenuItem(plugins, "Mine", nullptr, 0);
    XPLMMenuID mine = XPLMCreateMenu("Mine", plugins, 0, nullptr, nullptr);
    XPLMDestroyMenu(mine);
    // Raised by one before each comparison, so every wrong call has to add exactly one misuse, and
    // a call that adds none or two is noticed at its own line.
    int misuses = 0;
    XPLMDestroyMenu(mine);  // twice
    EXPECT_EQ(simhost::GetCounts().apiMisuses, ++misuses);
    // A negative index tells the caller that no item was added.
    EXPECT_LT(XPLMAppendMenuItem(mine, "x", nullptr, 0), 0);
    EXPECT_EQ(simhost::GetCounts().apiMisuses, ++misuses);
    XPLMCheckMenuItem(plugins, 5, xplm_Menu_Checked);  // no such item
    EXPECT_EQ(simhost::GetCounts().apiMisuses, ++misuses);
    XPLMDestroyMenu(plugins);  // the simulator's own
    EXPECT_EQ(simhost::GetCounts().apiMisuses, ++misuses);
    EXPECT_EQ(XPLMCreateMenu("", plugins, 0, nullptr, nullptr), nullptr);  // needs a title
    EXPECT_EQ(simhost::GetCounts().apiMisuses, ++misuses);
    // Clears the misuses and the item left under Plugins, so that the final count speaks for the
    // next menu alone. That menu has no parent, and creating and destroying it must leave nothing
    // live.
    simhost::Reset();
    XPLMDestroyMenu(XPLMCreateMenu("Old", nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(simhost::GetCounts().LiveHandles(), 0);
}

TEST_F(SimPluginsMenusTest, ScheduledEditsReplaceFilesBeforeTheFrameAtTheirTime) {
    TempDir dir;
    auto target = dir.Write("pkg/Objects.tvo", "old\n");
    auto first = dir.Write("first.tvo", "first\n");
    auto second = dir.Write("second.tvo", "second\n");
    simhost::ScheduleFileEdit(0.5, target.string(), second.string());
    simhost::ScheduleFileEdit(0.2, target.string(), first.string());
    simhost::ScheduleFileEdit(0.3, target.string(), (dir.Path() / "missing").string());
    EXPECT_EQ(simhost::PendingFileEdits(), 3);

    simhost::RunFrames(2, 0.1f);  // frames start at 0.0 and 0.1
    EXPECT_EQ(ReadFile(target), "old\n");
    simhost::RunFrame(0.1f);  // starts at 0.2
    EXPECT_EQ(ReadFile(target), "first\n");
    simhost::RunFrames(3, 0.1f);  // 0.3 fails and is logged; 0.5 applies
    EXPECT_EQ(ReadFile(target), "second\n");
    EXPECT_EQ(simhost::PendingFileEdits(), 0);
    EXPECT_EQ(simhost::GetCounts().fileEdits, 2);
    EXPECT_EQ(simhost::GetCounts().fileEditFailures, 1);
    EXPECT_NE(simhost::LogText().find("simhost: edit of " + target.string() + " failed: cannot read "),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".simhost-edit"));

    // A folder that stands where the file belongs is the author's: it stays with all it holds.
    std::filesystem::remove(target);
    std::filesystem::create_directories(target / "inner");
    EXPECT_THROW(simhost::ReplaceFile(target.string(), first.string()), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(target / "inner"));
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".simhost-edit"));
}

}  // namespace
