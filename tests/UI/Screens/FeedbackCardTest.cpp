#include "UI/Screens/FeedbackCard.h"
#include "base/Digest.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KeyMonitors.h"
#include "kit/ScreenKit.h"
#include "support/QtApp.h"
#include "support/TestPictures.h"
#include "UI/Screens/FeedbackControls.h"
#include "UI/Screens/Screens.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A text view pasting from a board of the test's own.
struct Pasting {
    QMimeData board;
    PictureTextView view;
    std::vector<std::size_t> pasted;

    Pasting() {
        qtApp();
        view.board = [this] { return Pasteboard(&board); };
        view.pasted = [this](const FeedbackState::Pictures& pictures) { pasted.push_back(pictures.size()); };
    }
};

// A feedback state whose every Send is refused.
std::shared_ptr<FeedbackState> refusingState() {
    return std::make_shared<FeedbackState>(
        [](const std::optional<std::string>&, const std::string&, FeedbackState::Answered) { return false; });
}

fs::path writePicture(const fs::path& folder, const std::string& name) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << test::greyPNG(6, 4);
    return path;
}

} // namespace

TEST(PictureTextViewTest, PasteOrder) {
    const fs::path folder = fs::temp_directory_path() / ("roza-paste-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    QList<QUrl> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back(QUrl::fromLocalFile(
            QString::fromStdString(writePicture(folder, "p" + std::to_string(i) + ".png").string())));
    std::ofstream(folder / "notes.txt") << "not a picture";

    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        std::vector<std::size_t> pasted;
        QString text;
    };
    const QString png = QStringLiteral("image/png");
    const Case cases[] = {
        {"a picture and no words",
         [&](QMimeData& m) { m.setData(png, QByteArray::fromStdString(test::greyPNG(4, 4))); },
         {1},
         QStringLiteral("before")},
        {"words and a picture: the words win",
         [&](QMimeData& m) {
             m.setData(png, QByteArray::fromStdString(test::greyPNG(4, 4)));
             m.setText(QStringLiteral(" typed"));
         },
         {},
         QStringLiteral("before typed")},
        {"neither",
         [](QMimeData& m) { m.setData(QStringLiteral("application/x-other"), "x"); },
         {},
         QStringLiteral("before")},
        {"data that is no picture", [&](QMimeData& m) { m.setData(png, "not a png"); }, {}, QStringLiteral("before")},
        {"five picture files, as a file manager copies them (their paths as words too)",
         [&](QMimeData& m) {
             m.setUrls(five);
             QStringList paths;
             for (const QUrl& url : five) paths.push_back(url.toLocalFile());
             m.setText(paths.join('\n'));
         },
         {5},
         QStringLiteral("before")},
        {"files that are no pictures are skipped",
         [&](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "notes.txt").string())), five[0]});
         },
         {1},
         QStringLiteral("before")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pasting pasting;
        pasting.view.setPlainText(QStringLiteral("before"));
        pasting.view.moveCursor(QTextCursor::End);
        c.fill(pasting.board);
        pasting.view.paste();
        EXPECT_EQ(pasting.pasted, c.pasted);
        EXPECT_EQ(pasting.view.toPlainText(), c.text);
    }
    fs::remove_all(folder);
}

TEST(PictureTextViewTest, FivePastedPicturesLeaveFourInTheState) {
    Pasting pasting;
    FeedbackState state(nullptr);
    pasting.view.pasted = [&](const FeedbackState::Pictures& pictures) { state.addPictures(pictures); };
    FeedbackState::Pictures five;
    for (int i = 0; i < 5; ++i)
        five.push_back(std::make_shared<const FeedbackPicture>(FeedbackPicture{test::greyPNG(4, 4)}));
    pasting.view.pasted(five);
    EXPECT_EQ(state.pictures().size(), 4u);
}

TEST(FeedbackCardTest, TheWritingScreenFollowsTheState) {
    qtApp();
    auto state = refusingState();
    FeedbackCard card(state);
    card.resize(card.sizeHint());
    card.show();
    EXPECT_TRUE(card.pickScreen()->isVisible());
    ASSERT_EQ(card.pickScreen()->tiles().size(), 4u);
    card.pickScreen()->tiles()[3]->click();
    ASSERT_EQ(state->kind(), FeedbackKind::question);
    FeedbackWrite* write = card.writeScreen();
    EXPECT_TRUE(write->isVisible());
    EXPECT_EQ(write->textView()->prompt(), QStringLiteral("What would you like to know?"));
    EXPECT_FALSE(write->sendButton()->isEnabled());

    // Typing goes to the state; only spaces keep Send greyed.
    write->textView()->insertPlainText(QStringLiteral("   "));
    EXPECT_FALSE(write->sendButton()->isEnabled());
    write->textView()->insertPlainText(QStringLiteral("Why?"));
    EXPECT_EQ(state->body(), "   Why?");
    EXPECT_TRUE(write->sendButton()->isEnabled());

    // One picture: a chip, the square and "Send by e-mail"; four: no square.
    const auto one = std::make_shared<const FeedbackPicture>(FeedbackPicture{test::greyPNG(40, 10)});
    state->addPictures({one});
    EXPECT_EQ(write->pictureChipCount(), 1);
    EXPECT_TRUE(spinUntil([&] { return !write->addPictureButton()->isVisibleTo(write); }));
    EXPECT_TRUE(write->addAnotherSquare()->isVisibleTo(write));
    EXPECT_EQ(write->sendButton()->text(), QStringLiteral("Send by e-mail"));
    state->addPictures({one, one, one});
    EXPECT_EQ(write->pictureChipCount(), 4);
    EXPECT_TRUE(spinUntil([&] { return !write->addAnotherSquare()->isVisibleTo(write); }));

    // A cut by the state reaches the view.
    state->setBody(std::string(1200, 'y'));
    EXPECT_EQ(write->textView()->toPlainText().size(), 1100);

    // Ctrl+Return sends; the refused send shows the red line and Try again.
    state->removePicture(0);
    state->removePicture(0);
    state->removePicture(0);
    state->removePicture(0);
    card.activateWindow();
    QApplication::setActiveWindow(&card);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(KeyMonitors::offer(press));
    EXPECT_TRUE(write->showsFailure());
    EXPECT_EQ(write->sendButton()->text(), QStringLiteral("Try again"));

    // The chip goes back to the kinds with the words kept.
    write->kindChip()->click();
    EXPECT_FALSE(state->kind());
    EXPECT_FALSE(state->failure());
    EXPECT_EQ(state->body().size(), 1100u);
    EXPECT_TRUE(spinUntil([&] { return card.pickScreen()->isVisible(); })) << "the kinds spring back in";
    card.pickScreen()->otherButton()->click();
    EXPECT_EQ(state->kind(), FeedbackKind::other);
}

// The writing screen takes the keyboard each time it comes in: after the chip's back and another
// pick, typed words land in the text area again. Ctrl+Return is Send's key wherever the focus is
// while the writing screen is up, and does nothing while Send may not.
TEST(FeedbackCardTest, TheWritingScreenTakesTheKeyboardEachTimeItComesIn) {
    qtApp();
    auto state = refusingState();
    QWidget window;
    auto* elsewhere = new QLineEdit(&window); // a field of the window behind the sheet
    elsewhere->setGeometry(0, 0, 80, 24);
    auto* card = new FeedbackCard(state, &window);
    card->setGeometry(0, 30, card->sizeHint().width(), card->sizeHint().height());
    window.resize(card->sizeHint() + QSize(0, 30));
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    elsewhere->setFocus();
    PictureTextView* text = card->writeScreen()->textView();
    const auto type = [](const QString& words) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused) return;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, words);
        QCoreApplication::sendEvent(focused, &press);
    };
    for (const FeedbackKind kind : {FeedbackKind::idea, FeedbackKind::broke, FeedbackKind::love}) {
        state->pick(kind);
        ASSERT_TRUE(spinUntil([&] { return text->hasFocus(); })) << FeedbackKinds::rawValue(kind);
        type(QStringLiteral("a"));
        state->back();
        ASSERT_TRUE(spinUntil([&] { return !card->writeScreen()->isVisible(); }));
        elsewhere->setFocus(); // the keyboard wanders off while the kinds show
    }
    EXPECT_EQ(state->body(), "aaa") << "every pick's typing went into the words";
    EXPECT_TRUE(elsewhere->text().isEmpty());

    // Send's key, with the focus in the field behind: it sends (and the refusal shows), once there
    // are words; on the kinds it is not Send's.
    const QKeyEvent send(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(KeyMonitors::offer(send)) << "no writing screen up";
    state->pick(FeedbackKind::idea);
    ASSERT_TRUE(spinUntil([&] { return text->hasFocus(); }));
    elsewhere->setFocus();
    EXPECT_TRUE(KeyMonitors::offer(send));
    EXPECT_TRUE(state->failure());
    state->setBody("");
    state->back();
    state->pick(FeedbackKind::idea);
    EXPECT_TRUE(KeyMonitors::offer(send)) << "Send's key, though Send may not";
    EXPECT_FALSE(state->failure()) << "nothing was sent";
}

// The pictures' open panel: the desktop's file panel for pictures, several files at a time, "Add" on
// its choosing button, modal until answered; what it chose that reads as a picture comes back, in
// the panel's order; a cancel brings nothing.
TEST(FeedbackCardTest, ThePicturesPanelAddsSeveralPictureFiles) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-feedback-panel-" + uuidString());
    fs::create_directories(folder);
    writePicture(folder, "a.png");
    std::ofstream(folder / "b.png", std::ios::binary) << test::greyPNG(8, 4);
    std::ofstream(folder / "c.png") << "not a picture";
    // Answers the panel once it shows. An answer the panel does not take (or one cut short by a
    // failed check) still closes it, so that the test fails rather than waits on it for ever.
    const auto answerWith = [](std::function<void(QFileDialog&)> answer) {
        auto* look = new QTimer;
        look->setInterval(10);
        QObject::connect(look, &QTimer::timeout, look, [look, answer] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(window); panel && panel->isVisible()) {
                    look->stop();
                    look->deleteLater();
                    answer(*panel);
                    if (panel->isVisible()) {
                        ADD_FAILURE() << "the panel did not take the answer";
                        panel->reject();
                    }
                    return;
                }
        });
        look->start();
    };
    bool looked = false;
    answerWith([&](QFileDialog& panel) {
        looked = true;
        EXPECT_EQ(panel.labelText(QFileDialog::Accept), "Add");
        EXPECT_EQ(panel.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(panel.isModal());
        ASSERT_EQ(panel.nameFilters().size(), 1);
        EXPECT_TRUE(panel.nameFilters().front().contains("*.png")) << panel.nameFilters().front().toStdString();
        panel.setDirectory(QString::fromStdString(folder.string()));
        // The names typed into the panel's name field, as a person types them: selectFile leaves a
        // field that has the keyboard as it is, and the panel has it once the desktop has made it
        // the active window, which may come before or after this answer.
        auto* names = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(names, nullptr);
        names->setText(QStringLiteral("\"b.png\" \"c.png\" \"a.png\""));
        static_cast<QDialog&>(panel).accept(); // QFileDialog::accept, as the Add button runs it
    });
    const FeedbackState::Pictures chosen = Screens::choosePictures();
    EXPECT_TRUE(looked);
    ASSERT_EQ(chosen.size(), 2u) << "the file that is no picture is passed over";
    EXPECT_EQ(chosen[0]->bytes, test::greyPNG(8, 4)) << "b first, as chosen";
    EXPECT_EQ(chosen[1]->bytes, test::greyPNG(6, 4));
    answerWith([](QFileDialog& panel) { panel.reject(); });
    EXPECT_TRUE(Screens::choosePictures().empty());
    fs::remove_all(folder);
}

TEST(FeedbackCardTest, AThumbnailIsCroppedNeverStretched) {
    qtApp();
    const QImage wide = thumbnailOf(FeedbackPicture{test::greyPNG(400, 100)}, 144);
    ASSERT_FALSE(wide.isNull());
    EXPECT_EQ(wide.width(), 144);
    EXPECT_EQ(wide.height(), 36);
    EXPECT_TRUE(thumbnailOf(FeedbackPicture{"nope"}, 144).isNull());
}

// Every line of the words is 22 points, new lines and pasted ones too, and the caret is the primary
// colour, not Qt's inverted one.
TEST(PictureTextViewTest, LinesAreTwentyTwoPointsAndTheCaretIsPrimary) {
    qtApp();
    PictureTextView view;
    view.resize(300, 200);
    view.showText(QStringLiteral("one\ntwo"));
    QTextCursor end = view.textCursor();
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    view.insertPlainText(QStringLiteral("\nthree"));
    view.show();
    view.activateWindow();
    view.setFocus();
    QCoreApplication::processEvents();
    const QRect first = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(0)));
    const QRect third = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(2)));
    EXPECT_EQ(third.top() - first.top(), 44);
    ASSERT_TRUE(view.hasFocus());
    const QRect caret = view.cursorRect();
    const QImage picture = view.viewport()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(caret.left(), caret.center().y()).rgb(), Colours::primary.color().rgb());
    view.document()->undo();
    const QRect second = view.cursorRect(QTextCursor(view.document()->findBlockByNumber(1)));
    EXPECT_EQ(second.top() - first.top(), 22) << "Undo takes the typing back, not the lines' height";
}

// The words' grey follows a change of light and dark while the sheet shows: at the next paint.
TEST(PictureTextViewTest, TheWordsFollowAChangeOfLightAndDark) {
    qtApp();
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    PictureTextView view;
    view.resize(300, 200);
    view.showText(QStringLiteral("Words"));
    EXPECT_EQ(view.palette().color(QPalette::Text), Colours::gray12.color(Appearance::light));
    Appearances::setApplicationOwn(Appearance::dark);
    view.grab();
    EXPECT_EQ(view.palette().color(QPalette::Text), Colours::gray12.color(Appearance::dark));
    Appearances::setApplicationOwn(kept);
}

// A kind tile eases into its hover look over 0.08 s and back out on leaving; the pick's heading is
// one to a screen reader.
TEST(FeedbackPickTest, ATileEasesIntoItsHoverLookAndTheHeadingIsAHeading) {
    qtApp();
    FrameClock::useVirtual(100);
    FeedbackPick pick(refusingState());
    KindTile* tile = pick.tiles().front();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_EQ(tile->hoverLook(), 0);
    FrameClock::advance(0.04);
    EXPECT_GT(tile->hoverLook(), 0);
    EXPECT_LT(tile->hoverLook(), 1);
    FrameClock::advance(0.05);
    EXPECT_EQ(tile->hoverLook(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    FrameClock::advance(0.09);
    EXPECT_EQ(tile->hoverLook(), 0);
    FrameClock::useReal();

    bool heading = false;
    for (QObject* child : pick.children())
        if (auto* text = qobject_cast<ScreenText*>(child); text && text->text() == QStringLiteral("What's it about?"))
            heading = QAccessible::queryAccessibleInterface(text)->role() == QAccessible::Heading;
    EXPECT_TRUE(heading);
}

// A failed Send's red line fades in over 0.14 s; going back to the kinds fades it out, and only then
// does it give its room back.
TEST(FeedbackWriteTest, TheFailureLineFadesInAndOut) {
    qtApp();
    FrameClock::useVirtual(100);
    auto state = refusingState();
    FeedbackCard card(state);
    FeedbackWrite& write = *card.writeScreen();
    state->pick(FeedbackKind::broke);
    state->setBody("It broke");
    state->submit();
    ASSERT_TRUE(state->failure());
    EXPECT_TRUE(write.showsFailure());
    EXPECT_EQ(write.failureLook(), 0);
    FrameClock::advance(0.07);
    EXPECT_GT(write.failureLook(), 0);
    EXPECT_LT(write.failureLook(), 1);
    FrameClock::advance(0.08);
    EXPECT_EQ(write.failureLook(), 1);
    const double room = write.failureHeight();
    EXPECT_GE(room, 36);

    state->back();
    EXPECT_TRUE(write.showsFailure()) << "the line stays while it fades out";
    EXPECT_EQ(write.failureHeight(), room);
    FrameClock::advance(0.15);
    EXPECT_TRUE(spinUntil([&] { return !write.showsFailure(); }));
    EXPECT_EQ(write.failureHeight(), 0);
    FrameClock::useReal();
}

// A pick springs the writing screen in from the right while the kinds fade out to the left; back
// does the reverse. Both show while they move, only one at rest. Under Reduce Motion the spring is a
// fade alone: both screens stand in place while one fades in over the other.
TEST(FeedbackCardTest, TheScreensSpringAcrossEachOther) {
    qtApp();
    FrameClock::useVirtual(100);
    for (const bool reduce : {false, true}) {
        IllustrationView::setReduceMotion(reduce);
        auto state = refusingState();
        FeedbackCard card(state);
        card.resize(card.sizeHint());
        card.show();
        const auto fading = [](QWidget* screen) {
            const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(screen->graphicsEffect());
            return fade && fade->opacity() > 0 && fade->opacity() < 1;
        };
        // Mid-switch: the kinds to the left of their place and the words to the right, or, under
        // Reduce Motion, both in place.
        const auto placedWhileMoving = [&] {
            if (reduce) {
                EXPECT_EQ(card.pickScreen()->x(), 0);
                EXPECT_EQ(card.writeScreen()->x(), 0);
            } else {
                EXPECT_LT(card.pickScreen()->x(), 0);
                EXPECT_GT(card.writeScreen()->x(), 0);
            }
        };
        state->pick(FeedbackKind::idea);
        FrameClock::advance(0.03);
        EXPECT_TRUE(spinUntil([&] { return card.writeScreen()->isVisible(); })) << reduce;
        EXPECT_TRUE(card.pickScreen()->isVisible()) << reduce;
        EXPECT_TRUE(fading(card.writeScreen())) << reduce;
        placedWhileMoving();
        FrameClock::advance(1);
        EXPECT_TRUE(spinUntil([&] { return !card.pickScreen()->isVisible(); })) << reduce;
        EXPECT_TRUE(card.writeScreen()->isVisible());
        EXPECT_EQ(card.writeScreen()->x(), 0);
        state->back();
        FrameClock::advance(0.03);
        EXPECT_TRUE(spinUntil([&] { return card.pickScreen()->isVisible(); })) << reduce;
        EXPECT_TRUE(fading(card.pickScreen())) << reduce;
        placedWhileMoving();
        FrameClock::advance(1);
        EXPECT_TRUE(spinUntil([&] { return !card.writeScreen()->isVisible(); })) << reduce;
        EXPECT_TRUE(card.pickScreen()->isVisible());
    }
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

// A picture added fades its chip in over 0.14 s while the add square slides along to make room, and
// the "Add or paste a picture" button fades out; taking the picture off fades its place out and
// brings the button back.
TEST(FeedbackWriteTest, PicturesComeAndGoOnTheGlide) {
    qtApp();
    FrameClock::useVirtual(100);
    auto state = refusingState();
    state->pick(FeedbackKind::idea);
    FeedbackCard card(state);
    FeedbackWrite& write = *card.writeScreen();
    write.resize(420, 336);
    write.show();
    QWidget* square = write.addAnotherSquare();
    const auto one = std::make_shared<const FeedbackPicture>(FeedbackPicture{test::greyPNG(40, 10)});
    state->addPictures({one});
    EXPECT_EQ(write.pictureChipLook(0), 0);
    EXPECT_TRUE(write.addPictureButton()->isVisibleTo(&write)) << "the button fades out, it does not vanish";
    FrameClock::advance(0.07);
    EXPECT_GT(write.pictureChipLook(0), 0);
    EXPECT_LT(write.pictureChipLook(0), 1);
    EXPECT_TRUE(spinUntil([&] { return square->x() > 20; }));
    EXPECT_LT(square->x(), 20 + 72) << "the square is still on its way";
    FrameClock::advance(0.08);
    EXPECT_EQ(write.pictureChipLook(0), 1);
    EXPECT_TRUE(spinUntil([&] { return square->x() == 20 + 72; }));
    EXPECT_TRUE(spinUntil([&] { return !write.addPictureButton()->isVisibleTo(&write); }));

    state->removePicture(0);
    EXPECT_EQ(write.pictureChipCount(), 0);
    FrameClock::advance(0.07);
    EXPECT_GT(write.pictureChipLook(0), 0) << "the chip fades out";
    EXPECT_LT(write.pictureChipLook(0), 1);
    FrameClock::advance(0.08);
    EXPECT_TRUE(spinUntil([&] { return write.pictureChipLook(0) == 0 && !square->isVisibleTo(&write); }));
    EXPECT_TRUE(write.addPictureButton()->isVisibleTo(&write));

    // Under Reduce Motion the chip still fades in, and the square stands at its new place at once.
    IllustrationView::setReduceMotion(true);
    state->addPictures({one});
    FrameClock::advance(0.07);
    EXPECT_GT(write.pictureChipLook(0), 0) << "the chip fades in under Reduce Motion too";
    EXPECT_LT(write.pictureChipLook(0), 1);
    EXPECT_TRUE(spinUntil([&] { return square->isVisibleTo(&write); }));
    EXPECT_EQ(square->x(), 20 + 72) << "the square does not slide";
    IllustrationView::setReduceMotion(false);
    FrameClock::useReal();
}

// With four pictures the row reaches far along the bar: Send keeps 8 points of room after the last
// chip and elides its title rather than lying over the chip; with one picture it has its whole title.
TEST(FeedbackWriteTest, SendKeepsItsRoomFromTheFourthPicture) {
    qtApp();
    auto state = refusingState();
    state->pick(FeedbackKind::idea);
    FeedbackCard card(state);
    FeedbackWrite& write = *card.writeScreen();
    write.resize(420, 336);
    write.show();
    const auto picture = [] { return std::make_shared<const FeedbackPicture>(FeedbackPicture{test::greyPNG(40, 10)}); };
    ScreenButton* send = write.sendButton();
    const auto chipsReach = [&] {
        int reach = 0;
        for (PictureChip* chip : write.findChildren<PictureChip*>())
            if (chip->isVisibleTo(&write)) reach = std::max(reach, chip->geometry().right() + 1);
        return reach;
    };
    state->addPictures({picture()});
    ASSERT_TRUE(spinUntil([&] { return write.pictureChipLook(0) == 1; }));
    EXPECT_EQ(send->width(), send->sizeHint().width()) << "one picture leaves Send its whole title";
    state->addPictures({picture(), picture(), picture()});
    ASSERT_EQ(write.pictureChipCount(), 4);
    ASSERT_TRUE(spinUntil([&] { return write.pictureChipLook(3) == 1; }));
    EXPECT_GE(send->x(), chipsReach() + 8) << "Send lies over the fourth picture";
    EXPECT_EQ(send->geometry().right() + 1, 420 - 12);
    EXPECT_LT(send->width(), send->sizeHint().width()) << "its title is elided";
    EXPECT_EQ(send->accessibleName(), QString::fromStdString(state->sendTitle()));
}

// The round controls take a click inside their shape only: a press in a corner of the kind chip's
// box, the add square's box or a tile's box misses.
TEST(FeedbackControlsTest, ClicksLandInsideTheShapeOnly) {
    qtApp();
    const auto clicks = [](QAbstractButton& button, QPointF at) {
        int count = 0;
        const auto counting = QObject::connect(&button, &QAbstractButton::clicked, [&count] { ++count; });
        clickAt(button, at);
        QObject::disconnect(counting);
        return count;
    };
    KindChip chip(FeedbackKind::idea);
    AddPictureSquare square;
    KindTile tile(FeedbackKind::love, [] {});
    tile.resize(180, 92);
    struct Case {
        QAbstractButton* button;
        QPointF corner, inside;
    };
    for (const Case& c :
         {Case{&chip, {1, 1}, {14, 14}}, Case{&square, {0.5, 0.5}, {16, 16}}, Case{&tile, {0.5, 0.5}, {90, 46}}}) {
        EXPECT_EQ(clicks(*c.button, c.corner), 0) << c.button->metaObject()->className();
        EXPECT_EQ(clicks(*c.button, c.inside), 1) << c.button->metaObject()->className();
    }
}

// The card is one modal container named for what it does; the tiles inside stay reachable.
TEST(FeedbackCardTest, TheCardIsOneModalContainer) {
    qtApp();
    FeedbackCard card(refusingState());
    card.resize(card.sizeHint());
    card.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Dialog);
    EXPECT_TRUE(element->state().modal);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Send feedback"));
    EXPECT_GT(element->childCount(), 0);
}

// Long words scroll with no scroll bar taking room beside them: a thin thumb shows over them while
// they move.
TEST(PictureTextViewTest, LongWordsScrollUnderAThinThumbNotAScrollBar) {
    qtApp();
    PictureTextView view;
    view.resize(300, 100);
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("line %1").arg(i);
    view.showText(lines.join('\n'));
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_EQ(view.viewport()->width(), 300) << "the words keep the whole width";
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(view.thumbShown());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.thumbShown());
}
