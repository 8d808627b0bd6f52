/*
 * Checks the bodies of two dialogs: the one that deletes a board and the one that asks what to do
 * with a picture saved before. Wording and sizes are tested through static functions with tables
 * of cases, and the widgets through synthetic clicks, accessibility actions and drawing. Each body
 * shares its choice object with the test, so a click on the widget is read back from that object.
 * The sound output and the spot hooks are global, so tests that replace them set them back to
 * null.
 */
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/RepeatSaveBody.h"
#include "kit/dialogs/RozaTickBox.h"
#include "kit/Sounds.h"
#include "kit/WindowRoomReader.h"
#include "support/KitClock.h"

#include <QAccessible>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace roza {
namespace {

using namespace std::chrono;
using Choice = RepeatSaveChoice;

TEST(BoardDeleteChoice, NoteAndLabelFollowTheCountAndTheTick) {
    EXPECT_EQ(BoardDeleteChoice::note(0, false), "It's empty, so nothing else changes.");
    // A count below zero reads as an empty board, and the tick makes no difference then.
    EXPECT_EQ(BoardDeleteChoice::note(-2, true), "It's empty, so nothing else changes.");
    EXPECT_EQ(BoardDeleteChoice::note(5, false), "Its pictures stay in your library unless you tick the box.");
    EXPECT_EQ(BoardDeleteChoice::note(5, true), "Its pictures go to Trash too. You can get them back from there.");
    // One picture takes the singular; larger counts take the plural.
    EXPECT_EQ(BoardDeleteChoice::tickLabel(1), "Also delete its 1 picture");
    EXPECT_EQ(BoardDeleteChoice::tickLabel(2), "Also delete its 2 pictures");
    EXPECT_EQ(BoardDeleteChoice::tickLabel(12), "Also delete its 12 pictures");
}

TEST(BoardDeleteBody, EmptyBoardHasNoTickBoxAndTickingSwitchesTheNote) {
    qtApp();
    // Swallows any sound the ticking asks for; the output is cleared again at the end of the test.
    Sounds::shared().output = [](Sounds::Sound, float) {};
    BoardDeleteBody empty(std::make_shared<BoardDeleteChoice>(0));
    EXPECT_EQ(empty.tickBox(), nullptr);
    // With no tick box, neither its height nor the gap above it is counted.
    EXPECT_EQ(empty.heightForWidth(300), empty.noteText()->heightForWidth(300));

    auto choice = std::make_shared<BoardDeleteChoice>(3);
    BoardDeleteBody body(choice);
    ASSERT_NE(body.tickBox(), nullptr);
    body.tickBox()->toggle();
    EXPECT_TRUE(choice->deleteItems());
    // The body and the test hold the same choice, so the note must change in place as soon as the
    // box is toggled.
    EXPECT_EQ(body.noteText()->text().toStdString(), BoardDeleteChoice::note(3, true));
    body.tickBox()->toggle();
    EXPECT_FALSE(choice->deleteItems());
    EXPECT_EQ(body.noteText()->text().toStdString(), BoardDeleteChoice::note(3, false));
    // The note, a gap of 16 and the tick box, all measured at the same width because the text may
    // wrap.
    EXPECT_EQ(body.heightForWidth(300),
              body.noteText()->heightForWidth(300) + 16 + body.tickBox()->heightForWidth(300));
    Sounds::shared().output = nullptr;
}

// Part days are cut off, so 23.9 hours is still today and 47 hours is one day. From 30 days on,
// the line counts months of 30 days to the nearest whole: 44 / 30 is 1.47 and gives last month, 45
// / 30 is 1.5 and gives 2, and 400 / 30 is 13.3 and gives 13. A time in the future reads as today.
TEST(RepeatSaveBody, WhenLineCountsWholeDays) {
    const auto now = system_clock::time_point(seconds(1'800'000'000));
    struct Case {
        double hoursAgo;
        std::string line;
    } cases[] = {{0, "Today"},
                 {23.9, "Today"},
                 {-5, "Today"},
                 {24, "Yesterday"},
                 {47, "Yesterday"},
                 {48, "2 days ago"},
                 {29 * 24, "29 days ago"},
                 {30 * 24, "Last month"},
                 {44 * 24, "Last month"},
                 {45 * 24, "2 months ago"},
                 {400 * 24, "13 months ago"}};
    for (const auto& c : cases) {
        // Goes through a floating-point duration so that 23.9 hours keeps its fraction until it
        // becomes clock ticks.
        const auto saved = now - duration_cast<system_clock::duration>(duration<double, std::ratio<3600>>(c.hoursAgo));
        EXPECT_EQ(RepeatSaveBody::whenLine(saved, now), c.line) << c.hoursAgo;
    }
    EXPECT_EQ(RepeatSaveBody::whenLine(std::nullopt, now), "Already here");
}

// The budget is the window's height less 226, shared by at most three rows, each with 56 besides
// its picture and 8 between rows. For 800 and three pairs, 574 - 16 - 3 * 56 leaves 390, or 130
// each; nine pairs give the same. It never falls under 72, as a window 500 tall shows. The box is
// the budget or a limit set by the width, whichever is less: 155 at 1280 wide, 116 at 400.
TEST(RepeatSaveBody, PictureBoxesFitTheRoom) {
    struct Case {
        double width, height;
        std::size_t pairs;
        double budget, box;
    } cases[] = {{1280, 800, 1, 518, 155}, {1280, 800, 2, 227, 155}, {1280, 800, 3, 130, 130}, {1280, 800, 9, 130, 130},
                 {700, 500, 2, 77, 77},    {900, 600, 3, 72, 72},    {400, 900, 1, 618, 116},  {1280, 500, 3, 72, 72}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RepeatSaveBody::pictureHeight(c.pairs, {c.width, c.height}), c.budget)
            << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(RepeatSaveBody::boxHeight(c.pairs, {c.width, c.height}), c.box) << c.width << "x" << c.height;
    }
}

// Records each sound played, so tests can count them.
class RepeatSaveClicks : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        Sounds::shared().output = [this](Sounds::Sound sound, float) { played.push_back(sound); };
    }
    void TearDown() override {
        // The output captures this fixture, so it must be gone before the fixture is destroyed.
        Sounds::shared().output = nullptr;
        KitClockTest::TearDown();
    }
    // Rows with no pictures and no saved time; a test fills in what it needs.
    static std::vector<RepeatSavePair> pairs(std::size_t n) {
        return std::vector<RepeatSavePair>(
            n, RepeatSavePair{std::nullopt, std::nullopt, std::nullopt, IconDrawing::image()});
    }
    static void click(QWidget& widget, QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &press);
        // The release names the left button but reports none held, since Qt's buttons() is the
        // state after the event.
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &release);
    }
    std::vector<Sounds::Sound> played;
};

TEST_F(RepeatSaveClicks, OnePickAnswersForEveryRow) {
    auto pick = std::make_shared<RepeatSavePick>();
    EXPECT_EQ(pick->choice(), Choice::replace);
    RepeatSaveBody body(pairs(2), pick);
    // The cards' places depend on the widget's size, so it is set before any card is asked for.
    body.resize(372, body.heightForWidth(372));
    EXPECT_EQ(body.rows(), 2u);
    // Two rows of cards 155 + 56 tall, 8 apart.
    EXPECT_EQ(body.height(), 2 * (155 + 56) + 8);
    const QRectF savedSecondRow = body.sideCard(1, Choice::keep);
    // The second row starts at 155 + 56 + 8 = 219, and each card is (372 - 8) / 2 = 182 wide.
    EXPECT_EQ(savedSecondRow, QRectF(0, 219, 182, 211));
    // A click on the margin of a saved card picks the saved side everywhere, once.
    click(body, savedSecondRow.topLeft() + QPointF(4, 100));
    EXPECT_EQ(pick->choice(), Choice::keep);
    EXPECT_EQ(played, std::vector<Sounds::Sound>{Sounds::Sound::toggle});
    click(body, savedSecondRow.center());
    EXPECT_EQ(played.size(), 1u); // already picked: nothing
    // Clicking in the first row moves the single pick back for both rows.
    click(body, body.sideCard(0, Choice::replace).center());
    EXPECT_EQ(pick->choice(), Choice::replace);
    EXPECT_EQ(played.size(), 2u);
}

TEST_F(RepeatSaveClicks, EachCardReadsAsAButtonThatPicksWithoutASound) {
    auto pick = std::make_shared<RepeatSavePick>();
    auto two = pairs(2);
    // Thirty hours lies well inside the 24 to 48 that read as yesterday, so the real clock's
    // progress during the test can't change the line.
    two[0].savedAt = system_clock::now() - hours(30);
    RepeatSaveBody body(two, pick);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&body);
    ASSERT_NE(group, nullptr);
    // Two children for each row, the saved card before the new one, so child 2 is the saved card
    // of the second row.
    ASSERT_EQ(group->childCount(), 4);
    QAccessibleInterface* saved = group->child(0);
    EXPECT_EQ(saved->role(), QAccessible::Button);
    EXPECT_EQ(saved->text(QAccessible::Name), "Saved, Yesterday");
    EXPECT_EQ(group->child(2)->text(QAccessible::Name), "Saved, Already here");
    EXPECT_EQ(group->child(3)->text(QAccessible::Name), "New, Just now");
    EXPECT_EQ(saved->text(QAccessible::Value), "Not picked");
    EXPECT_EQ(group->child(1)->text(QAccessible::Value), "Picked");
    EXPECT_EQ(group->indexOfChild(saved), 0);
    saved->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pick->choice(), Choice::keep);
    // The action went to the first row, yet the second row's saved card reads as picked too.
    EXPECT_EQ(group->child(2)->text(QAccessible::Value), "Picked");
    EXPECT_TRUE(played.empty());
}

TEST_F(RepeatSaveClicks, ShowsThreeRowsAndCountsTheRest) {
    struct Case {
        std::size_t pairs, rows;
        bool more;
    } cases[] = {{1, 1, false}, {3, 3, false}, {4, 3, true}, {10, 3, true}};
    for (const auto& c : cases) {
        RepeatSaveBody body(pairs(c.pairs), std::make_shared<RepeatSavePick>());
        EXPECT_EQ(body.rows(), c.rows);
        // Three rows come to 3 * 186 + 2 * 8 = 574; any height above that is the line that counts
        // the hidden pairs.
        const int rowsOnly = static_cast<int>(c.rows * (130 + 56) + 8 * (c.rows - 1));
        // A single pair has a taller picture box than 130, so this sum doesn't describe it and
        // only its row count is checked.
        if (c.pairs >= 3) {
            EXPECT_EQ(body.heightForWidth(372) > rowsOnly, c.more) << c.pairs;
        }
    }
}

// Every row's cards tell their spots, in order, so the last row's stand.
TEST_F(RepeatSaveClicks, EveryRowsCardsAndTheTickBoxTellTheirSpots) {
    std::vector<std::pair<std::string, QRectF>> told;
    std::vector<std::string> marked;
    Dialogs::spotPart = [&](const QWidget*, const std::string& name, const QRectF& rect) {
        told.emplace_back(name, rect);
    };
    Dialogs::spotMarker = [&](QWidget*, const std::string& name) { marked.push_back(name); };
    RepeatSaveBody body(pairs(2), std::make_shared<RepeatSavePick>());
    body.resize(372, body.heightForWidth(372));
    // Draws the body at once, without showing it, which makes the cards report.
    body.grab();
    const std::vector<std::pair<std::string, QRectF>> wanted = {
        {"repeat-saved", body.sideCard(0, Choice::keep)},
        {"repeat-new", body.sideCard(0, Choice::replace)},
        {"repeat-saved", body.sideCard(1, Choice::keep)},
        {"repeat-new", body.sideCard(1, Choice::replace)},
    };
    EXPECT_EQ(told, wanted);
    bool on = false;
    RozaTickBox box({[&] { return on; }, [&](bool v) { on = v; }}, "Also delete its 2 pictures");
    // The tick box reports as it is constructed, before any drawing.
    EXPECT_EQ(marked, std::vector<std::string>{"tick-box"});
    // Both hooks refer to local variables, so they must be cleared before the test returns.
    Dialogs::spotPart = nullptr;
    Dialogs::spotMarker = nullptr;
}

} // namespace
} // namespace roza
