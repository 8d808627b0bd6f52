#include "kit/Tooltips.h"
#include "kit/design/Illustration.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/OverlayStack.h"
#include "kit/TooltipAnchor.h"
#include "support/KitClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// The menus' own tests hold the worked placements; these are the tooltip's edges.
TEST(TooltipPlacement, KeptInsideTheRoomsSidesAndAboveWhenItJustFits) {
    const QRectF room(0, 0, 1200, 800);
    struct Case {
        QRectF anchor;
        QRectF room;
        QSizeF size;
        QRectF placed;
    } cases[] = {
        {{1180, 100, 20, 20}, room, {60, 20}, {1132, 72, 60, 20}},       // kept 8 in from the right
        {{10, 100, 20, 20}, {0, 0, 50, 800}, {60, 20}, {8, 72, 60, 20}}, // too narrow: the left edge wins
        {{100, 28, 36, 36}, room, {60, 20}, {88, 0, 60, 20}},            // exactly at the room's top stays above
    };
    for (const auto& c : cases) EXPECT_EQ(MenuGeometry::placeAbove(c.anchor, c.size, c.room), c.placed) << c.anchor.y();
}

// A window red left of `edge` and blue from it on.
class TwoColourWindow : public QWidget {
public:
    int edge = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, edge, height()), QColor(230, 20, 20));
        painter.fillRect(QRect(edge, 0, width() - edge, height()), QColor(20, 20, 230));
    }
};

TEST(TooltipBubble, ItsFrostBlursTheWindowUnderIt) {
    qtApp();
    TwoColourWindow window;
    window.resize(400, 300);
    auto* panel = new TooltipPanel(TooltipModel{"Reload", std::nullopt, false}, &window);
    panel->setBubbleFrame(QRectF(window.mapToGlobal(QPoint(100, 100)), TooltipBubble("Reload", std::nullopt).size()));
    panel->reveal(false);
    panel->show();
    const QRect bubble = panel->geometry().adjusted(TooltipPanel::margin, TooltipPanel::margin, -TooltipPanel::margin,
                                                    -TooltipPanel::margin);
    // The edge runs through the bubble's leading padding, beside the text.
    window.edge = bubble.left() + 3;
    const QImage drawn = window.grab().toImage();
    const double ratio = drawn.devicePixelRatio();
    const QColor before = drawn.pixelColor(QPoint(window.edge - 2, bubble.center().y()) * ratio);
    const QColor after = drawn.pixelColor(QPoint(window.edge + 2, bubble.center().y()) * ratio);
    // Blurred, the two sides of the edge come out nearly alike; a flat veil would keep them apart.
    EXPECT_LT(std::abs(before.red() - after.red()) + std::abs(before.blue() - after.blue()), 40)
        << before.name().toStdString() << " " << after.name().toStdString();
}

TEST(TooltipBubble, HugWidthHoldsTheProposalBetweenItsLimits) {
    const HugWidth hug{0, 320};
    EXPECT_DOUBLE_EQ(hug.width(std::nullopt, 100), 100);
    EXPECT_DOUBLE_EQ(hug.width(std::nullopt, 500), 320);
    EXPECT_DOUBLE_EQ(hug.width(200, 500), 200);
    EXPECT_DOUBLE_EQ((HugWidth{240, 420}.width(100, 50)), 240);
    EXPECT_DOUBLE_EQ((HugWidth{240, 420}.width(1000, 300)), 300);
}

TEST(TooltipBubble, HugsShortTextsAndWrapsLongOnesAt320) {
    qtApp();
    const TooltipBubble plain("Reload", std::nullopt);
    const TooltipBubble keyed("Reload", QString("Ctrl+Alt+I"));
    EXPECT_DOUBLE_EQ(plain.leadingPadding(), 6);
    EXPECT_DOUBLE_EQ(plain.trailingPadding(), 6);
    EXPECT_DOUBLE_EQ(keyed.leadingPadding(), 12);
    EXPECT_DOUBLE_EQ(keyed.trailingPadding(), 2);
    EXPECT_LT(plain.size().width(), 100);
    EXPECT_DOUBLE_EQ(plain.size().height(), 16 + 4);
    EXPECT_GE(keyed.keycapSize().width(), 20);
    EXPECT_GE(keyed.keycapSize().height(), 20);
    // The keycap and its spacing, plus the changed paddings.
    EXPECT_DOUBLE_EQ(keyed.size().width(), plain.size().width() - 12 + 14 + 8 + keyed.keycapSize().width());
    EXPECT_DOUBLE_EQ(keyed.size().height(), 20 + 4);

    const QString words = "Keeps a copy of every picture on this computer so it opens without the cloud, even offline";
    const TooltipBubble wrapped(words, QString("Ctrl+Shift+K"));
    EXPECT_DOUBLE_EQ(wrapped.size().width(), 320);
    EXPECT_GE(wrapped.size().height(), 2 * 16 + 4);
}

class TooltipService : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        window_->show();
        tips_ = std::make_unique<Tooltips>();
        tips_->buttonsHeld = [this] { return held_; };
        tips_->applicationActive = [this] { return active_; };
    }
    void TearDown() override {
        // The controls first: their anchors tell the service they go.
        window_.reset();
        tips_.reset();
        KitClockTest::TearDown();
    }

    // A control at `local` in the window, in screen coordinates.
    QRectF control(QRectF local) const { return local.translated(window_->mapToGlobal(QPoint(0, 0))); }

    void ask(const std::string& owner, const QString& text, QRectF local = {100, 200, 36, 36},
             std::optional<QString> shortcut = std::nullopt) {
        const QRectF anchor = control(local);
        const QRectF room = control(QRectF(0, 0, 800, 600));
        tips_->show(
            owner, text, shortcut, [anchor] { return std::optional<QRectF>(anchor); }, [room] { return room; },
            window_.get());
    }

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Tooltips> tips_;
    bool held_ = false;
    bool active_ = true;
};

TEST_F(TooltipService, ShowsAfterHalfASecondAboveTheControlAndGrowsIn) {
    ask("a", "Reload");
    EXPECT_TRUE(tips_->pending());
    EXPECT_TRUE(tips_->monitoring());
    KitTimers::advance(0.49);
    EXPECT_EQ(tips_->panel(), nullptr);
    KitTimers::advance(0.02);
    ASSERT_NE(tips_->panel(), nullptr);
    EXPECT_EQ(tips_->panel()->parentWidget(), window_.get());
    EXPECT_EQ(OverlayStack::levelOf(tips_->panel()), OverlayStack::Level::tooltip);
    const QRectF bubble = tips_->panel()->bubbleFrame();
    const QRectF anchor = control({100, 200, 36, 36});
    EXPECT_NEAR(bubble.bottom(), anchor.top() - 8, 1.0);
    EXPECT_NEAR(bubble.center().x(), anchor.center().x(), 1.0);
    // The panel reaches 24 points beyond the bubble and takes no clicks.
    EXPECT_EQ(tips_->panel()->width(), int(bubble.width()) + 48);
    EXPECT_TRUE(tips_->panel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Not quick: grown in from the next turn over 0.08 s.
    EXPECT_TRUE(tips_->panel()->model().shown);
    EXPECT_GT(tips_->panel()->revealed(), 0);
    EXPECT_LT(tips_->panel()->revealed(), 1);
    KitTimers::advance(0.1);
    EXPECT_DOUBLE_EQ(tips_->panel()->revealed(), 1);
}

TEST_F(TooltipService, AControlAtTheTopGetsItsBubbleBelow) {
    ask("a", "Reload", {100, 4, 36, 36});
    KitTimers::advance(0.5);
    ASSERT_NE(tips_->panel(), nullptr);
    EXPECT_NEAR(tips_->panel()->bubbleFrame().top(), control({100, 4, 36, 36}).bottom() + 8, 1.0);
}

TEST_F(TooltipService, LeavingBeforeTheDelayShowsNothing) {
    ask("a", "Reload");
    KitTimers::advance(0.3);
    tips_->leave("a");
    EXPECT_FALSE(tips_->pending());
    EXPECT_FALSE(tips_->owner());
    EXPECT_FALSE(tips_->monitoring());
    KitTimers::advance(1);
    EXPECT_EQ(tips_->panel(), nullptr);
    // A leave of someone else leaves a tooltip alone.
    ask("b", "Inspector");
    tips_->leave("a");
    EXPECT_EQ(tips_->owner(), "b");
}

TEST_F(TooltipService, ASecondControlSoonAfterShowsAtOnceWithoutGrowing) {
    ask("a", "Reload");
    KitTimers::advance(0.6);
    ASSERT_NE(tips_->panel(), nullptr);
    tips_->leave("a");
    EXPECT_DOUBLE_EQ(tips_->closedAt(), FrameClock::now());
    KitTimers::advance(0.3);
    ask("b", "Inspector", {300, 200, 36, 36});
    KitTimers::advance(0);
    ASSERT_NE(tips_->panel(), nullptr);
    EXPECT_DOUBLE_EQ(tips_->panel()->revealed(), 1);
    // After a longer pause the full delay applies again.
    tips_->leave("b");
    KitTimers::advance(0.45);
    ask("a", "Reload");
    KitTimers::advance(0.4);
    EXPECT_EQ(tips_->panel(), nullptr);
    KitTimers::advance(0.1);
    EXPECT_NE(tips_->panel(), nullptr);
}

TEST_F(TooltipService, APendingTooltipThatNeverShowedDoesNotMakeTheNextQuick) {
    ask("a", "Reload");
    KitTimers::advance(0.2);
    tips_->hide();
    ask("b", "Inspector");
    KitTimers::advance(0.2);
    EXPECT_EQ(tips_->panel(), nullptr);
}

TEST_F(TooltipService, ClicksKeysAndScrollsTakeItDownUntilThePointerLeaves) {
    QWidget* target = window_.get();
    auto press = [&] {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    auto key = [&] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(target, &event);
    };
    auto scroll = [&] {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    struct Case {
        const char* what;
        std::function<void()> event;
        bool whilePending;
    } cases[] = {
        {"click while pending", press, true}, {"click", press, false}, {"key", key, false}, {"scroll", scroll, false}};
    for (const auto& c : cases) {
        ask("a", "Reload");
        if (!c.whilePending) KitTimers::advance(0.6);
        c.event();
        EXPECT_EQ(tips_->panel(), nullptr) << c.what;
        EXPECT_FALSE(tips_->pending()) << c.what;
        EXPECT_EQ(tips_->suppressed(), "a") << c.what;
        // The same control stays quiet while the pointer rests on it...
        ask("a", "Reload");
        KitTimers::advance(1);
        EXPECT_EQ(tips_->panel(), nullptr) << c.what;
        // ...until it is left and entered again.
        tips_->leave("a");
        EXPECT_FALSE(tips_->suppressed()) << c.what;
        ask("a", "Reload");
        KitTimers::advance(1);
        EXPECT_NE(tips_->panel(), nullptr) << c.what;
        tips_->leave("a");
        KitTimers::advance(1);
    }
}

TEST_F(TooltipService, AHeldMouseButtonShowsNothing) {
    held_ = true;
    ask("a", "Reload");
    EXPECT_FALSE(tips_->owner());
    EXPECT_FALSE(tips_->pending());
    held_ = false;
    ask("a", "Reload");
    KitTimers::advance(0.3);
    held_ = true; // pressed before the delay ran out
    KitTimers::advance(0.3);
    EXPECT_EQ(tips_->panel(), nullptr);
    // The owner keeps blocking its own new asks until it lets go.
    held_ = false;
    ask("a", "Reload");
    KitTimers::advance(1);
    EXPECT_EQ(tips_->panel(), nullptr);
    tips_->leave("a");
    ask("a", "Reload");
    KitTimers::advance(1);
    EXPECT_NE(tips_->panel(), nullptr);
}

TEST_F(TooltipService, NothingToPointAtShowsNothing) {
    tips_->show(
        "a", "Reload", std::nullopt, [] { return std::optional<QRectF>(); }, [] { return QRectF(0, 0, 800, 600); },
        window_.get());
    KitTimers::advance(1);
    EXPECT_EQ(tips_->panel(), nullptr);
    EXPECT_EQ(tips_->owner(), "a");
}

TEST_F(TooltipService, ANewTextForTheShownOwnerKeepsTheBubblesCorner) {
    ask("a", "Reload");
    KitTimers::advance(0.6);
    ASSERT_NE(tips_->panel(), nullptr);
    const QRectF before = tips_->panel()->bubbleFrame();
    TooltipPanel* panel = tips_->panel();
    ask("a", "Reload the library from the disk", {100, 200, 36, 36}, QString("Ctrl+R"));
    EXPECT_EQ(tips_->panel(), panel);
    EXPECT_EQ(panel->model().text, "Reload the library from the disk");
    const QRectF after = panel->bubbleFrame();
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_GT(after.width(), before.width());
    // A pending tooltip keeps the text it was asked with.
    tips_->hide();
    KitTimers::advance(1);
    ask("b", "First");
    ask("b", "Second");
    KitTimers::advance(0.6);
    ASSERT_NE(tips_->panel(), nullptr);
    EXPECT_EQ(tips_->panel()->model().text, "First");
}

TEST_F(TooltipService, WithReduceMotionTheBubbleShowsAtFullSize) {
    IllustrationView::setReduceMotion(true);
    ask("a", "Reload");
    KitTimers::advance(0.5);
    IllustrationView::setReduceMotion(false);
    ASSERT_NE(tips_->panel(), nullptr);
    EXPECT_DOUBLE_EQ(tips_->panel()->revealed(), 1);
}

// A control that counts the presses that reach it.
class Pressable : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// In a window with a menu row at its top (the program's main window), a control just under the row
// gets its bubble below it: above, it would lie over the row's words. A control lower down keeps its
// bubble above it.
TEST_F(TooltipService, AControlUnderTheMenuRowGetsItsBubbleBelowNotOverTheMenus) {
    QMainWindow main;
    auto* bar = new QMenuBar;
    bar->addMenu("File");
    bar->addMenu("Edit");
    main.setMenuBar(bar);
    main.setCentralWidget(new QWidget);
    main.resize(800, 600);
    main.show();
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible() && bar->height() > 0; }));
    const QPoint content = main.centralWidget()->mapToGlobal(QPoint(0, 0));
    const double rowBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    const auto bubbleFor = [&](double y) -> QRectF {
        const QRectF anchor(content.x() + 100, content.y() + y, 36, 36);
        const QRectF room(main.mapToGlobal(QPoint(0, 0)), QSizeF(main.size()));
        tips_->hide();
        tips_->show(
            "menu-row-check", "Search", std::nullopt, [anchor] { return std::optional<QRectF>(anchor); },
            [room] { return room; }, main.centralWidget());
        KitTimers::advance(0.6);
        return tips_->panel() ? tips_->panel()->bubbleFrame() : QRectF();
    };
    const QRectF under = bubbleFor(14);
    ASSERT_FALSE(under.isEmpty());
    EXPECT_GE(under.top(), rowBottom) << "the bubble lies over the menu row's words";
    EXPECT_NEAR(under.top(), content.y() + 14 + 36 + 8, 1.0);
    const QRectF lower = bubbleFor(200);
    ASSERT_FALSE(lower.isEmpty());
    EXPECT_NEAR(lower.bottom(), content.y() + 200 - 8, 1.0);
    tips_->hide();
}

class TooltipAnchors : public TooltipService {
protected:
    void enter(QWidget* w) {
        QEvent event(QEvent::Enter);
        QApplication::sendEvent(w, &event);
    }
    void exit(QWidget* w) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
    Pressable* make(QRect frame) {
        auto* control = new Pressable(window_.get());
        control->setGeometry(frame);
        control->show();
        return control;
    }
};

TEST_F(TooltipAnchors, RestingOnAControlShowsItsTooltipAndLeavingTakesItDown) {
    auto* button = make({200, 300, 36, 36});
    auto* anchor = new TooltipAnchor(button, QString("Inspector"), QString("Ctrl+Alt+I"), tips_.get());
    EXPECT_EQ(anchor->owner().rfind("tip-", 0), 0u);
    enter(button);
    EXPECT_EQ(tips_->owner(), anchor->owner());
    KitTimers::advance(0.5);
    ASSERT_NE(tips_->panel(), nullptr);
    EXPECT_EQ(tips_->panel()->model().shortcut, QString("Ctrl+Alt+I"));
    const QRectF bubble = tips_->panel()->bubbleFrame();
    EXPECT_NEAR(bubble.bottom(), control({200, 300, 36, 36}).top() - 8, 1.0);
    // The room is the window: near its top the bubble goes under the control.
    EXPECT_EQ(anchor->room(), control(QRectF(0, 0, 800, 600)).intersected(anchor->room()));
    exit(button);
    EXPECT_EQ(tips_->panel(), nullptr);
    EXPECT_FALSE(tips_->owner());
}

// Maximised (or minimised, or made full screen) under a resting pointer, the window moves the control
// from under it; a Wayland compositor tells of no leave until the pointer moves, so the tooltip goes
// with the change itself, and shows again only on the next rest.
TEST_F(TooltipAnchors, AChangeOfTheWindowsStateTakesTheTooltipDown) {
    auto* button = make({200, 300, 36, 36});
    new TooltipAnchor(button, QString("Maximize"), std::nullopt, tips_.get());
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowNoState}) {
        enter(button);
        KitTimers::advance(0.5);
        ASSERT_NE(tips_->panel(), nullptr);
        window_->setWindowState(state);
        EXPECT_EQ(tips_->panel(), nullptr);
        EXPECT_FALSE(tips_->owner());
        exit(button);
    }
}

TEST_F(TooltipAnchors, ClicksPassThroughToTheControl) {
    auto* button = make({200, 300, 36, 36});
    new TooltipAnchor(button, QString("Inspector"), std::nullopt, tips_.get());
    enter(button);
    KitTimers::advance(0.5);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_EQ(button->presses, 1);
    EXPECT_EQ(tips_->panel(), nullptr);
}

TEST_F(TooltipAnchors, EmptyTextsShowNothingAndEmptyingHides) {
    auto* blank = make({10, 300, 36, 36});
    new TooltipAnchor(blank, QString(), std::nullopt, tips_.get());
    enter(blank);
    EXPECT_FALSE(tips_->owner());
    auto* button = make({200, 300, 36, 36});
    auto* anchor = new TooltipAnchor(button, QString("Reload"), std::nullopt, tips_.get());
    enter(button);
    KitTimers::advance(0.5);
    ASSERT_NE(tips_->panel(), nullptr);
    anchor->update(QString(), std::nullopt);
    EXPECT_EQ(tips_->panel(), nullptr);
}

TEST_F(TooltipAnchors, RemovingTheControlTakesItsTooltipDownButNotAnothers) {
    auto* button = make({200, 300, 36, 36});
    auto* other = make({300, 300, 36, 36});
    new TooltipAnchor(button, QString("Reload"), std::nullopt, tips_.get());
    new TooltipAnchor(other, QString("Inspector"), std::nullopt, tips_.get());
    enter(button);
    delete other;
    EXPECT_TRUE(tips_->pending());
    delete button;
    EXPECT_FALSE(tips_->pending());
    EXPECT_FALSE(tips_->owner());
    // Hiding the control (its window closing) does the same.
    auto* third = make({200, 300, 36, 36});
    new TooltipAnchor(third, QString("Reload"), std::nullopt, tips_.get());
    enter(third);
    KitTimers::advance(0.5);
    ASSERT_NE(tips_->panel(), nullptr);
    third->hide();
    EXPECT_EQ(tips_->panel(), nullptr);
}

TEST_F(TooltipAnchors, WhileAMenuIsOpenOnlyAnchorsInMenuCardsShow) {
    auto* button = make({200, 300, 36, 36});
    new TooltipAnchor(button, QString("Reload"), std::nullopt, tips_.get());
    auto& gate = TooltipAnchor::menuGate();
    const auto saved = gate;
    QWidget* card = nullptr;
    gate.menuOpen = [] { return true; };
    gate.inMenuPanel = [&card](const QWidget* w) { return w == card; };
    enter(button);
    EXPECT_FALSE(tips_->owner());
    card = button; // the same control, now inside a menu card
    enter(button);
    KitTimers::advance(0.5);
    EXPECT_NE(tips_->panel(), nullptr);
    gate = saved;
}

// The pointer is followed only while Roza is the active program: resting on a control while another
// program is in front brings up nothing, and a tooltip pending or shown goes when Roza stops being
// the active program.
TEST_F(TooltipAnchors, OnlyWhileRozaIsTheActiveProgram) {
    auto* button = make({200, 300, 36, 36});
    new TooltipAnchor(button, QString("Reload"), std::nullopt, tips_.get());
    active_ = false;
    enter(button);
    EXPECT_FALSE(tips_->owner());
    KitTimers::advance(0.5);
    EXPECT_EQ(tips_->panel(), nullptr);
    exit(button);
    active_ = true;
    enter(button);
    KitTimers::advance(0.5);
    ASSERT_NE(tips_->panel(), nullptr);
    active_ = false;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(tips_->panel(), nullptr);
    EXPECT_FALSE(tips_->owner());
    // A pending one goes too, and does not come up later.
    active_ = true;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    exit(button);
    enter(button);
    EXPECT_TRUE(tips_->pending());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(tips_->pending());
    KitTimers::advance(0.5);
    EXPECT_EQ(tips_->panel(), nullptr);
    emit qGuiApp->applicationStateChanged(QGuiApplication::applicationState());
}

} // namespace
} // namespace roza
