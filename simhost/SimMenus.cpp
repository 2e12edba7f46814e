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

// Index of the Plugins menu in dqMenus; it holds only because InstallSimMenus adds that menu
// first.
constexpr std::uint32_t kPluginsMenu = 0;

// A destroyed menu keeps its slot in dqMenus, so its old handle still decodes and bLive is what
// rejects it. Failure counts one misuse; on success ulIndex is the menu's slot.
MenuEntry* LiveMenu(XPLMMenuID id, std::uint32_t& ulIndex) {
    State& s = St();
    if (!DecodeHandle(id, HandleKind::Menu, s.dqMenus.size(), ulIndex) || !s.dqMenus[ulIndex].bLive) {
        ++s.counts.apiMisuses;
        return nullptr;
    }
    return &s.dqMenus[ulIndex];
}

// A bad menu is already counted by LiveMenu, so only a bad item index is counted here. The pointer
// goes into the menu's item vector: appending to or erasing from that menu can invalidate it.
MenuItemEntry* LiveItem(XPLMMenuID id, int intItem) {
    std::uint32_t index = 0;
    MenuEntry* menu = LiveMenu(id, index);
    if (menu == nullptr) {
        return nullptr;
    }
    if (intItem < 0 || static_cast<std::size_t>(intItem) >= menu->vctItems.size()) {
        ++St().counts.apiMisuses;
        return nullptr;
    }
    return &menu->vctItems[static_cast<std::size_t>(intItem)];
}

// Returns the new item's position, which is the index the plugin passes back later: the third item
// gives 2. A bad menu gives -1, and LiveMenu has counted it.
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

// Empty parts are kept: "Plugins/" gives "Plugins" and "", and an empty path gives one empty part.
// The <= in the loop is what yields that last empty part. Since every slash splits, an item whose
// name contains one cannot be reached by path.
std::vector<std::string> SplitPath(const std::string& strPath) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= strPath.size()) {
        std::size_t slash = strPath.find('/', start);
        if (slash == std::string::npos) {
            slash = strPath.size();
        }
        parts.push_back(strPath.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Follows "Plugins/A/B": the menu that holds the last item, and that item's index. The last part may also
// name nothing (bWantMenu), for the menu at the path itself.
bool FindByPath(const std::string& strPath, bool bWantMenu, std::uint32_t& ulMenuIndex,
                std::size_t& ulItemIndex) {
    const State& s = St();
    std::vector<std::string> parts = SplitPath(strPath);
    if (parts.empty() || parts[0] != "Plugins") {
        return false;
    }
    ulMenuIndex = kPluginsMenu;
    const std::size_t itemParts = parts.size() - 1;
    // For "Plugins/A/B" without bWantMenu, the first pass finds A and steps into its submenu, and
    // the second finds B and returns with that submenu's index and B's position. With bWantMenu
    // the last part is entered as well, so B must open a submenu.
    for (std::size_t p = 1; p <= itemParts; ++p) {
        const std::vector<MenuItemEntry>& items = s.dqMenus[ulMenuIndex].vctItems;
        bool bFound = false;
        // Names need not be unique within a menu; the first match wins.
        for (std::size_t i = 0; i < items.size() && !bFound; ++i) {
            if (items[i].strName == parts[p]) {
                ulItemIndex = i;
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
        if (!items[ulItemIndex].bHasSubmenu) {
            return false;
        }
        ulMenuIndex = items[ulItemIndex].ulSubmenu;
    }
    // Reached once every part has been entered, or at once for plain "Plugins", which names a menu
    // but no item.
    return bWantMenu;
}

// Clears the link in the parent's item, so that an item with bHasSubmenu set never points to a
// destroyed menu and can be given a new submenu. If the parent was destroyed first, its item list
// is empty and nothing is found.
void UnlinkFromParent(const MenuEntry& menu, std::uint32_t ulIndex) {
    if (!menu.bHasParent) {
        return;
    }
    for (MenuItemEntry& item : St().dqMenus[menu.ulParent].vctItems) {
        if (item.bHasSubmenu && item.ulSubmenu == ulIndex) {
            item.bHasSubmenu = false;
        }
    }
}

}  // namespace

// Must run while dqMenus is empty, since the Plugins menu has to land at index 0.
void InstallSimMenus() {
    MenuEntry plugins;
    plugins.strName = "Plugins";
    plugins.bSimOwned = true;
    St().dqMenus.push_back(std::move(plugins));
}

}  // namespace detail

bool PickMenuItem(const std::string& strPath) {
    using namespace detail;
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    if (!FindByPath(strPath, false, menuIndex, itemIndex)) {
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
        PluginScope scope(menu.intOwner);
        try {
            handler(menuRef, item.pItemRef);
        } catch (...) {
            ReportCallbackException("menu handler");
        }
    }
    return true;
}

bool HasMenuItem(const std::string& strPath) {
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    return detail::FindByPath(strPath, false, menuIndex, itemIndex);
}

// A missing item also reads as unchecked; HasMenuItem tells the two apart.
XPLMMenuCheck MenuItemCheck(const std::string& strPath) {
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    if (!detail::FindByPath(strPath, false, menuIndex, itemIndex)) {
        return xplm_Menu_NoCheck;
    }
    return detail::St().dqMenus[menuIndex].vctItems[itemIndex].intCheck;
}

// The path names a menu here, so "Plugins" lists the top level. An unknown path and an empty menu
// both give an empty list.
std::vector<std::string> MenuItems(const std::string& strPath) {
    std::uint32_t menuIndex = 0;
    std::size_t itemIndex = 0;
    std::vector<std::string> names;
    if (!detail::FindByPath(strPath, true, menuIndex, itemIndex)) {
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
        menu.intOwner = CallingPlugin();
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
    // The slot stays, marked dead, because handles and parent links refer to menus by index.
    // Submenus of this menu stay live and need their own destroy call.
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

XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int intIndex, XPLMMenuCheck inCheck) {
    using namespace simhost::detail;
    MenuItemEntry* item = LiveItem(inMenu, intIndex);
    if (item == nullptr) {
        return;
    }
    if (inCheck < xplm_Menu_NoCheck || inCheck > xplm_Menu_Checked) {
        ++St().counts.apiMisuses;
        return;
    }
    item->intCheck = inCheck;
}

XPLM_API void XPLMCheckMenuItemState(XPLMMenuID inMenu, int intIndex, XPLMMenuCheck* outCheck) {
    using namespace simhost::detail;
    // Looked up before outCheck is tested, so a bad item is counted even when there is nowhere to
    // write the answer.
    MenuItemEntry* item = LiveItem(inMenu, intIndex);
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
        // Must come before the erase, which invalidates item. With the parent link gone,
        // destroying the submenu later does not search this menu.
        s.dqMenus[item->ulSubmenu].bHasParent = false;
    }
    // Later items move down by one: removing item 1 of A, B and C leaves C at index 1, so indices
    // the plugin kept for them no longer fit.
    menu.vctItems.erase(menu.vctItems.begin() + inIndex);
    if (menu.bSimOwned) {
        --s.counts.simMenuItemsLive;
    }
}
