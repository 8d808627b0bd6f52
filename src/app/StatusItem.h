#pragma once

// The icon in the desktop's tray (QSystemTrayIcon), shown while the preference "menuBarIcon" allows
// it: a click with either button opens a small menu of quick actions with the version at the
// bottom. A tray icon takes no drops on the Linux desktops, so it is no drop target.

#include "kit/design/Appearance.h"

#include <QColor>
#include <QObject>
#include <QRect>

#include <functional>
#include <optional>
#include <string>

class QAction;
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
// The status menu; the caller owns it. The capture rows show their keys only when
// `keysReachOtherApps` (this session registers global hot keys).
QMenu* makeMenu(const Prefs& prefs, const std::string& applicationName, const std::string& version,
                bool keysReachOtherApps);
// A row picture from the resource folder's "menu/<name>.png", 18 points square, or a null icon. The
// pictures are shapes in one colour: the menu draws them in the colour of the row's text.
// Read ahead by readMenuIconsAhead when it has been asked and is done, else from the file.
QIcon menuIcon(const std::string& name);
// Reads the menu's row pictures on the pool (once), so that making the menu reads no file on the
// main thread: a cold read on a busy disk held it for hundreds of milliseconds a picture.
void readMenuIconsAhead();
inline constexpr int rowPictureSide = 18;

// Every row but the separators is one line of the menu font at its own size, 26 points high, its
// text raised 4.5 points above where the line would set it.
inline constexpr double rowLineHeight = 26;
inline constexpr double rowBaselineOffset = 4.5;
// The text baseline of a row whose line starts at `rowTop`, for a font of `descent`.
double rowBaseline(double rowTop, double descent);
// Gives a row its title style: the line above, in `colour` when one is given, else the menu's own
// text colour for the row's state.
void styleRow(QAction& row, const std::optional<QColor>& colour);
// The colour a row was given, if any.
std::optional<QColor> rowColour(const QAction& row);

// The desktop's own light or dark look (ROZA_MAC_APPEARANCE "dark" or "light" decides when set), which
// the menu takes when it opens; the program's theme plays no part.
Appearance macAppearance();
// Readies the menu to open: the look of the desktop now, as its palette.
void prepareToOpen(QMenu& menu);
// The menu's palette for a look: its card, text, the lit row and the greyed row.
void applyAppearance(QMenu& menu, Appearance appearance);

// Whether the icon is in the tray now, and the name and version last given to update().
bool isShown();
const std::string& rememberedName();
const std::string& rememberedVersion();

// Where a menu of `menuWidth` opens under an icon whose middle is at `iconMiddle`: centred, then
// kept 8 points inside the screen's right edge and, winning, its left edge.
int menuX(int iconMiddle, int menuWidth, int screenLeft, int screenRight);
// Where the top of a menu `menuHeight` tall opens beside an icon the tray tells the place of: 13
// points below the icon's bottom edge, or, for an icon in the lower half of the screen's `visible`
// area (a bottom panel), with its bottom 13 points above the icon's top edge.
int menuY(const QRect& icon, int menuHeight, const QRect& visible);

// The icon's rectangle on the screen while it shows, when the tray tells it (most trays tell no
// program where its icon stands: then none) and a screen holds it whole. Reading it remembers how
// far the icon's middle is from that screen's right edge.
std::optional<QRect> statusItemFrame();
// That distance as last remembered; none before the icon was ever seen.
std::optional<double> rememberedDistance();

// The program's own icon (the one its desktop entry names).
QIcon applicationIcon();

// The folder the icon's pictures come from.
std::string resourceFolder();

} // namespace StatusItem

} // namespace roza
