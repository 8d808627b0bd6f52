#include "selftest/probes/MotionCheck.h"
#include "library/ItemList.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <set>

namespace roza {
namespace {

LibraryItem item(const char* id, const char* kind) {
    LibraryItem out;
    out.id = id;
    out.kind = kind;
    return out;
}

TEST(MotionCheckTest, PicksTheFirstPictureElseTheFirstItem) {
    EXPECT_EQ(MotionCheck::pickItem(ItemList{item("a", "font"), item("b", "link"), item("c", "image")}), "c");
    EXPECT_EQ(MotionCheck::pickItem(ItemList{item("a", "font"), item("b", "video")}), "a");
    EXPECT_EQ(MotionCheck::pickItem(ItemList{}), std::nullopt);
}

TEST(MotionCheckTest, BusyStretchesTouchingTheActCountWhole) {
    const std::vector<BusyMeter::Stretch> stretches{{9.0, 500},  // 9.0 to 9.5: before
                                                    {9.8, 400},  // 9.8 to 10.2: began before, ended inside: whole
                                                    {10.5, 20},  // inside
                                                    {10.9, 300}, // began inside, ends after: whole
                                                    {11.01, 5}}; // after
    EXPECT_DOUBLE_EQ(MotionCheck::busyMs(stretches, 10.0, 11.0), 720);
    EXPECT_DOUBLE_EQ(MotionCheck::busyMs(stretches, 20.0, 21.0), 0);
    EXPECT_EQ(MotionCheck::busyText(720.4, {48, 2, 49.6}),
              " \u00b7 main thread 720 ms \u00b7 missed 2 of 50 (worst 50 ms)");
    EXPECT_EQ(MotionCheck::busyText(0, {}), " \u00b7 main thread 0 ms \u00b7 missed 0 of 0 (worst 0 ms)");
}

TEST(MotionCheckTest, TableHasItsHeaderAndEndsWithALineFeed) {
    EXPECT_EQ(MotionCheck::table({"Menu open\t40\t50\t0\t17\t33\t50\t60\t0"}),
              "animation\tframes\tfps\tstarts ms\thalf ms\t95% ms\tsettled ms\tbiggest frame %\tback %\n"
              "Menu open\t40\t50\t0\t17\t33\t50\t60\t0\n");
}

// Without a window, an item or anything open, every scene but the two that always show something has
// nothing to start and says so: its film is not held on for a change that cannot come.
TEST(MotionCheckTest, ScenesWithNothingToActOnSaySo) {
    qtApp();
    const std::set<std::string> alwaysAct{"Toast in", "What's New open"};
    const auto all = MotionCheck::scenes(QPointer<MainWindow>(), std::make_shared<MotionCheck::Held>(), std::nullopt);
    ASSERT_EQ(all.size(), 25u);
    for (const MotionCheck::Scene& scene : all)
        if (!alwaysAct.count(scene.name)) {
            EXPECT_FALSE(scene.act()) << scene.name;
        }
}

TEST(MotionCheckTest, SpotsAcrossTheWindow) {
    const QRect window(100, 50, 1280, 800);
    EXPECT_EQ(MotionCheck::tooltipSpot(window), QRectF(700, 170, 80, 28));
    EXPECT_EQ(MotionCheck::menuPoint(window), QPointF(620, 190));
}

} // namespace
} // namespace roza
