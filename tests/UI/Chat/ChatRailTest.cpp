#include "UI/Chat/ChatRail.h"

#include "base/Environment.h"
#include "kit/Fade.h"
#include "kit/ScreenKit.h"
#include "library/TempLibrary.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/KitClock.h"
#include "UI/Chat/ChatComposer.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Toolbar/ToolbarIconButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

using namespace roza;

namespace {

// A shown rail over a model with no service set, so nothing is ever sent; sounds play into nothing
// and motion runs on the virtual clock.
class ChatRailTest : public KitMotionTest {
protected:
    void SetUp() override {
        KitMotionTest::SetUp();
        rail.resize(340, 700);
        rail.show();
        chat.setOpen(true);
    }

    ToolbarIconButton* close() const { return static_cast<ToolbarIconButton*>(rail.closeButton()); }

    // A left click at `at`, a press and a release there.
    static void click(QWidget* target, QPointF at) {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        }
    }
    static void pointAt(QWidget* target, QPointF at) {
        QEnterEvent enter(at, target->mapTo(target->window(), at), target->mapToGlobal(at));
        QApplication::sendEvent(target, &enter);
    }

    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    Environment::Override data{"XDG_DATA_HOME", (folder.root / "data").string()};
    AppModel app{Prefs::open(folder.root / "prefs.json")};
    ChatScreenModel chat{Prefs::open(folder.root / "prefs.json"), nullptr,
                         ChatSessionStore(folder.root / "chats.json")};
    ChatRail rail{chat, app};
};

} // namespace

TEST_F(ChatRailTest, isOneContainerNamedForTheRail) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&rail);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Ask AI"));
}

// The composer is one container a screen reader enters, named "Chat box", whose children are the
// field and the two buttons, each its own element.
TEST_F(ChatRailTest, theComposerIsOneNamedGroupOfTheFieldAndBothButtons) {
    chat.preset({}, ChatPhase::ready);
    ChatComposer* composer = rail.composer();
    ASSERT_TRUE(composer->isVisible());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(composer);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Chat box"));
    ASSERT_NE(element->parent(), nullptr);
    EXPECT_NE(element->parent()->indexOfChild(element), -1) << "reached from the rail";
    const struct {
        QWidget* view;
        QAccessible::Role role;
        QString name;
    } children[] = {{composer->field(), QAccessible::EditableText, QStringLiteral("Ask Roza anything\u2026")},
                    {composer->dictateButton(), QAccessible::Button, QStringLiteral("Dictate")},
                    {composer->sendButton(), QAccessible::Button, QStringLiteral("Send")}};
    // What a reader meets: the buttons' focus rings, marks that say they are invisible, are not read.
    std::vector<QAccessibleInterface*> read;
    for (int k = 0; k < element->childCount(); ++k)
        if (QAccessibleInterface* child = element->child(k); child && !child->state().invisible) read.push_back(child);
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        QAccessibleInterface* child = read[k];
        EXPECT_EQ(child->object(), children[k].view) << k;
        EXPECT_EQ(child->role(), children[k].role) << k;
        EXPECT_EQ(child->text(QAccessible::Name), children[k].name) << k;
    }
}

// The header's buttons are round: a click in the corner of the square outside the plate misses.
TEST_F(ChatRailTest, aHeaderButtonTakesClicksOnlyOnItsCircle) {
    ASSERT_TRUE(close()->isVisible());
    ASSERT_EQ(close()->size(), QSize(32, 32));
    EXPECT_FALSE(close()->hits(QPointF(2, 2)));
    EXPECT_FALSE(close()->hits(QPointF(30, 30)));
    EXPECT_TRUE(close()->hits(QPointF(16, 1)));

    click(close(), QPointF(2, 2));
    EXPECT_TRUE(chat.open());
    click(close(), QPointF(16, 16));
    EXPECT_FALSE(chat.open());
}

// The plate lights under the pointer over 0.08 s on the glide curve, and at once under Reduce Motion.
TEST_F(ChatRailTest, aHeaderButtonsPlateEasesIntoItsHoverFill) {
    const double half = Fade::curve().at(0.5);
    const auto red = [](const ColourToken* token) { return token->light().red; };
    close()->grab();
    EXPECT_EQ(close()->shownLook().fill, &Colours::fillRest);

    pointAt(close(), QPointF(2, 2)); // a corner: no hover
    close()->grab();
    EXPECT_EQ(close()->shownLook().fill, &Colours::fillRest);

    pointAt(close(), QPointF(16, 16));
    ASSERT_TRUE(close()->hovering());
    close()->grab();
    EXPECT_EQ(red(close()->shownLook().fill), red(&Colours::fillRest));
    FrameClock::advance(0.04);
    close()->grab();
    EXPECT_NEAR(red(close()->shownLook().fill),
                red(&Colours::fillRest) + (red(&Colours::fillHover) - red(&Colours::fillRest)) * half, 1e-9);
    FrameClock::advance(0.05);
    close()->grab();
    EXPECT_EQ(close()->shownLook().fill, &Colours::fillHover);

    IllustrationView::setReduceMotion(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close(), &leave);
    close()->grab();
    EXPECT_EQ(close()->shownLook().fill, &Colours::fillRest);
}

// The composer is its bar: at most 600 points wide and centred in a wider rail, so the frame it
// reports and the place that takes its clicks are what is drawn.
TEST_F(ChatRailTest, theComposerIsItsBarAtMost600PointsWideAndCentred) {
    chat.preset({}, ChatPhase::ready);
    ChatComposer* composer = rail.composer();
    ASSERT_TRUE(composer->isVisible());
    const struct {
        int railWidth;
        QRect frame;
    } cases[] = {{340, QRect(8, 0, 324, 36)}, {616, QRect(8, 0, 600, 36)}, {1000, QRect(200, 0, 600, 36)}};
    for (const auto& one : cases) {
        rail.resize(one.railWidth, 700);
        const QRect frame = composer->geometry();
        EXPECT_EQ(QRect(frame.x(), 0, frame.width(), frame.height()), one.frame) << one.railWidth;
        EXPECT_EQ(composer->bar(), QRectF(composer->rect())) << one.railWidth;
    }
}
