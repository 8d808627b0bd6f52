#pragma once

// The base of the library window: a window that acts on the first click even while another
// application is in front (the window system hands that click to the widget under it, like every
// other press), and whose title strip zooms on a double click only when both presses land on the
// strip's empty part: the window watches every press delivered in it and tells its double-click
// catchers (the window drag areas in it), so a press that a button or any other part of the window
// takes turns the zoom off until the empty strip is pressed again. A frameless one draws its own
// title bar, and asks a Wayland compositor to leave its frame to it each time it is shown. On
// Wayland a close waits for the window's last frame to be through (WaylandWindow::hideBetweenFrames),
// and so does the program's quit, which closes them all: it goes once none of them waits.

#include <QList>
#include <QMainWindow>

#include <functional>
#include <vector>

namespace roza {

class WindowDragArea;

class FirstClickWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit FirstClickWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The title strip's double-click catchers: every window drag area in the window.
    QList<WindowDragArea*> doubleClickCatchers() const;

    void setVisible(bool visible) override;

    // Closes the window once its last frame is through, then runs `then`; false when nothing needs to
    // wait (off Wayland, or the window not shown), when `then` is not kept and the close may go now.
    bool closeBetweenFrames(std::function<void()> then);
    bool closeWaits() const { return closeWaits_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool closeWaits_ = false; // a close is held for the window's last frame
    bool closeNow_ = false;   // the held close, let through
    std::vector<std::function<void()>> afterClose_;
};

} // namespace roza
