#include "shell/ShellLayout.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

TEST(ShellLayoutTest, RegionsOfTheRow) {
    struct Case {
        const char* name;
        ShellLayout::Inputs in;
        double body, sidebarColumn, toolbarX, toolbarWidth, rightX, top, height;
    };
    const Case cases[] = {
        {"sidebar shown", {1280, 800, false, 200, 0}, 1080, 200, 200, 1080, 1280, 0, 800},
        {"sidebar folded", {1280, 800, true, 200, 0}, 1280, 0, 0, 1280, 1280, 0, 800},
        {"inspector open", {1280, 800, false, 240, 300}, 1040, 240, 240, 740, 980, 0, 800},
        {"hidden top", {1280, 800, false, 200, 0, true, 30}, 1080, 200, 200, 1080, 1280, 30, 770},
        // The drop moves the row down whole; it keeps the height the hidden top leaves it.
        {"menu bar drop", {1280, 800, false, 200, 0, true, 0, 24}, 1080, 200, 200, 1080, 1280, 24, 800},
        {"hidden top and drop", {1280, 800, false, 200, 0, true, 30, 36}, 1080, 200, 200, 1080, 1280, 66, 770},
        {"right side wider than the body", {600, 600, false, 320, 400}, 280, 320, 320, 0, 320, 0, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShellLayout out = ShellLayout::compute(c.in);
        EXPECT_EQ(out.bodyWidth, c.body);
        EXPECT_EQ(out.sidebarColumn.width(), c.sidebarColumn);
        EXPECT_EQ(out.sidebar.width(), c.in.sidebarWidth); // the sidebar keeps its width, clipped
        EXPECT_EQ(out.toolbar.x(), c.toolbarX);
        EXPECT_EQ(out.toolbar.width(), c.toolbarWidth);
        EXPECT_EQ(out.toolbar.height(), ShellLayout::toolbarHeight);
        EXPECT_EQ(out.page.width(), c.toolbarWidth);
        EXPECT_EQ(out.page.top(), c.top + 64);
        EXPECT_EQ(out.page.bottom(), c.top + c.height);
        EXPECT_EQ(out.rightSide.x(), c.rightX);
        EXPECT_EQ(out.toolbar.top(), c.top);
        EXPECT_EQ(out.sidebarColumn.height(), c.height);
    }
}

TEST(ShellLayoutTest, AFoldingSidebarStaysInPlaceClippedByItsColumn) {
    ShellLayout::Inputs in{1280, 800, true, 200};
    in.sidebarShown = 80; // on its way out
    const ShellLayout folding = ShellLayout::compute(in);
    EXPECT_EQ(folding.sidebarColumn, QRectF(0, 0, 80, 800));
    EXPECT_EQ(folding.sidebar, QRectF(0, 0, 200, 800));
    EXPECT_EQ(folding.toolbar.x(), 80);
    EXPECT_EQ(folding.bodyWidth, 1200);
    EXPECT_TRUE(folding.handle.isEmpty()); // the handle goes at once
    // Never wider than the sidebar, nor below nothing.
    in.sidebarShown = 260;
    EXPECT_EQ(ShellLayout::compute(in).sidebarColumn.width(), 200);
    in.sidebarShown = -5;
    EXPECT_EQ(ShellLayout::compute(in).sidebarColumn.width(), 0);
}

TEST(ShellLayoutTest, TheHandleStraddlesTheSidebarsEdge) {
    const ShellLayout shown = ShellLayout::compute({1280, 800, false, 200});
    EXPECT_EQ(shown.handle, QRectF(192, 0, 12, 800)); // 8 inside, 4 outside
    EXPECT_TRUE(ShellLayout::compute({1280, 800, true, 200}).handle.isEmpty());
}

TEST(ShellLayoutTest, TheBarThatComesDownInFullScreenLowersTheRows) {
    ShellLayout::Inputs in{1280, 800, false, 200};
    in.fullScreen = true;
    in.menuBarDrop = 36;
    const ShellLayout shown = ShellLayout::compute(in);
    EXPECT_EQ(shown.toolbar.top(), 36);
    EXPECT_EQ(shown.sidebarColumn.top(), 36);
    EXPECT_EQ(shown.rightSide.top(), 36);
    // Moved, not squeezed: every region keeps its height and its bottom 36 points pass under the
    // window's bottom edge while the bar is down.
    EXPECT_EQ(shown.sidebarColumn.height(), 800);
    EXPECT_EQ(shown.sidebarColumn.bottom(), 836);
    EXPECT_EQ(shown.sidebar.bottom(), 836);
    EXPECT_EQ(shown.page.bottom(), 836);
    EXPECT_EQ(shown.page.height(), 800 - ShellLayout::toolbarHeight);
    EXPECT_EQ(shown.rightSide.bottom(), 836);
    EXPECT_EQ(shown.handle.bottom(), 836);
}

TEST(ShellLayoutTest, InspectorWidthBesideThePage) {
    struct Case {
        double body, stored, shown;
    };
    const Case cases[] = {
        {1080, 280, 280}, // room enough
        {700, 280, 240},  // the body leaves 196: never below 240
        {800, 420, 296},  // the body leaves 296: the stored width waits for a wider window
        {2000, 420, 420}, {2000, 500, 420},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellLayout::inspectorShownWidth(c.body, c.stored), c.shown) << c.body;
}

} // namespace
} // namespace roza
