#include "UI/Shelf/ShelfPanel.h"

#include "desktop/FileViewer.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/DragSlideBack.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuPanel.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/ShelfPlace.h"

#include "support/QtApp.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace roza {
namespace {

ShelfDrop files(std::vector<std::string> paths) {
    ShelfDrop drop;
    drop.paths = std::move(paths);
    return drop;
}

// The names of the panel's accessible children, in order.
std::vector<std::string> elementNames(QWidget& panel) {
    std::vector<std::string> names;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&panel);
    for (int i = 0; element && i < element->childCount(); ++i)
        names.push_back(element->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

QAccessibleInterface* elementNamed(QWidget& panel, const std::string& name) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&panel);
    for (int i = 0; element && i < element->childCount(); ++i)
        if (element->child(i)->text(QAccessible::Name).toStdString() == name) return element->child(i);
    return nullptr;
}

// A panel of its own over a model of its own, shown offscreen; the pointer is played by hand.
class ShelfPanelTest : public ::testing::Test {
protected:
    int moves = 0;
    std::unique_ptr<ShelfModel> model;
    std::unique_ptr<ShelfPanel> panel;

    void SetUp() override {
        qtApp();
        ShelfModel::Services services;
        services.hide = [](std::function<void()> then) { then(); };
        model = std::make_unique<ShelfModel>(std::move(services));
        panel = std::make_unique<ShelfPanel>(*model, [this] { ++moves; });
        panel->move(200, 200);
        panel->takeMouse(true);
        panel->show();
    }
    void TearDown() override {
        MenuController::shared().closeAll(false);
        ShelfPanel::dragPerformer() = nullptr;
        FileViewer::openInterceptor = nullptr;
        FrameClock::useReal();
        panel.reset();
        model.reset();
    }

    // A press, moves and a release of the left button at panel points; the global point follows the
    // panel as it stands at each step.
    void mouse(QEvent::Type type, QPointF at) {
        const QPointF global = at + QPointF(panel->pos());
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &event);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at); }
    void moveTo(QPointF at) { mouse(QEvent::MouseMove, at); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at); }
    void click(QPointF at) {
        press(at);
        release(at);
    }

    // Another program's drag of one file over the panel, at panel points; each answers whether the
    // panel took it there.
    QMimeData dragged;
    void dragFile() { dragged.setUrls({QUrl::fromLocalFile("/desk/a.png")}); }
    // What the dragging program allows and the keys held; the panel's answer lands in `answered`.
    Qt::DropActions offered = Qt::CopyAction;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    Qt::DropAction answered = Qt::IgnoreAction;
    bool dragEnter(QPointF at) {
        QDragEnterEvent event(at.toPoint(), offered, &dragged, Qt::LeftButton, held);
        QApplication::sendEvent(panel.get(), &event);
        answered = event.dropAction();
        return event.isAccepted();
    }
    bool dragMove(QPointF at) {
        QDragMoveEvent event(at.toPoint(), offered, &dragged, Qt::LeftButton, held);
        QApplication::sendEvent(panel.get(), &event);
        answered = event.dropAction();
        return event.isAccepted();
    }
    void dragLeave() {
        QDragLeaveEvent event;
        QApplication::sendEvent(panel.get(), &event);
    }
    bool drop(QPointF at) {
        QDropEvent event(at, offered, &dragged, Qt::LeftButton, held);
        QApplication::sendEvent(panel.get(), &event);
        answered = event.dropAction();
        return event.isAccepted();
    }
    // The model's hover as it was published, change by change.
    std::vector<bool> overs;
    void recordOvers() {
        model->observe([this] {
            if (overs.empty() || overs.back() != model->over()) overs.push_back(model->over());
        });
    }
};

// A drag of another program over the panel, on the virtual clock.
class ShelfPanelDragTest : public ShelfPanelTest {
protected:
    void SetUp() override {
        FrameClock::useVirtual(100);
        KitTimers::clear();
        ShelfPanelTest::SetUp();
        dragFile();
        recordOvers();
    }
    void TearDown() override {
        KitTimers::clear();
        ShelfPanelTest::TearDown();
    }
    const QRectF card = ShelfPanel::cardRect();
    // The strip of the panel under the card.
    const QPointF below = QPointF(card.center().x(), card.bottom() + 20);
};

TEST_F(ShelfPanelTest, TheHandleMovesThePanelByHandAndAMoveBackToTheStartIsNoMove) {
    const QPointF handle = ShelfPanel::grabRect().center();
    press(handle);
    // The pointer goes 30 right and 20 down on the screen: the panel follows it.
    mouse(QEvent::MouseMove, handle + QPointF(30, 20));
    EXPECT_EQ(panel->pos(), QPoint(230, 220));
    release(handle);
    EXPECT_EQ(moves, 1);

    press(handle);
    const QPoint start = panel->pos();
    {
        // Out and back to where it started, in global terms.
        QMouseEvent out(QEvent::MouseMove, handle + QPointF(15, 0), QPointF(start) + handle + QPointF(15, 0),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &out);
        QMouseEvent back(QEvent::MouseMove, handle, QPointF(start) + handle, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &back);
    }
    release(handle);
    EXPECT_EQ(panel->pos(), start);
    EXPECT_EQ(moves, 1);
}

TEST_F(ShelfPanelTest, ADragOutOfThePileCarriesEveryItemAndWhatWasTakenLeaves) {
    ShelfDrop web;
    web.uris = {"https://example.com/page"};
    model->takeDrop(files({"/desk/a.png", "/desk/b.png"}));
    model->takeDrop(web);
    std::vector<QString> carried;
    QSize pictureSize;
    Qt::DropAction answer = Qt::IgnoreAction;
    ShelfPanel::dragPerformer() = [&](const QMimeData& data, const QPixmap& picture) {
        for (const QUrl& url : data.urls()) carried.push_back(url.toString());
        pictureSize = picture.deviceIndependentSize().toSize();
        return answer;
    };
    const QPointF pile = ShelfPanel::pileRect().center();

    // Refused: everything stays.
    press(pile);
    moveTo(pile + QPointF(4, 0));
    EXPECT_EQ(carried, (std::vector<QString>{"https://example.com/page", "file:///desk/b.png", "file:///desk/a.png"}));
    EXPECT_EQ(pictureSize, QSize(64 + 8, 64 + 8));
    release(pile + QPointF(4, 0));
    EXPECT_EQ(model->staged().size(), 3u);

    // Taken: it leaves the shelf, which lets go.
    answer = Qt::CopyAction;
    press(pile);
    moveTo(pile + QPointF(0, 5));
    release(pile + QPointF(0, 5));
    EXPECT_TRUE(model->staged().empty());
    EXPECT_EQ(model->phase(), ShelfModel::Phase::idle);
}

// A drag out that is cancelled or refused glides its picture back from where it was let go to where
// the drag began, over 0.3 s, then the picture goes; a drag a target took glides nowhere.
TEST_F(ShelfPanelTest, ACancelledDragOutGlidesBackToWhereItBegan) {
    FrameClock::useVirtual(100);
    KitTimers::clear();
    model->takeDrop(files({"/desk/a.png"}));
    QPoint letGo;
    Qt::DropAction answer = Qt::IgnoreAction;
    ShelfPanel::dragPerformer() = [&](const QMimeData&, const QPixmap&) {
        QCursor::setPos(900, 40);
        letGo = QCursor::pos(); // where the window system says the pointer let go
        return answer;
    };
    const QPointF pile = ShelfPanel::pileRect().center();
    const QPointF began = pile + QPointF(4, 0) + QPointF(panel->pos());
    press(pile);
    moveTo(pile + QPointF(4, 0));
    release(pile + QPointF(4, 0));
    EXPECT_EQ(model->staged().size(), 1u);
    QWidget* glide = DragSlideBack::gliding();
    ASSERT_NE(glide, nullptr);
    EXPECT_TRUE(glide->isVisible());
    EXPECT_EQ(glide->size(), QSize(64, 64));
    EXPECT_EQ(DragSlideBack::glidingAt(), QPointF(letGo));
    KitTimers::advance(DragSlideBack::kSeconds / 2);
    const QPointF halfway = DragSlideBack::glidingAt();
    // Past the middle of the way at half the time: the curve of putting away is quick to start.
    const double travelled = QLineF(QPointF(letGo), halfway).length() / QLineF(QPointF(letGo), began).length();
    EXPECT_GT(travelled, 0.5);
    EXPECT_LT(travelled, 1);
    KitTimers::advance(DragSlideBack::kSeconds / 2);
    EXPECT_TRUE(!DragSlideBack::gliding() || !DragSlideBack::gliding()->isVisible());

    // Under Reduce Motion nothing glides.
    IllustrationView::setReduceMotion(true);
    press(pile);
    moveTo(pile + QPointF(4, 0));
    release(pile + QPointF(4, 0));
    IllustrationView::setReduceMotion(false);
    EXPECT_TRUE(!DragSlideBack::gliding() || !DragSlideBack::gliding()->isVisible());

    // Taken: nothing glides.
    answer = Qt::CopyAction;
    press(pile);
    moveTo(pile + QPointF(4, 0));
    release(pile + QPointF(4, 0));
    EXPECT_TRUE(!DragSlideBack::gliding() || !DragSlideBack::gliding()->isVisible());
    EXPECT_TRUE(model->staged().empty());
    KitTimers::clear();
}

TEST_F(ShelfPanelTest, APressThatMovesThreePointsIsAClickAndLooksAtTheNewestFile) {
    model->takeDrop(files({"/desk/a.png", "/desk/b.png"}));
    int drags = 0;
    ShelfPanel::dragPerformer() = [&](const QMimeData&, const QPixmap&) {
        ++drags;
        return Qt::IgnoreAction;
    };
    std::vector<std::filesystem::path> opened;
    FileViewer::openInterceptor = [&](const std::filesystem::path& path) { opened.push_back(path); };
    const QPointF pile = ShelfPanel::pileRect().center();
    press(pile);
    moveTo(pile + QPointF(3, 0));
    release(pile + QPointF(3, 0));
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/desk/b.png"}));

    // An empty shelf's pile catches nothing.
    model->reset();
    EXPECT_EQ(ShelfPanel::partAt(*model, pile), ShelfPanel::Part::none);
}

TEST_F(ShelfPanelTest, ADragOverTheCardGrowsItALittleAndLeavingShrinksItBack) {
    FrameClock::useVirtual(100);
    EXPECT_EQ(panel->cardScale(), 1.0);
    model->dragEntered();
    FrameClock::advance(0.07);
    EXPECT_GT(panel->cardScale(), 1.0);
    EXPECT_LT(panel->cardScale(), 1.02);
    const double midway = panel->cardScale();
    // Leaving midway shrinks from the scale on screen, without a jump.
    model->dragExited();
    EXPECT_NEAR(panel->cardScale(), midway, 1e-9);
    FrameClock::advance(0.2);
    EXPECT_EQ(panel->cardScale(), 1.0);

    model->dragEntered();
    FrameClock::advance(0.14);
    EXPECT_NEAR(panel->cardScale(), 1.02, 1e-9);
    panel->scaleCard(1, 0);
    EXPECT_EQ(panel->cardScale(), 1.0);
}

// A drag already over the card when the panel is made is where it starts: telling the panel of it
// again grows nothing, and only a change of the hover moves the card.
TEST_F(ShelfPanelTest, TheHoverAlreadyThereWhenThePanelIsMadeStartsNoGrowth) {
    FrameClock::useVirtual(100);
    panel.reset();
    model->dragEntered();
    panel = std::make_unique<ShelfPanel>(*model, [] {});
    model->dragEntered();
    FrameClock::advance(0.07);
    EXPECT_EQ(panel->cardScale(), 1.0) << "the hover the panel was made in grew the card";
    model->dragExited();
    model->dragEntered();
    FrameClock::advance(0.14);
    EXPECT_NEAR(panel->cardScale(), 1.02, 1e-9);
}

TEST_F(ShelfPanelTest, TheChevronOpensTheActionsMenuAndTheFolderButtonShowsOnlyWhileStaged) {
    EXPECT_TRUE(ShelfPanel::boardRect(*model).isEmpty());
    click(ShelfPanel::actionsRect().center());
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(menus.levels().front()->entries().size(), 10u);
    menus.closeAll(false);

    model->takeDrop(files({"/desk/a.png"}));
    const QRectF board = ShelfPanel::boardRect(*model);
    ASSERT_FALSE(board.isEmpty());
    EXPECT_FALSE(board.intersects(ShelfPanel::sendPillRect(*model)));
    EXPECT_EQ(ShelfPanel::partAt(*model, board.center()), ShelfPanel::Part::board);
    click(board.center());
    ASSERT_TRUE(menus.isOpen());
    // The heading, then the note of a library without boards.
    EXPECT_EQ(menus.levels().front()->entries().size(), 2u);
}

// The menus are placed in the screen's room, far wider than the shelf's window: each card (the
// actions card opening upwards from a shelf at the screen's foot, and its "Send to a board"
// flyout) stands whole in a floating window of its own over the shelf, which goes with its menu.
TEST_F(ShelfPanelTest, TheShelfsMenusStandWholeInWindowsOfTheirOwnThatGoWithThem) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    panel->move(screen.center().x() - 156, screen.bottom() - 100);
    model->takeDrop(files({"/desk/a.png"}));
    panel->openActions();
    MenuController& menus = MenuController::shared();
    ASSERT_TRUE(menus.isOpen());
    const auto& root = menus.levels().front();
    EXPECT_LT(root->cardFrame.top(), panel->geometry().top()) << "the card opens upwards, above the shelf";
    ASSERT_EQ(root->item(1)->title, "Send to a board");
    menus.openChild(*root, 1, false);
    ASSERT_EQ(menus.levels().size(), 2u);
    std::vector<QPointer<QWidget>> windows;
    for (const auto& level : menus.levels()) {
        ASSERT_TRUE(level->panel);
        QWidget* window = level->panel->window();
        EXPECT_NE(window, panel.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->geometry().contains(level->cardFrame.toAlignedRect()))
            << "a card at depth " << level->depth() << " is cut off by the window it is drawn in";
        windows.emplace_back(window);
    }
    menus.closeAll(false);
    for (const QPointer<QWidget>& window : windows) EXPECT_TRUE(!window || !window->isVisible());
    // What a closed card leaves is deleted once the loop is back (the card, then its window).
    for (int turn = 0; turn < 2; ++turn) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(std::all_of(windows.begin(), windows.end(), [](const auto& window) { return !window; }))
        << "a closed menu's window lives on";
}

TEST_F(ShelfPanelTest, TheCardDrawsInTheDesktopsLightOrDarkWhateverTheProgramsOwn) {
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::light);
    // A point of the card's fill, clear of the pile, the buttons and the caption.
    const QPoint fill = (ShelfPanel::cardRect().topLeft() + QPointF(30, 120)).toPoint();
    const auto lightness = [&] { return panel->grab().toImage().pixelColor(fill).lightness(); };
    panel->setAppearance(Appearance::dark);
    EXPECT_EQ(panel->appearance(), Appearance::dark);
    const int dark = lightness();
    panel->setAppearance(Appearance::light);
    const int light = lightness();
    EXPECT_LT(dark, 100);
    EXPECT_GT(light, 150);
    Appearances::setApplicationOwn(kept);
}

TEST_F(ShelfPanelDragTest, OnlyTheCardTakesTheDragAndTheShelfHearsItLeaveOnceTheGraceIsOver) {
    // Entering the panel beside the card: taken, so its moves are followed, but the shelf hears nothing.
    EXPECT_TRUE(dragEnter(below));
    EXPECT_FALSE(dragMove(below));
    EXPECT_TRUE(overs.empty());
    // Onto the card: one enter, a copy on every move.
    EXPECT_TRUE(dragMove(card.center()));
    EXPECT_TRUE(dragMove(card.center() + QPointF(5, 5)));
    EXPECT_EQ(overs, std::vector<bool>{true});
    EXPECT_TRUE(panel->dragInside());
    // Into the strip below: refused at once, the shelf told only when the grace is over, and once.
    EXPECT_FALSE(dragMove(below));
    EXPECT_FALSE(panel->dragInside());
    KitTimers::advance(ShelfPanel::leaveGrace - 0.02);
    EXPECT_TRUE(model->over());
    KitTimers::advance(0.03);
    EXPECT_EQ(overs, (std::vector<bool>{true, false}));
    // Released there, nothing is dropped.
    EXPECT_FALSE(drop(below));
    EXPECT_TRUE(model->staged().empty());
    KitTimers::advance(1);
    EXPECT_EQ(overs, (std::vector<bool>{true, false}));
}

TEST_F(ShelfPanelDragTest, ADragBackOnTheCardWithinTheGraceNeverLeaves) {
    dragEnter(card.center());
    dragMove(card.center());
    // Off the card's right edge (the edge itself is outside) and back, then out of the window and back.
    EXPECT_FALSE(dragMove(QPointF(card.right(), card.center().y())));
    KitTimers::advance(0.1);
    EXPECT_TRUE(dragMove(QPointF(card.right() - 1, card.center().y())));
    dragLeave();
    KitTimers::advance(0.1);
    EXPECT_TRUE(dragEnter(card.center()));
    KitTimers::advance(1);
    EXPECT_EQ(overs, std::vector<bool>{true});
    EXPECT_EQ(model->phase(), ShelfModel::Phase::hover);
}

TEST_F(ShelfPanelDragTest, ADropOnTheCardStagesItAndNoLeaveFollows) {
    dragEnter(card.center());
    dragMove(card.center());
    // A brush past the edge just before the drop: the drop calls the pending leave off.
    dragMove(below);
    dragMove(card.center());
    EXPECT_TRUE(drop(card.center()));
    EXPECT_FALSE(panel->dragInside());
    ASSERT_EQ(model->staged().size(), 1u);
    EXPECT_EQ(model->staged().front().name, "a.png");
    const std::vector<bool> seen = overs;
    KitTimers::advance(1);
    EXPECT_EQ(overs, seen);
    EXPECT_EQ(model->phase(), ShelfModel::Phase::staged);
}

TEST_F(ShelfPanelDragTest, AShiftDragThatProposesAMoveIsTakenAsACopy) {
    // Shift held over a program that lets go either way: the desktop proposes a move, and the
    // other program would take the original away were the move answered.
    offered = Qt::CopyAction | Qt::MoveAction;
    held = Qt::ShiftModifier;
    EXPECT_TRUE(dragEnter(card.center()));
    EXPECT_EQ(answered, Qt::CopyAction);
    EXPECT_TRUE(dragMove(card.center()));
    EXPECT_EQ(answered, Qt::CopyAction);
    EXPECT_TRUE(drop(card.center()));
    EXPECT_EQ(answered, Qt::CopyAction);
    EXPECT_EQ(model->staged().size(), 1u);

    // A drag its program lets go only as a move is refused, card or not.
    offered = Qt::MoveAction;
    held = Qt::NoModifier;
    EXPECT_FALSE(dragEnter(card.center()));
    EXPECT_FALSE(dragMove(card.center()));
    EXPECT_FALSE(drop(card.center()));
    EXPECT_EQ(model->staged().size(), 1u);
}

// A panel over a model that sends for real as far as the model goes, on the virtual clock: the
// import is played by hand.
class ShelfPanelLooksTest : public ::testing::Test {
protected:
    std::function<void(std::size_t, std::size_t, bool)> progress;
    std::function<void(ShelfSend::Tally)> done;
    std::unique_ptr<ShelfModel> model;
    std::unique_ptr<ShelfPanel> panel;

    void SetUp() override {
        qtApp();
        FrameClock::useVirtual(100);
        KitTimers::clear();
        ShelfModel::Services services;
        services.after = [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); };
        services.now = [] { return FrameClock::now(); };
        services.library = [] { return std::optional<std::filesystem::path>("/libraries/Roza"); };
        services.importRun = [this](std::vector<ShelfDrop>, std::vector<ShelfSend::Range>, std::filesystem::path,
                                    std::optional<std::string>,
                                    std::function<void(std::size_t, std::size_t, bool)> step,
                                    std::function<void(ShelfSend::Tally)> end) {
            progress = std::move(step);
            done = std::move(end);
        };
        services.hide = [](std::function<void()>) {};
        model = std::make_unique<ShelfModel>(std::move(services));
        panel = std::make_unique<ShelfPanel>(*model, [] {});
    }
    void TearDown() override {
        panel.reset();
        model.reset();
        KitTimers::clear();
        FrameClock::useReal();
    }
    void stage(const std::string& name) { model->takeDrop(files({"/desk/" + name})); }
    // Ends the send under way with everything saved, and waits for the shelf to say so.
    bool sentWhole() {
        ShelfSend::Tally tally;
        tally.outcomes.push_back({ShelfSend::Outcome::Kind::saved, {LibraryItem{}}, {}, {}});
        done(tally);
        return spinUntil(
            [&] {
                KitTimers::advance(0.01);
                return model->phase() == ShelfModel::Phase::done;
            },
            60000);
    }
    std::pair<double, double> picture(const std::string& name) const {
        return panel->looks().pile.at(ShelfModel::fileKey("/desk/" + name, {}));
    }
};

TEST_F(ShelfPanelLooksTest, APictureLandsOnThePileAndTheOthersMoveUpTheFanWhenAFifthComes) {
    stage("a.png");
    EXPECT_NEAR(picture("a.png").first, 0.0, 1e-6);
    EXPECT_NEAR(picture("a.png").second, 1.0, 1e-6);
    KitTimers::advance(0.2);
    EXPECT_NEAR(picture("a.png").first, 0.0, 1e-6);
    EXPECT_NEAR(picture("a.png").second, 0.0, 1e-6);
    for (const char* name : {"b.png", "c.png", "d.png"}) stage(name);
    KitTimers::advance(0.2);
    EXPECT_NEAR(picture("d.png").first, 3.0, 1e-6);
    EXPECT_NEAR(picture("d.png").second, 0.0, 1e-6);
    // A fifth: the oldest leaves the pile and each other picture moves one place down the fan.
    stage("e.png");
    EXPECT_FALSE(panel->looks().pile.count(ShelfModel::fileKey("/desk/a.png", {})));
    KitTimers::advance(0.1);
    EXPECT_GT(picture("b.png").first, -0.2);
    EXPECT_LT(picture("b.png").first, 1.0);
    KitTimers::advance(0.1);
    EXPECT_NEAR(picture("b.png").first, 0.0, 1e-6);
    EXPECT_NEAR(picture("b.png").second, 0.0, 1e-6);
    EXPECT_NEAR(picture("e.png").first, 3.0, 1e-6);
    EXPECT_NEAR(picture("e.png").second, 0.0, 1e-6);
}

TEST_F(ShelfPanelLooksTest, ASendShrinksThePileIntoThePillGrowsTheRingAndDrawsTheTickOnceSent) {
    stage("a.png");
    const double titled = panel->looks().pillWidth;
    EXPECT_GT(titled, 60);
    model->send(std::nullopt);
    ASSERT_EQ(model->phase(), ShelfModel::Phase::importing);
    EXPECT_NEAR(panel->looks().pileAway, 0, 1e-6);
    KitTimers::advance(0.08);
    EXPECT_NEAR(panel->looks().captionAway, 1, 1e-6);
    const ShelfPanel::Looks midway = panel->looks();
    EXPECT_GT(midway.pileAway, 0);
    EXPECT_LT(midway.pileAway, 1);
    EXPECT_LT(midway.pillWidth, titled);
    EXPECT_GT(midway.pillWidth, 34);
    KitTimers::advance(0.12);
    EXPECT_NEAR(panel->looks().pileAway, 1, 1e-6);
    EXPECT_NEAR(panel->looks().pillWidth, 34, 1e-6);
    // The ring comes up 0.2 s into the send and grows in over 0.08 s.
    ASSERT_TRUE(model->ringUp());
    EXPECT_NEAR(panel->looks().ring, 0, 1e-6);
    KitTimers::advance(0.08);
    EXPECT_NEAR(panel->looks().ring, 1, 1e-6);
    // The arc sweeps to where the send has got.
    progress(0, 1, true);
    KitTimers::advance(0.12);
    EXPECT_GT(panel->looks().progress, 0);
    EXPECT_LT(panel->looks().progress, 1);

    ASSERT_TRUE(sentWhole());
    EXPECT_NEAR(panel->looks().tick, 0, 1e-6);
    KitTimers::advance(0.07);
    EXPECT_GT(panel->looks().tick, 0);
    EXPECT_LT(panel->looks().tick, 1);
    KitTimers::advance(0.07);
    EXPECT_NEAR(panel->looks().tick, 1, 1e-6);
    EXPECT_NEAR(panel->looks().pillWidth, 86, 1e-6);
}

TEST_F(ShelfPanelLooksTest, AButtonsHoverFillAndTheBoardButtonFadeIn) {
    panel->show();
    const QPointF close = ShelfPanel::closeRect().center();
    QMouseEvent over(QEvent::MouseMove, close, close + QPointF(panel->pos()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &over);
    KitTimers::advance(0.04);
    const double midway = panel->looks().hover.at(ShelfPanel::Part::close);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1);
    KitTimers::advance(0.04);
    EXPECT_NEAR(panel->looks().hover.at(ShelfPanel::Part::close), 1, 1e-6);
    EXPECT_NEAR(panel->looks().hover.at(ShelfPanel::Part::actions), 0, 1e-6);

    stage("a.png");
    EXPECT_NEAR(panel->looks().board, 0, 1e-6);
    KitTimers::advance(0.08);
    EXPECT_NEAR(panel->looks().board, 1, 1e-6);
}

TEST_F(ShelfPanelLooksTest, ThePictureThatLeavesGoesTheLandingsWayOutFromItsPlaceThenIsGone) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) stage(name);
    KitTimers::advance(0.2);
    // A fifth pushes the oldest out: it rises and grows from the bottom of the fan, under the rest.
    stage("e.png");
    ASSERT_EQ(panel->looks().leaving.size(), 1u);
    EXPECT_EQ(panel->looks().leaving[0].item->key, ShelfModel::fileKey("/desk/a.png", {}));
    EXPECT_NEAR(panel->looks().leaving[0].place, 0, 1e-6);
    EXPECT_NEAR(panel->looks().leaving[0].landing, 0, 1e-6);
    KitTimers::advance(0.1);
    ASSERT_EQ(panel->looks().leaving.size(), 1u);
    EXPECT_GT(panel->looks().leaving[0].landing, 0.5);
    KitTimers::advance(0.12);
    EXPECT_TRUE(panel->looks().leaving.empty());

    // The newest taken off the top goes out from there, and the oldest lands back at the bottom.
    model->remove({ShelfModel::fileKey("/desk/e.png", {})});
    ASSERT_EQ(panel->looks().leaving.size(), 1u);
    EXPECT_EQ(panel->looks().leaving[0].item->key, ShelfModel::fileKey("/desk/e.png", {}));
    EXPECT_NEAR(panel->looks().leaving[0].place, 3, 1e-6);
    EXPECT_NEAR(picture("a.png").second, 1.0, 1e-6);
    // Staged again before its way out ends, it lands anew instead, and the oldest goes again.
    stage("e.png");
    ASSERT_EQ(panel->looks().leaving.size(), 1u);
    EXPECT_EQ(panel->looks().leaving[0].item->key, ShelfModel::fileKey("/desk/a.png", {}));
    EXPECT_NEAR(picture("e.png").second, 1.0, 1e-6);
}

TEST_F(ShelfPanelLooksTest, TheBoardButtonFadesOutAsASendStartsAndTheRowSlidesToTheMiddle) {
    stage("a.png");
    KitTimers::advance(0.1);
    EXPECT_NEAR(panel->looks().board, 1, 1e-6);
    EXPECT_NEAR(panel->looks().rowShift, 20, 1e-6);
    model->send(std::nullopt);
    ASSERT_EQ(model->phase(), ShelfModel::Phase::importing);
    // It no longer takes a click, but it is still drawn while it fades.
    EXPECT_TRUE(ShelfPanel::boardRect(*model).isEmpty());
    KitTimers::advance(0.03);
    const ShelfPanel::Looks midway = panel->looks();
    EXPECT_GT(midway.board, 0);
    EXPECT_LT(midway.board, 1);
    EXPECT_GT(midway.rowShift, 0);
    EXPECT_LT(midway.rowShift, 20);
    KitTimers::advance(0.05);
    EXPECT_NEAR(panel->looks().board, 0, 1e-6);
    EXPECT_NEAR(panel->looks().rowShift, 0, 1e-6);
}

// The pill's title fades out as the send narrows it to its ring, still reading "Send to Roza"; once
// sent, "Sent" with its tick fades in, and the title fades back when the shelf goes on.
TEST_F(ShelfPanelLooksTest, ThePillsTitleAndSentFadeAsTheyComeAndGo) {
    stage("a.png");
    KitTimers::advance(0.2);
    EXPECT_NEAR(panel->looks().title, 1, 1e-6);
    EXPECT_EQ(panel->looks().titleText, "Send to Roza");
    model->send(std::nullopt);
    KitTimers::advance(0.05);
    const ShelfPanel::Looks leaving = panel->looks();
    EXPECT_GT(leaving.title, 0);
    EXPECT_LT(leaving.title, 1);
    EXPECT_EQ(leaving.titleText, "Send to Roza");
    EXPECT_NEAR(leaving.sent, 0, 1e-6);
    KitTimers::advance(0.15);
    EXPECT_NEAR(panel->looks().title, 0, 1e-6);

    ASSERT_TRUE(sentWhole());
    const double arriving = panel->looks().sent;
    EXPECT_LT(arriving, 1);
    KitTimers::advance(0.14);
    EXPECT_NEAR(panel->looks().sent, 1, 1e-6);
    EXPECT_NEAR(panel->looks().title, 0, 1e-6);
}

// A round button takes a click only inside its circle and the send pill only inside its capsule: the
// corners of their squares are the card's.
TEST_F(ShelfPanelLooksTest, TheButtonsTakeThePointerOnlyInsideTheirShapes) {
    stage("a.png");
    using Part = ShelfPanel::Part;
    const QRectF close = ShelfPanel::closeRect(), pill = ShelfPanel::sendPillRect(*model),
                 board = ShelfPanel::boardRect(*model);
    const struct {
        QPointF at;
        Part part;
    } cases[] = {
        {close.center(), Part::close},
        {close.topLeft() + QPointF(2, 2), Part::none},
        {ShelfPanel::actionsRect().bottomRight() - QPointF(2, 2), Part::none},
        {ShelfPanel::actionsRect().center(), Part::actions},
        {board.center(), Part::board},
        {board.topRight() + QPointF(-2, 2), Part::none},
        {pill.center(), Part::send},
        {QPointF(pill.left() + 4, pill.center().y()), Part::send},
        {pill.topLeft() + QPointF(1.5, 1.5), Part::none},
        {pill.bottomRight() - QPointF(1.5, 1.5), Part::none},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.at.x() << "," << each.at.y());
        EXPECT_EQ(ShelfPanel::partAt(*model, each.at), each.part);
    }
}

TEST_F(ShelfPanelLooksTest, AFailedSendEasesTheCaptionIntoTheFailedColourAndBack) {
    stage("a.png");
    model->send(std::nullopt);
    ShelfSend::Tally tally;
    tally.outcomes.push_back(ShelfSend::Outcome::failedWith("The disk is full."));
    done(tally);
    ASSERT_EQ(model->phase(), ShelfModel::Phase::failed);
    EXPECT_NEAR(panel->looks().failed, 0, 1e-6);
    KitTimers::advance(0.03);
    EXPECT_GT(panel->looks().failed, 0);
    EXPECT_LT(panel->looks().failed, 1);
    KitTimers::advance(0.05);
    EXPECT_NEAR(panel->looks().failed, 1, 1e-6);
    // A new drop stages again: the caption takes its own colour back.
    stage("b.png");
    ASSERT_EQ(model->phase(), ShelfModel::Phase::staged);
    KitTimers::advance(0.08);
    EXPECT_NEAR(panel->looks().failed, 0, 1e-6);
}

TEST_F(ShelfPanelLooksTest, TheToastFadesInAndOutKeepingItsText) {
    EXPECT_NEAR(panel->looks().toast, 0, 1e-6);
    // Dropping what the shelf already holds raises its toast.
    stage("a.png");
    stage("a.png");
    ASSERT_TRUE(model->toast().has_value());
    const std::string text = *model->toast();
    KitTimers::advance(0.03);
    EXPECT_GT(panel->looks().toast, 0);
    EXPECT_LT(panel->looks().toast, 1);
    EXPECT_EQ(panel->looks().toastText, text);
    ASSERT_TRUE(spinUntil(
        [&] {
            KitTimers::advance(0.05);
            return !model->toast().has_value();
        },
        60000));
    EXPECT_GT(panel->looks().toast, 0);
    EXPECT_EQ(panel->looks().toastText, text);
    KitTimers::advance(0.08);
    EXPECT_NEAR(panel->looks().toast, 0, 1e-6);
}

// The toast under the card grows and shrinks with the card, about the card's centre: drawn at a
// scale, the pixels it adds stand where the scale takes them.
TEST_F(ShelfPanelLooksTest, TheToastScalesWithTheCard) {
    stage("a.png");
    const auto drawn = [&](double scale) {
        QImage image(QSize(int(ShelfPlace::panelWidth), int(ShelfPlace::panelHeight)), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ShelfPanel::paintShelf(painter, *model, false, ShelfPanel::Part::none, scale, nullptr, false);
        return image;
    };
    // Where the toast's pixels stand: the rows below the card where the two pictures differ.
    const auto toastRows = [](const QImage& with, const QImage& without, int from) {
        int top = -1, bottom = -1;
        for (int y = from; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return std::make_pair(top, bottom);
    };
    const QRectF card = ShelfPanel::cardRect();
    const double scale = 1.1;
    const QImage plain = drawn(1), grown = drawn(scale);
    stage("a.png"); // a repeat: "Already on the shelf"
    ASSERT_TRUE(model->toast().has_value());
    const auto [top, bottom] = toastRows(drawn(1), plain, int(card.bottom()) + 1);
    const auto [grownTop, grownBottom] =
        toastRows(drawn(scale), grown, int(card.center().y() + (card.bottom() - card.center().y()) * scale) + 1);
    ASSERT_GT(top, 0);
    ASSERT_GT(grownTop, 0);
    const double middle = card.center().y();
    EXPECT_NEAR(grownTop, middle + (top - middle) * scale, 2);
    EXPECT_NEAR(grownBottom, middle + (bottom - middle) * scale, 2);
}

TEST_F(ShelfPanelLooksTest, TheGlowFadesInWhileADragIsOverTheCardAndOutAfter) {
    model->dragEntered();
    KitTimers::advance(0.07);
    EXPECT_GT(panel->looks().glow, 0.5); // the settle curve is quick to start
    EXPECT_LT(panel->looks().glow, 1);
    KitTimers::advance(0.07);
    EXPECT_NEAR(panel->looks().glow, 1, 1e-6);
    model->dragExited();
    KitTimers::advance(0.14);
    EXPECT_NEAR(panel->looks().glow, 0, 1e-6);
}

TEST_F(ShelfPanelTest, AScreenReaderFindsEachControlByItsNameAndThePillByItsPhase) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(elementNames(*panel),
              (Names{"Clear shelf", "Shelf actions", "Move shelf", model->headline(), "Send to Roza"}));
    QAccessibleInterface* pill = elementNamed(*panel, "Send to Roza");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->state().disabled); // nothing to send yet
    EXPECT_EQ(pill->rect().topLeft(), panel->mapToGlobal(ShelfPanel::sendPillRect(*model).topLeft().toPoint()));
    EXPECT_EQ(elementNamed(*panel, "Move shelf")->role(), QAccessible::Separator);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(panel.get())->text(QAccessible::Name), "Shelf");

    model->takeDrop(files({"/desk/a.png"}));
    const Names staged = elementNames(*panel);
    ASSERT_EQ(staged.size(), 6u);
    EXPECT_EQ(staged.back(), "Send to a board");
    EXPECT_FALSE(elementNamed(*panel, "Send to Roza")->state().disabled);

    // Pressing the chevron's element opens the actions menu, as a click does.
    QAccessibleInterface* actions = elementNamed(*panel, "Shelf actions");
    ASSERT_NE(actions->actionInterface(), nullptr);
    actions->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(MenuController::shared().isOpen());
    MenuController::shared().closeAll(false);

    // Clearing empties the shelf; the board button's element goes with it.
    elementNamed(*panel, "Clear shelf")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(elementNames(*panel).size(), 5u);
    EXPECT_EQ(elementNamed(*panel, "Send to a board"), nullptr);
}

TEST(ShelfPanelSendTest, ThePillIsNamedSendingWhileItSends) {
    qtApp();
    ShelfModel::Services services;
    services.hide = [](std::function<void()> then) { then(); };
    services.library = [] { return std::optional<std::filesystem::path>("/tmp/roza-never-written"); };
    services.importRun = [](auto&&...) {}; // never finishes: the shelf stays sending
    ShelfModel model(std::move(services));
    ShelfPanel panel(model, [] {});
    model.takeDrop(files({"/desk/a.png"}));
    model.send(std::nullopt);
    ASSERT_EQ(model.phase(), ShelfModel::Phase::importing);
    const auto names = elementNames(panel);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Sending"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Send to a board"), 0);
}

} // namespace
} // namespace roza
