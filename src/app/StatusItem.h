#pragma once

// The icon in the desktop's tray (QSystemTrayIcon), shown while the preference "menuBarIcon" allows
// it: a click with either button opens a small menu of quick actions with the version at the
// bottom. A tray icon takes no drops on the Linux desktops, so it is no drop target.

#include <QObject>

#include <functional>
#include <string>

class QIcon;
class QMenu;
class QWidget;

namespace roza {

class Prefs;
class JSONValue;

namespace StatusItem {

// Shows, rebuilds or removes the icon as `menuBarIcon` says (only the boolean false hides it).
// Remembers the name and version for later updates. Main thread.
void update(const Prefs& prefs, const std::string& applicationName, const std::string& version);
// The status menu; the caller owns it.
QMenu* makeMenu(const Prefs& prefs, const std::string& applicationName, const std::string& version);
// A row picture from the resource folder's "menu/<name>.png", or a null icon.
QIcon menuIcon(const std::string& name);

// Whether the icon is in the tray now, and the name and version last given to update().
bool isShown();
const std::string& rememberedName();
const std::string& rememberedVersion();

// Where a menu of `menuWidth` opens under an icon whose middle is at `iconMiddle`: centred, then
// kept 8 points inside the screen's right edge and, winning, its left edge.
int menuX(int iconMiddle, int menuWidth, int screenLeft, int screenRight);

// Whether closing the main window only hides it: only while the icon can bring it back, that is
// `menuBarIcon` is not false and the desktop has a tray. Otherwise the close quits.
bool closeHidesWindow(const JSONValue& menuBarIcon, bool trayAvailable);
// The same for the running program: the flavour's preferences and the desktop's tray.
bool closeHidesWindow();

// The program's own icon (the one its desktop entry names).
QIcon applicationIcon();

// The folder the icon's pictures come from.
std::string resourceFolder();

} // namespace StatusItem

// Watches a main window's close: hides it instead while `hides` says so, else lets it close and
// calls `quit` (the program must not run on with no window and no icon to bring one back).
class WindowCloseGuard : public QObject {
    Q_OBJECT
public:
    WindowCloseGuard(QWidget* window, std::function<bool()> hides, std::function<void()> quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> hides_;
    std::function<void()> quit_;
};

} // namespace roza
