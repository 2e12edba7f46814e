#include "core/PluginMenu.h"

#include "anim/AircraftAvoidance.h"
#include "common/Logging.h"
#include "core/CallbackGuard.h"
#include "core/PluginPrefs.h"

namespace {
// The item refs that tell the handler which item was picked.
char chrVerboseItem = 'v';
char chrAvoidItem = 'a';
}  // namespace

PluginMenu::~PluginMenu() {
    Destroy();
}

void PluginMenu::Create(XPLMCommandRef cmdReload) {
    if (IsCreated()) {
        return;
    }
    XPLMMenuID menuPlugins = XPLMFindPluginsMenu();
    intPluginsItem = XPLMAppendMenuItem(menuPlugins, "Tarvelo", nullptr, 0);
    if (intPluginsItem < 0) {
        return;
    }
    menuTarvelo = XPLMCreateMenu("Tarvelo", menuPlugins, intPluginsItem, Handler, this);
    if (menuTarvelo == nullptr) {
        XPLMRemoveMenuItem(menuPlugins, intPluginsItem);
        intPluginsItem = -1;
        return;
    }
    if (cmdReload != nullptr) {
        XPLMAppendMenuItemWithCommand(menuTarvelo, "Reload scenery", cmdReload);
    }
    intVerboseItem = XPLMAppendMenuItem(menuTarvelo, "Verbose log", &chrVerboseItem, 0);
    intAvoidItem = XPLMAppendMenuItem(menuTarvelo, "Stop for my aircraft", &chrAvoidItem, 0);
    ShowVerbose();
    ShowAvoid();
}

void PluginMenu::Destroy() {
    if (menuTarvelo != nullptr) {
        XPLMDestroyMenu(menuTarvelo);
        menuTarvelo = nullptr;
    }
    if (intPluginsItem >= 0) {
        XPLMRemoveMenuItem(XPLMFindPluginsMenu(), intPluginsItem);
        intPluginsItem = -1;
    }
    intVerboseItem = -1;
    intAvoidItem = -1;
}

void PluginMenu::ShowVerbose() {
    if (menuTarvelo != nullptr && intVerboseItem >= 0) {
        XPLMCheckMenuItem(menuTarvelo, intVerboseItem, PREF_bDebug ? xplm_Menu_Checked : xplm_Menu_Unchecked);
    }
}

void PluginMenu::ShowAvoid() {
    if (menuTarvelo != nullptr && intAvoidItem >= 0) {
        XPLMCheckMenuItem(menuTarvelo, intAvoidItem, PREF_bAvoid ? xplm_Menu_Checked : xplm_Menu_Unchecked);
    }
}

void PluginMenu::Handler(void* ptrMenuRef, void* ptrItemRef) {
    GuardedCall(
        [ptrMenuRef, ptrItemRef] {
            if (ptrMenuRef == nullptr) {
                return;
            }
            PluginMenu& menu = *static_cast<PluginMenu*>(ptrMenuRef);
            if (ptrItemRef == &chrVerboseItem) {
                PREF_bDebug = !PREF_bDebug;
                menu.ShowVerbose();
                Logger.Info(PREF_bDebug ? "Verbose log on" : "Verbose log off");
            } else if (ptrItemRef == &chrAvoidItem) {
                // For this session, over Prefs.tvo; a package whose Init.tvo says AVOID keeps its own say.
                PREF_bAvoid = !PREF_bAvoid;
                menu.ShowAvoid();
                Logger.Info(PREF_bAvoid ? "Traffic stops for the user's aircraft"
                                        : "Traffic does not stop for the user's aircraft");
            }
        },
        [](const char* chrWhat) { LogCaughtError("the Tarvelo menu", chrWhat); });
}
