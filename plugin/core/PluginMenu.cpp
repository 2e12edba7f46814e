/*
 * Builds the submenu and keeps its check mark in step with PREF_bDebug. The reload item goes
 * straight to its command, while a click on the check item arrives in Handler. Create hands over
 * this object's address as the menu ref, so the object must stay in place until Destroy.
 */
#include "core/PluginMenu.h"

#include "common/Logging.h"
#include "core/CallbackGuard.h"
#include "core/PluginPrefs.h"

namespace {
// The item ref that tells the handler which item was picked; the only item with a handler.
char chrVerboseItem = 'v';
}  // namespace

PluginMenu::~PluginMenu() {
    Destroy();
}

void PluginMenu::Create(XPLMCommandRef cmdReload) {
    if (IsCreated()) {
        return;
    }
    // The item comes first because the submenu is attached to its index.
    XPLMMenuID menuPlugins = XPLMFindPluginsMenu();
    intPluginsItem = XPLMAppendMenuItem(menuPlugins, "Tarvelo", nullptr, 0);
    if (intPluginsItem < 0) {
        return;
    }
    menuTarvelo = XPLMCreateMenu("Tarvelo", menuPlugins, intPluginsItem, Handler, this);
    if (menuTarvelo == nullptr) {
        // Takes the item back, so that no entry without a submenu stays behind.
        XPLMRemoveMenuItem(menuPlugins, intPluginsItem);
        intPluginsItem = -1;
        return;
    }
    // Without a command this item is left out and the next one moves up, which is why the index of
    // the check item is stored.
    if (cmdReload != nullptr) {
        XPLMAppendMenuItemWithCommand(menuTarvelo, "Reload scenery", cmdReload);
    }
    intVerboseItem = XPLMAppendMenuItem(menuTarvelo, "Verbose log", &chrVerboseItem, 0);
    ShowVerbose();
}

void PluginMenu::Destroy() {
    // Released in reverse order of creation; the reset fields make a second call harmless.
    if (menuTarvelo != nullptr) {
        XPLMDestroyMenu(menuTarvelo);
        menuTarvelo = nullptr;
    }
    if (intPluginsItem >= 0) {
        XPLMRemoveMenuItem(XPLMFindPluginsMenu(), intPluginsItem);
        intPluginsItem = -1;
    }
    intVerboseItem = -1;
}

void PluginMenu::ShowVerbose() {
    if (menuTarvelo != nullptr && intVerboseItem >= 0) {
        XPLMCheckMenuItem(menuTarvelo, intVerboseItem, PREF_bDebug ? xplm_Menu_Checked : xplm_Menu_Unchecked);
    }
}

void PluginMenu::Handler(void* ptrMenuRef, void* ptrItemRef) {
    GuardedCall(
        [ptrMenuRef, ptrItemRef] {
            // The item is recognised by the address of chrVerboseItem, not by its value.
            if (ptrMenuRef == nullptr || ptrItemRef != &chrVerboseItem) {
                return;
            }
            PREF_bDebug = !PREF_bDebug;
            static_cast<PluginMenu*>(ptrMenuRef)->ShowVerbose();
            Logger.Info(PREF_bDebug ? "Verbose log on" : "Verbose log off");
        },
        [](const char* chrWhat) { LogCaughtError("the Tarvelo menu", chrWhat); });
}
