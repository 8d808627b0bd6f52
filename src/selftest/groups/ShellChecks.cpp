/*
 * Checks how shortcuts are read and how the main menu is laid out, through two helpers that shell
 * runs in turn. Each helper works out plain booleans from what Accelerator and MainMenu return and
 * hands them to check under a readable label. The helpers share no state, so neither needs the
 * other to have run.
 */
#include "app/MainMenu.h"
#include "prefs/Accelerator.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Walks the menus depth first and adds one "title key" text per row that has a key, so Find with
// the key "f" becomes "Find f". A row without a key adds nothing itself, but its submenu is still
// entered; the menu bar's own titles rely on that.
void gather(const QList<QAction*>& rows, std::vector<std::string>& texts) {
    for (const QAction* row : rows) {
        const std::string key = MainMenu::keyEquivalent(row);
        if (!key.empty()) texts.push_back(row->text().toStdString() + " " + key);
        if (const QMenu* submenu = row->menu()) gather(submenu->actions(), texts);
    }
}

void acceleratorChecks() {
    const auto first = Accelerator::parse("Alt+Command+A");
    const auto second = Accelerator::parse("Alt+Command+A");
    const auto third = Accelerator::parse("Alt+Command+A");
    const auto fourth = Accelerator::parse("Alt+Command+A");
    // Key code 0 is a real answer for A, so it must not be taken to mean that no key was found.
    check("Alt+Command+A reads as ⌥⌘A", first && second && *first == *second && third && third->keyCode == 0 &&
                                            fourth &&
                                            fourth->modifiers == ModifierFlags{Modifier::option, Modifier::command});

    const auto space = Accelerator::parse("Shift+Command+Space");
    check("Shift+Command+Space reads", space && space->character == " ");

    bool refused = !Accelerator::parse("A");
    if (refused) refused = !Accelerator::parse("9");
    check("a shortcut with no modifier is refused", refused);

    check("an unknown key is refused", !Accelerator::parse("Command+Banana"));
}

void menuChecks() {
    // Made for the checks only, never the window's menu bar.
    std::unique_ptr<QMenuBar> menu(MainMenu::build("Roza"));
    std::vector<std::string> titles;
    std::vector<const QMenu*> menus;
    for (const QAction* item : menu->actions()) {
        titles.push_back(item->text().toStdString());
        menus.push_back(item->menu());
    }

    const std::vector<std::string> expected = {"Roza", "File", "Edit", "View", "Go", "Window"};
    // The min keeps the range inside a bar of fewer than six menus, which then fails the
    // comparison instead of reading past the end.
    const std::vector<std::string> leading(
        titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(titles.size(), 6)));
    check("the menu bar has today's menus", leading == expected && !titles.empty() && titles.back() == "Help");

    std::vector<std::string> editItems;
    // Index 2 is Edit only while the order in expected holds.
    if (menus.size() >= 3 && menus[2])
        for (const QAction* row : menus[2]->actions()) editItems.push_back(row->text().toStdString());
    bool edit = !editItems.empty();
    for (const char* wanted : {"Cut", "Copy", "Paste", "Select All", "Move to Trash", "Find"})
        edit = edit && contains(editItems, wanted);
    check("Edit has Cut, Copy, Paste, Select All, Move to Trash, Find", edit);

    std::vector<std::string> texts;
    gather(menu->actions(), texts);
    bool shortcuts = true;
    // Extra shortcuts pass; only a missing or changed one fails.
    for (const char* wanted : {"Settings ,", "Import o", "New Board n", "Group Boards g", "Find f", "Refresh r",
                               "Sidebar b", "Back [", "Forward ]", "Keyboard Shortcuts /"})
        shortcuts = shortcuts && contains(texts, wanted);
    check("every command has today's shortcut", shortcuts);
}

} // namespace

void shell() {
    acceleratorChecks();
    menuChecks();
}

} // namespace roza::SelfTest
