#pragma once

// The shelf's two menus and what they run: the actions menu under the card's chevron (send, send to
// a board, look, show in the folder, copy, share, hide, clear) and the board menu of the
// card's folder button; the copy and the look share the rules of the drag out. Built afresh at every
// opening, so the rows follow the shelf as it is then. Main thread only.

#include "desktop/Pasteboard.h"
#include "kit/menu/MenuEntry.h"
#include "kit/menu/MenuGeometry.h"
#include "UI/Shelf/plain/ShelfOut.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class QMimeData;
class QWidget;

namespace roza {

class ShelfModel;

namespace ShelfActions {

// The actions menu for the model as it stands, ten entries.
std::vector<MenuEntry> menuEntries(ShelfModel& model);
// One row per board of the library, each sending there; "No boards yet" when there is none.
std::vector<MenuEntry> boardEntries(ShelfModel& model);

// The actions card under the button (both in menu coordinates), its right edge on the button's,
// inside `area` less 12 points: below when it fits or there is more room below, else above.
MenuGeometry::Placed placeUnderButton(const QRectF& button, QSizeF size, const QRectF& area);
// Opens the actions menu under the button (a rectangle in menu coordinates); a click on the button
// that has just closed it does not open it again.
void openMenu(ShelfModel& model, QWidget* panel, const QRectF& button);
// Opens the board menu at the pointer.
void openBoardMenu(ShelfModel& model, QWidget* panel);

void quickLook(ShelfModel& model);
void showInFinder(ShelfModel& model);
// Puts every staged item's object on the clipboard and says "Copied"; false when nothing could go.
bool copy(ShelfModel& model);
void hide(ShelfModel& model);
void clear(ShelfModel& model);

// The pasteboard item of an object: a file's address, a web address (also as text), or a text.
Pasteboard::Written written(const ShelfOut::Object& object);

inline constexpr const char* noShareService = "No share service on this desktop";
inline constexpr const char* onlyFiles = "Only files can be shown in a folder";

} // namespace ShelfActions

} // namespace roza
