#include "kit/KitOverlay.h"

#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/ShadowStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/ScreenSheet.h"
#include "support/KitClock.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPalette>

#include <optional>
#include <utility>

namespace roza {
namespace {

class KitOverlayTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        window.setCentralWidget(new QWidget);
        window.resize(900, 700);
    }
    void TearDown() override {
        for (const auto& [id, sheet] : std::map(ScreenSheet::openSheets())) sheet->close(true);
        Dialogs::cancelAll(&window);
        KitTimers::advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KitClockTest::TearDown();
    }
    QList<OverlayFrame*> frames() const { return window.centralWidget()->findChildren<OverlayFrame*>(); }
    static KitOverlay* overlayOf(const OverlayFrame* frame) { return frame->findChild<KitOverlay*>(); }
    QMainWindow window;
};

// A sheet and a dialog over it are one kind of overlay: each frame holds its session, the newest is the
// frontmost, and both cards move with their phase through one card effect, the dialog's on its surface.
TEST_F(KitOverlayTest, ASheetAndADialogOverItAreOneOverlayEach) {
    window.show();
    auto* sheetCard = new QWidget;
    sheetCard->resize(200, 100);
    auto sheet = ScreenSheet::present(
        "tour", &window, true, [] {}, sheetCard);
    Dialogs::show(
        window.centralWidget(), "Question", {DialogButton::make("OK", DialogButton::Style::primary, [] {})}, 0, false,
        [] {},
        [](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog("Question", std::nullopt, WindowFit::Rule{360}, false, session, nullptr);
        });
    const auto dialog = Dialogs::openSessions().back();
    const QList<OverlayFrame*> both = frames();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0]->session(), sheet);
    EXPECT_EQ(both[1]->session(), dialog);
    EXPECT_FALSE(OverlayFrame::frontmost(both[0]));
    EXPECT_TRUE(OverlayFrame::frontmost(both[1]));

    auto* sheetLook = dynamic_cast<CardEffect*>(sheetCard->graphicsEffect());
    auto* dialogCard = qobject_cast<RozaDialog*>(overlayOf(both[1])->card());
    ASSERT_TRUE(sheetLook);
    ASSERT_TRUE(dialogCard);
    EXPECT_EQ(dialogCard->graphicsEffect(), dialogCard->effect()); // its own, on the card surface
    EXPECT_EQ(sheetLook->opacity(), 0);                            // not shown before the next turn
    EXPECT_EQ(dialogCard->effect()->opacity(), 0);
    EXPECT_EQ(sheetLook->boundingRectFor(QRectF(0, 0, 200, 100)), QRectF(0, 0, 200, 100));
    EXPECT_GT(dialogCard->effect()->boundingRectFor(QRectF(0, 0, 200, 100)).width(), 200); // room for its shadow
    KitTimers::advance(0);
    KitTimers::advance(OverlaySession::showMotion().seconds + 0.1);
    EXPECT_DOUBLE_EQ(sheetLook->opacity(), 1);
    EXPECT_DOUBLE_EQ(dialogCard->effect()->opacity(), 1);

    // A veil click is the session's: the dismissible sheet under the dialog is left, the dialog that
    // is not dismissible stays.
    dialog->veilClicked();
    EXPECT_FALSE(dialog->closed());
    dialog->close();
    EXPECT_FALSE(OverlayFrame::frontmost(both[0])) << "the closing dialog's frame stays over it while it goes";
    KitTimers::advance(OverlaySession::closeMotion().seconds);
    EXPECT_TRUE(OverlayFrame::frontmost(both[0]));
    sheet->veilClicked();
    EXPECT_TRUE(sheet->closed());
}

// "Any open" asks the frames: one whose session closes stops counting at once, though it stays in the
// window until its close motion is over.
TEST_F(KitOverlayTest, AClosingOverlayIsNoLongerOpen) {
    int cancels = 0;
    Dialogs::show(
        window.centralWidget(), "Question", {DialogButton::make("OK", DialogButton::Style::primary, [] {})}, 0, true,
        [&] { ++cancels; },
        [](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog("Question", std::nullopt, WindowFit::Rule{360}, false, session, nullptr);
        });
    EXPECT_TRUE(OverlayFrame::anyOpenIn(window.centralWidget()));
    EXPECT_TRUE(ScreenSheet::anyOpen(&window));
    Dialogs::openSessions().back()->veilClicked(); // dismissible: a cancel
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(frames().size(), 1);
    EXPECT_FALSE(OverlayFrame::anyOpenIn(window.centralWidget()));
    EXPECT_FALSE(ScreenSheet::anyOpen(&window));
    KitTimers::advance(OverlaySession::closeMotion().seconds);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frames().empty());
}

// An overlay taken away while its session is open loses it: the dialog answers as a cancel, the sheet
// closes without its onClose.
TEST_F(KitOverlayTest, AnOverlayGoneWhileOpenLosesItsSession) {
    int cancels = 0, closes = 0;
    auto sheet = ScreenSheet::present(
        "tour", &window, false, [&] { ++closes; }, new QWidget);
    Dialogs::show(
        window.centralWidget(), "Question", {DialogButton::make("OK", DialogButton::Style::primary, [] {})}, 0, false,
        [&] { ++cancels; },
        [](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog("Question", std::nullopt, WindowFit::Rule{360}, false, session, nullptr);
        });
    const auto dialog = Dialogs::openSessions().back();
    for (OverlayFrame* frame : frames()) delete frame;
    EXPECT_TRUE(dialog->closed());
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(ScreenSheet::openSheets().empty());
    EXPECT_TRUE(Dialogs::openSessions().empty());
}

// A card on its own surface is drawn faded, scaled about the point its look names and shifted; at rest
// it is drawn as it stands.
TEST_F(KitOverlayTest, ACardIsScaledAboutItsPivotAndShifted) {
    QWidget ground;
    ground.resize(200, 200);
    const auto filled = [](QWidget& widget, const QColor& colour) {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, colour);
        widget.setPalette(palette);
        widget.setAutoFillBackground(true);
    };
    filled(ground, Qt::white);
    auto* card = new QWidget(&ground);
    card->setGeometry(40, 40, 100, 100);
    filled(*card, Qt::red);
    auto* effect = new CardEffect(CardEffect::Surface::cardsOwn, card);
    card->setGraphicsEffect(effect);
    CardEffect::Look look;
    effect->follow([&look] { return look; });
    // The red columns and rows of the middle of the card's place, as the ground draws it.
    const auto redSpan = [&](bool across) {
        QImage picture(ground.size(), QImage::Format_ARGB32_Premultiplied);
        ground.render(&picture);
        int first = -1, last = -1;
        for (int at = 0; at < 200; ++at) {
            const QColor colour(across ? picture.pixel(at, 70) : picture.pixel(70, at));
            if (colour.red() > 200 && colour.green() < 60) {
                if (first < 0) first = at;
                last = at;
            }
        }
        return std::pair{first, last};
    };
    EXPECT_EQ(redSpan(true), std::pair(40, 139));
    EXPECT_EQ(redSpan(false), std::pair(40, 139));
    look.scale = 0.5;
    look.pivot = QPointF(0, 0);
    look.shiftY = 10;
    effect->update();
    EXPECT_EQ(redSpan(true), std::pair(40, 89)) << "half as wide from its left edge";
    EXPECT_EQ(redSpan(false), std::pair(50, 99)) << "half as tall from its top, 10 points down";
    look.pivot.reset();
    look.shiftY = 0;
    effect->update();
    EXPECT_EQ(redSpan(false), std::pair(65, 114)) << "about its centre without a pivot";
}
// A glass card's widget is exactly the card; its effect draws the ring hugging its outline and the two
// soft shadows falling below it in the room past it, fading with the card, and the pointer takes the
// card on its rounded shape only: the room and the corners outside the shape reach what lies behind.
TEST_F(KitOverlayTest, AGlassCardsRingAndShadowsLieInTheRoomPastItsWidget) {
    DrawingAppearance light(Appearance::light);
    QWidget ground;
    ground.resize(300, 300);
    QPalette palette = ground.palette();
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    ground.setPalette(palette);
    ground.setAutoFillBackground(true);
    auto* behind = new QWidget(&ground); // what the room lies over
    behind->setGeometry(0, 0, 300, 300);
    class Face : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            DesignSystem::glassFace(painter, QRectF(rect()), false, Colours::menuCard, 16);
        }
    };
    auto* card = new Face(&ground);
    card->setGeometry(100, 60, 120, 100);
    CardEffect* effect = CardEffect::glass(card, ShadowStyle::menu(), 16);
    CardEffect::Look look;
    effect->follow([&look] { return look; });
    ground.show();
    const auto grey = [&](int x, int y) {
        QImage picture(ground.size(), QImage::Format_ARGB32_Premultiplied);
        ground.render(&picture);
        return qGray(picture.pixel(x, y));
    };
    const int shadow = grey(160, 170);
    EXPECT_LT(shadow, 195) << "a shadow 10 points under the card";
    EXPECT_LT(grey(160, 190), 200) << "and still 30 under it";
    EXPECT_GT(grey(160, 190), shadow) << "softening";
    EXPECT_EQ(grey(160, 280), 200) << "none far below";
    EXPECT_LT(grey(220, 110), 200) << "the ring just past its right edge";
    EXPECT_EQ(grey(160, 110), 255) << "the opaque white face in its place";
    EXPECT_EQ(grey(102, 110), 255);
    look.opacity = 0.5;
    effect->update();
    EXPECT_GT(grey(160, 170), shadow) << "fading with the card";
    // The pointer: the card on its shape, what lies behind in its room and its corners.
    EXPECT_EQ(ground.childAt(160, 110), card);
    EXPECT_EQ(ground.childAt(160, 170), behind);
    EXPECT_EQ(ground.childAt(101, 61), behind) << "a corner outside the rounded shape";
    EXPECT_EQ(ground.childAt(110, 110), card);
    card->resize(140, 100);
    EXPECT_EQ(ground.childAt(235, 110), card) << "the shape follows the card's size";
}
} // namespace
} // namespace roza
