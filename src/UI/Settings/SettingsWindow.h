#pragma once

// The one settings window of the process: made the first time anybody opens it, afterwards only
// shown, hidden and brought forward. The rail on the left, the chosen tab's pane on the right under
// its title, the window's own toasts over both. It draws its own title bar, as the main window does:
// the desktop frames it with nothing, its content reaches the top edge, its own close, minimize and
// maximize buttons stand in the rail's top strip, the strip and the pane's header drag it (a
// double-click there does what the desktop's title bar does), and grips along its edges resize it.
// Home, End and the arrows walk the tabs when no field, menu, dialog or search in it takes the key;
// every other key goes on to the window (Ctrl+W, File › Close Window's key in every window, closes
// it). While it is the active window the desktop permissions are read every 1.5 s.

#include "kit/design/Spring.h"
#include "kit/FirstClickWindow.h"
#include "kit/TitleBarButton.h"
#include "UI/Settings/plain/SettingsTab.h"

#include <QTimer>

#include <functional>
#include <memory>

class QKeyEvent;

namespace roza {

class AppModel;
class Prefs;
class SettingsModel;
class SettingsRail;
class ThumbScroll;
class ToastView;
class ScreenText;
class WindowEdgeGrips;

class SettingsWindow : public FirstClickWindow {
    Q_OBJECT

public:
    // Where the window finds the main window's model when it is made (the shell installs it).
    static void setAppModelSource(std::function<AppModel*()> source);

    // Makes the one window on first use; sets the tab, clears the search text, shows it in front
    // (without activating in a background snapshot run) and gives it the keyboard.
    static SettingsWindow* open(SettingsTab tab);
    // Makes the window when needed and shows it without making it active; tab and search stay.
    static SettingsWindow* showQuietly(AppModel* app);
    // The window when it was made.
    static SettingsWindow* shared();

    explicit SettingsWindow(AppModel* app);
    // Over a store of the caller's (checks and benchmarks), without a main window.
    explicit SettingsWindow(std::shared_ptr<Prefs> prefs);
    ~SettingsWindow() override;

    SettingsModel& settings() const { return *settings_; }
    SettingsRail* rail() const { return rail_; }
    QWidget* pane() const { return pane_; }
    ThumbScroll* body() const { return body_; }

    // What a key press does; true when it walked the tabs or closed the window.
    bool handleKey(const QKeyEvent& event);
    // Puts the window's close, minimize and maximize buttons in the rail's top strip, 14 points from
    // the window's left edge and centred in its top 40 points, whatever the window's width; a state
    // the desktop keeps no window in has no button. Runs as the window is shown, resized, comes back
    // from full screen or maximised, and becomes the active window; buttons in place are not moved.
    void placeWindowButtons();
    static constexpr int buttonsInset = 14;
    static constexpr int buttonsBand = 40;
    const TitleBarButton::WindowButtons& windowButtons() const { return windowButtons_; }
    // Moves the body's scroll on to where its reveal animation stands at the frame clock's now; the
    // animation's ticks call it.
    void stepScroll();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsWindow(AppModel* app, std::shared_ptr<Prefs> prefs);
    void showTab();
    void scrollToTarget();
    // The keyboard on the chosen tab's row of the rail, the element a screen reader first reads.
    void focusChosenTab();
    // Where the desktop places windows itself, it places Settings over the main window it belongs to:
    // the main window, while shown, is its transient parent. Before each show.
    void belongToMainWindow();

    std::unique_ptr<SettingsModel> settings_;
    SettingsRail* rail_ = nullptr;
    ScreenText* title_ = nullptr;
    ThumbScroll* body_ = nullptr;
    QWidget* pane_ = nullptr;
    ToastView* toasts_ = nullptr;
    TitleBarButton::WindowButtons windowButtons_{};
    WindowEdgeGrips* edgeGrips_ = nullptr;
    // The body's scroll as it eases to a revealed row.
    MotionValue scroll_;
    QTimer scrollTick_;
    SettingsTab shownTab_ = SettingsTab::general;
    bool paneMade_ = false;
};

} // namespace roza
