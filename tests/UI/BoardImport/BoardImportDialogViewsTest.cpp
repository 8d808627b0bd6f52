/*
 * Drives the import dialogs as a person would, with key and mouse events sent straight to their
 * widgets, and finds their buttons and lines by the text shown. The link card and the name card
 * each stand on a shared state object: typing and pressing reach the state, and the tests compare
 * the state with what the card then shows. The name card's background work is held in a queue, so
 * its checking and starting stages can be seen before they end. The last tests cover the frame and
 * the hint text built from the shared kit.
 */
#include "UI/BoardImport/BoardImportDialogViews.h"

#include "kit/KitOverlay.h"
#include "kit/ScreenKit.h"
#include "kit/ScreenSheet.h"
#include "support/QtApp.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace roza {
namespace {

// `sendEvent` delivers at once and to this very widget, so the target needs no focus or active
// window, and the effects are in place when this returns. The events stay the caller's, so they
// can live on the stack.
void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

// Key code 0 with a text: the field takes the character from the text. Each character is a press
// of its own, so the card follows the text as it grows, and a selection is replaced by the first
// one.
void type(QWidget* target, const QString& text) {
    for (const QChar c : text) press(target, 0, QString(c));
}

// Null when no button has the title, which is how the tests tell that a button changed its label.
// Hidden buttons are found too.
FillButton* buttonTitled(QWidget* card, const QString& title) {
    for (auto* button : card->findChildren<FillButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

// A line that is absent counts as not shown, and the first line with the text decides. It asks the
// line's own hidden flag, so it works on a card that was never put on screen.
bool showsText(QWidget* card, const QString& text) {
    for (auto* line : card->findChildren<ScreenText*>())
        if (line->text() == text) return !line->isHidden();
    return false;
}

TEST(BoardImportURLCardTest, TheRedLineAndContinueFollowTheTypedText) {
    qtApp();
    struct Case {
        QString typed;
        bool refused;
        bool continues;
    };
    // A known link goes on, another site's is refused, and blanks do neither: no red line, but
    // nothing to continue with.
    const Case cases[] = {{"https://www.are.na/jane/paper-shapes", false, true},
                          {"https://example.com/jane/posters", true, false},
                          {"   ", false, false}};
    for (const Case& c : cases) {
        auto state = std::make_shared<BoardImportURLState>();
        std::vector<BoardSource> continued;
        state->onContinue = [&](const BoardSource& source) { continued.push_back(source); };
        std::unique_ptr<BoardImportURLCard> card(BoardImportURLCard::make(state));
        EXPECT_FALSE(showsText(card.get(), "Roza can't import that link."));
        type(card->field()->field(), c.typed);
        EXPECT_EQ(state->text, c.typed.toStdString());
        EXPECT_EQ(showsText(card.get(), "Roza can't import that link."), c.refused) << c.typed.toStdString();
        EXPECT_EQ(buttonTitled(card.get(), "Continue")->isEnabled(), c.continues) << c.typed.toStdString();
        // Return has to keep to the same rule as the button: it hands over a source once for the
        // first link and not at all for the other two.
        press(card->field()->field(), Qt::Key_Return);
        EXPECT_EQ(continued.size(), c.continues ? 1u : 0u) << c.typed.toStdString();
    }
}

// The card stands on the popover under the modal shadow, drawn round its pixels so the shadow
// reaches past its edge; it is a dialog to a screen reader; and a click on it, away from its
// controls, is the card's: the dismissible sheet under it stays open, as a click on the veil does not.
TEST(BoardImportURLCardTest, TheCardIsADialogOnItsShadowAndTakesItsOwnClicks) {
    qtApp();
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.resize(900, 700);
    auto state = std::make_shared<BoardImportURLState>();
    BoardImportURLCard* card = BoardImportURLCard::make(state);
    int closes = 0;
    std::shared_ptr<ScreenSheet> sheet = ScreenSheet::present(
        "board-import-url", &window, true, [&] { ++closes; }, card);
    ASSERT_TRUE(sheet);
    // The cast gives null for a missing effect as for one of another kind, so either fails the
    // next line.
    auto* effect = dynamic_cast<CardEffect*>(card->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    const QRectF bounds(0, 0, 100, 100);
    // The effect's bounding rectangle is the area it may paint for a given source: for a card 100
    // wide it must be over 120, or the shadow would be cut off at the edge.
    EXPECT_GT(effect->boundingRectFor(bounds).width(), bounds.width() + 20);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->role(), QAccessible::Dialog);

    // A point in the card's corner, clear of its controls.
    const QPointF blank(6, 6);
    // Both halves of a click, as a sheet could close on either. On the release the left button is
    // no longer among those held, hence `NoButton`.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, blank, card->mapToGlobal(blank), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Qt passes a mouse event that a widget ignores on to its parent, so a card that did not
        // accept its own clicks would hand them to what lies under it.
        QApplication::sendEvent(card, &click);
    }
    EXPECT_FALSE(sheet->closed());
    // Shows that this sheet can be dismissed at all, without which the check above would prove
    // nothing; the close callback must run exactly once.
    sheet->clickOutside();
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(closes, 1);
}

TEST(BoardImportNameCardTest, FollowsTheCheckTheFieldAndTheStart) {
    qtApp();
    std::deque<std::function<void()>> pool;
    std::vector<std::function<void()>> timers;
    // Queued work waits for `runPool`, the second kind runs at once, and delayed work is kept in
    // `timers`, which this test leaves unrun.
    BoardImportTasks tasks{[&](std::function<void()> work) { pool.push_back(std::move(work)); },
                           [](std::function<void()> work) { work(); },
                           [&](double, std::function<void()> work) { timers.push_back(std::move(work)); }};
    // The 2 is the number of further links, shown below as "2 more links are waiting."
    auto state = BoardImportNameState::make(*BoardSource::fromText("https://www.are.na/jane/paper-shapes"), "/lib", 2,
                                            std::move(tasks));
    state->preview = [](const std::string&) { return std::string("Paper Shapes"); };
    std::unique_ptr<BoardImportNameCard> card(BoardImportNameCard::make(state));
    // Set before `check()`, so that the state's changes reach the card from the first one on.
    state->changed = [&] { card->refresh(); };
    const auto runPool = [&] {
        while (!pool.empty()) {
            // Taken out of the queue before it runs, because work may queue more; the loop goes on
            // until that has run as well.
            auto work = std::move(pool.front());
            pool.pop_front();
            work();
        }
    };

    state->check();
    EXPECT_TRUE(showsText(card.get(), "Checking channel…"));
    EXPECT_TRUE(showsText(card.get(), "2 more links are waiting."));
    ASSERT_NE(buttonTitled(card.get(), "Checking…"), nullptr);
    EXPECT_FALSE(buttonTitled(card.get(), "Checking…")->isEnabled());
    // Until the check is back the field holds a name from the link's last part, "paper-shapes"
    // with a space for the hyphen; the name from `preview` then takes its place.
    EXPECT_EQ(card->field()->text(), "paper shapes");

    runPool();
    EXPECT_FALSE(showsText(card.get(), "Checking channel…"));
    ASSERT_NE(buttonTitled(card.get(), "Import items"), nullptr);
    EXPECT_TRUE(buttonTitled(card.get(), "Import items")->isEnabled());
    EXPECT_EQ(card->field()->text(), "Paper Shapes");

    // Without the selection the letters would be added to "Paper Shapes" instead of replacing it.
    card->field()->field()->selectAll();
    type(card->field()->field(), "Posters");
    EXPECT_EQ(state->name(), "Posters");
    EXPECT_TRUE(state->edited());

    state->primaryAction(); // starts; the pool holds the start
    EXPECT_FALSE(card->field()->isEnabled());
    EXPECT_FALSE(buttonTitled(card.get(), "Cancel")->isEnabled());
    ASSERT_NE(buttonTitled(card.get(), "Starting…"), nullptr);
    EXPECT_FALSE(buttonTitled(card.get(), "Starting…")->isEnabled());
    runPool(); // no card came back
    EXPECT_TRUE(showsText(card.get(), "Roza couldn't reach the library just now. Try again."));
    // A start that brings no card ends the waiting state: the field can be edited again beside the
    // message.
    EXPECT_TRUE(card->field()->isEnabled());
}

// The card stands on the sheet's surface with its modal shadow reaching past its edge, its title is
// a heading, and a close mark
// shows only when the card is given one, 24 points in from the top and trailing edges, and runs it.
TEST(BoardImportDialogCardTest, TheSurfaceCastsItsShadowAndTheCloseMarkIsOptional) {
    qtApp();
    int closes = 0;
    struct Case {
        const char* what;
        std::function<void()> close;
    };
    // An empty function stands for no close action, and the card is then expected to have no mark
    // at all.
    const Case cases[] = {{"without a close", {}}, {"with a close", [&] { ++closes; }}};
    for (const Case& check : cases) {
        SCOPED_TRACE(check.what);
        BoardImportDialogCard card("Import a board", std::nullopt, WindowFit::Rule{360}, check.close,
                                   BoardImportKit::stack({}), BoardImportKit::footer({}));
        card.resize(360, 200);
        card.show(); // lays it out at that size
        const auto* effect = dynamic_cast<CardEffect*>(card.graphicsEffect());
        ASSERT_NE(effect, nullptr);
        // For a card of 360 × 200 the effect must cover from (-20, -20) to (380, 240): the shadow
        // needs more room below than above.
        EXPECT_TRUE(
            effect->boundingRectFor(QRectF(card.rect())).contains(QRectF(card.rect()).adjusted(-20, -20, 20, 40)))
            << "the shadow's room";
        bool heading = false;
        for (ScreenText* text : card.findChildren<ScreenText*>())
            if (text->text() == "Import a board") {
                QAccessibleInterface* element = QAccessible::queryAccessibleInterface(text);
                // The interface can be null, and a title that is not found leaves `heading` false;
                // both fail the check after the loop.
                heading = element && element->role() == QAccessible::Heading;
            }
        EXPECT_TRUE(heading) << "a screen reader finds the title as the card's heading";
        ASSERT_EQ(card.closeMark() != nullptr, bool(check.close));
        if (!card.closeMark()) continue;
        // `topRight()` is the last pixel inside, so a mark ending 24 points short of 360 has its
        // corner at x = 335.
        EXPECT_EQ(card.closeMark()->geometry().topRight(), QPoint(360 - 24 - 1, 24));
        card.closeMark()->click();
        // The count is shared by both cases, but the first leaves the loop before any click, so it
        // is 1 here.
        EXPECT_EQ(closes, 1);
    }
}

// A hint sets its digits in cells of one width: a count that changes keeps its width.
TEST(BoardImportDialogCardTest, AHintsDigitsAreOfEqualWidth) {
    qtApp();
    // The two texts differ in their digits alone, and in most proportional fonts a 1 is narrower
    // than an 8, so equal widths come from the cells.
    std::unique_ptr<ScreenText> ones(BoardImportKit::hint("111 saved, 1 queued", Colours::gray11));
    std::unique_ptr<ScreenText> eights(BoardImportKit::hint("888 saved, 8 queued", Colours::gray11));
    EXPECT_TRUE(ones->equalDigits());
    EXPECT_EQ(ones->sizeHint().width(), eights->sizeHint().width());
    // A width of 40 makes the text wrap, where uneven digits could break the lines at different
    // places.
    EXPECT_EQ(ones->heightForWidth(40), eights->heightForWidth(40)) << "they wrap alike";
}

} // namespace
} // namespace roza
