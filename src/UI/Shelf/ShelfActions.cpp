/*
 * Builds the shelf's menus from the model's present state and carries out the chosen rows. Rows
 * capture the model by reference, so it must outlive an open menu, and they act through the
 * model's services or the ShelfOut rules rather than on the panel. Opening a menu hides the
 * tooltip first and hands the menu controller a placement function, which it calls with the card's
 * size. Hiding and clearing both go through the hide service; they differ in the follow-up, which
 * for a clear resets the model.
 */
#include "UI/Shelf/ShelfActions.h"

#include "kit/design/Spring.h"
#include "kit/menu/MenuController.h"
#include "kit/OpenLink.h"
#include "kit/Tooltips.h"
#include "UI/Shelf/plain/ShelfModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace roza::ShelfActions {

namespace {

MenuItem row(const char* title, const IconDrawing& icon, bool enabled, std::function<void()> action) {
    MenuItem item(QString::fromUtf8(title), std::move(action));
    item.icon = icon;
    item.isEnabled = enabled;
    return item;
}

// The menu area: the visible part of the panel's screen, else the primary screen's.
QRectF menuArea(QWidget* panel) {
    const QScreen* screen = panel && panel->screen() ? panel->screen() : QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF();
}

} // namespace

// Asks for the boards at each call, so a new board shows at the next opening. Each row keeps its
// own copy of the board name, as the list is gone by the time a row is chosen.
std::vector<MenuEntry> boardEntries(ShelfModel& model) {
    const std::vector<std::string> boards =
        model.services().boards ? model.services().boards() : std::vector<std::string>{};
    std::vector<MenuEntry> entries;
    for (const std::string& board : boards) {
        MenuItem item(QString::fromStdString(board), [&model, board] { model.send(board); });
        entries.emplace_back(std::move(item));
    }
    if (entries.empty()) entries.push_back(MenuEntry::note(QStringLiteral("No boards yet")));
    return entries;
}

std::vector<MenuEntry> menuEntries(ShelfModel& model) {
    const bool held = ShelfOut::holdsStaged(model);
    // Narrower than held: a shelf with only a text or a web address can be sent and copied but has
    // nothing to show in a folder.
    const bool files = held && !ShelfOut::filePaths(model).empty();
    std::vector<MenuEntry> entries;
    entries.emplace_back(row("Send to Roza", IconDrawing::send(), held, [&model] { model.send(std::nullopt); }));
    // The row has an empty action, as its children do the sending. They are built only while
    // something is held, which spares an empty shelf the reading of the library.
    MenuItem boards = row("Send to a board", IconDrawing::folder(), held, [] {});
    if (held) boards.children = boardEntries(model);
    entries.emplace_back(std::move(boards));
    entries.push_back(MenuEntry::separator());
    entries.emplace_back(row("Quick Look", IconDrawing::eye(), held, [&model] { quickLook(model); }));
    MenuItem show = row("Show in Folder", IconDrawing::navFinder(), files, [&model] { showInFinder(model); });
    // The reason is given only when items are held but none is a file; on an empty shelf the row
    // is just disabled, like its neighbours.
    if (held && !files) show.tooltip = QString::fromUtf8(onlyFiles);
    entries.emplace_back(std::move(show));
    entries.emplace_back(row("Copy", IconDrawing::copy(), held, [&model] { copy(model); }));
    // This desktop has no share service to hand the items to.
    MenuItem share = row("Share…", IconDrawing::export_(), false, [] {});
    share.tooltip = QString::fromUtf8(noShareService);
    entries.emplace_back(std::move(share));
    entries.push_back(MenuEntry::separator());
    entries.emplace_back(row("Hide shelf", IconDrawing::minus(), true, [&model] { hide(model); }));
    MenuItem clearRow = row("Clear shelf", IconDrawing::trash(), ShelfOut::canClear(model), [&model] { clear(model); });
    clearRow.role = MenuItem::Role::destructive;
    entries.emplace_back(std::move(clearRow));
    return entries;
}

// With an area 800 high from 0, a button from 700 to 724 and a card 300 high, 58 points are free
// below and 682 above. The card goes above, its top at 700 - 6 - 300 = 394, and anchorY is 1.
MenuGeometry::Placed placeUnderButton(const QRectF& button, QSizeF size, const QRectF& area) {
    const QRectF room = area.adjusted(MenuGeometry::roomMargin, MenuGeometry::roomMargin, -MenuGeometry::roomMargin,
                                      -MenuGeometry::roomMargin);
    const double width = size.width(), height = size.height();
    const double below = room.bottom() - (button.bottom() + 6);
    const double above = (button.top() - 6) - room.top();
    double top = 0, shown = 0, anchorY = 0;
    if (below >= height || below >= above) {
        top = button.bottom() + 6;
        // When the room is shorter than the card, the shown height shrinks to the room and never
        // goes below zero.
        shown = std::min(std::max(below, 0.0), height);
    } else {
        shown = std::min(std::max(above, 0.0), height);
        top = button.top() - 6 - shown;
        anchorY = 1;
    }
    // The right bound is applied last and wins when the card is wider than the room: a room from
    // 12 to 212 and a width of 216 give -4. std::clamp would be undefined there, since its lower
    // bound would exceed the upper.
    const double left = std::min(std::max(button.right() - width, room.left()), room.right() - width);
    // The button's centre as a fraction of the card's width: a centre at 488 over a card from 284,
    // 216 wide, gives about 0.94.
    const double anchorX = width > 0 ? std::clamp((button.center().x() - left) / width, 0.0, 1.0) : 0.0;
    return {QRectF(left, top, width, shown), QPointF(anchorX, anchorY)};
}

void openMenu(ShelfModel& model, QWidget* panel, const QRectF& button) {
    MenuController& menus = MenuController::shared();
    // Without this check the button could not close its own menu, since the same click would open
    // it again. The button is widened by one point to take in clicks on its very edge.
    if (const auto& dismissed = menus.dismissed(); dismissed &&
                                                   FrameClock::now() - dismissed->time < MenuController::toggleGuard &&
                                                   button.adjusted(-1, -1, 1, 1).contains(dismissed->point))
        return; // the click that just closed this menu was on its button
    const QRectF area = menuArea(panel);
    Tooltips::shared().hide();
    menus.openPlaced(menuEntries(model), panel, area, 216, 300,
                     [button, area](QSizeF size) { return placeUnderButton(button, size, area); });
}

void openBoardMenu(ShelfModel& model, QWidget* panel) {
    MenuController& menus = MenuController::shared();
    std::vector<MenuEntry> entries;
    entries.push_back(MenuEntry::heading(QStringLiteral("Send to a board")));
    for (MenuEntry& entry : boardEntries(model)) entries.push_back(std::move(entry));
    const QRectF area = menuArea(panel);
    // The controller's own pointer source goes first when one is set; the position is read now, so
    // the card stays where the menu was asked for.
    const QPointF pointer = menus.pointer ? menus.pointer() : QPointF(QCursor::pos());
    Tooltips::shared().hide();
    menus.openPlaced(std::move(entries), panel, area, 216, 300,
                     [pointer, area](QSizeF size) { return MenuGeometry::placeCard(pointer, size, area); });
}

void quickLook(ShelfModel& model) {
    // Only the first path is opened, even when several are staged; a web address is tried only
    // when there is no path.
    if (const auto paths = ShelfOut::lookPaths(model); !paths.empty()) {
        OpenLink::openFile(paths.front(), nullptr);
        return;
    }
    if (const auto address = ShelfOut::lookAddress(model)) OpenLink::open(*address, nullptr);
}

void showInFinder(ShelfModel& model) {
    const auto paths = ShelfOut::filePaths(model);
    if (paths.empty()) return;
    OpenLink::showItems(std::vector<std::filesystem::path>(paths.begin(), paths.end()), nullptr);
}

Pasteboard::Written written(const ShelfOut::Object& object) {
    static const std::string fileType(Pasteboard::fileURLType), urlType(Pasteboard::urlType),
        textType(Pasteboard::stringType);
    Pasteboard::Written item;
    if (object.kind == ShelfOut::Object::Kind::file) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(object.value));
        item.strings.emplace_back(fileType, url.toString(QUrl::FullyEncoded).toStdString());
        return item;
    }
    if (object.kind == ShelfOut::Object::Kind::address) item.strings.emplace_back(urlType, object.value);
    item.strings.emplace_back(textType, object.value);
    return item;
}

bool copy(ShelfModel& model) {
    std::vector<Pasteboard::Written> items;
    for (const ShelfItem& item : model.staged())
        if (auto object = ShelfOut::pasteboardObject(item)) items.push_back(written(*object));
    // Returns before the clipboard is touched, so what was on it stays.
    if (items.empty()) return false;
    Pasteboard::writeGeneral(items);
    model.flash("Copied");
    return true;
}

void hide(ShelfModel& model) {
    if (!ShelfOut::canHide(model)) return;
    // The follow-up is empty, so the staged items are left in the model, unlike in clear.
    if (model.services().hide) model.services().hide([] {});
}

void clear(ShelfModel& model) {
    if (model.services().holding) model.services().holding(false);
    if (!model.services().hide) {
        model.reset();
        return;
    }
    // The reset waits for the fade, so the items do not vanish from a card still on screen. The
    // model may be gone by then, so the follow-up checks its lifetime mark before using the
    // reference.
    model.services().hide([&model, alive = model.lifetime()] {
        if (const auto live = alive.lock(); live && *live) model.reset();
    });
}

} // namespace roza::ShelfActions
