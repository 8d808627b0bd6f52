#pragma once

// The window of the floating surfaces that live outside the main window (the notch window, the drop
// shelf): a frameless, translucent tool window above ordinary windows that never takes keyboard
// focus, never activates the program when shown, and while it shows nothing lets clicks and drops
// pass through to the windows under it.

#include <QWidget>

namespace roza {

class OverlayPanel : public QWidget {
public:
    explicit OverlayPanel(const QSize& size);

    // Lets the pointer reach the window, or pass through it (changed in place once the window
    // exists, so it never leaves the screen).
    void takeMouse(bool take);
    bool takesMouse() const { return takesMouse_; }

private:
    bool takesMouse_ = false;
};

} // namespace roza
