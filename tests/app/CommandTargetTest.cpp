#include "app/CommandTarget.h"
#include "base/MainActor.h"
#include "prefs/Command.h"

#include <QAction>

#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(CommandTarget, aRowPerformsOnlyTheCommandItsDataNames) {
    qtApp();       // the program's one application: others made and ended leave dead objects behind
    MainLoop loop; // this thread is the main thread
    std::vector<std::string> heard;
    auto observer = Command::observe([&](Command c) { heard.emplace_back(c.rawValue()); });

    for (QVariant data : {QVariant(QString("toggle-sidebar")), QVariant(QString("no-such-row")), QVariant(7),
                          QVariant(QByteArray("reload")), QVariant()}) {
        QAction row;
        row.setData(data);
        QObject::connect(&row, &QAction::triggered, &CommandTarget::shared(), &CommandTarget::run);
        row.trigger();
    }
    EXPECT_EQ(heard, std::vector<std::string>{"toggle-sidebar"});

    QObject* asked = nullptr;
    QObject button;
    QObject::connect(&CommandTarget::shared(), &CommandTarget::statusMenuRequested, [&](QObject* b) { asked = b; });
    QMetaObject::invokeMethod(&CommandTarget::shared(), "openStatusMenu");
    EXPECT_EQ(asked, nullptr); // called without a sender
    QObject::connect(&button, &QObject::objectNameChanged, &CommandTarget::shared(), &CommandTarget::openStatusMenu);
    button.setObjectName("status");
    EXPECT_EQ(asked, &button);
}
