/*
 * Drives a CommentsSection over a library of three items the way a user would, with keys, mouse
 * events and accessibility actions, then checks both what the section shows and what is stored. A
 * send or a delete starts an edit that finishes later, so settleEdits() has to come before
 * anything is read back from disk. The section shows the items it was handed, so the tests read
 * them again and call setItems() to see a stored change in the thread. Animations follow
 * FrameClock, which some tests switch to virtual time to check exact moments of an easing.
 */
#include "UI/Inspector/CommentsSection.h"

#include "base/Text.h"
#include "desktop/OpenInBrowser.h"
#include "kit/design/Spring.h"
#include "UI/Inspector/CommentsAccessible.h"

#include "support/InkFollows.h"
#include "support/PanelLibrary.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

using namespace roza;

namespace {

// Three items let a test show one, move to another or pick several. The section is built on the
// library's model and declared after the library, so it is destroyed first even if a test stops
// early.
class CommentsSectionTest : public ::testing::Test {
protected:
    test::PanelLibrary library{"a", "b", "c"};
    std::unique_ptr<CommentsSection> section;

    void SetUp() override {
        qtApp();
        ASSERT_TRUE(library.open([](const std::function<bool()>& done) { return spinUntil(done, 60000); }));
        section = std::make_unique<CommentsSection>(*library.model);
        section->resize(248, 200);
    }
    void TearDown() override {
        FrameClock::useReal(); // after a test that ran on the virtual clock
        // Edits a test left running finish while the section is still alive, and the event loop
        // then runs briefly so that what they queued can be delivered before the section goes.
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        spinFor(100);
        section.reset();
    }
    LibraryItem onDisk(const std::string& id) const { return library.onDisk(id); }
    std::vector<LibraryItem> items(std::initializer_list<const char*> ids) const { return library.itemsOnDisk(ids); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Return carries the text "\r" as a real key press does, so an editor that failed to catch
        // it would insert a line. The event goes straight to the editor and is handled before
        // sendEvent returns, so no focus or waiting is needed.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? "\r" : "");
        QApplication::sendEvent(section->field()->editor(), &event);
    }
    // Inserts at the cursor without going through key handling, so one call adds to the last: " "
    // and then "Hello" leave " Hello".
    void type(const QString& text) { section->field()->editor()->insertPlainText(text); }
    // Waits for the stored edit first, then runs the event loop so that its outcome, such as the
    // model's lastError(), can arrive.
    void settleEdits() {
        ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::seconds(60)));
        spinFor(150);
    }
};

TEST_F(CommentsSectionTest, OneSendGivesEachPickedItemOneCommentAndNoThreadShows) {
    section->setItems(items({"a", "b", "c"}));
    EXPECT_EQ(section->allLine(), QString("Adds this comment to all 3 items"));
    type("  Shared words ");
    press(Qt::Key_Return);
    // The field empties on the send itself, before the edit has been waited for.
    EXPECT_TRUE(section->field()->text().isEmpty());
    settleEdits();
    // Holds the first item's time, which the other two must match: the time is taken once for a
    // send, not once for each item written.
    std::optional<std::int64_t> at;
    for (const char* id : {"a", "b", "c"}) {
        const std::vector<PanelNote> notes = PanelNote::decode(onDisk(id).notes);
        ASSERT_EQ(notes.size(), 1u) << id;
        EXPECT_EQ(notes[0].text, "Shared words");
        if (!at) at = notes[0].at;
        EXPECT_EQ(notes[0].at, at) << "one time for every item";
    }
    // All three items now have a comment, so an empty thread comes from there being several items
    // and not from a lack of notes.
    section->setItems(items({"a", "b", "c"}));
    EXPECT_TRUE(section->thread().empty());
}

TEST_F(CommentsSectionTest, ReturnOnSpacesSendsNothingAndShiftReturnBreaksTheLine) {
    section->setItems(items({"a"}));
    type("   ");
    press(Qt::Key_Return);
    EXPECT_EQ(section->field()->text(), QString("   ")) << "nothing sent, nothing inserted";
    EXPECT_FALSE(section->field()->canSend());
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(section->field()->text(), QString("   \n"));
    // Nothing should have been sent, but waiting gives an edit started by mistake the time to
    // reach the disk and be caught.
    settleEdits();
    EXPECT_TRUE(onDisk("a").notes.empty());
}

TEST_F(CommentsSectionTest, FieldGrowsScrollsPastAHundredPointsAndShrinksAfterASend) {
    section->setItems(items({"a"}));
    CommentField* field = section->field();
    // An empty field still has one line: 16 for the line and 20 of padding make 36.
    EXPECT_DOUBLE_EQ(field->fieldHeight(), 36);
    type("one");
    for (int i = 0; i < 3; ++i) press(Qt::Key_Return, Qt::ShiftModifier);
    // "one" and three line breaks make four lines, so 4 × 16 + 20 = 84.
    EXPECT_DOUBLE_EQ(field->fieldHeight(), 4 * 16 + 20);
    for (int i = 0; i < 10; ++i) press(Qt::Key_Return, Qt::ShiftModifier);
    type("last");
    // Fourteen lines need 14 × 16 = 224 points, more than the text may show. It stops at 100, and
    // the padding of 20 brings the field to 120.
    EXPECT_DOUBLE_EQ(field->visibleHeight(), 100) << "past 100 points the text scrolls inside";
    EXPECT_DOUBLE_EQ(field->fieldHeight(), 120);
    EXPECT_GT(field->editor()->verticalScrollBar()->maximum(), 0);
    press(Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_DOUBLE_EQ(field->fieldHeight(), 36);
    settleEdits();
    // The line breaks stay inside the text, so the fourteen lines are stored as one comment.
    ASSERT_EQ(PanelNote::decode(onDisk("a").notes).size(), 1u);
}

// Lines are 16 points apart whatever the font's own spacing, take the whole width, and only the
// lines beside the send button's 28 × 22 box at the text's bottom right wrap short of it.
// The comment field lives as long as the panel: after the program turns dark while it runs, its
// words are drawn in the dark primary text colour, not the light one it was made with.
TEST_F(CommentsSectionTest, TheFieldsWordsFollowAChangeOfLightAndDark) {
    section->setItems(items({"a"}));
    section->show();
    EXPECT_TRUE(test::inkFollowsTheLook(*section->field()->editor(), QPalette::Text, Colours::textPrimary));
}

TEST_F(CommentsSectionTest, OnlyTheLinesBesideTheSendButtonWrapShortInSixteenPointLines) {
    section->setItems(items({"a"}));
    section->show();
    CommentField* field = section->field();
    CommentEditor* editor = field->editor();
    // The editor gets its width from the layout after the section is shown. Measuring before that
    // would use the wrong width: here it has to reach 248 - 20 = 228, which leaves 200 beside the
    // button.
    ASSERT_TRUE(spinUntil([&] { return editor->width() == section->width() - 20; }, 60000));
    const double whole = editor->width();
    const double beside = whole - 28;
    ASSERT_GT(beside, 100);
    const TextStyle& style = TextStyle::calloutEmphasis;
    // Finds how many letters fit in a width by measuring them in the field's own text style, so
    // the cases below hold whatever font the machine supplies. It starts at one letter, so the
    // result is never zero.
    const auto most = [&](double width) {
        qsizetype letters = 1;
        while (style.width(QString(letters + 1, 'm')) <= width) ++letters;
        return letters;
    };
    struct Case {
        const char* what;
        qsizetype letters;
        int lines;
    };
    // The middle case would fit on one full line, but the last line has to clear the button, so it
    // breaks into two. In the third, the first line has the full width and the two below it are
    // short, hence one whole line of letters plus two short ones, less one letter.
    const Case cases[] = {
        {"clear of the button", most(beside) - 1, 1},
        {"running under the button", most(whole) - 1, 2},
        {"three lines", most(whole) + 2 * most(beside) - 1, 3},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.what);
        field->setText(QString(check.letters, 'm'));
        // The text has no line breaks, so the document's first block holds all of its lines.
        const QTextLayout* layout = editor->document()->begin().layout();
        ASSERT_EQ(layout->lineCount(), check.lines);
        EXPECT_DOUBLE_EQ(field->fieldHeight(), 16 * check.lines + 20);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (i > 0) {
                EXPECT_DOUBLE_EQ(line.y() - layout->lineAt(i - 1).y(), 16) << "line " << i;
            }
            // The 22-point box reaches into the line above the last one.
            const bool besideTheButton = i >= check.lines - 2;
            EXPECT_DOUBLE_EQ(line.width(), besideTheButton ? beside : whole) << "line " << i;
            EXPECT_LE(line.naturalTextWidth(), line.width()) << "line " << i;
            // 16 × i + 8 is the middle of line i. This block starts the document, so the line's
            // start within the block is also the cursor's position in the document.
            EXPECT_EQ(editor->cursorForPosition(QPoint(1, 16 * i + 8)).position(), line.textStart())
                << "a click at the start of line " << i;
        }
    }
    // A narrower panel wraps the lines again once its width is laid out.
    field->setText(QString(most(beside) - 1, 'm'));
    ASSERT_DOUBLE_EQ(field->fieldHeight(), 36);
    // The letters filled almost all of the 200 points beside the button. Taking 40 away leaves
    // 160, so they need a second line and the height goes from 36 to 2 × 16 + 20 = 52.
    section->resize(section->width() - 40, section->height());
    EXPECT_TRUE(spinUntil([&] { return field->fieldHeight() == 52; }, 60000));
}

// The send button grows in from half its size over 0.14 s once there is something to send, reads
// as "Add comment" only then, takes clicks on its circle, and the field's height eases to its lines.
TEST_F(CommentsSectionTest, TheSendButtonPopsInReadsAddCommentAndTheHeightEases) {
    // From here animations move when advance() is called and not with real time, so the values
    // halfway through can be checked.
    FrameClock::useVirtual(100);
    section->setItems(items({"a"}));
    CommentField* field = section->field();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(element, nullptr);
    // Looks through the children afresh on each call, because the button joins and leaves them as
    // the text changes. Null means that a screen reader finds no such button.
    const auto sendButton = [&]() -> QAccessibleInterface* {
        for (int i = 0; i < element->childCount(); ++i)
            if (element->child(i)->text(QAccessible::Name) == QStringLiteral("Add comment")) return element->child(i);
        return nullptr;
    };
    type(" ");
    EXPECT_EQ(sendButton(), nullptr) << "nothing to send: no button";
    EXPECT_DOUBLE_EQ(field->sendShown(), 0);
    type("Hello");
    EXPECT_DOUBLE_EQ(field->sendShown(), 0) << "it starts from nothing";
    FrameClock::advance(0.07);
    EXPECT_GT(field->sendShown(), 0.2);
    // 0.07 + 0.08 = 0.15 s is past the 0.14 s the button takes, so it has come to rest at exactly
    // 1.
    FrameClock::advance(0.08);
    EXPECT_DOUBLE_EQ(field->sendShown(), 1);
    QAccessibleInterface* button = sendButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    // A press in the button's square but outside its circle misses it.
    const QRectF send = field->sendRect();
    QMouseEvent corner(QEvent::MouseButtonPress, send.topLeft() + QPointF(1, 1), QPointF(), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &corner);
    // sendPress() is the button's scale: 1 at rest and 0.92 when fully pressed. A press that
    // misses leaves it at 1.
    EXPECT_DOUBLE_EQ(field->sendPress(), 1);
    QMouseEvent middle(QEvent::MouseButtonPress, send.center(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(field, &middle);
    FrameClock::advance(0.08);
    EXPECT_DOUBLE_EQ(field->sendPress(), 0.92);
    // Two more lines: the field grows to them over 0.08 s.
    press(Qt::Key_Return, Qt::ShiftModifier);
    press(Qt::Key_Return, Qt::ShiftModifier);
    // fieldHeight() is the height the lines call for and changes at once, here to 68.
    // shownHeight() is what is drawn and eases towards it from 36.
    EXPECT_DOUBLE_EQ(field->fieldHeight(), 3 * 16 + 20);
    EXPECT_DOUBLE_EQ(field->shownHeight(), 36);
    FrameClock::advance(0.04);
    EXPECT_GT(field->shownHeight(), 36);
    EXPECT_LT(field->shownHeight(), 68);
    // 0.04 + 0.05 = 0.09 s is past the 0.08 s the height takes, so it rests on 68.
    FrameClock::advance(0.05);
    EXPECT_DOUBLE_EQ(field->shownHeight(), 68);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(field->text().isEmpty()) << "the press sends";
    // Longer than the 0.14 s of the button's animation, so the button has gone completely before
    // the checks.
    FrameClock::advance(0.2);
    EXPECT_DOUBLE_EQ(field->sendShown(), 0);
    EXPECT_EQ(sendButton(), nullptr);
}

// The delete button lights under the pointer on its circle, shrinks to 0.92 over 0.08 s while
// pressed, and deletes on a release over it.
TEST_F(CommentsSectionTest, TheDeleteButtonLightsShrinksWhilePressedAndDeletesOnRelease) {
    section->setItems(items({"a"}));
    type("gone soon");
    press(Qt::Key_Return);
    settleEdits();
    section->setItems(items({"a"}));
    ASSERT_EQ(section->notes().size(), 1u);
    FrameClock::useVirtual(100);
    // Sends one mouse event to the section itself. A release reports no buttons held, since by
    // then the button is already up.
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, section->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(section.get(), &event);
    };
    const std::optional<QRectF> button = section->deleteRect(0);
    ASSERT_TRUE(button);
    // The row and the button are hit separately: this point counts as hovering comment 0 without
    // lighting its button.
    send(QEvent::MouseMove, button->topLeft() + QPointF(0.5, 0.5)); // the square's corner: its row, not the circle
    EXPECT_EQ(section->hoveredRow(), std::optional<std::size_t>(0));
    EXPECT_FALSE(section->overDelete());
    send(QEvent::MouseMove, button->center());
    EXPECT_TRUE(section->overDelete());
    send(QEvent::MouseButtonPress, button->center());
    EXPECT_TRUE(section->pressingDelete());
    // The press is registered at once but the scale has not moved yet, as the virtual clock stands
    // still until advance().
    EXPECT_DOUBLE_EQ(section->deleteScale(), 1) << "it eases";
    FrameClock::advance(0.08);
    EXPECT_DOUBLE_EQ(section->deleteScale(), 0.92);
    send(QEvent::MouseButtonRelease, button->center());
    EXPECT_FALSE(section->pressingDelete());
    settleEdits();
    // The press alone left the comment in place. It is the release, still over the button, that
    // removes it.
    EXPECT_TRUE(PanelNote::decode(onDisk("a").notes).empty());
}

TEST_F(CommentsSectionTest, OnlyCommentsAddedWhileShownArrive) {
    section->setItems(items({"a"}));
    // arrivesFrom() is the index of the first note that comes in with an animation. With no notes
    // it is 0, so the first one sent will count as arriving.
    EXPECT_EQ(section->arrivesFrom(), 0u);
    type("first");
    press(Qt::Key_Return);
    settleEdits();
    section->setItems(items({"a"}));
    ASSERT_EQ(section->notes().size(), 1u);
    EXPECT_EQ(section->arrivesFrom(), 0u) << "the comment sent while shown arrives";
    ASSERT_FALSE(section->thread().empty());
    // The date line comes before its comment, so the last row of the thread is the comment just
    // sent.
    EXPECT_TRUE(section->thread().back().arrives);
    // Another item and back: every row is drawn at once.
    section->setItems(items({"b"}));
    section->setItems(items({"a"}));
    // 1 is also the number of notes, so no index reaches it and no row arrives.
    EXPECT_EQ(section->arrivesFrom(), 1u);
    EXPECT_FALSE(section->thread().back().arrives);
}

// The draft belongs to the one item shown: another single item, or closing the panel, empties it;
// picking a third item beside two keeps what was typed for them.
TEST_F(CommentsSectionTest, TheDraftGoesOnlyWithTheSingleItemShownOrThePanel) {
    // One change of items, and whether the draft should outlast it. The steps run in order on one
    // section, so each starts from the items the step before left, and the step that empties the
    // draft has to come last.
    struct Step {
        std::vector<LibraryItem> items;
        bool kept;
    };
    section->setItems(items({"a", "b"}));
    type("for the picks");
    const std::vector<Step> steps = {
        {items({"a", "b", "c"}), true}, // a third picked
        {items({"b", "c"}), true},      // one let go
        {items({"a"}), false},          // one item: the draft was not its own
    };
    for (const Step& step : steps) {
        section->setItems(step.items);
        EXPECT_EQ(section->field()->text().isEmpty(), !step.kept) << step.items.size() << " items";
    }
    type("for a");
    // An item is read again after its own comments are saved, so losing the draft here would wipe
    // what the user is in the middle of typing.
    section->setItems(items({"a"})); // the same item read again keeps it
    EXPECT_EQ(section->field()->text(), QString("for a"));
    section->setItems(items({"b"}));
    EXPECT_TRUE(section->field()->text().isEmpty());
    type("for b");
    // The item stays the same, so it is the closing alone that empties the field.
    section->setPanelShown(false);
    EXPECT_TRUE(section->field()->text().isEmpty());
}

TEST_F(CommentsSectionTest, DeleteRefusedBecauseTheCommentChangedSaysSo) {
    section->setItems(items({"a"}));
    type("kept");
    press(Qt::Key_Return);
    settleEdits();
    section->setItems(items({"a"}));
    ASSERT_EQ(section->notes().size(), 1u);
    // Index 0 exists, but the note handed over does not match the one stored there. The index
    // alone is not enough to delete, which keeps a comment that changed in the meantime from being
    // removed by mistake.
    section->deleteComment(0, PanelNote{"not what is stored", std::nullopt});
    settleEdits();
    EXPECT_EQ(library.model->lastError(), std::optional<std::string>("Couldn't save the comment"));
    EXPECT_EQ(PanelNote::decode(onDisk("a").notes).size(), 1u);
    // The same index with the note as it is stored goes through, so the refusal above came from
    // the mismatch.
    section->deleteComment(0, section->notes()[0]);
    settleEdits();
    EXPECT_TRUE(PanelNote::decode(onDisk("a").notes).empty());
}

TEST_F(CommentsSectionTest, DeleteButtonSitsFourPointsLeftOfTheBubble) {
    section->setItems(items({"a"}));
    type("a comment");
    press(Qt::Key_Return);
    settleEdits();
    section->setItems(items({"a"}));
    const std::optional<QRectF> bubble = section->bubbleRect(0);
    const std::optional<QRectF> button = section->deleteRect(0);
    // Both rectangles are optional and are read through pointers below, so the test has to stop
    // here if either is missing.
    ASSERT_TRUE(bubble && button);
    // The gap runs from the button's right edge to the bubble's left edge, so the button moves
    // with the bubble's width: a bubble starting at 100 puts the button's right edge at 96.
    EXPECT_DOUBLE_EQ(button->right(), bubble->left() - 4);
    EXPECT_DOUBLE_EQ(bubble->height(), 34);
    EXPECT_DOUBLE_EQ(button->center().y(), bubble->center().y());
}

TEST_F(CommentsSectionTest, AScreenReaderReadsEachLineCommentAndLinkCardOfTheThread) {
    section->setItems(items({"a"}));
    // setItems() is not called between the two sends, yet both comments are expected afterwards,
    // so the second send must add to the stored notes and not replace them.
    for (const char* words : {"a comment", "https://example.com/page"}) {
        type(words);
        press(Qt::Key_Return);
        settleEdits();
    }
    section->setItems(items({"a"}));
    ASSERT_EQ(section->notes().size(), 2u);
    ASSERT_TRUE(section->linkCard(1));

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(section.get());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name), QString("Comments"));
    // What a screen reader would be told about one child, copied out so that the whole list can be
    // checked after the walk.
    struct Heard {
        QAccessible::Role role;
        QString name;
        QString description;
        QStringList actions;
    };
    std::vector<Heard> heard;
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface* child = element->child(i);
        ASSERT_TRUE(child && child->isValid()) << i;
        // Child and index have to agree in both directions, because a screen reader also asks an
        // element for its place in its parent.
        EXPECT_EQ(element->indexOfChild(child), i);
        // Null for a child that offers no actions, which is then recorded as an empty list.
        QAccessibleActionInterface* actions = child->actionInterface();
        heard.push_back({child->role(), child->text(QAccessible::Name), child->text(QAccessible::Description),
                         actions ? actions->actionNames() : QStringList()});
    }
    // The date line, the comment, the card, then the field.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].role, QAccessible::StaticText);
    // The rest of the line depends on when the test runs, so just its start is checked.
    EXPECT_TRUE(heard[0].name.startsWith("Today ")) << heard[0].name.toStdString();
    EXPECT_EQ(heard[1].role, QAccessible::StaticText);
    EXPECT_EQ(heard[1].name, QString("a comment"));
    EXPECT_EQ(heard[1].actions, QStringList{CommentsAccessible::deleteAction()});
    EXPECT_EQ(heard[2].role, QAccessible::Link);
    EXPECT_EQ(heard[2].name, section->linkCard(1)->label());
    EXPECT_TRUE(heard[2].name.endsWith(", example.com")) << heard[2].name.toStdString();
    EXPECT_EQ(heard[2].description, QString("Opens the link"));
    // Opening comes first and deleting second. The delete action is spelled out here, while the
    // check on the plain comment uses deleteAction(), so together they fix its wording.
    EXPECT_EQ(heard[2].actions, (QStringList{QAccessibleActionInterface::pressAction(), "Delete note"}));
    // The field appears as its own element, the same object that asking for it directly gives, and
    // not as a second one made for the thread.
    EXPECT_EQ(element->child(3), QAccessible::queryAccessibleInterface(section->field()));

    std::vector<std::string> opened;
    browserInterceptor = [&](const std::string& address) {
        opened.push_back(address);
        return true;
    };
    // The card's press action has to open the link without any mouse event. The interceptor is
    // cleared straight after because it refers to the local vector.
    element->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    browserInterceptor = nullptr;
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/page"});

    // Child 1 is still the comment, as opening the link changed nothing in the thread.
    element->child(1)->actionInterface()->doAction(CommentsAccessible::deleteAction());
    settleEdits();
    const std::vector<PanelNote> left = PanelNote::decode(onDisk("a").notes);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "https://example.com/page");
    section->setItems(items({"a"}));
    // The date line stays because the card below it still needs one. It would have no reason to
    // stay if both comments were gone.
    EXPECT_EQ(element->childCount(), 3) << "the line, the card and the field";
}

// The card draws a long title cut to two lines; a screen reader hears it whole.
TEST_F(CommentsSectionTest, AScreenReaderHearsALinkCardsWholeTitle) {
    section->setItems(items({"a"}));
    std::string slug;
    // Builds "word0-word1-" and so on up to "word29", with no dash in front of the first word. The
    // dashes become spaces in the guessed title, which is far too long for two lines.
    for (int i = 0; i < 30; ++i) slug += (i ? "-" : "") + std::string("word") + std::to_string(i);
    type(QString::fromStdString("https://example.com/" + slug));
    press(Qt::Key_Return);
    settleEdits();
    section->setItems(items({"a"}));
    const CommentsSection::LinkCardFace* card = section->linkCard(0);
    ASSERT_TRUE(card);
    const QString whole = QString::fromStdString(replacingAll(slug, "-", " "));
    // If the drawn title were whole, the check on the accessible name would pass without showing
    // any difference between the two.
    ASSERT_NE(card->title, whole) << "the drawn title is cut";
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(section.get());
    ASSERT_TRUE(element && element->childCount() >= 2);
    // Child 0 is the date line, so the card is child 1.
    EXPECT_EQ(element->child(1)->text(QAccessible::Name), whole + ", example.com");
}

} // namespace

namespace {

// A thread shown at once measures its many new paragraphs on the drawing pool; one that grows a
// comment at a time measures each on this thread. Both lay every bubble out alike.
TEST_F(CommentsSectionTest, AThreadMeasuredOnThePoolLaysOutAsOneMeasuredHere) {
    std::vector<JSONValue> notes;
    // Mixes the kinds of bubble: 1 wraps, 2 has a second paragraph, 3 is a link card and 7 both
    // wraps and has a second paragraph. The address replaces the text instead of adding to it, so
    // 10, which would also wrap, becomes a card.
    for (int i = 0; i < 48; ++i) {
        std::string text = "Comment " + std::to_string(i);
        if (i % 3 == 1) text += " with words enough to wrap in the bubble at least once or twice, maybe more";
        if (i % 5 == 2) text += "\nand a second paragraph";
        if (i % 7 == 3) text = "https://studio.invalid/board-" + std::to_string(i);
        // The list is moved in and the longer one assigned back, so notes is whole again before
        // the next round. The times rise by 180'000 from one note to the next, which keeps them in
        // order.
        notes = PanelNote::appending(text, 1766052300000 + std::int64_t(i) * 180'000, std::move(notes));
    }
    LibraryItem whole = onDisk("a");
    whole.notes = notes;
    section->setItems({whole});

    // A second section on the same model, given the same width, because the wrapping and so the
    // rectangles depend on it.
    CommentsSection growing(*library.model);
    growing.resize(248, 200);
    LibraryItem part = onDisk("a");
    for (const JSONValue& note : notes) {
        part.notes.push_back(note);
        // Each call brings one new note, so no call has enough to measure at once to go to the
        // pool.
        growing.setItems({part});
    }
    ASSERT_EQ(growing.notes().size(), section->notes().size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The index is that of the note, not of the thread's row, so date lines between the
        // comments do not shift the comparison.
        const std::optional<QRectF> pooled = section->bubbleRect(i), here = growing.bubbleRect(i);
        ASSERT_TRUE(pooled && here) << i;
        EXPECT_EQ(*pooled, *here) << i;
    }
    // The total would also show a difference outside the bubbles compared above.
    EXPECT_EQ(section->heightForWidth(248), growing.heightForWidth(248));
}

} // namespace
