/*
 * Puts states into a VideoTalk with show() (captions, a summary, and the second at which the words
 * sent stop) and reads back from the widgets of a VideoTalkView what a user would see. Clicks run
 * the other way: Try again changes the model, and a row's time reaches the fixture's callback. No
 * event loop is run between a step and its check, so the view has to follow the model at once.
 * Frame clock, Reduce Motion and appearance are shared by the whole process, so the tests that
 * change them put them back at their end.
 */
#include "UI/Link/VideoTalkView.h"

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/ScreenKit.h"
#include "support/QtApp.h"
#include "UI/Link/SummaryBox.h"
#include "UI/Link/VideoTalk.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetricsF>
#include <QLabel>

namespace roza {
namespace {

// One line on each side of the hour: 62 s reads as 1:02, and 3723 s (3600 + 2 × 60 + 3) as
// 1:02:03.
const TalkCaptions kLines = TalkCaptions::of({{62, "Said out loud."}, {3723, "Much later."}});

class VideoTalkViewTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }
    // Its readers read a stand-in page that has no captions: nothing is fetched.
    VideoTalk talk{"view-video", "A video", nullptr, [] {
                       // A factory, not one reader: each call makes a new one and hands over its
                       // ownership.
                       return std::make_unique<CaptionReader>(
                           "<!doctype html><script>window.ytInitialPlayerResponse = "
                           "{playabilityStatus:{status:'OK'}};</script><body></body>");
                   }};
    std::vector<double> seeks;
    // Declared after talk and seeks because it points to both. Members are destroyed in reverse
    // order, so the view goes first.
    VideoTalkView view{&talk, [this](double seconds) { seeks.push_back(seconds); }};
};

// The button needs both halves: captions that have lines, and a summary that is idle or failed.
// The rows with lines vary the summary; the last three show that without lines even an idle or
// failed summary does not bring the button.
TEST_F(VideoTalkViewTest, summariseShowsOnlyWithLinesAndAnIdleOrFailedSummary) {
    const struct {
        TalkCaptions captions;
        TalkSummary summary;
        bool shown;
    } cases[] = {
        {kLines, TalkSummary::idle(), true},
        {kLines, TalkSummary::failed("x"), true},
        {kLines, TalkSummary::waiting(), false},
        {kLines, TalkSummary::writing("It"), false},
        {kLines, TalkSummary::done("It says."), false},
        {TalkCaptions::looking(), TalkSummary::idle(), false},
        {TalkCaptions::none(), TalkSummary::failed("x"), false},
        {TalkCaptions::failed(), TalkSummary::idle(), false},
    };
    // One view goes through all the rows in turn, so the third row also checks that a button
    // already shown is hidden again.
    for (const auto& c : cases) {
        talk.show(c.captions, c.summary, std::nullopt);
        // isHidden() reads the widget's own flag. The view is never put on screen here, so
        // isVisible() would be false in every row.
        EXPECT_EQ(!view.summariseButton()->isHidden(), c.shown) << c.captions.description();
    }
}

TEST_F(VideoTalkViewTest, onlyAFailureOffersTryAgain) {
    talk.show(TalkCaptions::failed(), TalkSummary::idle(), std::nullopt);
    ASSERT_NE(view.tryAgainButton(), nullptr);
    // Try again looks at once.
    view.tryAgainButton()->click();
    // click() calls its handlers before it returns, so the new state is already there on this
    // line.
    EXPECT_EQ(talk.captions().kind, TalkCaptions::Kind::looking);
    EXPECT_NE(view.captionsPart()->findChild<Looking*>(), nullptr);
    // The click began a look of its own; it is stopped before the states below are set by hand.
    talk.stop();
    // In these states the button is absent altogether: the accessor gives null, not a hidden
    // button.
    for (const TalkCaptions& other : {TalkCaptions::looking(), TalkCaptions::none(), kLines}) {
        talk.show(other, TalkSummary::idle(), std::nullopt);
        EXPECT_EQ(view.tryAgainButton(), nullptr);
    }
}

TEST_F(VideoTalkViewTest, aRowsTimeMovesTheVideo) {
    talk.show(kLines, TalkSummary::idle(), std::nullopt);
    const QList<TimeButton*> times = view.captionsPart()->findChildren<TimeButton*>();
    ASSERT_EQ(times.size(), 2);
    EXPECT_EQ(times[0]->text(), "1:02");
    EXPECT_EQ(times[0]->accessibleName(), "Go to 1:02");
    EXPECT_EQ(times[1]->text(), "1:02:03");
    // The callback gets the line's time in seconds, not its label. Comparing the whole vector also
    // proves that one click seeks exactly once.
    times[0]->click();
    EXPECT_EQ(seeks, std::vector<double>{62});
}

// The third argument of show() is where the captions sent to the summary stopped. 3723 becomes
// "1:02:03" in the card's line; with no value the line is empty. An idle summary hides the whole
// card.
TEST_F(VideoTalkViewTest, theCardSaysWhereTheWordsSentStop) {
    talk.show(kLines, TalkSummary::idle(), std::nullopt);
    EXPECT_TRUE(view.summaryBox()->isHidden());
    talk.show(kLines, TalkSummary::writing("It says"), 3723);
    EXPECT_FALSE(view.summaryBox()->isHidden());
    EXPECT_EQ(view.summaryBox()->coversLine(), "Covers the first 1:02:03.");
    talk.show(kLines, TalkSummary::done("It says one thing."), std::nullopt);
    EXPECT_EQ(view.summaryBox()->shownText(), "It says one thing.");
    EXPECT_EQ(view.summaryBox()->coversLine(), "");
}

// While the captions are looked for, the bars pulse between 0.7 and full opacity, 1.4 s each way;
// under Reduce Motion they stand still at 0.7.
TEST_F(VideoTalkViewTest, theSkeletonPulsesAndStandsStillUnderReduceMotion) {
    // From here time moves only through advance(), so each opacity below belongs to an exact
    // moment.
    FrameClock::useVirtual(100);
    IllustrationView::setReduceMotion(false);
    // Leaving the looking state first drops a skeleton that may have begun on the real clock.
    talk.show(TalkCaptions::none(), TalkSummary::idle(), std::nullopt);
    talk.show(TalkCaptions::looking(), TalkSummary::idle(), std::nullopt); // a skeleton begun now
    Looking* looking = view.captionsPart()->findChild<Looking*>();
    ASSERT_NE(looking, nullptr);
    EXPECT_DOUBLE_EQ(looking->opacity(), 0.7);
    // Halfway up the first 1.4 s. Only the bounds are checked, so the shape of the curve stays
    // free.
    FrameClock::advance(0.7);
    EXPECT_GT(looking->opacity(), 0.7);
    EXPECT_LT(looking->opacity(), 1.0);
    FrameClock::advance(0.7);
    EXPECT_NEAR(looking->opacity(), 1.0, 1e-9);
    // 0.7 + 0.7 + 1.4 = 2.8 s, one full pulse, ends where it began.
    FrameClock::advance(1.4);
    EXPECT_NEAR(looking->opacity(), 0.7, 1e-9) << "and back";
    IllustrationView::setReduceMotion(true);
    // The steps add up to 0.3, 1.0 and 2.1 s into the next pulse, moments when a moving skeleton
    // would be away from 0.7.
    for (const double step : {0.3, 0.7, 1.1}) {
        FrameClock::advance(step);
        EXPECT_DOUBLE_EQ(looking->opacity(), 0.7) << step;
    }
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

// The bars are a drawing: the note above them is what a screen reader reads.
TEST_F(VideoTalkViewTest, theSkeletonsBarsAreOutOfWhatAScreenReaderReads) {
    talk.show(TalkCaptions::looking(), TalkSummary::idle(), std::nullopt);
    view.resize(400, 600);
    // Qt reports a widget that is not on screen as invisible, so without this the note would fail
    // its check too.
    view.show();
    Looking* looking = view.captionsPart()->findChild<Looking*>();
    ASSERT_NE(looking, nullptr);
    int bars = 0;
    // Direct children only: what a child holds inside itself is not counted as a bar.
    for (QWidget* part : looking->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(part);
        ASSERT_NE(element, nullptr);
        if (dynamic_cast<Note*>(part)) {
            EXPECT_FALSE(element->state().invisible); // the note
        } else {
            EXPECT_TRUE(element->state().invisible);
            ++bars;
        }
    }
    // One widget draws all the bars. The count also fails the test if the loop met none.
    EXPECT_EQ(bars, 1);
}

// A row's time stands on the baseline of the first line of its words, not level with their top: the
// two are set in different sizes.
TEST_F(VideoTalkViewTest, aRowsTimeStandsOnTheBaselineOfItsWords) {
    talk.show(TalkCaptions::of({{62, "Said out loud, over more words than one line of a narrow panel holds."}}),
              TalkSummary::idle(), std::nullopt);
    // Narrow enough for the words to wrap, so the first line's baseline differs from that of the
    // whole label.
    view.resize(260, 600);
    view.show();
    LineRow* row = view.captionsPart()->findChild<LineRow*>();
    ASSERT_NE(row, nullptr);
    QLabel* words = row->findChild<QLabel*>();
    ASSERT_NE(words, nullptr);
    // Top of the label in its row, plus its inner margin, plus the ascent of its font, gives the
    // first baseline in the row's coordinates.
    const double wordsBaseline =
        words->geometry().top() + words->contentsRect().top() + QFontMetricsF(words->font()).ascent();
    const double timeBaseline = row->time()->geometry().top() + row->time()->baseline();
    EXPECT_NEAR(timeBaseline, wordsBaseline, 0.01);
    // The sizes differ, so standing both at the top would leave the time too high.
    EXPECT_GT(QFontMetricsF(words->font()).ascent() - QFontMetricsF(row->time()->font()).ascent(), 0.5);
}

// The words of a row, and the summary's, take their grey again when light and dark change while the
// panel shows: at their next paint.
TEST_F(VideoTalkViewTest, theWordsFollowAChangeOfLightAndDark) {
    // May hold no value, when the application sets no appearance of its own; that too is put back
    // at the end.
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    talk.show(kLines, TalkSummary::done("It says one thing."), std::nullopt);
    view.show();
    QLabel* words = view.captionsPart()->findChild<LineRow*>()->findChild<QLabel*>();
    ASSERT_NE(words, nullptr);
    QLabel* summary = nullptr;
    for (QLabel* label : view.summaryBox()->findChildren<QLabel*>())
        if (label->text() == "It says one thing.") summary = label;
    ASSERT_NE(summary, nullptr);
    const auto ink = [](QLabel* label) { return label->palette().color(QPalette::WindowText).rgba(); };
    // Colours::gray11 gives the colour of the appearance in force, so the light value is kept now
    // for the comparison after the change.
    const QRgb lightWords = Colours::gray11.color().rgba();
    EXPECT_EQ(ink(words), lightWords);
    Appearances::setApplicationOwn(Appearance::dark);
    // grab() renders the label at once, which gives it the paint at which it takes the new colour.
    words->grab();
    summary->grab();
    EXPECT_EQ(ink(words), Colours::gray11.color().rgba());
    // Without this the check above would also pass if neither the grey nor the label had changed.
    EXPECT_NE(ink(words), lightWords);
    EXPECT_EQ(ink(summary), Colours::gray12.color().rgba());
    Appearances::setApplicationOwn(kept);
}

} // namespace
} // namespace roza
