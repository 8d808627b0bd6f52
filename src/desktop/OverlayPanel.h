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
// On X the window is one the window manager leaves alone (override-redirect): it stands exactly
// where it is put, above the managed windows, on every virtual desktop, and out of the taskbar, the
// pager and the window switcher, and no frame of the manager's comes and goes around it at each
// showing.
//
// Under a compositor that draws shadows (xcompmgr -c) a see-through window must be known to it as
// see-through, or it darkens the window's whole frame: xcompmgr works a window's shadow out as if it
// were opaque when it hears of the window being moved or restacked before it was ever shown, and
// keeps that shadow. So the first time the window is shown it is grown by a point and put back, and
// the compositor, looking at it again now that it is shown, finds it see-through and drops the shadow
// before it first draws it. A hidden window is unmapped: it leaves nothing on the screen.
//
// A Wayland compositor places every window itself and gives the keyboard to each one that opens
// (sway centres a small one over the screen and types into it): there a panel is no window of its
// own but lives inside the program's main window, hung from its top, where it takes no keys.

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace roza {

class OverlayPanel : public QWidget {
public:
    explicit OverlayPanel(const QSize& size);

    // Lets the pointer reach the window, or pass through it (changed in place once the window
    // exists, so it never leaves the screen).
    void takeMouse(bool take);
    // Lets the pointer reach the window only over `area` (its own points) and pass through it
    // elsewhere; on X, once the window exists (elsewhere it takes the pointer everywhere).
    void takeMouseOnly(const QRect& area);

    // Whether the desktop places windows itself, so that a panel cannot stand where it belongs:
    // the Wayland platform.
    static bool desktopPlacesWindows();
    // Makes the panel a part of `window` instead of a window of its own; its position is then in
    // the window's coordinates. Its caller then gives it its level among the window's layers.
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

    // Makes the window and draws it once aside, without showing it: its first showing finds the
    // window made, its drawing's caches warm and (shaped) its outline set. Nothing reaches the
    // screen, with a compositor or without one (where a see-through window shows whole).
    void drawUnseen();

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;

private:
    // Renders the drawing aside and gives the window its outline, when it changed.
    void reshape();
    void applyOutline();

    bool takesMouse_ = false;
    bool shaped_ = false;
    bool shaping_ = false;
    bool outlineApplied_ = false;
    // The window was shown since it was made, and the compositor told it is see-through.
    bool shownOnce_ = false;
    QRegion outline_;
};

} // namespace roza
