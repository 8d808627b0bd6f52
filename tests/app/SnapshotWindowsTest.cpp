/*
 * Pins how a ROZA_SNAPSHOT_WINDOW name picks its snapshot run, that dispatch stays silent when no
 * picture path is given, and the exact texts of the token sheet. Most checks call rowFor with a
 * name and, where it matters, a flag saying that a toolbar variable is set, then compare the Row
 * that comes back. The dispatch test is the one that changes shared state: it swaps the
 * restoreFlowRun hook for a counter and has to put it back.
 */
#include "app/SnapshotWindows.h"
#include "kit/design/Spring.h"
#include "kit/TokenSheet.h"

#include "support/QtApp.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

// Without a picture path nothing runs, a scripted check included: it is a snapshot run only when
// ROZA_SNAPSHOT names where its pictures go.
TEST(SnapshotWindowsTest, NothingRunsWithoutAPicturePath) {
    // Qt needs its application object before a QWidget is constructed, so this call stays first.
    qtApp();
    QWidget window;
    // The hook outlives this test, so the installed one is kept here. The counter below captures
    // the local runs by reference; left in place, it would refer to a variable that is gone once
    // the test returns.
    const auto installed = SnapshotWindows::restoreFlowRun;
    int runs = 0;
    SnapshotWindows::restoreFlowRun = [&](QWidget*, AppModel&, const QString&, const EnvironmentTable&) { ++runs; };
    for (const char* name : {"restore-flow", "drop-clip", "backup-flow"}) {
        // GoogleTest allows one stdout capture at a time, so each pass must end its own with
        // GetCapturedStdout before the next begins.
        testing::internal::CaptureStdout();
        // The table names a window but has no ROZA_SNAPSHOT entry, which is the condition under
        // test.
        SnapshotWindows::dispatch(&window, EnvironmentTable{{"ROZA_SNAPSHOT_WINDOW", name}});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
    }
    // The checks in the loop are EXPECT, not ASSERT, so a failed one still reaches this restore.
    SnapshotWindows::restoreFlowRun = installed;
    EXPECT_EQ(runs, 0);
}

TEST(SnapshotWindowsTest, RowsByName) {
    using SnapshotWindows::Row;
    EXPECT_EQ(SnapshotWindows::rowFor("tokens"), Row::tokens);
    EXPECT_EQ(SnapshotWindows::rowFor("backup-flow"), Row::backupFlow);
    EXPECT_EQ(SnapshotWindows::rowFor("library-switch"), Row::librarySwitch);
    // The flag is set here, yet the names stay with the screens row, so that row is decided before
    // the toolbar one.
    for (const char* screen : {"screen-update-clicks", "chat-history-search", "screen-welcome"})
        EXPECT_EQ(SnapshotWindows::rowFor(screen, true), Row::screens) << screen;
    EXPECT_EQ(SnapshotWindows::rowFor("board-clicks"), Row::boardClicks);
    EXPECT_EQ(SnapshotWindows::rowFor("grid-drag"), Row::gridDrag);
    EXPECT_EQ(SnapshotWindows::rowFor("fullscreen-check"), Row::fullScreenCheck);
    EXPECT_EQ(SnapshotWindows::rowFor("fullscreen-buttons"), Row::fullScreenButtons);
    EXPECT_EQ(SnapshotWindows::rowFor("motion-check"), Row::motionCheck);
    EXPECT_EQ(SnapshotWindows::rowFor("restore-flow"), Row::restoreFlow);
    EXPECT_EQ(SnapshotWindows::rowFor("not-answering"), Row::notAnswering);
    for (const char* dialog : {"boardimport-url", "boardimport-name-error", "boardimport-progress"})
        EXPECT_EQ(SnapshotWindows::rowFor(dialog), Row::boardImport) << dialog;
    // The match is on the beginning alone: "settingsx" counts although no hyphen follows.
    for (const char* settings : {"settings", "settings-capture-states", "settings-", "settingsx"})
        EXPECT_EQ(SnapshotWindows::rowFor(settings), Row::settings) << settings;
    EXPECT_EQ(SnapshotWindows::rowFor("icons"), Row::icons);
    EXPECT_EQ(SnapshotWindows::rowFor("keep-on-mac"), Row::keepOnMac);
    EXPECT_EQ(SnapshotWindows::rowFor("drop-live"), Row::dropLive);
    EXPECT_EQ(SnapshotWindows::rowFor("shelf-probe"), Row::shelfProbe);
    EXPECT_EQ(SnapshotWindows::rowFor("shelf-motion"), Row::shelfMotion);
    // Nothing has to follow the hyphen for the name to count.
    for (const char* probe : {"sidebar-library", "sidebar-add", "sidebar-cards", "sidebar-board", "sidebar-"})
        EXPECT_EQ(SnapshotWindows::rowFor(probe), Row::sidebar) << probe;
    EXPECT_EQ(SnapshotWindows::rowFor("notch-sheet"), Row::notchSheet);
    EXPECT_EQ(SnapshotWindows::rowFor("notice-shot"), Row::noticeShot);
    EXPECT_EQ(SnapshotWindows::rowFor("drop-box-sheet"), Row::dropBoxSheet);
    EXPECT_EQ(SnapshotWindows::rowFor("drop-overlay"), Row::dropOverlay);
    EXPECT_EQ(SnapshotWindows::rowFor("drop-clip"), Row::dropClip);
    EXPECT_EQ(SnapshotWindows::rowFor("shelf-sheet"), Row::shelfSheet);
    // Every name no other row takes, an absent one included, is the plain window snapshot.
    for (const char* other :
         {"Tokens", "tokens ", "", "Kit-menu", " kit", "main", "window", "grid-drag ", "fullscreen-check ",
          "Fullscreen-check", "motion-check ", "Motion-check", "restore-flow-x", "Restore-flow"})
        EXPECT_EQ(SnapshotWindows::rowFor(other), Row::window) << other;
    EXPECT_EQ(SnapshotWindows::rowFor("window", true), Row::toolbar); // a toolbar variable takes the run
    // Without the flag these names reach the toolbar row by themselves, "panel-kept" included,
    // which lacks the shared beginning.
    for (const char* still :
         {"toolbar", "toolbar-sort", "toolbar-add", "toolbar-filter", "toolbar-keys", "toolbar-clicks", "panel-kept"})
        EXPECT_EQ(SnapshotWindows::rowFor(still), Row::toolbar) << still;
    EXPECT_EQ(SnapshotWindows::rowFor("tokens", true), Row::tokens);
    // Every name that begins with "kit" is the kit's; only "kit-live" exactly is the live check.
    for (const char* kit : {"kit", "kit-menu", "kit-toast", "kitchen", "kit-live ", "kit-Live"})
        EXPECT_EQ(SnapshotWindows::rowFor(kit), Row::kit) << kit;
    // This name also begins with "kit", so its exact test has to come before the prefix test, or
    // it would give Row::kit.
    EXPECT_EQ(SnapshotWindows::rowFor("kit-live"), Row::kitLive);
    EXPECT_EQ(SnapshotWindows::rowFor("kit-menu", true), Row::kit);
    // Every "move-" name is the Move to board run, the canvas's too.
    for (const char* move : {"move-grid", "move-", "move-canvas", "move-canvas2"})
        EXPECT_EQ(SnapshotWindows::rowFor(move), Row::move) << move;
    // Here the hyphen is part of the prefix, unlike "kit" and "settings".
    EXPECT_NE(SnapshotWindows::rowFor("move"), Row::move);
}

// The rows are tested in their order: a toolbar variable takes only the names no earlier row takes.
TEST(SnapshotWindowsTest, ToolbarVariablesComeLastButOne) {
    using SnapshotWindows::Row;
    // Exact names and prefix names are mixed, and all are asked with the flag set. A row moved
    // behind the toolbar test would return Row::toolbar for its name here.
    const std::pair<const char*, Row> earlier[] = {{"icons", Row::icons},
                                                   {"keep-on-mac", Row::keepOnMac},
                                                   {"board-clicks", Row::boardClicks},
                                                   {"grid-drag", Row::gridDrag},
                                                   {"sidebar-add", Row::sidebar},
                                                   {"settings-capture", Row::settings},
                                                   {"motion-check", Row::motionCheck},
                                                   {"shelf-motion", Row::shelfMotion},
                                                   {"move-grid", Row::move},
                                                   {"webpage", Row::webPage},
                                                   {"drop-clip", Row::dropClip},
                                                   {"restore-flow", Row::restoreFlow},
                                                   {"fullscreen-check", Row::fullScreenCheck}};
    for (const auto& [name, row] : earlier) EXPECT_EQ(SnapshotWindows::rowFor(name, true), row) << name;
    // The same empty name gives Row::window when the flag is not set.
    EXPECT_EQ(SnapshotWindows::rowFor("", true), Row::toolbar);
    // The trailing space defeats the exact match, so the name falls through to the last row.
    EXPECT_EQ(SnapshotWindows::rowFor("icons "), Row::window);
}

// The texts are compared character for character, counts included, so a change in the number of
// colours, styles or icons shown must be matched here.
TEST(TokenSheetTest, TextsOfThePage) {
    EXPECT_EQ(TokenSheetBody::timingText(Spring::fast), "80 ms in · 60 ms out");
    EXPECT_EQ(TokenSheetBody::timingText(Spring::slow), "200 ms in · 140 ms out");
    EXPECT_EQ(TokenSheetBody::sizeText(13, 18), "13/18");
    // Fractions are cut off, not rounded: 12.7 gives 12, where rounding would give 13.
    EXPECT_EQ(TokenSheetBody::sizeText(12.7, 16.5), "12/16");
    const auto heads = TokenSheetBody::sectionHeads();
    // ASSERT stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(heads.size(), 9u);
    EXPECT_EQ(heads[0].first, "Kit"); // the live kit comes first
    EXPECT_EQ(heads[1].second, "106 colours, the names of today's Tailwind classes");
    EXPECT_EQ(heads[2].second, "15 styles: size, line height, weight and tracking together");
    EXPECT_EQ(heads[5].second,
              "165 icons from design-system/icons, at the interface size, 16, in the secondary text colour");
    EXPECT_EQ(heads[6].second, "30 from icons/nav, some in their own colours");
    EXPECT_EQ(heads[7].second, "69 in the board picker's order, folder first");
    EXPECT_EQ(TokenSheetBody::corners().size(), 8u);
    // Corners are read by position, so one inserted before the seventh would shift this value.
    EXPECT_EQ(TokenSheetBody::corners()[6].second, 999);
}

} // namespace
} // namespace roza
