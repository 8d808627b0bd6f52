#include "kit/KitOverlay.h"

#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/ScreenSheet.h"
#include "support/KitClock.h"

#include <QImage>
#include <QMainWindow>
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
} // namespace
} // namespace roza
