/*
 * Opens a card's context menu with mouse and key events of its own making, walks into its "Move to
 * board" flyout, prints what is there and saves a picture of the window. `start` sets a timer for
 * `drive`, which clicks and types and then sets a second timer for `finish`, which reports,
 * captures and quits. Each step needs the one before it to have worked, so `drive` checks the
 * menu's levels as it goes and stops at the first that is missing. Window and model are held by
 * guarded pointers, as either may be gone when a timer fires.
 */
#include "selftest/probes/MoveMenuSnapshot.h"

#include "base/Text.h"
#include "desktop/MacKeyCodes.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/SnapshotShows.h"
#include "model/AppModel.h"
#include "shell/Snapshot.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace roza::MoveMenuSnapshot {

namespace {

void line(const std::string& text) { RunEnd::say("[move] " + text); }

// Every run, whatever it found, closes the menus and ends the application in the ordinary way once the
// event loop runs again: a failure is told by its ✗ line (and the picture it never wrote).
void quit() {
    MenuController::shared().closeAll(false);
    RunEnd::quitSoon();
}

void fail(const std::string& what) {
    line("\u2717 " + what);
    quit();
}

// Milliseconds since the machine started, never the same twice: each press is an event of its own.
quint64 uptimeStamp() {
    static quint64 last = 0;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    // Two presses within millisecond 5000 get 5000 and 5001: when the clock has not moved on, the
    // last stamp plus one wins.
    last = std::max(last + 1, quint64(now.count()));
    return last;
}

// A key press as the keyboard gives it, with the Mac key code the key table names.
void press(QWidget* window, Qt::Key key, const QString& text) {
    const std::optional<MacKeyCodes::Key> mac = MacKeyCodes::fromQt(key);
    // The Mac code goes in as the native virtual key; a key the table does not know gets 0.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, 0, mac ? mac->code : 0, 0, text);
    event.setTimestamp(uptimeStamp());
    // Asked anew for each press, because the press before may have moved the focus, for instance
    // into a menu that just opened. The window is the fallback when nothing has the focus.
    QWidget* target = QApplication::focusWidget();
    // `sendEvent` delivers before it returns, so the effect of a press handled directly can be
    // checked on the next line, as `drive` does.
    QCoreApplication::sendEvent(target ? target : window, &event);
}

void type(QWidget* window, const QString& words) {
    for (const QChar c : words) {
        // Qt's key values for Latin letters and digits are the codes of their upper-case
        // characters, so "m" presses `Key_M` (0x4D), while the text of the event keeps the letter
        // as it was written.
        const Qt::Key key = c == u' '              ? Qt::Key_Space
                            : c.isLetterOrNumber() ? Qt::Key(c.toUpper().unicode())
                                                   : Qt::Key_unknown;
        press(window, key, QString(c));
    }
}

// The flyout's key words: each known character presses its key; Return also says so.
bool pressKeys(QWidget* window, const QString& keys) {
    // "↓↓↩" presses Down twice and then Return, and gives true. Characters outside the list are
    // skipped without a word.
    bool returned = false;
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case 0x2193: // ↓
            press(window, Qt::Key_Down, {});
            break;
        case 0x2191: // ↑
            press(window, Qt::Key_Up, {});
            break;
        case 0x232B: // ⌫
            press(window, Qt::Key_Backspace, QStringLiteral("\b"));
            break;
        case 0x238B: // ⎋
            press(window, Qt::Key_Escape, QStringLiteral("\x1b"));
            break;
        case 0x21A9: // ↩
            press(window, Qt::Key_Return, QStringLiteral("\r"));
            returned = true;
            break;
        default:
            break;
        }
    }
    return returned;
}

std::string litTitle(const MenuLevel& level) {
    // A level may have no lit row, or a lit row that is not an item; both read "none".
    const MenuItem* item = level.lit() ? level.item(*level.lit()) : nullptr;
    return item ? item->title.toStdString() : std::string("none");
}

// Right-clicks the card, as a right press and the context-menu event that follows it; the card's id.
// Right-clicks `view` at `at`, a point of its own, as a person would.
void rightClick(QWidget* view, QPointF at) {
    const QPointF global = view->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &down);
    // A mouse event sent straight to a widget does not bring the context-menu event that the
    // window system would add, so it is sent by hand, at the same point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at.toPoint(), global.toPoint());
    QCoreApplication::sendEvent(view, &menu);
}

// On the board's canvas: the first placed thing that holds an item, clicked where its picture is.
std::optional<std::string> rightClickCanvasCard(QWidget* window) {
    auto* view = window->findChild<BoardCanvasView*>();
    if (!view) return std::nullopt;
    const CanvasCamera& camera = view->camera();
    for (const auto& placed : view->model().state().placed()) {
        // Things on the board that hold no item are passed over, since the run needs an item's id
        // to follow.
        if (!placed.item) continue;
        // From the board's coordinates to the view's: the offset plus the zoom times the value.
        // With an offset of 40 and a zoom of 0.5, a thing at x = 200 and 300 wide is drawn from
        // 140 with a width of 150, and the click falls at 222.5.
        const QRectF frame(camera.offset.x + camera.zoom * placed.frame.x,
                           camera.offset.y + camera.zoom * placed.frame.y, camera.zoom * placed.frame.w,
                           camera.zoom * placed.frame.h);
        rightClick(view, QPointF(frame.left() + 0.55 * frame.width(), frame.top() + 0.3 * frame.height()));
        return placed.item;
    }
    return std::nullopt;
}

// Gives nothing, and clicks nothing, when the window has no grid, the grid has no controller, or
// there is no number.
std::optional<std::string> rightClickCard(QWidget* window, const std::optional<std::size_t>& number) {
    auto* canvas = window->findChild<GridCanvas*>();
    GridController* controller = canvas ? canvas->controller() : nullptr;
    if (!controller || !number) return std::nullopt;
    const auto& frames = canvas->layoutInfo().frames;
    // The id comes from the items and the place from the frames, so the number has to lie inside
    // both lists.
    if (*number >= controller->items.size() || *number >= frames.size()) return std::nullopt;
    const GridRect& frame = frames[*number];
    // In the canvas's own points: a frame at 20, 10 of 200 by 300 is clicked at 130, 100.
    rightClick(canvas, QPointF(frame.minX() + 0.55 * frame.width, frame.minY() + 0.3 * frame.height));
    return controller->items[*number].id;
}

// Measured from the corner of the window's frame, so the numbers do not depend on where the window
// stands: a card at x = 500 in a window at 320 prints 180. Fractions are cut off, not rounded.
void printCards(QWidget* window) {
    const QPoint corner = window->frameGeometry().topLeft();
    int number = 0;
    for (const auto& level : MenuController::shared().levels()) {
        const QRectF& card = level->cardFrame;
        line("card " + std::to_string(number++) + " x=" + std::to_string(int(card.x() - corner.x())) +
             " y=" + std::to_string(int(card.y() - corner.y())) + " w=" + std::to_string(int(card.width())) +
             " h=" + std::to_string(int(card.height())));
    }
}

// The window with its open cards (children of the window, above its content), at scale 2 unless
// ROZA_SNAPSHOT_SCALE asks for another.
void captureWindow(QWidget* window, const QString& path) {
    const QRect bounds(QPoint(), window->size());
    QImage picture;
    if (Snapshot::requestedScale(Environment::value("ROZA_SNAPSHOT_SCALE"))) {
        picture = Snapshot::makeSnapshotBitmap(*window, bounds);
    } else {
        // A window of 1200 by 800 points gets 2400 by 1600 pixels. The ratio set on the next line
        // keeps the painting in points.
        picture = QImage(bounds.size() * 2, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(2);
        // A new QImage holds whatever its memory held before, so it is cleared before the window
        // is painted over it.
        picture.fill(Qt::transparent);
    }
    if (picture.isNull()) return;
    window->render(&picture, QPoint(), QRegion(bounds), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    SnapshotShows::look(window);
    writePicture(picture, path);
    const QRect frame = window->frameGeometry();
    line("window " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + " \u2192 " +
         path.toStdString());
}

void finish(QPointer<QWidget> window, QPointer<AppModel> model, const QString& path,
            const std::optional<std::string>& id, bool returned) {
    if (!window || !model) {
        quit();
        return;
    }
    if (returned) {
        std::string board = "No board";
        // The item is looked up in the model again by its id, because the board to report is the
        // one it has after the Return. An item that is not found, or whose folder is missing or
        // empty, reads "No board".
        for (const LibraryItem& item : model->items())
            if (id && item.id == *id && item.folder && !item.folder->empty()) board = *item.folder;
        line(std::string("after Return: menu ") + (MenuController::shared().isOpen() ? "open" : "closed") +
             ", the item is on " + board);
    }
    // Printing and capturing come before `quit`, which closes the menus and would leave no cards
    // to show.
    printCards(window);
    captureWindow(window, path);
    quit();
}

void drive(QPointer<QWidget> window, QPointer<AppModel> model, const QString& path, bool onCanvas,
           const EnvironmentTable& environment) {
    if (!window || !model) {
        quit();
        return;
    }
    MenuController& menus = MenuController::shared();
    // The card's number counts only on the grid; on a canvas the first thing with an item is
    // taken.
    const std::optional<std::string> id =
        onCanvas ? rightClickCanvasCard(window)
                 : rightClickCard(window, cardNumber(processEnvironmentValue("ROZA_SNAPSHOT_MOVE", environment)));
    if (!id) return fail("no card to right-click");
    if (!menus.isOpen()) return fail("the card menu did not open");
    // Held so that the failure line below can still name the row that was lit in the first menu.
    const std::shared_ptr<MenuLevel> root = menus.levels().front();
    type(window, QStringLiteral("mov"));
    press(window, Qt::Key_Right, {});
    // Two levels are the card's menu and the flyout. Any other count means the typed letters and
    // the Right key did not open it, and the words meant for the flyout would go elsewhere.
    if (menus.levels().size() != 2) return fail("Move to board's flyout did not open (lit: " + litTitle(*root) + ")");
    // The words go in before the keys, so arrows and Return act on the flyout as the typing left
    // it.
    type(window, QString::fromStdString(processEnvironmentValue("ROZA_SNAPSHOT_MOVE_TYPE", environment).value_or("")));
    const bool returned = pressKeys(
        window, QString::fromStdString(processEnvironmentValue("ROZA_SNAPSHOT_MOVE_KEYS", environment).value_or("")));
    // A Return may already have closed the flyout, and then there is no row to tell of.
    if (menus.levels().size() == 2) line(flyoutLine(*menus.levels().back()));
    // After a Return the wait is 1500 ms instead of 600, leaving more time before the item's board
    // is read. The closure copies the path and the id, since this function has returned by the
    // time it runs.
    QTimer::singleShot(returned ? 1500 : 600,
                       [window, model, path, id, returned] { finish(window, model, path, id, returned); });
}

} // namespace

// `rfind` from position 0 can match only at the very beginning: "move-canvas" passes,
// "remove-card" does not.
bool isRequested(const std::string& window) { return window.rfind("move-", 0) == 0; }

// Counted from zero, so "3" is the fourth card. A missing value or one that is no number means the
// first card, while a negative one gives nothing and ends the run with "no card to right-click".
std::optional<std::size_t> cardNumber(const std::optional<std::string>& value) {
    const std::optional<long long> number = value ? wholeDecimal(*value) : std::nullopt;
    if (!number) return 0;
    if (*number < 0) return std::nullopt;
    return std::size_t(*number);
}

double startDelay(const std::optional<std::string>& value) { return delayIn(value, 3); }

// An empty name is treated like a missing one.
std::string canvasBoard(const std::optional<std::string>& value) {
    return value && !value->empty() ? *value : "Posters";
}

// Rows are told apart by their marks: an item by its title, with a tick when it is on, a search
// field in square brackets and a note in round ones. Other kinds of entry are left out before the
// comma is added, so they leave no gap: a search for "po" over a ticked Posters reads `[po],
// Posters ✓`.
std::string flyoutLine(const MenuLevel& level) {
    std::string rows;
    for (const MenuEntry& entry : level.entries()) {
        std::string row;
        if (const MenuItem* item = entry.item())
            row = item->title.toStdString() + (item->isOn ? " \u2713" : "");
        else if (const auto* search = std::get_if<MenuEntry::Search>(&entry.value))
            row = "[" + search->text.toStdString() + "]";
        else if (const auto* note = std::get_if<MenuEntry::Note>(&entry.value))
            row = "(" + note->text.toStdString() + ")";
        else
            continue;
        rows += (rows.empty() ? "" : ", ") + row;
    }
    return "flyout \"" + level.typed().toStdString() + "\": " + rows + "; lit " + litTitle(level);
}

void start(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment) {
    QPointer<QWidget> held(window);
    QPointer<AppModel> heldModel(&model);
    // "move-canvas" works on a board's canvas, every other name on the library grid.
    const bool onCanvas = processEnvironmentValue("ROZA_SNAPSHOT_WINDOW", environment) == "move-canvas";
    // The route is changed before the timer is set, so the board has the whole delay to be built
    // and laid out before its canvas is looked for.
    if (onCanvas)
        model.setRoute(Route::board(canvasBoard(processEnvironmentValue("ROZA_SNAPSHOT_MOVE_BOARD", environment))));
    const double delay = startDelay(processEnvironmentValue("ROZA_SNAPSHOT_DELAY", environment));
    // The delay is in seconds and the timer takes whole milliseconds: 0.25 becomes 250. The
    // closure owns copies of the path and the environment, as the references end with this call.
    QTimer::singleShot(int(std::lround(delay * 1000)), [held, heldModel, path, onCanvas, environment] {
        drive(held, heldModel, path, onCanvas, environment);
    });
}

} // namespace roza::MoveMenuSnapshot
