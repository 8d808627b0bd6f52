/*
 * Puts job cards, their column and the results dialog over a real `BoardImportFlow` and checks
 * what they show and what their buttons do. A test hands the flow its cards, action error and
 * results card through `holdStill`, or gives a view a card directly through `setCard`. A press
 * goes from the view to the flow, which leaves the runner's work in the fixture's `pool`; the test
 * runs that work by hand, so it can look at the views both before and after an action has
 * finished. What came of it is read back from the fixture's records of performed actions and
 * opened boards.
 */
#include "UI/BoardImport/BoardImportCardViews.h"

#include "kit/ScreenKit.h"
#include "support/QtApp.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"

#include <QImage>
#include <QLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace roza {
namespace {

// The board's name is the same for every card: the tests expect "Kitchen light" in the dismiss
// button's accessible name and in the opened boards.
BoardImportCard card(const char* id, const char* status, std::int64_t failed = 0) {
    BoardImportCard made;
    made.id = id;
    made.board = "Kitchen light";
    made.status = status;
    made.failed = failed;
    return made;
}

// A flow whose runner work waits in `pool`; its actions are recorded.
struct Fixture {
    // The tests run work in place and don't take it out, so the size counts all the work queued so
    // far, and `back()` is the latest.
    std::deque<std::function<void()>> pool;
    std::vector<std::string> performed;
    std::vector<std::string> boards;
    std::shared_ptr<BoardImportFlow> flow;

    // The lambdas below keep `this`, so a fixture must stay where it was made and outlive the
    // views that press into its flow. The tests declare it first for that.
    Fixture() {
        qtApp();
        BoardImportFlow::Runner runner;
        runner.cardRecords = [] { return std::vector<JSONObject>(); };
        // Kept as action then id, such as "resume a"; the third argument is not recorded.
        runner.perform = [this](const std::string& id, const std::string& action, const std::string&) {
            performed.push_back(action + " " + id);
        };
        // Three ways to run work: the first queues it for the test, the second runs it at once,
        // and the third drops it, so nothing that asks for a delay happens in these tests.
        BoardImportTasks tasks{[this](std::function<void()> work) { pool.push_back(std::move(work)); },
                               [](std::function<void()> work) { work(); }, [](double, std::function<void()>) {}};
        flow = BoardImportFlow::make(std::move(runner), std::move(tasks));
        BoardImportFlow::Host host;
        host.showBoard = [this](const std::string& board) { boards.push_back(board); };
        flow->attach(host);
    }
};

// The dismiss button is its 16-point cross with 6 points of plate each side: 28 × 28, the cross in
// the middle.
TEST(BoardImportJobCardTest, TheDismissButtonIsTwentyEightSquareWithTheCrossInTheMiddle) {
    Fixture fixture;
    BoardImportJobCard view(fixture.flow);
    view.setCard(card("a", "cancelled", 0));
    QWidget* dismiss = view.dismissButton();
    ASSERT_EQ(dismiss->sizeHint(), QSize(28, 28));
    dismiss->resize(dismiss->sizeHint());
    // Starts fully transparent, and `render` is asked for the children without the window
    // background, so a pixel with any alpha was drawn by the button.
    QImage drawn(dismiss->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    dismiss->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // An empty range: if nothing is drawn, `right` stays at -1, below `left`, and the assertion
    // after the loops stops the test before a middle is worked out.
    int left = drawn.width(), right = -1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "the cross is drawn";
    // Both ends are inclusive, hence the + 1: a cross over columns 6 to 21 has its middle at (6 +
    // 21 + 1) / 2 = 14, half of 28. One pixel of slack allows for soft edges.
    EXPECT_NEAR((left + right + 1) / 2.0, drawn.width() / 2.0, 1.0) << left << " to " << right;
}

TEST(BoardImportJobCardTest, EachStatusShowsItsButtonsAndLines) {
    Fixture fixture;
    struct Case {
        const char* status;
        std::int64_t failed;
        bool dismiss;
        std::optional<QString> action;
        bool boardEnabled;
        bool errorShown;
    };
    // An action of `nullopt` means the button is hidden, and its text is then not looked at.
    const Case cases[] = {{"queued", 0, false, QString("Cancel"), true, false},
                          {"running", 0, false, QString("Cancel"), true, false},
                          {"paused", 2, true, QString("Retry failed items"), true, true},
                          {"cancelled", 0, true, QString("Resume"), true, true},
                          {"removed", 0, true, std::nullopt, false, true}};
    for (const Case& one : cases) {
        BoardImportJobCard view(fixture.flow);
        BoardImportCard shown = card("a", one.status, one.failed);
        // Set for every status, so the rows with `errorShown` false prove that the card hides an
        // error it does have, not that it had none.
        shown.error = "The site didn't answer in time.";
        view.setCard(shown);
        // Asks `isHidden`, not `isVisible`: the card is never put on screen, so `isVisible` would
        // be false for every button.
        EXPECT_EQ(!view.dismissButton()->isHidden(), one.dismiss) << one.status;
        EXPECT_EQ(!view.actionButton()->isHidden(), one.action.has_value()) << one.status;
        if (one.action) {
            EXPECT_EQ(view.actionButton()->text(), *one.action) << one.status;
        }
        EXPECT_EQ(view.boardButton()->isEnabled(), one.boardEnabled) << one.status;
        EXPECT_EQ(!view.errorText()->isHidden(), one.errorShown) << one.status;
        EXPECT_EQ(view.dismissButton()->accessibleName(), QString("Dismiss import for Kitchen light"));
    }
}

TEST(BoardImportJobCardTest, PressesGoToTheFlowAndABusyCardIsOff) {
    Fixture fixture;
    fixture.flow->holdStill({card("a", "paused", 2), card("b", "running")}, std::nullopt, std::nullopt);
    BoardImportJobCard paused(fixture.flow);
    paused.setCard(fixture.flow->cards()[0]);
    BoardImportJobCard running(fixture.flow);
    running.setCard(fixture.flow->cards()[1]);
    // The press only queues the work. Until the test runs it the flow counts card "a" as busy,
    // which is the state the next checks look at.
    paused.actionButton()->click();
    EXPECT_TRUE(fixture.flow->isBusy(fixture.flow->cards()[0]));
    paused.setCard(fixture.flow->cards()[0]);
    EXPECT_FALSE(paused.actionButton()->isEnabled());
    EXPECT_FALSE(paused.dismissButton()->isEnabled());
    running.setCard(fixture.flow->cards()[1]);
    EXPECT_TRUE(running.actionButton()->isEnabled());
    // The other card's press is ignored while the first action runs.
    running.actionButton()->click();
    // Still one piece of work: the press on "b" added none, although its button was enabled.
    ASSERT_EQ(fixture.pool.size(), 1u);
    fixture.pool.front()();
    // The button that reads "Retry failed items" on a paused card performs "resume".
    EXPECT_EQ(fixture.performed, std::vector<std::string>{"resume a"});
    running.actionButton()->click();
    // The finished work of "a" is still at the front. Had this second press been ignored too,
    // `back()` would run that again and record "resume a", failing the next check.
    fixture.pool.back()();
    EXPECT_EQ(fixture.performed.back(), "cancel b");
    // Opening a board takes no runner work: it is recorded by the click itself.
    running.boardButton()->click();
    EXPECT_EQ(fixture.boards, std::vector<std::string>{"Kitchen light"});
}

TEST(BoardImportCardsTest, TheColumnStandsBottomTrailingAndShowsTheErrorOnlyWithCards) {
    Fixture fixture;
    QWidget content;
    content.resize(1000, 700);
    BoardImportCards column(fixture.flow, &content);
    // No jobs: nothing, even with an action error.
    fixture.flow->holdStill({}, std::string("Import no longer exists"), std::nullopt);
    EXPECT_TRUE(column.isHidden());
    fixture.flow->holdStill({card("a", "running")}, std::string("Import no longer exists"), std::nullopt);
    EXPECT_FALSE(column.isHidden());
    ASSERT_EQ(column.jobCards().size(), 1u);
    EXPECT_FALSE(column.errorText()->isHidden());
    const QRect frame = column.columnFrame();
    // `QRect::right()` and `bottom()` name the last pixel inside, so + 1 gives the edge: 976
    // across and 676 down in a content of 1000 × 700.
    EXPECT_EQ(frame.right() + 1, 1000 - 24);
    EXPECT_EQ(frame.bottom() + 1, 700 - 24);
    EXPECT_EQ(frame.width(), BoardImportJobCard::kWidth);
    // With a results dialog up the column leaves the error to it.
    fixture.flow->holdStill({card("a", "running")}, std::string("Import no longer exists"), card("d", "completed"));
    EXPECT_TRUE(column.errorText()->isHidden());
    // Many cards: at most 40 % of the height, the bottom still 24 points up.
    std::vector<BoardImportCard> many;
    for (int i = 0; i < 12; ++i) many.push_back(card(std::to_string(i).c_str(), "queued"));
    fixture.flow->holdStill(many, std::nullopt, std::nullopt);
    // 40 % of 700 is 280; the extra point allows for rounding.
    EXPECT_LE(column.columnFrame().height(), int(700 * 0.4) + 1);
    EXPECT_EQ(column.columnFrame().bottom() + 1, 700 - 24);
}

TEST(BoardImportDoneCardTest, TheResultsFollowTheSameImportAndItsButtonsAct) {
    Fixture fixture;
    // Two failed items and `canUseExisting` together bring up both buttons of the action row.
    BoardImportCard rough = card("c", "partial", 2);
    rough.added = 3;
    rough.unsupported = 2;
    rough.canUseExisting = true;
    fixture.flow->holdStill({}, std::nullopt, rough);
    // Made without a parent, so the test owns the dialog.
    std::unique_ptr<BoardImportDoneCard> dialog(BoardImportDoneCard::make(fixture.flow, rough));
    EXPECT_FALSE(dialog->parts().useExisting->isHidden());
    EXPECT_FALSE(dialog->parts().retry->isHidden());
    // The action row stands its two buttons 6 points apart, closer than the footer's 8.
    QWidget* actions = dialog->parts().actions;
    // The dialog is never shown, so its layout has not run; the row gets a size and its layout is
    // activated by hand, or the buttons' geometry would mean nothing.
    actions->resize(400, actions->sizeHint().height());
    actions->layout()->activate();
    // The - 1 is for the inclusive `right()`: a button ending at pixel 99 with the next starting
    // at 106 leaves 106 - 99 - 1 = 6.
    EXPECT_EQ(dialog->parts().retry->geometry().left() - dialog->parts().useExisting->geometry().right() - 1, 6);
    // A newer state of the same import updates the dialog in place; another import's does not leak in.
    BoardImportCard newer = rough;
    // With neither a failed item nor existing ones to use, the whole row goes, though
    // `unsupported` is still 2.
    newer.failed = 0;
    newer.canUseExisting = false;
    fixture.flow->holdStill({}, std::nullopt, newer);
    EXPECT_TRUE(dialog->parts().actions->isHidden());
    fixture.flow->holdStill({}, std::nullopt, card("other", "completed", 5));
    EXPECT_EQ(dialog->shown().id, "c");
    // With another import's results in the flow the dialog falls back to the card it was made
    // with: 2 is from `rough`, not the 0 of `newer` nor the 5 of "other".
    EXPECT_EQ(dialog->shown().failed, 2);
    // Open board dismisses, then opens the board.
    fixture.flow->holdStill({}, std::nullopt, newer);
    dialog->parts().openBoard->click();
    // The dismissal is still waiting in the pool, and the other button is off meanwhile.
    EXPECT_FALSE(dialog->parts().notNow->isEnabled());
    ASSERT_EQ(fixture.pool.size(), 1u);
    fixture.pool.front()();
    EXPECT_EQ(fixture.performed, std::vector<std::string>{"dismiss c"});
    EXPECT_EQ(fixture.boards, std::vector<std::string>{"Kitchen light"});
}

} // namespace
} // namespace roza
