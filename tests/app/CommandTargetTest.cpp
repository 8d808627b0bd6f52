/*
 * Checks how menu rows turn into commands and how saves made in the background are counted on the
 * launcher icon. Rows go through the shared CommandTarget and are heard by a Command observer,
 * while badge updates are read back from a bus by a listener. The installed command actions are
 * shared by the program, so the badge test puts the earlier ones back.
 */
#include "app/CommandTarget.h"
#include "base/MainActor.h"
#include "prefs/Command.h"

#include <QAction>

#include "desktop/LauncherBadge.h"
#include "support/LauncherEntryListener.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(CommandTarget, aRowPerformsOnlyTheCommandItsDataNames) {
    qtApp();       // the program's one application: others made and ended leave dead objects behind
    MainLoop loop; // this thread is the main thread
    std::vector<std::string> heard;
    auto observer = Command::observe([&](Command c) { heard.emplace_back(c.rawValue()); });

    // Only a string that names a known command may act. The number and the byte array could both
    // be converted to a string by QVariant, yet neither may be heard, and nor may an unknown name
    // or empty data.
    for (QVariant data : {QVariant(QString("toggle-sidebar")), QVariant(QString("no-such-row")), QVariant(7),
                          QVariant(QByteArray("reload")), QVariant()}) {
        QAction row;
        row.setData(data);
        QObject::connect(&row, &QAction::triggered, &CommandTarget::shared(), &CommandTarget::run);
        row.trigger();
    }
    EXPECT_EQ(heard, std::vector<std::string>{"toggle-sidebar"});
}

TEST(CommandTarget, savesWhileInactiveShowTheirCountOnTheLauncherIconUntilTheApplicationComesForward) {
    qtApp();
    LauncherEntryListener dock;
    if (const std::string lacking = dock.missing(); !lacking.empty()) GTEST_SKIP() << lacking;
    ASSERT_TRUE(dock.listening());

    const CommandActions before = installedCommandActions();
    installWindowCommandActions([] { return nullptr; }, [] { return false; }, dock.busAddress());
    CommandActions actions = installedCommandActions();
    bool active = false;
    // The lambda refers to a local variable, so these actions must be replaced before the test
    // returns.
    actions.applicationIsActive = [&] { return active; };
    installCommandActions(actions);

    clearDockBadge();
    bumpDockBadge(2);
    bumpDockBadge(0); // a save of nothing counted still counts one
    active = true;
    bumpDockBadge(5); // seen at once: no badge
    clearDockBadge(); // what coming forward does
    installCommandActions(before);

    // Five calls give four updates, since the bump made while active sends none: 0 hidden, 2, 2 +
    // 1 = 3, then 0 hidden. The size must be certain before the loop below indexes the list.
    ASSERT_TRUE(spinUntil([&] { return dock.updates().size() == 4; }));
    const auto heard = dock.updates();
    const std::vector<std::pair<std::int64_t, bool>> expected{{0, false}, {2, true}, {3, true}, {0, false}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].appUri, LauncherBadge::appUri());
        EXPECT_EQ(heard[i].count, expected[i].first);
        EXPECT_EQ(heard[i].countVisible, expected[i].second);
    }
}
