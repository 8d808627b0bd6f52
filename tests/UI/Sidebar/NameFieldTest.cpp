/*
 * Sends key and focus events straight to a name field row and checks what its ending callback
 * reports. The fixture builds each row on a shown host widget, and the callback appends a name and
 * a colour to a list the fixture keeps, so a test can count the endings as well as read them. An
 * entry without a name stands for a cancel. Rows live in test locals and so go before the host and
 * the list they depend on.
 */
#include "support/KitClock.h"

#include "kit/design/IconDrawing.h"
#include "UI/Sidebar/NameField.h"
#include "UI/Sidebar/SidebarRow.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace roza {
namespace {

using E = SidebarEditing::Case;

// One call of the row's ending callback. The colour is filled in even when the name is missing, as
// the Escape test shows.
struct Ended {
    std::optional<std::string> name;
    std::string colour;
};

class NameFieldTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        host = std::make_unique<QWidget>();
        host->resize(240, 200);
        host->show();
    }
    // The caller owns the row, but its callback captures the fixture and writes to `ends`, so the
    // row must not outlive the test body. Leaving out `colour` passes no stored colour, and the
    // row then picks its own.
    std::unique_ptr<NameFieldRow> row(SidebarEditing editing, std::string initial = {},
                                      std::optional<std::string> colour = std::nullopt) {
        auto made = std::make_unique<NameFieldRow>(
            editing, initial, colour, 8, 12, 4, nullptr,
            [this](std::optional<std::string> name, const std::string& dot) {
                ends.push_back({name, dot});
            },
            host.get());
        made->place(QRectF(0, 0, 224, 32), true);
        return made;
    }
    // Only the press is sent, with no release and no text. `sendEvent` delivers it before
    // returning, whether or not the widget has the focus, so the callback's entry can be checked
    // on the next line.
    static void press(QWidget* widget, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    std::unique_ptr<QWidget> host;
    std::vector<Ended> ends;
};

// The first Return ends the row. The second Return and the focus loss still reach the field,
// because nothing here removes it, and must add no entry. "  Posters " comes back as "Posters".
TEST_F(NameFieldTest, ReturnTwiceEndsOnceWithTheTrimmedName) {
    auto field = row(SidebarEditing::of(E::newBoard));
    field->field()->setText("  Posters ");
    press(field->field(), Qt::Key_Return);
    press(field->field(), Qt::Key_Return);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(field->field(), &out);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].name, "Posters");
    EXPECT_EQ(ends[0].colour, "purple");
}

// A focus loss on its own saves the text, so a row that forgot it had been cancelled would report
// "Changed" here as a second entry. The colour passed in comes back with the cancel.
TEST_F(NameFieldTest, EscapeThenTheFocusLossReportsOnlyTheCancel) {
    auto field = row(SidebarEditing::of(E::renameBoard, "A"), "A", "blue");
    field->field()->setText("Changed");
    press(field->field(), Qt::Key_Escape);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(field->field(), &out);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].name, std::nullopt);
    EXPECT_EQ(ends[0].colour, "blue");
}

// Both rows write to the same list, so the order of the endings decides the indexes: the focus
// loss is entry 0 and the Return entry 1. Three spaces trim down to nothing, which counts as a
// cancel and not as an empty name.
TEST_F(NameFieldTest, LosingTheFocusKeepsTheNameAndABlankNameCancels) {
    auto kept = row(SidebarEditing::of(E::newTag));
    kept->field()->setText("Moodboard");
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(kept->field(), &out);
    auto blank = row(SidebarEditing::of(E::newGroup));
    blank->field()->setText("   ");
    press(blank->field(), Qt::Key_Return);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].name, "Moodboard");
    EXPECT_EQ(ends[1].name, std::nullopt);
}

TEST_F(NameFieldTest, TheFieldNeverHoldsMoreThanTheLimit) {
    auto field = row(SidebarEditing::of(E::newBoard));
    field->field()->setFocus();
    for (int i = 0; i < 41; ++i) {
        // The event carries the text "a" because a line edit inserts an event's text, not its key
        // code.
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(field->field(), &letter);
    }
    EXPECT_EQ(field->text(), std::string(40, 'a'));
    // The link is 23 characters plus 500, so 523 in all. It replaces the 40 letters, and its first
    // 400 stay: a link gets a higher limit than a typed name.
    const std::string link = "https://www.are.na/ann/" + std::string(500, 'c');
    field->field()->setText(QString::fromStdString(link)); // a paste
    EXPECT_EQ(field->text(), link.substr(0, 400));
}

// A name field that goes once it has ended leaves the keyboard with its window: typing afterwards
// lands in no other field that happens to come next, such as the item panel's comment field.
TEST_F(NameFieldTest, TheKeyboardGoesBackToTheWindowWhenTheFieldGoes) {
    auto* comment = new QLineEdit(host.get()); // made after the sidebar: next in Qt's chain of fields
    comment->setGeometry(0, 100, 200, 24);
    comment->show();
    // Qt gives the keyboard focus only to widgets of the active window, so without this the
    // `hasFocus` check below could fail.
    QApplication::setActiveWindow(host.get());
    auto field = row(SidebarEditing::of(E::newBoard));
    field->field()->setFocus();
    ASSERT_TRUE(field->field()->hasFocus());
    field->field()->setText("Posters");
    press(field->field(), Qt::Key_Return);
    ASSERT_EQ(ends.size(), 1u);
    field.reset(); // the sidebar takes the row away once the board is made
    EXPECT_EQ(QApplication::focusWidget(), host.get());
    EXPECT_FALSE(comment->hasFocus());
    // A field that lost the keyboard to a click elsewhere leaves it where the click put it.
    auto other = row(SidebarEditing::of(E::newBoard));
    other->field()->setFocus();
    // This really moves the focus, so `other` no longer has it when it is destroyed and must not
    // pull it over to the host.
    comment->setFocus(Qt::MouseFocusReason);
    other.reset();
    EXPECT_TRUE(comment->hasFocus());
}

// Stepping starts from the colour the row was given, so blue goes to violet and graphite to
// vermilion. With no colour given, a new board starts at purple.
TEST_F(NameFieldTest, TheDotStepsThroughTheColoursFromTheStoredOne) {
    auto blue = row(SidebarEditing::of(E::renameBoard, "A"), "A", "blue");
    EXPECT_EQ(blue->colour(), "blue");
    blue->stepColour();
    EXPECT_EQ(blue->colour(), "violet");
    auto graphite = row(SidebarEditing::of(E::renameBoard, "B"), "B", "graphite");
    graphite->stepColour();
    EXPECT_EQ(graphite->colour(), "vermilion");
    EXPECT_EQ(row(SidebarEditing::of(E::newBoard))->colour(), "purple");
}

// The same "x" is passed for every kind, so the expected differences come from the kind alone.
// Only the two board kinds have a dot, and only the tag has a glyph of its own.
TEST_F(NameFieldTest, EachKindOfFieldHasItsGlyphPlaceholderAndDot) {
    struct Case {
        E kind;
        const char* placeholder;
        const char* glyph;
        bool dot;
    };
    const Case cases[] = {{E::newBoard, "Board name", "folder-new", true},
                          {E::renameBoard, "Board name", "folder-new", true},
                          {E::newTag, "Tag name", "tag-new", false},
                          {E::renameGroup, "Group name", "folder-new", false},
                          {E::newGroup, "Group name", "folder-new", false}};
    for (const Case& c : cases) {
        auto field = row(SidebarEditing::of(c.kind, "x"));
        EXPECT_EQ(field->placeholder(), c.placeholder);
        EXPECT_EQ(field->glyph().name, c.glyph);
        EXPECT_EQ(field->hasDot(), c.dot);
    }
}

} // namespace
} // namespace roza
