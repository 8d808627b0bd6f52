/*
 * Tests how a simulated drag finds its widget and how it is delivered. The first tests build small
 * widget trees and ask dropTarget which widget takes a drop at a point. The later ones run
 * GridDragCheck::deliver against a recording target to check the order of calls and the state of
 * the mouse button, and drive a WidgetDropTarget by hand to see which Qt events reach a real
 * widget. The widget trees must be shown before they are asked, since hidden widgets are skipped.
 */
#include "selftest/probes/GridDragCheck.h"

#include "support/QtApp.h"

#include "UI/Sidebar/SidebarState.h"

#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace roza {
namespace {

using GridDragCheck::dropTarget;

// Makes a child widget whose frame is in the parent's coordinates. The parent owns it and deletes
// it, so tests keep plain pointers that are valid only as long as the window lives.
QWidget* child(QWidget* parent, const QRect& frame, bool accepts) {
    auto* widget = new QWidget(parent);
    widget->setGeometry(frame);
    widget->setAcceptDrops(accepts);
    return widget;
}

// A window of 400 × 300 that takes drops, with a panel at (100, 100) that takes them too.
struct Window {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QWidget* panel = nullptr;
    Window() {
        qtApp();
        root->resize(400, 300);
        root->setAcceptDrops(true);
        panel = child(root.get(), QRect(100, 100, 200, 150), true);
    }
    // Shows the root together with the children made so far. A child added to a visible parent
    // stays hidden until it is shown itself, so tests build the whole tree before calling this.
    void show() {
        root->show();
        spinFor(20);
    }
};

TEST(GridDragCheckTest, TheDeepestAcceptingWidgetUnderThePointTakesTheDrop) {
    Window window;
    QWidget* plain = child(window.panel, QRect(10, 10, 100, 100), false);
    QWidget* deep = child(plain, QRect(10, 10, 50, 50), true);
    window.show();
    // In window coordinates deep starts at 100 + 10 + 10 = 120 and plain at 110. The point 125
    // therefore lies in deep, while 115 lies in plain but outside deep.
    EXPECT_EQ(dropTarget(window.root.get(), QPointF(125, 125)), deep);
    // Under a child that takes no drops, the accepting one above it does.
    EXPECT_EQ(dropTarget(window.root.get(), QPointF(115, 115)), window.panel);
    EXPECT_EQ(dropTarget(window.root.get(), QPointF(20, 20)), window.root.get());
}

TEST(GridDragCheckTest, OfOverlappingSiblingsTheOneInFrontTakesTheDrop) {
    Window window;
    QWidget* back = child(window.panel, QRect(0, 0, 100, 100), true);
    // The sibling made later is in front. In window coordinates back covers 100 to 199 and front
    // starts at 150, so 175 lies in both and 125 in back alone.
    QWidget* front = child(window.panel, QRect(50, 50, 100, 100), true);
    window.show();
    EXPECT_EQ(dropTarget(window.root.get(), QPointF(175, 175)), front);
    EXPECT_EQ(dropTarget(window.root.get(), QPointF(125, 125)), back);
    // Raising back reverses the stacking order without moving anything, so the same point now has
    // to give the other sibling.
    back->raise();
    EXPECT_EQ(dropTarget(window.root.get(), QPointF(175, 175)), back);
}

TEST(GridDragCheckTest, HiddenAndTransparentWidgetsAndEverythingInsideThemAreSkipped) {
    for (const char* how : {"hidden", "no opacity", "transparent for the mouse"}) {
        Window window;
        QWidget* inner = child(window.panel, QRect(0, 0, 100, 100), true);
        window.show();
        // The comparison goes through std::string because comparing two const char pointers would
        // compare addresses, not text.
        if (how == std::string("hidden")) {
            window.panel->hide();
        } else if (how == std::string("no opacity")) {
            // The panel takes ownership of the effect in setGraphicsEffect, so nothing deletes it
            // here.
            auto* effect = new QGraphicsOpacityEffect(window.panel);
            effect->setOpacity(0);
            window.panel->setGraphicsEffect(effect);
        } else {
            window.panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The point lies in inner, which accepts drops and is not itself changed. The answer must
        // still be the root, since skipping the panel skips its whole subtree.
        EXPECT_EQ(dropTarget(window.root.get(), QPointF(150, 150)), window.root.get()) << how;
        (void)inner;
    }
}

TEST(GridDragCheckTest, APointOutsideTheWindowFindsNoTarget) {
    Window window;
    window.show();
    // The right and bottom edges are exclusive: in a window of 400 × 300, x 400 and y 300 are
    // already outside.
    for (const QPointF point : {QPointF(-1, 10), QPointF(400, 10), QPointF(10, 300), QPointF(500, 500)})
        EXPECT_EQ(dropTarget(window.root.get(), point), nullptr) << point.x() << "," << point.y();
    EXPECT_EQ(dropTarget(nullptr, QPointF(10, 10)), nullptr);
}

// Records the calls it gets, the sidebar's button test with each, and answers as told.
class Recording : public GridDragCheck::DropTarget {
public:
    Recording(bool prepares, bool performs) : prepares_(prepares), performs_(performs) {}
    std::vector<std::string> calls;

    void entered(const GridDragCheck::FakeDrag&) override { note("entered"); }
    void updated(const GridDragCheck::FakeDrag&) override { note("updated"); }
    bool prepare(const GridDragCheck::FakeDrag&) override {
        note("prepare");
        return prepares_;
    }
    bool perform(const GridDragCheck::FakeDrag&) override {
        note("perform");
        return performs_;
    }
    void conclude(const GridDragCheck::FakeDrag&) override { note("conclude"); }
    void ended(const GridDragCheck::FakeDrag&) override { note("ended"); }

private:
    // Appends " held" when the sidebar believes the button is down at the moment of the call, so
    // one list of strings checks both the order and the button state.
    void note(const std::string& call) { calls.push_back(call + (SidebarState::isMouseDown() ? " held" : "")); }
    bool prepares_;
    bool performs_;
};

// Runs one delivery to its end from an ordinary test: starts it as a coroutine, then turns the
// event loop until the result is there. If it never comes, the test is marked failed and a default
// Delivered is returned.
GridDragCheck::Delivered deliverTo(const std::shared_ptr<Recording>& target, std::function<void()> whileHeld = {}) {
    qtApp();
    auto result = std::make_shared<std::optional<GridDragCheck::Delivered>>();
    auto delivery = GridDragCheck::deliver(target, GridDragCheck::FakeDrag{}, std::move(whileHeld));
    // The task and the result pointer are passed as parameters, not captured. Parameters are kept
    // in the coroutine's frame, whereas captures would live in the lambda object, which is gone at
    // the end of this statement. The shared pointer also keeps the result alive if the wait below
    // gives up first.
    Checks::startCheck([](Checks::CheckTask<GridDragCheck::Delivered> task,
                          std::shared_ptr<std::optional<GridDragCheck::Delivered>> into) -> Checks::CheckTask<> {
        *into = co_await std::move(task);
    }(std::move(delivery), result));
    EXPECT_TRUE(spinUntil([result] { return result->has_value(); }));
    return result->value_or(GridDragCheck::Delivered{});
}

TEST(GridDragCheckTest, ADragIsDeliveredInTheWindowSystemsOrderWithTheButtonHeldUntilTheDrop) {
    struct Case {
        bool prepares, performs;
        std::vector<std::string> tail;
    };
    // The part common to all cases: one enter and three updates, with the button down throughout.
    // The cases differ only in what follows the release.
    const std::vector<std::string> held = {"entered held", "updated held", "updated held", "updated held"};
    for (const Case& c : {Case{true, true, {"prepare", "perform", "conclude", "ended"}},
                          Case{true, false, {"prepare", "perform", "ended"}},
                          // A refused prepare still ends the drag, and never performs it.
                          Case{false, true, {"prepare", "ended"}}}) {
        auto target = std::make_shared<Recording>(c.prepares, c.performs);
        const GridDragCheck::Delivered delivered = deliverTo(target);
        std::vector<std::string> expected = held;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(target->calls, expected) << c.prepares << c.performs;
        EXPECT_EQ(delivered.prepared, c.prepares);
        // With prepares false and performs true the result must be false, because perform is never
        // reached.
        EXPECT_EQ(delivered.performed, c.prepares && c.performs);
        EXPECT_FALSE(SidebarState::isMouseDown()); // the button stays up after the drop
    }
}

TEST(GridDragCheckTest, TheChecksWhileHeldComeAfterTheThirdUpdateAndOneMoreFollows) {
    auto target = std::make_shared<Recording>(true, true);
    // The callback writes into the same list as the target, which shows its place among the calls.
    // The update after it still has the button down, so the release comes only after both.
    deliverTo(target, [target] { target->calls.push_back(SidebarState::isMouseDown() ? "checks held" : "checks"); });
    const std::vector<std::string> expected = {"entered held", "updated held", "updated held", "updated held",
                                               "checks held",  "updated held", "prepare",      "perform",
                                               "conclude",     "ended"};
    EXPECT_EQ(target->calls, expected);
}

// A widget that counts Qt's drag events and takes the drag when told.
class DragCounter : public QWidget {
public:
    explicit DragCounter(bool takes) : takes_(takes) { setAcceptDrops(true); }
    std::vector<std::string> events;

protected:
    // Entering is accepted even when takes_ is false, so a refusal can come only from the moves.
    void dragEnterEvent(QDragEnterEvent* event) override {
        events.push_back("enter");
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        events.push_back("move");
        // Each move sets its own answer, and ignore() is called explicitly so that a refusal does
        // not depend on the state the event arrives in.
        if (takes_)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { events.push_back("leave"); }
    void dropEvent(QDropEvent* event) override {
        events.push_back("drop " + event->mimeData()->text().toStdString());
        event->acceptProposedAction();
    }

private:
    bool takes_;
};

TEST(GridDragCheckTest, AWidgetIsDroppedOnOnlyWhenItTookTheLastMoveElseTheDragLeavesIt) {
    for (const bool takes : {true, false}) {
        qtApp();
        DragCounter widget(takes);
        widget.resize(100, 100);
        auto data = std::make_shared<QMimeData>();
        data->setText("words");
        const GridDragCheck::FakeDrag drag{data, QPointF(50, 50), &widget, 1};
        GridDragCheck::WidgetDropTarget target(&widget);
        target.entered(drag);
        target.updated(drag);
        const bool prepared = target.prepare(drag);
        // The && keeps the order that deliver follows: perform is called only after prepare has
        // agreed.
        const bool performed = prepared && target.perform(drag);
        target.ended(drag);
        EXPECT_EQ(prepared, takes);
        EXPECT_EQ(performed, takes);
        // Both cases see the same enter and two moves; only the last event tells them apart. The
        // text in "drop words" also proves that the drag's data reached the widget.
        const std::vector<std::string> expected = takes
                                                      ? std::vector<std::string>{"enter", "move", "move", "drop words"}
                                                      : std::vector<std::string>{"enter", "move", "move", "leave"};
        EXPECT_EQ(widget.events, expected);
    }
}

} // namespace
} // namespace roza
