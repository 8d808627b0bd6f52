#include "UI/Shelf/ShelfPanel.h"

#include "design/Spring.h"
#include "desktop/FileViewer.h"
#include "UI/Menu/MenuController.h"
#include "UI/Shelf/plain/ShelfModel.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

#include <gtest/gtest.h>

namespace roza {
namespace {

ShelfDrop files(std::vector<std::string> paths) {
    ShelfDrop drop;
    drop.paths = std::move(paths);
    return drop;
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

} // namespace
} // namespace roza
