// What a view that draws itself tells assistive technologies: the role it is given, and the press of a
// role that is pressed and the value it is given; the keyboard's press stops read as buttons, and the
// kit's texts as texts.

#include "support/FocusHeard.h"
#include "support/QtApp.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/FocusStop.h"
#include "kit/ScreenKit.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace roza {
namespace {

class AccessibleRoleTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
    static QAccessibleInterface* element(QWidget& view) { return QAccessible::queryAccessibleInterface(&view); }
    static QStringList actions(QWidget& view) {
        QAccessibleActionInterface* action = element(view)->actionInterface();
        return action ? action->actionNames() : QStringList{};
    }
};

TEST_F(AccessibleRoleTest, APlainViewTakesItsRoleAndItsPress) {
    QWidget view;
    int presses = 0;
    bool enabled = true;
    AccessibleRole::set(&view, QAccessible::Button, {[&] { ++presses; }, [&] { return enabled; }});
    view.setAccessibleName("Search");
    EXPECT_EQ(element(view)->role(), QAccessible::Button);
    EXPECT_EQ(element(view)->text(QAccessible::Name), "Search");
    ASSERT_TRUE(actions(view).contains(QAccessibleActionInterface::pressAction()));
    element(view)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    // Turned off, it says so and offers nothing to press.
    enabled = false;
    EXPECT_TRUE(element(view)->state().disabled);
    EXPECT_FALSE(actions(view).contains(QAccessibleActionInterface::pressAction()));
    element(view)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);

    // A text offers no press at all.
    QWidget text;
    AccessibleRole::set(&text, QAccessible::StaticText);
    EXPECT_EQ(element(text)->role(), QAccessible::StaticText);
    EXPECT_FALSE(actions(text).contains(QAccessibleActionInterface::pressAction()));
}

// Setting a name makes the view's element at once: one made before the role was given gives way.
TEST_F(AccessibleRoleTest, AnElementMadeBeforeTheRoleGivesWay) {
    QWidget view;
    view.setAccessibleName("Add");
    EXPECT_EQ(element(view)->role(), QAccessible::Client) << "a plain widget's element says nothing";
    AccessibleRole::set(&view, QAccessible::Button, {[] {}});
    EXPECT_EQ(element(view)->role(), QAccessible::Button);
    EXPECT_EQ(element(view)->text(QAccessible::Name), "Add");
}

// A view whose class has an element of its own keeps it.
TEST_F(AccessibleRoleTest, AQtControlKeepsItsOwnElement) {
    QLineEdit field;
    AccessibleRole::set(&field, QAccessible::Button, {[] {}});
    EXPECT_EQ(element(field)->role(), QAccessible::EditableText);
}

// What the keyboard presses, a screen reader presses too; a stop that only takes the keyboard (a
// field's) changes nothing.
TEST_F(AccessibleRoleTest, AKeyboardPressStopReadsAsAButton) {
    QWidget host;
    host.setAccessibleName("Filter");
    int presses = 0;
    FocusStop* stop = FocusStop::attach(
        &host, {"test.filter", KeyFocus::Area::toolbar, KeyFocus::Kind::press([&] { ++presses; }), std::nullopt});
    EXPECT_EQ(element(host)->role(), QAccessible::Button);
    element(host)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
    stop->setEnabled(false);
    EXPECT_TRUE(element(host)->state().disabled);

    QWidget field;
    FocusStop::attach(&field, {"test.field", KeyFocus::Area::panel, KeyFocus::Kind::take([] {}), std::nullopt});
    EXPECT_EQ(element(field)->role(), QAccessible::Client);
}

// A value is read afresh each time, and stays when the view's role is given again (as a focus stop
// gives it after the view has set its value).
TEST_F(AccessibleRoleTest, AValueIsReadEachTimeAndOutlivesANewRole) {
    QWidget field;
    field.setAccessibleName("Board");
    QString board = "UX";
    AccessibleRole::setValue(&field, [&] { return board; });
    FocusStop::attach(&field, {"test.board", KeyFocus::Area::panel, KeyFocus::Kind::press([] {}), std::nullopt});
    EXPECT_EQ(element(field)->role(), QAccessible::Button);
    EXPECT_EQ(element(field)->text(QAccessible::Value), "UX");
    board = "No board";
    EXPECT_EQ(element(field)->text(QAccessible::Value), "No board");
    QWidget plain;
    AccessibleRole::set(&plain, QAccessible::StaticText);
    EXPECT_EQ(element(plain)->text(QAccessible::Value), QString()) << "no value given, none read";
}

// A Qt button given a value (whether a fold is open) reads it, and stays a button with its name and
// its press; an element made before the value was given gives way.
TEST_F(AccessibleRoleTest, AButtonGivenAValueReadsItAndStaysAButton) {
    QPushButton button("More services");
    ASSERT_EQ(element(button)->text(QAccessible::Value), QString());
    bool open = false;
    int presses = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++presses; });
    AccessibleRole::setValue(&button, [&] { return open ? QStringLiteral("Open") : QStringLiteral("Closed"); });
    EXPECT_EQ(element(button)->role(), QAccessible::Button);
    EXPECT_EQ(element(button)->text(QAccessible::Name), "More services");
    EXPECT_EQ(element(button)->text(QAccessible::Value), "Closed");
    open = true;
    EXPECT_EQ(element(button)->text(QAccessible::Value), "Open");
    ASSERT_TRUE(actions(button).contains(QAccessibleActionInterface::pressAction()));
    element(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
    button.setEnabled(false);
    EXPECT_FALSE(actions(button).contains(QAccessibleActionInterface::pressAction()));
    element(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
}

TEST_F(AccessibleRoleTest, TheKitsTextsReadAsTexts) {
    ScreenText text("Drop in images, links and more", TextStyle::body, Colours::gray12);
    EXPECT_EQ(element(text)->role(), QAccessible::StaticText);
    EXPECT_EQ(element(text)->text(QAccessible::Name), "Drop in images, links and more");
}

// A control kept from readers is no child of its parent's element and says nothing itself, yet takes
// its clicks; it keeps the other ways it was given, for the walk of clickable places.
TEST_F(AccessibleRoleTest, AHiddenControlIsOutOfTheTreeAndStillClicks) {
    QWidget card;
    AccessibleRole::modal(&card);
    card.setAccessibleName("Card");
    auto* mark = new QPushButton("Close", &card);
    auto* done = new QPushButton("Done", &card);
    int clicks = 0;
    QObject::connect(mark, &QPushButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(element(card)->childCount(), 2) << "both children, before";
    AccessibleRole::hideControl(mark, {"Done"});
    ASSERT_EQ(element(card)->childCount(), 1);
    EXPECT_EQ(element(card)->child(0)->object(), done);
    EXPECT_EQ(element(card)->indexOfChild(element(*done)), 0);
    EXPECT_EQ(element(card)->indexOfChild(element(*mark)), -1);
    EXPECT_EQ(element(*mark)->text(QAccessible::Name), "");
    EXPECT_TRUE(element(*mark)->state().invisible);
    EXPECT_TRUE(actions(*mark).isEmpty());
    mark->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(AccessibleRole::otherWaysOf(mark), QStringList{"Done"});
    EXPECT_TRUE(AccessibleRole::otherWaysOf(done).isEmpty());
}

// A merged view is one element: its name, no children, the text of the first view inside that has one,
// and what the views inside are pressed for as its own actions, two of one name told apart.
TEST_F(AccessibleRoleTest, AMergedViewIsOneElementThatDoesWhatItHoldsDoes) {
    QWidget view;
    AccessibleRole::merge(&view, QAccessible::StaticText);
    view.setAccessibleName("You: a question");
    auto* text = new QLineEdit("a question", &view);
    text->setReadOnly(true);
    int first = 0, second = 0;
    for (int* presses : {&first, &second}) {
        auto* tile = new QWidget(&view);
        AccessibleRole::set(tile, QAccessible::Button, {[presses] { ++*presses; }});
        tile->setAccessibleName("Poster");
    }
    auto* gone = new QWidget(&view);
    AccessibleRole::set(gone, QAccessible::Button, {[] {}});
    gone->setAccessibleName("Hidden tile");
    gone->hide();
    view.show();
    EXPECT_TRUE(AccessibleRole::merges(&view));
    EXPECT_FALSE(AccessibleRole::merges(text));
    EXPECT_EQ(element(view)->role(), QAccessible::StaticText);
    EXPECT_EQ(element(view)->text(QAccessible::Name), "You: a question");
    EXPECT_EQ(element(view)->childCount(), 0);
    ASSERT_NE(element(view)->textInterface(), nullptr);
    EXPECT_EQ(element(view)->textInterface()->text(0, 10), "a question");
    const QStringList names = actions(view);
    EXPECT_TRUE(names.contains("Poster"));
    EXPECT_TRUE(names.contains("Poster (2)"));
    EXPECT_FALSE(names.contains("Hidden tile")) << "what is not shown is not pressed";
    element(view)->actionInterface()->doAction("Poster (2)");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    text->setFocus();
    EXPECT_EQ(QApplication::focusWidget() == text, element(view)->state().focused);
}

// The keyboard taking a merged view's text (to select in it) is told to a reader as arriving at the
// merged element, once, and never at the text inside, which is no element of the tree; the text keeps
// the keyboard, so its selection works as before.
TEST_F(AccessibleRoleTest, TheKeyboardInsideAMergedViewIsHeardAtTheMergedElementOnly) {
    QWidget window;
    auto* view = new QWidget(&window);
    AccessibleRole::merge(view, QAccessible::StaticText);
    view->setAccessibleName("You: a question");
    auto* text = new QTextEdit(view);
    text->setPlainText("a question");
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::ClickFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    test::FocusHeard heard;
    text->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), text);
    EXPECT_EQ(heard.all(), "You: a question");
    ASSERT_FALSE(heard.told().empty());
    EXPECT_EQ(heard.told().back().role, QAccessible::StaticText);
    EXPECT_TRUE(element(*view)->state().focused);
    text->selectAll();
    EXPECT_EQ(element(*view)->textInterface()->selectionCount(), 1);
}

// Selecting inside the merged view tells of the caret and the selection at the merged element,
// whose text they are; nothing names the view inside, which no reader reaches.
TEST_F(AccessibleRoleTest, TheTextInsideAMergedViewIsToldAtTheMergedElement) {
    QWidget window;
    auto* view = new QWidget(&window);
    AccessibleRole::merge(view, QAccessible::StaticText);
    view->setAccessibleName("You: a question");
    auto* text = new QTextEdit(view);
    text->setPlainText("a question");
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    text->setFocus(Qt::MouseFocusReason);
    test::FocusHeard active; // the platform's accessibility on, as a reader turns it on
    std::vector<std::pair<QAccessible::Event, const QObject*>> told;
    AccessibleUpdates::listen([&](QAccessibleEvent* event) { told.emplace_back(event->type(), event->object()); });
    text->selectAll();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(2);
    text->setTextCursor(cursor);
    const auto toldOf = [&](QAccessible::Event type) {
        return std::ranges::count_if(told, [&](const auto& one) { return one.first == type && one.second == view; });
    };
    EXPECT_GE(toldOf(QAccessible::TextSelectionChanged), 1);
    EXPECT_GE(toldOf(QAccessible::TextCaretMoved), 1);
    EXPECT_EQ(std::ranges::count_if(told, [&](const auto& one) { return one.second == text; }), 0)
        << "an update named the text inside";
}

} // namespace
} // namespace roza
