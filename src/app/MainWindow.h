#pragma once

// The application's one main window (on the first-click window base): it holds the library shell and owns the window's
// model, an AppModel over preferences of its own. It decides its size, its saved frame and its title, which names it to
// the desktop (the task bar, Alt+Tab) and is drawn nowhere: the window has no frame from the desktop, the shell's
// 64-point toolbar band is its title bar (dragging its empty part moves the window, a double-click there maximises it),
// the window places its own close, minimize and maximize buttons in the band, and grips along its edges resize it
// through the window manager. It tells the model whether it is in full screen and how much of it lies above the screen,
// and it hides instead of closing while the status item offers a way back; a close it allows ends the run. In full
// screen its menus come down with the shell's bar at the screen's top edge, and F11 or Escape leaves full screen.

#include "base/JSONValue.h"
#include "kit/FirstClickWindow.h"

#include <QPointer>
#include <QRect>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace roza {

class AppModel;
class LibraryShell;
class Prefs;
class TitleBarButton;
class WindowDragArea;
class WindowEdgeGrips;

class MainWindow : public FirstClickWindow {
    Q_OBJECT
public:
    // Makes the window and its model and opens the current library (main thread, once per run).
    MainWindow();
    ~MainWindow() override;

    // The window the launch made, while it exists.
    static MainWindow* current();
    static void setCurrent(MainWindow* window);

    AppModel& model() const { return *model_; }
    LibraryShell& shell() const { return *shell_; }
    // The window's own close, minimize and maximize buttons, in that order, standing in the toolbar band
    // outside full screen over everything in the window's content, every veil of a dialog or a sheet too.
    // Close closes the window as File › Close Window does, minimize puts it away, maximize maximises or
    // restores it.
    const std::array<TitleBarButton*, 3>& titleBarButtons() const { return titleBarButtons_; }

    // The name its frame is saved under.
    static constexpr const char* frameName = "RozaNativeMain";
    static constexpr QSize contentSize{1280, 800};
    static constexpr QSize leastSize{960, 600};

    // Whether the status item is showing in the desktop's tray, so a hidden window can be brought
    // back; the status item answers it once it is up. Unset, or answering false, a close quits.
    static std::function<bool()> statusItemShown;

    // Whether closing only hides the window: not when the preference "menuBarIcon" is the boolean
    // false, nor when no status item shows; in every other case (true, null, absent, not a boolean).
    static bool closeHides(const JSONValue& menuBarIcon, bool statusItemShown);

    // What the window tells its model about its place on the screen.
    struct Chrome {
        double hiddenTop = 0; // in full screen, the part of the window above the screen's top
        bool fullScreen = false;
        double menuBarHeight = 0; // the height of a panel along the screen's top, as last seen
        bool operator==(const Chrome&) const = default;
    };
    // `screen` and `available` are the screen's whole and free rectangles (none: no screen).
    static Chrome chromeFor(bool fullScreen, const QRect& frame, std::optional<QRect> screen,
                            std::optional<QRect> available, double menuBarHeight);

    // Whether a widget drawn through the GPU interface (a web page's) lies in the window.
    bool holdsTextureWidget() const;
    // Makes the window again as a plain one when it is composed through the GPU interface but no
    // longer holds a widget that needs it; while one is still inside, it looks again up to `tries`
    // times, a quarter of a second apart (a closing view lets go of its page as its motion ends).
    void drawPlainAgain(int tries);

    // Tells the model the window's chrome now (only what changed reaches its observers).
    void publishChrome();
    // Puts the window's buttons in the toolbar band: close, minimize and maximize, `TitleBarButton::windowStep`
    // apart from 24 points in, centred 32 points below the band's top (the middle of its 64 points); in
    // full screen they are not moved, and hidden (the bar at the top edge has its own). A state the
    // desktop keeps no window in (a tiling compositor's: minimised, maximised) has no button.
    void placeWindowButtons();
    static constexpr int buttonsInset = 24;
    static constexpr int buttonsMiddle = 32;
    // Writes the window's frame under its name, behind the window's thread; with `wait`, returns once
    // it and every frame before it are on the disk.
    void saveFrame(bool wait = false) const;

public slots:
    // The Paste menu row when no text field has the keys: files on the clipboard are saved as a drop.
    void paste();

    // Shown, the window is the one the desktop portals' dialogs stand over (PortalParent).
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restoreFrame();
    void foldMenuBar();
    // The menu row's empty part, after its last menu, moves the window as the toolbar band does.
    void placeMenuRowDrag();

    std::shared_ptr<Prefs> prefs_;
    std::unique_ptr<AppModel> model_;
    LibraryShell* shell_ = nullptr;
    std::array<TitleBarButton*, 3> titleBarButtons_{};
    WindowEdgeGrips* edgeGrips_ = nullptr;
    QPointer<WindowDragArea> menuRowDrag_;
    double menuBarHeight_ = 0;
    QTimer frameSave_;
};

} // namespace roza
