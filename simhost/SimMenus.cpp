// Menus: the simulator's Plugins menu, menus and items a plugin adds, check marks, and picking an item.
//
// A menu the plugin creates is a handle it must destroy, and an item it appends to the simulator's own menu
// stays there until it removes it: both are counted, so that a plugin that leaves either behind at stop
// shows as a leak.
#include <string>
#include <vector>

#include "simhost/SimState.h"

namespace simhost {
namespace detail {

namespace {

constexpr std::uint32_t kPluginsMenu = 0;

MenuEntry* LiveMenu(XPLMMenuID id, std::uint32_t& index) {
    State& s = St();
    if (!DecodeHandle(id, HandleKind::Menu, s.dqMenus.size(), index) || !s.dqMenus[index].bLive) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    return &s.dqMenus[index];
}

MenuItemEntry* LiveItem(XPLMMenuID id, int item) {
    std::uint32_t index = 0;
    MenuEntry* menu = LiveMenu(id, index);
    if (menu == nullptr) {
        return nullptr;
    }
    if (item < 0 || static_cast<std::size_t>(item) >= menu->vctItems.size()) {
        ++St().counts.apiMisuses;
        return nullptr;
    }
    return &menu->vctItems[static_cast<std::size_t>(item)];
}

int AppendItem(XPLMMenuID id, MenuItemEntry item) {
    std::uint32_t index = 0;
    MenuEntry* menu = LiveMenu(id, index);
    if (menu == nullptr) {
        return -1;
    }
    menu->vctItems.push_back(std::move(item));
    if (menu->bSimOwned) {
        ++St().counts.simMenuItemsLive;
    }
    return static_cast<int>(menu->vctItems.size()) - 1;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Follows "Plugins/A/B": the menu that holds the last item, and that item's index. The last part may also
// name nothing (bWantMenu), for the menu at the path itself.
bool FindByPath(const std::string& path, bool bWantMenu, std::uint32_t& menuIndex, std::size_t& itemIndex) {
    const State& s = St();
    std::vector<std::string> parts = SplitPath(path);
    if (parts.empty() || parts[0] != "Plugins") {
        return false;
    }
    menuIndex = kPluginsMenu;
    const std::size_t itemParts = parts.size() - 1;
    for (std::size_t p = 1; p <= itemParts; ++p) {
        const std::vector<MenuItemEntry>& items = s.dqMenus[menuIndex].vctItems;
        bool bFound = false;
        for (std::size_t i = 0; i < items.size() && !bFound; ++i) {
            if (items[i].strName == parts[p]) {
                itemIndex = i;
                bFound = true;
            }
        }
        if (!bFound) {
            return false;
        }
        const bool bLast = p == itemParts;
        if (bLast && !bWantMenu) {
            return true;
        }
        if (!items[itemIndex].bHasSubmenu) {
            return false;
        }
        menuIndex = items[itemIndex].ulSubmenu;
    }
    return bWantMenu;
}

void UnlinkFromParent(const MenuEntry& menu, std::uint32_t index) {
    if (!menu.bHasParent) {
        return;
    }
    for (MenuItemEntry& item : St().dqMenus[menu.ulParent].vctItems) {
        if (item.bHasSubmenu && item.ulSubmenu == index) {
            item.bHasSubmenu = false;
        }
    }
}

}  // namespace

void InstallSimMenus() {
    MenuEntry plugins;
    plugins.strName = "Plugins";
    plugins.bSimOwned = true;
    St().dqMenus.push_back(std::move(plugins));
}

}  // namespace detail

bool PickMenuItem(const std::string& path) {
    using namespace detail;
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    if (!FindByPath(path, false, menuIndex, itemIndex)) {
        return false;
    }
    // Copies: the handler may change the menus while it runs.
    const MenuItemEntry item = St().dqMenus[menuIndex].vctItems[itemIndex];
    const MenuEntry& menu = St().dqMenus[menuIndex];
    if (item.bHasSubmenu) {
        return false;
    }
    if (item.bHasCommand) {
        return PressCommand(St().dqCommands[item.ulCommand].strName);
    }
    XPLMMenuHandler_f handler = menu.fnHandler;
    void* menuRef = menu.pMenuRef;
    if (handler != nullptr) {
        try {
            handler(menuRef, item.pItemRef);
        } catch (...) {
            ReportCallbackException("menu handler");
        }
    }
    return true;
}

bool HasMenuItem(const std::string& path) {
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    return detail::FindByPath(path, false, menuIndex, itemIndex);
}

XPLMMenuCheck MenuItemCheck(const std::string& path) {
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    if (!detail::FindByPath(path, false, menuIndex, itemIndex)) {
        return xplm_Menu_NoCheck;
    }
    return detail::St().dqMenus[menuIndex].vctItems[itemIndex].intCheck;
}

std::vector<std::string> MenuItems(const std::string& path) {
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    std::vector<std::string> names;
    if (!detail::FindByPath(path, true, menuIndex, itemIndex)) {
        return names;
    }
    for (const detail::MenuItemEntry& item : detail::St().dqMenus[menuIndex].vctItems) {
        names.push_back(item.strName);
    }
    return names;
}

}  // namespace simhost

XPLM_API XPLMMenuID XPLMFindPluginsMenu(void) {
    using namespace simhost::detail;
    St();  // the Plugins menu exists before the first Reset too
    return MakeHandle(HandleKind::Menu, 0);
}

XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef) {
    using namespace simhost::detail;
    State& s = St();
    // The simulator asks for a title even for a submenu, whose title is never shown.
    if (inName == nullptr || inName[0] == '\0') {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    try {
        MenuEntry menu;
        menu.strName = inName;
        menu.fnHandler = inHandler;
        menu.pMenuRef = inMenuRef;
        const auto index = static_cast<std::uint32_t>(s.dqMenus.size());
        if (inParentMenu != nullptr) {
            MenuItemEntry* parentItem = LiveItem(inParentMenu, inParentItem);
            if (parentItem == nullptr || parentItem->bHasSubmenu || parentItem->bHasCommand) {
                if (parentItem != nullptr) {
                    ++s.counts.apiMisuses;  // the item already opens a submenu or runs a command
                }
                return nullptr;
            }
            std::uint32_t parentIndex = 0;
            DecodeHandle(inParentMenu, HandleKind::Menu, s.dqMenus.size(), parentIndex);
            menu.bHasParent = true;
            menu.ulParent = parentIndex;
            parentItem->bHasSubmenu = true;
            parentItem->ulSubmenu = index;
        }
        s.dqMenus.push_back(std::move(menu));
        ++s.counts.menusLive;
        ++s.counts.menusCreated;
        return MakeHandle(HandleKind::Menu, index);
    } catch (...) {
        return nullptr;
    }
}

XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t index = 0;
    MenuEntry* menu = LiveMenu(inMenuID, index);
    if (menu == nullptr) {
        return;
    }
    if (menu->bSimOwned) {
        ++s.counts.apiMisuses;
        return;
    }
    UnlinkFromParent(*menu, index);
    menu->bLive = false;
    menu->vctItems.clear();
    --s.counts.menusLive;
}

XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef, int) {
    using namespace simhost::detail;
    if (inItemName == nullptr) {
        ++St().counts.apiMisuses;
        return -1;
    }
    try {
        MenuItemEntry item;
        item.strName = inItemName;
        item.pItemRef = inItemRef;
        return AppendItem(inMenu, std::move(item));
    } catch (...) {
        return -1;
    }
}

XPLM_API int XPLMAppendMenuItemWithCommand(XPLMMenuID inMenu, const char* inItemName,
                                           XPLMCommandRef inCommandToExecute) {
    using namespace simhost::detail;
    State& s = St();
    std::uint32_t command = 0;
    if (inItemName == nullptr ||
        !DecodeHandle(inCommandToExecute, HandleKind::Command, s.dqCommands.size(), command)) {
        ++s.counts.apiMisuses;
        return -1;
    }
    try {
        MenuItemEntry item;
        item.strName = inItemName;
        item.bHasCommand = true;
        item.ulCommand = command;
        return AppendItem(inMenu, std::move(item));
    } catch (...) {
        return -1;
    }
}

XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int index, XPLMMenuCheck inCheck) {
    using namespace simhost::detail;
    MenuItemEntry* item = LiveItem(inMenu, index);
    if (item == nullptr) {
        return;
    }
    if (inCheck < xplm_Menu_NoCheck || inCheck > xplm_Menu_Checked) {
        ++St().counts.apiMisuses;
        return;
    }
    item->intCheck = inCheck;
}

XPLM_API void XPLMCheckMenuItemState(XPLMMenuID inMenu, int index, XPLMMenuCheck* outCheck) {
    using namespace simhost::detail;
    MenuItemEntry* item = LiveItem(inMenu, index);
    if (outCheck == nullptr) {
        ++St().counts.apiMisuses;
        return;
    }
    *outCheck = item == nullptr ? xplm_Menu_NoCheck : item->intCheck;
}

XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex) {
    using namespace simhost::detail;
    State& s = St();
    MenuItemEntry* item = LiveItem(inMenu, inIndex);
    if (item == nullptr) {
        return;
    }
    std::uint32_t index = 0;
    DecodeHandle(inMenu, HandleKind::Menu, s.dqMenus.size(), index);
    MenuEntry& menu = s.dqMenus[index];
    // A submenu hanging from the item stays a live menu of its own: the plugin still has to destroy it.
    if (item->bHasSubmenu) {
        s.dqMenus[item->ulSubmenu].bHasParent = false;
    }
    menu.vctItems.erase(menu.vctItems.begin() + inIndex);
    if (menu.bSimOwned) {
        --s.counts.simMenuItemsLive;
    }
}
