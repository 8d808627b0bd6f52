#include "UI/Chat/ChatRail.h"

#include "base/Environment.h"
#include "library/TempLibrary.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Inspector/PanelBlocks.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

using namespace roza;

namespace {

// A shown rail over a model with no service set, so nothing is ever sent.
struct ShownRail {
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    Environment::Override data{"XDG_DATA_HOME", (folder.root / "data").string()};
    AppModel app{Prefs::open(folder.root / "prefs.json")};
    ChatScreenModel chat{Prefs::open(folder.root / "prefs.json"), nullptr,
                         ChatSessionStore(folder.root / "chats.json")};
    ChatRail rail{chat, app};

    ShownRail() {
        rail.resize(340, 700);
        rail.show();
        chat.setOpen(true);
    }
};

// A left click at `at`, a press and a release there.
void click(QWidget* target, QPointF at) {
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace

TEST(ChatRail, isOneContainerNamedForTheRail) {
    qtApp();
    ShownRail shown;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&shown.rail);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Ask AI"));
}

// The header's buttons are round: a click in the corner of the square outside the plate misses.
TEST(ChatRail, aHeaderButtonTakesClicksOnlyOnItsCircle) {
    qtApp();
    ShownRail shown;
    PanelButton* close = shown.rail.closeButton();
    ASSERT_TRUE(close->isVisible());
    ASSERT_EQ(close->size(), QSize(32, 32));
    EXPECT_FALSE(close->hits(QPointF(2, 2)));
    EXPECT_FALSE(close->hits(QPointF(30, 30)));
    EXPECT_TRUE(close->hits(QPointF(16, 1)));

    click(close, QPointF(2, 2));
    EXPECT_TRUE(shown.chat.open());
    click(close, QPointF(16, 16));
    EXPECT_FALSE(shown.chat.open());
}
