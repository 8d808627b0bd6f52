#pragma once

// The grid drag check ("grid-drag" snapshot window): in the real main window it drags runs of cards
// onto sidebar board rows, from All and from an open board, drops a run on its own board and a whole
// board on another, and drops a picture file on the page and on a board row, then judges where every
// card ended up, whether the picks followed, and whether the window's drop cover came and went.
// Every step is one "[grid-drag] ✓" or "✗" line; the last line says how many of them work, and the
// application then quits. It changes the library it works on, so it runs only on a library named by
// ROZA_LIBRARY, and needs four boards.
//
// The drags reach the window's own drop targets without the window system: a `FakeDrag` carries the
// drag's data, point and window, `dropTarget` finds the widget that would take it, and `deliver`
// hands it over in the window system's order through the `DropTarget` seam, which a widget answers
// with Qt's drag and drop events. Main thread only.

#include "selftest/probes/WindowCheck.h"

#include <QMimeData>
#include <QPointer>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class AppModel;

namespace GridDragCheck {

// One drag as a drop target sees it.
struct FakeDrag {
    std::shared_ptr<const QMimeData> data; // the drag's contents, written through the pasteboard's type table
    QPointF point;                         // in the window's coordinates
    QPointer<QWidget> window;              // the window it is over
    std::int64_t items = 0;                // how many things are dragged; no answer reads it

    // What the drag offers: everything the program's own drag offers inside the program.
    Qt::DropActions operations() const;
};

// A drop target as the window system drives it, in the order `deliver` keeps.
class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual void entered(const FakeDrag& drag) = 0;
    virtual void updated(const FakeDrag& drag) = 0;
    // Whether the drop may go ahead, once the button is up.
    virtual bool prepare(const FakeDrag& drag) = 0;
    // Whether the drop was taken.
    virtual bool perform(const FakeDrag& drag) = 0;
    virtual void conclude(const FakeDrag& drag) = 0;
    // The drag is over, whatever became of it.
    virtual void ended(const FakeDrag& drag) = 0;
};

// A widget as a drop target, answered with the events Qt's own drag would send it: an enter (with
// the move Qt sends after each one) and moves while the button is held; the drop goes ahead only
// when the last of them was accepted, as Qt's own drag decides; a drag that ends without a drop
// leaves with a leave event.
class WidgetDropTarget : public DropTarget {
public:
    explicit WidgetDropTarget(QWidget* widget) : widget_(widget) {}
    QWidget* widget() const { return widget_; }

    void entered(const FakeDrag& drag) override;
    void updated(const FakeDrag& drag) override;
    bool prepare(const FakeDrag& drag) override;
    bool perform(const FakeDrag& drag) override;
    void conclude(const FakeDrag& drag) override;
    void ended(const FakeDrag& drag) override;

private:
    void move(const FakeDrag& drag);

    QPointer<QWidget> widget_;
    Qt::DropAction answer_ = Qt::IgnoreAction; // the last move's accepted action
    bool dropped_ = false;
};

// The widget that takes a drop at `point` (in the window's coordinates), searched depth first from
// `root` (the window): the deepest widget under the point that accepts drops, and of overlapping
// siblings the front one. A hidden widget, one Qt's drags pass through (transparent for the mouse)
// or one drawn at no opacity is never the target, nor is anything inside it; other windows are not
// searched. None outside the root.
QWidget* dropTarget(QWidget* root, QPointF point);

// What became of a delivered drag.
struct Delivered {
    bool prepared = false;
    bool performed = false;
};

// Delivers `drag` to `target` as the window system would: the sidebar's mouse-button test answers
// held for as long as the drag lasts; entered; three updates 0.05 s apart; `whileHeld` (when given)
// and one more update; the button is let go; prepare, and perform and conclude only while each is
// accepted; ended, whatever the answers were. The button test stays answering "not held" afterwards.
Checks::CheckTask<Delivered> deliver(std::shared_ptr<DropTarget> target, FakeDrag drag,
                                     std::function<void()> whileHeld = {});

// The check; it quits the application at its end. `out` is ROZA_SNAPSHOT, the prefix of the picture
// files it drops.
void start(QWidget* window, AppModel& model, const QString& out);

} // namespace GridDragCheck

} // namespace roza
