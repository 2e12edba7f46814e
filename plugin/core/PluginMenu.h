// The plugin's submenu under the simulator's Plugins menu: "Reload scenery" runs the reload command, and
// "Verbose log" is a check item that turns Verbose log lines on and off at run time, as the DEBUG
// preference does at start, and "Stop for my aircraft" is a check item that switches traffic stopping for
// the user's aircraft for the session, over the AVOID preference.
//
// Both the submenu and its item in the Plugins menu belong to this object: Create acquires them, Destroy
// (or the destructor) releases them, so a menu never outlives the enabled plugin.
#pragma once

#include "core/XPLMInterface.h"

class PluginMenu {
  public:
    PluginMenu() = default;
    ~PluginMenu();
    PluginMenu(const PluginMenu&) = delete;
    PluginMenu& operator=(const PluginMenu&) = delete;

    // cmdReload is the command that the "Reload scenery" item runs.
    void Create(XPLMCommandRef cmdReload);
    void Destroy();
    bool IsCreated() const { return menuTarvelo != nullptr; }
    // Sets the check mark from the current Verbose setting.
    void ShowVerbose();
    // Sets the check mark of "Stop for my aircraft" from the plugin-wide switch.
    void ShowAvoid();

  private:
    static void Handler(void* ptrMenuRef, void* ptrItemRef);

    XPLMMenuID menuTarvelo = nullptr;
    int intPluginsItem = -1;  // our item in the Plugins menu
    int intVerboseItem = -1;
    int intAvoidItem = -1;
};
