// The cards the screens put up over the window: what's new, the feature tour and the tip.

#include "support/AccessibleWalk.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include "base/Digest.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/ScreenKit.h"
#include "kit/ScreenSheet.h"
#include "UI/Drag/LoopingVideo.h"
#include "UI/Screens/BalancedWidth.h"
#include "UI/Screens/FeatureTour.h"
#include "UI/Screens/FeedbackCard.h"
#include "UI/Screens/ShortcutsCard.h"
#include "UI/Screens/ShortcutTrainerCard.h"
#include "UI/Screens/TipHost.h"
#include "UI/Screens/WhatsNewCard.h"

#include "base/Digest.h"
#include <QAccessible>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

class ScreenCardsTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        window.setCentralWidget(new QWidget);
        window.resize(900, 700);
    }
    void TearDown() override {
        TipHost::shared().hide(false);
        KitTimers::advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KitClockTest::TearDown();
    }
    QMainWindow window;
};

// What's New's close mark: the 24-point disc over the picture.
QAbstractButton* whatsNewCloseMark(WhatsNewCard& card) {
    for (QAbstractButton* button : card.findChildren<QAbstractButton*>())
        if (button->size() == QSize(24, 24)) return button;
    return nullptr;
}

} // namespace

TEST(BalancedWidth, EvensTheLines) {
    qtApp();
    const TextStyle style{15, 22, TextStyle::Weight::regular, 0};
    EXPECT_EQ(balancedWidth("Short", style, 372), 372);
    EXPECT_EQ(balancedWidth("", style, 372), 372);
    const QString two = "Drag a picture, link or file from any app onto Roza's window.";
    const double width = balancedWidth(two, style, 372);
    ASSERT_EQ(balancedLineCount(two, style, 372), 2);
    EXPECT_EQ(width, std::ceil(width));
    EXPECT_GE(width, 186);
    EXPECT_LT(width, 372);
    EXPECT_EQ(balancedLineCount(two, style, width), 2);
    EXPECT_GT(balancedLineCount(two, style, width - 6), 2); // the narrowest width, give or take kerning
    // Heavy and light weights measure as regular.
    TextStyle heavy = style;
    heavy.weight = TextStyle::Weight::heavy;
    EXPECT_EQ(balancedWidth(two, heavy, 372), width);
}

TEST_F(ScreenCardsTest, WhatsNewPagesAndPictures) {
    const fs::path folder = fs::temp_directory_path() / ("roza-whatsnew-" + uuidString());
    fs::create_directories(folder);
    const auto picture = [&](const char* name) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString((folder / name).string()));
    };
    picture("1.5.0-1.png");
    picture("1.5.0-2.jpg");
    picture("1.5.0.png");
    std::ofstream(folder / "1.5.0-3.png") << "not a picture";
    ReleaseNote note;
    note.version = "1.5.0";
    note.changes = {"**A:** one", "**B:** two", "**C:** three"};
    auto pager = std::make_shared<WhatsNewPager>(3, 0);
    int closes = 0;
    WhatsNewCard card(
        note, "1.5.0", WhatsNewCard::releasePicture("1.5.0", folder), pager, [&] { ++closes; }, folder);
    EXPECT_EQ(card.titleText()->text(), "A");
    EXPECT_EQ(card.counterText(), "1 of 3");
    EXPECT_FALSE(card.laterButton()->isHidden());
    EXPECT_EQ(card.shownPicture().pixelColor(0, 0), QColor(Qt::red));
    card.primaryAction();
    EXPECT_EQ(pager->index(), 1);
    EXPECT_FALSE(card.shownPicture().isNull()); // its own jpg
    card.primaryAction();
    EXPECT_EQ(card.primaryButton()->text(), "Got it");
    EXPECT_TRUE(card.laterButton()->isHidden());
    // The unreadable page picture gives way to the release's own.
    EXPECT_FALSE(card.shownPicture().isNull());
    EXPECT_TRUE(WhatsNewCard::pagePicture("1.5.0", 2, folder).isNull());
    card.primaryAction();
    EXPECT_EQ(closes, 1);
    fs::remove_all(folder);

    auto single = std::make_shared<WhatsNewPager>(1, 0);
    WhatsNewCard none(
        std::nullopt, "1.5.0", QImage(), single, [] {}, folder);
    EXPECT_EQ(none.titleText()->text(), "You're up to date");
    EXPECT_EQ(none.lineText()->text(), "Roza 1.5.0");
    EXPECT_EQ(none.counterText(), "");
    EXPECT_TRUE(none.shownPicture().isNull()); // the app's icon shows
    EXPECT_EQ(none.primaryButton()->text(), "Got it");
}

// A press on the face of What's New or the feedback card, on its words or a blank of it, is the
// card's: the sheet stays open (with the feedback typed). Only one in the room of the card's shadow,
// past its face, is the veil's and closes it.
TEST_F(ScreenCardsTest, APressOnASheetCardsFaceKeepsItOpenAndOneInItsShadowClosesIt) {
    struct Case {
        const char* name;
        std::function<QWidget*()> card;
    };
    const Case cases[] = {
        {"what's new",
         [] {
             return new WhatsNewCard(std::nullopt, "1.5.0", QImage(), std::make_shared<WhatsNewPager>(1, 0), [] {});
         }},
        {"feedback",
         [] {
             return new FeedbackCard(std::make_shared<FeedbackState>(
                 [](const std::optional<std::string>&, const std::string&, FeedbackState::Answered) { return false; }));
         }},
    };
    // Presses and releases the left button where the window would deliver it: on the widget at `at`.
    const auto clickInWindow = [&](QPoint at) {
        QWidget* target = window.childAt(at);
        ASSERT_NE(target, nullptr);
        const QPointF local = target->mapFrom(&window, QPointF(at));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QCoreApplication::sendEvent(target, &event);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* card = c.card();
        int closes = 0;
        auto sheet = ScreenSheet::present(
            "cards-face", &window, true, [&] { ++closes; }, card);
        ASSERT_TRUE(sheet);
        KitTimers::advance(0.3);
        // Its words: the first line of text on it, and a blank of its face below its top edge.
        const auto words = card->findChildren<ScreenText*>();
        ASSERT_FALSE(words.empty());
        ScreenText* text = words.front();
        for (ScreenText* each : words)
            if (each->isVisible() && !each->text().isEmpty()) {
                text = each;
                break;
            }
        clickInWindow(text->mapTo(&window, text->rect().center()));
        EXPECT_FALSE(sheet->closed()) << "a press on its words";
        const QSize hint = card->sizeHint();
        const QPoint faceTop(card->width() / 2, (card->height() - hint.height()) / 2 + 64 + 6);
        clickInWindow(card->mapTo(&window, faceTop));
        EXPECT_FALSE(sheet->closed()) << "a press on a blank of its face";
        EXPECT_EQ(closes, 0);
        clickInWindow(card->mapTo(&window, QPoint(card->width() / 2, 4)));
        EXPECT_TRUE(sheet->closed()) << "a press in its shadow's room";
        EXPECT_EQ(closes, 1);
        KitTimers::advance(1);
    }
}

TEST_F(ScreenCardsTest, WhatsNewClosesOnlyForAClickOnItsCloseDisc) {
    int closes = 0;
    WhatsNewCard card(std::nullopt, "1.5.0", QImage(), std::make_shared<WhatsNewPager>(1, 0), [&] { ++closes; });
    QAbstractButton* close = whatsNewCloseMark(card);
    ASSERT_NE(close, nullptr);
    const auto clickAt = [&](QPointF at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, close->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QCoreApplication::sendEvent(close, &event);
        }
    };
    clickAt({1, 1});
    clickAt({23, 22});
    EXPECT_EQ(closes, 0) << "the corners of its square are the picture's";
    clickAt({12, 12});
    clickAt({1, 12});
    EXPECT_EQ(closes, 2);
}

// The picture area, its close mark included, is out of what a screen reader reads: a reader closes the
// card with Escape, "Maybe later" or "Got it", which still close it, as the mark still does for a click.
TEST_F(ScreenCardsTest, WhatsNewsPictureAndItsCloseMarkAreHiddenFromScreenReaders) {
    ReleaseNote note;
    note.version = "0.1.0";
    note.changes = {"**A:** a", "**B:** b"};
    int closes = 0;
    auto pager = std::make_shared<WhatsNewPager>(2, 0);
    WhatsNewCard card(note, "0.1.0", QImage(), pager, [&] { ++closes; });
    card.resize(1000, 760);
    card.show();
    QCoreApplication::processEvents();
    QAbstractButton* close = whatsNewCloseMark(card);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(AccessibleWalk::holdsNamed(&card, "Close"));
    std::set<QAccessibleInterface*> tree;
    AccessibleWalk::gather(QAccessible::queryAccessibleInterface(&card), tree);
    for (QAccessibleInterface* element : tree)
        EXPECT_NE(element->object(), close) << "the close mark is an element of the card";
    EXPECT_TRUE(AccessibleWalk::holdsNamed(&card, "Maybe later"));
    card.laterButton()->click();
    EXPECT_EQ(closes, 1);
    close->click();
    EXPECT_EQ(closes, 2);
    card.primaryAction(); // "Next"
    ASSERT_EQ(card.primaryButton()->text(), "Got it");
    EXPECT_TRUE(AccessibleWalk::holdsNamed(&card, "Got it"));
    EXPECT_FALSE(AccessibleWalk::holdsNamed(&card, "Close"));
    card.primaryButton()->click();
    EXPECT_EQ(closes, 3);
}

// "Maybe later" fades its hover fill in over 0.08 s, under Reduce Motion too: the fill moves nothing.
TEST_F(ScreenCardsTest, WhatsNewsMaybeLaterEasesItsHoverFill) {
    ReleaseNote note;
    note.version = "1.5.0";
    note.changes = {"**A:** one", "**B:** two"};
    WhatsNewCard card(note, "1.5.0", QImage(), std::make_shared<WhatsNewPager>(2, 0), [] {});
    QAbstractButton* later = card.laterButton();
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        const QPointF middle = QRectF(later->rect()).center();
        QEnterEvent enter(middle, middle, later->mapToGlobal(middle));
        QCoreApplication::sendEvent(later, &enter);
        EXPECT_EQ(card.laterHover(), 0) << reduce;
        FrameClock::advance(0.04);
        EXPECT_GT(card.laterHover(), 0) << reduce;
        EXPECT_LT(card.laterHover(), 1) << reduce;
        FrameClock::advance(0.04);
        EXPECT_EQ(card.laterHover(), 1) << reduce;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(later, &leave);
        FrameClock::advance(0.1);
        EXPECT_EQ(card.laterHover(), 0) << reduce;
    }
    IllustrationView::setReduceMotion(false);
}

// Next brings the page in on its spring while the page before fades out, picture and words, until the
// new one has come; a change at once (Reduce Motion) simply replaces the page. The card is a dialog
// and its title a heading for a screen reader.
TEST_F(ScreenCardsTest, WhatsNewFadesThePageThatGoesAsTheNextComes) {
    ReleaseNote note;
    note.version = "1.5.0";
    note.changes = {"**A:** one", "**B:** two", "**C:** three"};
    auto pager = std::make_shared<WhatsNewPager>(3, 0);
    WhatsNewCard card(
        note, "1.5.0", QImage(), pager, [] {}, fs::temp_directory_path() / "roza-no-releases");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&card)->role(), QAccessible::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card.titleText())->role(), QAccessible::Heading);
    EXPECT_FALSE(card.leaving());
    card.primaryAction();
    EXPECT_EQ(card.titleText()->text(), "B");
    EXPECT_TRUE(card.leaving());
    EXPECT_LT(card.entrance(), 0.01);
    ASSERT_TRUE(spinUntil(
        [&] {
            FrameClock::advance(0.016);
            return !card.leaving();
        },
        60000));
    EXPECT_NEAR(card.entrance(), 1, 1e-3);

    IllustrationView::setReduceMotion(true);
    card.primaryAction();
    EXPECT_EQ(card.titleText()->text(), "C");
    EXPECT_FALSE(card.leaving());
    EXPECT_EQ(card.entrance(), 1);
    IllustrationView::setReduceMotion(false);
}

// What's New's picture area shows what its picture order picks and nothing over it: with no picture
// for 0.1.0's pages, the app's icon stays, page after page, however long the card stands.
TEST_F(ScreenCardsTest, WhatsNewShowsOnlyThePictureItsOrderPicks) {
    ReleaseNote note;
    note.version = "0.1.0";
    note.changes = {"**A:** a", "**B:** b", "**C:** c"};
    auto pager = std::make_shared<WhatsNewPager>(3, 0);
    auto* card = new WhatsNewCard(note, "0.1.0", QImage(), pager, [] {});
    window.setCentralWidget(card);
    window.show();
    const QRect picture(int(WhatsNewCard::kShadowRoom) + 8, int(WhatsNewCard::kShadowRoom) + 8, 424, 264);
    const auto pictureArea = [&] { return card->grab().toImage().copy(picture); };
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(pager->index(), page);
        EXPECT_TRUE(card->shownPicture().isNull()) << "no picture of its own: the app's icon, page " << page;
        const QImage first = pictureArea();
        spinFor(1500); // longer than a film's first frame takes to come
        EXPECT_EQ(pictureArea(), first) << "nothing plays over the picture area, page " << page;
        if (page < 2) {
            IllustrationView::setReduceMotion(true); // the page changes at once
            card->primaryAction();
            IllustrationView::setReduceMotion(false);
        }
    }
}

// The tour's clips, as scripts/record-guide-clips films them from the window and the card finds them
// among the resources.
TEST_F(ScreenCardsTest, TheTourPlaysTheClipsFilmedFromTheWindow) {
    for (const char* page : {"drop", "imports", "boards", "ai", "backup"}) {
        auto state = std::make_shared<TourState>(TourPage::all(), TourPage::indexOf(page));
        FeatureTourCard tour(state, [] {});
        ASSERT_TRUE(tour.clip()) << page;
        EXPECT_EQ(tour.clip()->url().parent_path().filename(), "tour") << page;
        EXPECT_EQ(tour.clip()->url().filename().string().rfind(std::string(page) + "-", 0), 0u) << tour.clip()->url();
    }
    // An open tour follows a switch between light and dark: its clip is the new appearance's.
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    {
        FeatureTourCard tour(std::make_shared<TourState>(TourPage::all(), TourPage::indexOf("drop")), [] {});
        ASSERT_TRUE(tour.clip());
        EXPECT_EQ(tour.clip()->url().filename(), "drop-light.mp4");
        Appearances::setApplicationOwn(Appearance::dark);
        QEvent restyle(QEvent::StyleChange);
        QCoreApplication::sendEvent(&tour, &restyle);
        ASSERT_TRUE(tour.clip());
        EXPECT_EQ(tour.clip()->url().filename(), "drop-dark.mp4");
    }
    Appearances::setApplicationOwn(kept);
    auto capture = std::make_shared<TourState>(TourPage::all(), TourPage::indexOf("capture"));
    FeatureTourCard glyph(capture, [] {});
    EXPECT_FALSE(glyph.clip()) << "a page without a clip keeps its glyph";
}

// Paging away from a clip's page fades the whole media, the clip with it: the clip going stays over
// its page's picture until the new page has come in, then goes.
TEST_F(ScreenCardsTest, TheToursClipFadesWithItsMediaAsThePageChanges) {
    auto state = std::make_shared<TourState>(TourPage::all(), TourPage::indexOf("drop"));
    FeatureTourCard tour(state, [] {});
    ASSERT_TRUE(tour.clip());
    const auto clipURL = tour.clip()->url();
    tour.nextStep(); // to "capture", a page without a clip
    EXPECT_FALSE(tour.clip());
    ASSERT_TRUE(tour.leavingClip()) << "the clip vanished at once";
    EXPECT_EQ(tour.leavingClip()->url(), clipURL);
    ASSERT_TRUE(spinUntil(
        [&] {
            FrameClock::advance(0.016);
            return !tour.leavingClip();
        },
        60000));
    EXPECT_FALSE(tour.clip());
}

TEST_F(ScreenCardsTest, TheTourCardPagesAndFits) {
    auto state = std::make_shared<TourState>(TourPage::all(), 0);
    state->still = true;
    int closes = 0;
    FeatureTourCard card(state, [&] { ++closes; });
    EXPECT_TRUE(card.showsSkip());
    EXPECT_EQ(card.nextTitle(), "Next");
    card.nextStep();
    EXPECT_EQ(state->page().id, "capture");
    card.go(6);
    EXPECT_FALSE(card.showsSkip());
    EXPECT_EQ(card.nextTitle(), "Done");
    card.nextStep();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(FeatureTourCard::scaleFor(QSizeF(356, 592)), 0.5);
    EXPECT_EQ(FeatureTourCard::scaleFor(QSizeF(2000, 1000)), 1);
    EXPECT_LE(card.lineWidth(), FeatureTourCard::kLineWidth);
}

// A page change eases each dot's colour with its width: halfway, the dot growing and the one
// shrinking are both between grey 6 and grey 12; at the end they are the two greys.
TEST_F(ScreenCardsTest, TheToursDotsEaseTheirColourWithTheirWidth) {
    auto state = std::make_shared<TourState>(TourPage::all(), 0);
    FeatureTourCard card(state, [] {});
    card.resize(900, 700);
    const auto dotColour = [&](int i) {
        const QImage picture = card.grab().toImage();
        const QPointF centre = card.cardTransform().map(card.parts().dot[std::size_t(i)].center());
        return picture.pixelColor(centre.toPoint());
    };
    const int light = Colours::gray6.color().lightness();
    const int dark = Colours::gray12.color().lightness();
    ASSERT_GT(light - dark, 60);
    card.go(1);
    FrameClock::advance(0.02);
    for (const int i : {0, 1}) {
        const int shown = dotColour(i).lightness();
        EXPECT_LT(shown, light - 10) << i;
        EXPECT_GT(shown, dark + 10) << i;
    }
    FrameClock::advance(0.2);
    EXPECT_NEAR(dotColour(0).lightness(), light, 2);
    EXPECT_NEAR(dotColour(1).lightness(), dark, 2);
}

// Next lights only over its capsule, and its opacity eases from 1 to 0.9 over 0.08 s where it had
// snapped.
TEST_F(ScreenCardsTest, TheToursNextEasesItsHoverInsideItsCapsule) {
    auto state = std::make_shared<TourState>(TourPage::all(), 0);
    state->still = true;
    FeatureTourCard card(state, [] {});
    card.resize(900, 700);
    const QRectF next = card.parts().next;
    const auto moveTo = [&](QPointF inCard) {
        const QPointF at = card.cardTransform().map(inCard);
        QMouseEvent moved(QEvent::MouseMove, at, card.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&card, &moved);
    };
    // Under Reduce Motion too: the look is a change of opacity, no movement.
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        moveTo(next.topLeft() + QPointF(1, 1));
        FrameClock::advance(0.1);
        EXPECT_EQ(card.nextHoverFraction(), 0) << "a corner of its frame is the card's";
        moveTo(next.center());
        EXPECT_EQ(card.nextHoverFraction(), 0);
        FrameClock::advance(0.04);
        EXPECT_GT(card.nextHoverFraction(), 0.5) << reduce;
        EXPECT_LT(card.nextHoverFraction(), 1) << reduce;
        FrameClock::advance(0.04);
        EXPECT_EQ(card.nextHoverFraction(), 1) << reduce;
    }
    IllustrationView::setReduceMotion(false);
}

TEST_F(ScreenCardsTest, ATipReplacesTheOneShowingAndFadesOutBeforeItsAction) {
    window.show();
    const Tip tip = Tip::all(true).front();
    int later = 0;
    // Asked for no window (the main window is gone), it shows in none, not in another window.
    TipHost::shared().show(
        tip, nullptr, [] {}, [] {});
    EXPECT_FALSE(TipHost::shared().host());
    EXPECT_FALSE(TipHost::shared().showing());
    TipHost::shared().show(
        tip, &window, [] {}, [&] { ++later; });
    QPointer<QWidget> first = TipHost::shared().host();
    ASSERT_TRUE(first);
    TipHost::shared().show(
        tip, &window, [] {}, [&] { ++later; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // at once, without a fade
    QWidget* frame = TipHost::shared().host();
    ASSERT_TRUE(frame);
    EXPECT_EQ(window.centralWidget()->findChildren<TipFrame*>().size(), 1u);
    const QRect content = window.centralWidget()->rect();
    EXPECT_EQ(frame->geometry().bottomRight(), content.bottomRight());
    window.resize(1000, 760);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->geometry().bottomRight(), window.centralWidget()->rect().bottomRight());
    // "Not now" takes the tip out first, then answers.
    auto* overlay = frame->findChild<TipOverlay*>();
    ASSERT_TRUE(overlay);
    QPointer<QWidget> held(frame);
    const QPoint at = overlay->laterRect().center().toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, overlay->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, overlay->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &press);
    QCoreApplication::sendEvent(overlay, &release);
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(TipHost::shared().showing());
    EXPECT_TRUE(held); // fading
    KitTimers::advance(0.08);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(held);
}

// The tip's two buttons are capsules: a corner of their frames is the card's, and their hover looks
// ease in over 0.08 s, under Reduce Motion too (they move nothing).
TEST_F(ScreenCardsTest, TheTipsButtonsEaseTheirHoverInsideTheirCapsules) {
    window.show();
    int shows = 0, laters = 0;
    TipHost::shared().show(
        Tip::all(true).front(), &window, [&] { ++shows; }, [&] { ++laters; });
    ASSERT_TRUE(TipHost::shared().host());
    auto* overlay = TipHost::shared().host()->findChild<TipOverlay*>();
    ASSERT_TRUE(overlay);
    const auto send = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, overlay->mapToGlobal(at), button, held, {});
        QCoreApplication::sendEvent(overlay, &event);
    };
    const auto click = [&](QPointF at) {
        send(QEvent::MouseButtonPress, at);
        send(QEvent::MouseButtonRelease, at);
    };
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        const QRectF show = overlay->showRect(), later = overlay->laterRect();
        send(QEvent::MouseMove, show.topLeft() + QPointF(1, 1));
        FrameClock::advance(0.1);
        EXPECT_EQ(overlay->showHover(), 0) << "a corner of Show me's frame is the card's";
        send(QEvent::MouseMove, show.center());
        EXPECT_EQ(overlay->showHover(), 0) << reduce;
        FrameClock::advance(0.04);
        EXPECT_GT(overlay->showHover(), 0.5) << reduce;
        EXPECT_LT(overlay->showHover(), 1) << reduce;
        FrameClock::advance(0.04);
        EXPECT_EQ(overlay->showHover(), 1) << reduce;
        send(QEvent::MouseMove, later.center());
        FrameClock::advance(0.04);
        EXPECT_GT(overlay->laterHover(), 0) << reduce;
        EXPECT_LT(overlay->laterHover(), 1) << reduce;
        EXPECT_LT(overlay->showHover(), 1) << "Show me eases back as the pointer leaves it";
        FrameClock::advance(0.04);
        EXPECT_EQ(overlay->laterHover(), 1) << reduce;
        EXPECT_EQ(overlay->showHover(), 0) << reduce;
        send(QEvent::MouseMove, QPointF(0, 0));
        FrameClock::advance(0.1);
        // A click in a corner of either frame, outside its capsule, answers nothing.
        click(show.bottomRight() - QPointF(1, 1));
        click(later.topLeft() + QPointF(1, 1));
        EXPECT_EQ(shows + laters, 0) << reduce;
    }
    IllustrationView::setReduceMotion(false);
    click(overlay->laterRect().center());
    EXPECT_EQ(laters, 1);
}

// Every place of the sheets that takes a click (the tour's dots and buttons, What's New's pages, the
// trainer's lesson and its full list, their close marks) is an element a screen reader reaches and
// can name.
TEST_F(ScreenCardsTest, EveryClickablePlaceOfTheSheetsIsNamedForScreenReaders) {
    std::string faults;
    const auto walk = [&faults](QWidget& sheet, const char* name) {
        sheet.resize(1000, 760);
        sheet.show();
        QCoreApplication::processEvents();
        for (const AccessibleWalk::Unreachable& fault : AccessibleWalk::unreachable(&sheet))
            faults += std::string(name) + ": " + fault.describe() + "\n";
    };
    auto tourState = std::make_shared<TourState>(TourPage::all(), 1);
    tourState->still = true;
    FeatureTourCard tour(tourState, [] {});
    walk(tour, "tour");
    ReleaseNote note;
    note.version = "0.1.0";
    note.changes = {"**A:** a", "**B:** b"};
    WhatsNewCard whatsNew(note, "0.1.0", QImage(), std::make_shared<WhatsNewPager>(2, 0), [] {});
    walk(whatsNew, "what's new");
    auto lesson = std::make_shared<TrainerState>(TrainerShortcut::all(), 1, [](double, std::function<void()>) {});
    lesson->still = true;
    ShortcutTrainerCard trainer(lesson, ShortcutGroup::all(), [] {});
    walk(trainer, "trainer");
    ShortcutsCard list(ShortcutGroup::all(), [] {});
    walk(list, "shortcuts");
    EXPECT_TRUE(faults.empty()) << faults;
}

// The tour's painted controls are its element's children, in reading order, each where it is drawn;
// a page dot says which page it is and whether it is the one shown, and pressing one goes there.
TEST_F(ScreenCardsTest, AScreenReaderReadsTheToursControlsAndPressesThem) {
    auto state = std::make_shared<TourState>(TourPage::all(), 1);
    state->still = true;
    int closes = 0;
    FeatureTourCard tour(state, [&] { ++closes; });
    tour.resize(1000, 760);
    tour.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&tour);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(QAccessible::Name), "Feature tour");
    const int pages = int(TourPage::all().size());
    ASSERT_EQ(card->childCount(), 3 + pages + 2);
    const auto child = [&](int i) { return card->child(i); };
    EXPECT_EQ(child(0)->text(QAccessible::Name), "Close");
    EXPECT_EQ(child(1)->role(), QAccessible::Heading);
    EXPECT_EQ(child(1)->text(QAccessible::Name), "Grab your screen. Straight in.") << "the accent is in the heading";
    EXPECT_EQ(child(2)->text(QAccessible::Name), QString::fromStdString(state->page().line));
    for (int i = 0; i < pages; ++i) {
        EXPECT_EQ(child(3 + i)->text(QAccessible::Name), QString("Page %1 of %2").arg(i + 1).arg(pages)) << i;
        EXPECT_EQ(child(3 + i)->state().selected, i == 1) << i;
    }
    EXPECT_EQ(child(3 + pages)->text(QAccessible::Name), "Skip");
    EXPECT_EQ(child(4 + pages)->text(QAccessible::Name), "Next");
    QTransform onCard;
    onCard.translate(tour.width() / 2.0, tour.height() / 2.0);
    onCard.scale(tour.scale(), tour.scale());
    onCard.translate(-FeatureTourCard::kCardWidth / 2, -FeatureTourCard::kCardHeight / 2);
    const QPoint nextAt = tour.mapToGlobal(onCard.mapRect(tour.parts().next).topLeft().toPoint());
    EXPECT_LE((child(4 + pages)->rect().topLeft() - nextAt).manhattanLength(), 2);
    child(3 + pages - 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(state->index(), pages - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(card->childCount(), 3 + pages + 1) << "no Skip on the last page";
    EXPECT_EQ(card->child(3 + pages)->text(QAccessible::Name), "Done");
    card->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(closes, 1);
}

TEST_F(ScreenCardsTest, AScreenReaderReadsTheTipsTitleAsAHeadingAndPressesItsButtons) {
    window.show();
    const Tip tip = Tip::all(true).front();
    int shown = 0;
    TipHost::shared().show(
        tip, &window, [&] { ++shown; }, [] {});
    auto* overlay = TipHost::shared().host()->findChild<TipOverlay*>();
    ASSERT_TRUE(overlay);
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(QAccessible::Name), QString::fromStdString(tip.title));
    ASSERT_EQ(card->childCount(), 4);
    const struct {
        QString name;
        QAccessible::Role role;
        QRectF frame;
    } expected[] = {{QString::fromStdString(tip.title), QAccessible::Heading, overlay->titleRect()},
                    {QString::fromStdString(tip.line), QAccessible::StaticText, overlay->lineRect()},
                    {"Show me", QAccessible::Button, overlay->showRect()},
                    {"Not now", QAccessible::Button, overlay->laterRect()}};
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* part = card->child(i);
        EXPECT_EQ(part->text(QAccessible::Name), expected[i].name) << i;
        EXPECT_EQ(part->role(), expected[i].role) << i;
        EXPECT_EQ(part->rect().topLeft(), overlay->mapToGlobal(expected[i].frame.topLeft().toPoint())) << i;
        EXPECT_EQ(part->actionInterface() != nullptr && !part->actionInterface()->actionNames().isEmpty(),
                  expected[i].role == QAccessible::Button)
            << i;
    }
    EXPECT_TRUE(overlay->lineRect().top() > overlay->titleRect().bottom());
    EXPECT_TRUE(overlay->showRect().top() >= overlay->lineRect().bottom());
    card->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(TipHost::shared().showing()); // fading out, as after a click
}
