#pragma once

// The main window as a drop target: the shared state that says whether the "Drop here" overlay
// shows, the judge of which drags are taken, the event filter any window installs on its content,
// and the overlay itself, which covers the content area beside the sidebar.

#include "UI/Drag/DropRead.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace roza {

class AppModel;

class WindowDropState : public QObject {
    Q_OBJECT
public:
    WindowDropState() = default;
    static WindowDropState& shared();

    bool visible() const { return visible_; }
    int inside() const { return inside_; }
    long long generation() const { return generation_; }

    // One accepted drag entering.
    void enter();
    // One drag leaving; the overlay goes 0.08 s after the last one left, when no drag came in meanwhile.
    void leave();
    // A drop: nothing is inside any more, and the overlay goes at once.
    void dropped();

    // True while the user drags items out of the grid (set by the grid's drag).
    static std::function<bool()> draggingOut;

signals:
    void visibleChanged(bool visible);

private:
    void setVisible(bool visible);

    bool visible_ = false;
    int inside_ = 0;
    long long generation_ = 0;
};

namespace WindowDropJudge {
// Whether a drag may be dropped on the window: not a drag out of the grid, not the program's own
// items or a board, and something in it that can be saved.
bool acceptable(const DropRead& read);
} // namespace WindowDropJudge

// The overlay: frost, the drop veil and the "Drop here" words; it takes no mouse events.
class DropOverlayView : public QWidget {
    Q_OBJECT
public:
    DropOverlayView(AppModel& model, QWidget* content);
    // Follows the content's size, leaving the sidebar's width uncovered while the sidebar is open.
    void place();
    // Fades in or out (at once with Reduce Motion on).
    void showAnimated(bool shown);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<AppModel> model_;
    QPointer<QWidget> content_;
    // What the overlay frosts: the content under it, blurred once as it comes up (and again when it
    // moves or the content resizes), kept for the frames of its fade and the rest of the drag.
    QImage frosted_;
    bool frostStale_ = true;
    double opacity_ = 0;
    QVariantAnimation* fade_ = nullptr;
};

// The drop target of a window's content: install it once on the content widget.
class WindowDropTarget : public QObject {
    Q_OBJECT
public:
    // Makes `content` accept drops, lays the overlay over it and installs the window's intake notice
    // handler; `state` defaults to the shared state.
    static WindowDropTarget* install(QWidget* content, AppModel& model, WindowDropState* state = nullptr);

    DropOverlayView* overlay() const { return overlay_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowDropTarget(QWidget* content, AppModel& model, WindowDropState& state);

    QPointer<QWidget> content_;
    QPointer<AppModel> model_;
    QPointer<WindowDropState> state_;
    DropOverlayView* overlay_ = nullptr;
};

} // namespace roza
