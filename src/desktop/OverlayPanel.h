#pragma once

// The window of the floating surfaces that live outside the main window (the notch window, the drop
// shelf): a frameless, translucent tool window above ordinary windows that never takes keyboard
// focus, never activates the program when shown, and while it shows nothing lets clicks and drops
// pass through to the windows under it.
//
// See-through needs a compositor. On an X desktop without one (nobody owns the `_NET_WM_CM_S<n>`
// selection) a translucent window's clear pixels show as black, so there the window is opaque and
// shaped instead: before each repaint its drawing is rendered aside and the window's outline becomes
// the pixels that drawing covers, so its corners and everything it does not draw show what is under
// it. A window that draws nothing has an empty outline and covers nothing.
//
// A window manager that frames the window as it maps it may move the frame after the toolkit last
// asked the server where the window is, and tell it nothing (openbox does, now and then): the toolkit
// then has the window at the screen's corner, and maps every drop and click on it there. So once the
// window is mapped its place is read from the server, and given to the toolkit again when they differ.
//
// On X the window stands on every virtual desktop and is left out of the taskbar, the pager and the
// window switcher (what is up as the person switches desktop goes with them, and the window is never
// one the person cycles to): it asks for that of the window manager before each mapping.
//
// A Wayland compositor places every window itself and gives the keyboard to each one that opens
// (sway centres a small one over the screen and types into it): there a panel is no window of its
// own but lives inside the program's main window, hung from its top, where it takes no keys.

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace roza {

class OverlayPanel : public QWidget {
public:
    explicit OverlayPanel(const QSize& size);

    // Lets the pointer reach the window, or pass through it (changed in place once the window
    // exists, so it never leaves the screen).
    void takeMouse(bool take);

    // Whether the desktop places windows itself, so that a panel cannot stand where it belongs:
    // the Wayland platform.
    static bool desktopPlacesWindows();
    // Makes the panel a part of `window` instead of a window of its own; its position is then in
    // the window's coordinates.
    void hostIn(QWidget* window);
    bool takesMouse() const { return takesMouse_; }

    // Whether this window is drawn opaque with a shaped outline (an X desktop without a compositor).
    bool shaped() const { return shaped_; }
    // The outline it has now, in its own points (the whole window when it is not shaped).
    QRegion outline() const { return shaped_ ? outline_ : QRegion(rect()); }

    // Whether the desktop composites see-through windows: on X, when some program owns the
    // compositing manager's selection of the default screen; true on every other platform (they
    // composite, or draw to no screen at all).
    static bool desktopComposites();
    // The pixels of a drawing that an outline keeps: those at least this opaque (soft shadows and
    // faint glows fall outside).
    static constexpr int kOutlineAlpha = 96;
    // The outline of a drawing at a pixel ratio, in points.
    static QRegion outlineOf(const QImage& drawing, double pixelRatio);

protected:
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Where the server has the window's top-left corner, in points; none off X or when it cannot say.
    std::optional<QPoint> placeOnServer() const;
    void keepPlaceTrue();
    // Asks to stand on every desktop, out of the taskbar, the pager and window cycling (X only).
    void askForEveryDesktop();
    // Renders the drawing aside and gives the window its outline, when it changed.
    void reshape();
    void applyOutline();

    bool takesMouse_ = false;
    bool shaped_ = false;
    bool shaping_ = false;
    bool outlineApplied_ = false;
    QRegion outline_;
};

} // namespace roza
