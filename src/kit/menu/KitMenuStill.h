#pragma once

// The kit's sample menus and their still picture. The "Fit" sample shows every kind of row (a
// heading, rows that are on and off, a value with a flyout, shortcuts, a disabled row with a
// tooltip, a destructive row); the board sample is the card a right-click on a board opens. The
// still draws the "Fit" sample open under its button with its flyout beside it, and the board card.

#include "kit/menu/MenuEntry.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace roza {

namespace KitMenus {

// Made afresh at each call.
std::vector<MenuEntry> fitSample();
std::vector<MenuEntry> boardSample();

} // namespace KitMenus

class MenuLevel;

// One menu card drawn at rest for a still: a level of `entries` at depth 0, 216 to 300 points wide,
// its frame at the origin with the level's width and laid-out height, shown. Nothing in it acts.
class KitMenuCard : public QWidget {
public:
    explicit KitMenuCard(std::vector<MenuEntry> entries, QWidget* parent = nullptr);
    const MenuLevel& level() const { return *level_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<MenuLevel> level_;
};

class KitMenuStill : public QWidget {
public:
    static constexpr double stillWidth = 900;
    static constexpr double stillHeight = 470;
    explicit KitMenuStill(QWidget* parent = nullptr);
};

} // namespace roza
