#include "UI/Sidebar/SidebarState.h"

namespace roza {

// The sidebar's menus. Until their rows are built an empty list stands for each: a right click on
// the place swallows the click and opens nothing.
std::vector<MenuEntry> SidebarState::addMenu() { return {}; }
std::vector<MenuEntry> SidebarState::addBoardMenu() { return {}; }
std::vector<MenuEntry> SidebarState::boardMenu(const std::string&) { return {}; }
std::vector<MenuEntry> SidebarState::groupMenu(const std::string&) { return {}; }

} // namespace roza
