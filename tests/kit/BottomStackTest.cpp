/*
 * Asks the shared BottomStack for the floor of something floating, with a bar and a pill
 * registered beneath it and shown or hidden case by case. Each case builds its own window, and a
 * second window checks that the answer depends on where the asking widget lives.
 */
#include "kit/BottomStack.h"

#include "support/QtApp.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

// The lowest a notice or quick look's caption may reach over a 800 × 600 content, beside a selection
// bar and a view pill standing at its bottom.
TEST(BottomStack, WhatFloatsStaysClearOfWhatStandsBelowIt) {
    qtApp();
    struct Case {
        const char* name;
        bool barShown, pillShown;
        BottomStack::Floating what;
        double floor;
    } cases[] = {
        {"a notice over nothing", false, false, BottomStack::Floating::notice, 576},
        {"a notice above the bar", true, false, BottomStack::Floating::notice, 532},
        {"a notice above the pill", false, true, BottomStack::Floating::notice, 544},
        {"a notice above the higher of both", true, true, BottomStack::Floating::notice, 532},
        {"the caption over nothing", false, false, BottomStack::Floating::quickLookCaption, 576},
        {"the caption above the pill", false, true, BottomStack::Floating::quickLookCaption, 544},
        {"the caption above the higher of both", true, true, BottomStack::Floating::quickLookCaption, 532},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(800, 600);
        auto* over = new QWidget(&window);
        over->setGeometry(0, 0, 800, 600);
        auto* bar = new QWidget(&window);
        bar->setGeometry(300, 540, 200, 44);
        auto* pill = new QWidget(&window);
        pill->setGeometry(360, 552, 80, 36);
        // Both are registered in each case, so a hidden one must be left out because of its
        // visibility.
        BottomStack::shared().stand(bar, BottomStack::Standing::selectionBar);
        BottomStack::shared().stand(pill, BottomStack::Standing::viewPill);
        bar->setVisible(c.barShown);
        pill->setVisible(c.pillShown);
        // A child widget's isVisible() is true only once its window is shown, so this comes before
        // asking for the floor.
        window.show();
        // The 576 passed in comes back when nothing shown stands below. The bar's top at 540 gives
        // 532 and the pill's at 552 gives 544, so 8 points stay clear; with both shown the smaller
        // floor wins.
        EXPECT_DOUBLE_EQ(BottomStack::shared().floor(over, c.what, 576), c.floor) << c.name;
        // What stands in another window keeps nothing clear here.
        QWidget other;
        other.resize(800, 600);
        other.show();
        EXPECT_DOUBLE_EQ(BottomStack::shared().floor(&other, c.what, 576), 576) << c.name;
    }
}

} // namespace
} // namespace roza
