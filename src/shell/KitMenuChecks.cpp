/*
 * Runs a real menu through two stages and prints what it finds. The first opens the sample,
 * presses the keys and leaves the rest to a timer; the second measures the two cards and writes
 * their pictures. Both work on the one shared MenuController, and the root level is handed from
 * the first to the second. Every way out goes through terminate(), so a run whose menu or flyout
 * did not open ends too.
 */
#include "shell/KitMenuChecks.h"

#include "desktop/MacKeyCodes.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/OverlaySnapshot.h"
#include "shell/Snapshot.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace roza::Kit {

namespace {

void line(const std::string& text) { RunEnd::say("[kit] " + text); }

void terminate() {
    MenuController::shared().closeAll(false);
    RunEnd::quitSoon();
}

std::string pointText(QPointF point) {
    return "(" + Snapshot::decimal(point.x()) + ", " + Snapshot::decimal(point.y()) + ")";
}

std::string sizeText(QSizeF size) {
    return "(" + Snapshot::decimal(size.width()) + ", " + Snapshot::decimal(size.height()) + ")";
}

std::string rectText(const QRectF& rect) {
    return "(" + Snapshot::decimal(rect.x()) + ", " + Snapshot::decimal(rect.y()) + ", " +
           Snapshot::decimal(rect.width()) + ", " + Snapshot::decimal(rect.height()) + ")";
}

std::string rowText(std::optional<int> row) { return row ? std::to_string(*row) : std::string("none"); }

// A key pressed straight into the menus' own key handling, with the Mac key code the handling is
// written in: each press has taken effect before the next.
void press(MenuController& menus, Qt::Key key) {
    // The Mac code travels as the event's native virtual key; a key that has none is sent with 0
    // there.
    const std::optional<MacKeyCodes::Key> mac = MacKeyCodes::fromQt(key);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, 0, mac ? mac->code : 0, 0, QString());
    menus.handleKey(event);
}

// The first row of a card that can be lit: the first enabled slot's entry, else row 0.
int firstEnabledRow(const MenuLevel& level) {
    // Gives back the slot's entry, not its position among the slots, as the entry is what
    // rowFrame() is asked with.
    for (const auto& slot : level.rowSlots())
        if (slot.enabled) return slot.entry;
    return 0;
}

} // namespace

std::string litLine(const MenuLevel& root) {
    const std::optional<int> lit = root.lit();
    const MenuItem* item = lit ? root.item(*lit) : nullptr;
    return "three \u2193 light entry " + rowText(lit) + " (" + (item ? item->title.toStdString() : std::string("-")) +
           ")";
}

void menuChecks(QWidget* window, const QString& path) {
    MenuController& menus = MenuController::shared();
    // Without a window the frame is empty and the point comes to (-200, 120). A frame at x 100, y
    // 50 and 1200 wide gives 100 + 600 - 200 = 500 and 50 + 120 = 170.
    const QRect frame = window ? window->frameGeometry() : QRect();
    const QPointF point(frame.x() + frame.width() / 2.0 - 200, frame.y() + 120);
    menus.openAt(KitMenus::fitSample(), window, point, 216);
    if (!menus.isOpen()) {
        line("\u2717 no menu opened");
        terminate();
        return;
    }
    const std::shared_ptr<MenuLevel> root = menus.levels().front();
    for (int i = 0; i < 3; ++i) press(menus, Qt::Key_Down);
    line(litLine(*root));
    press(menus, Qt::Key_Right);
    // The lambda runs after this function has returned, so it holds its own copies of root, point
    // and path. The shared pointer keeps the root level alive until then.
    QTimer::singleShot(400, [&menus, root, point, path] { flyoutChecks(menus, root, point, path); });
}

void flyoutChecks(MenuController& menus, const std::shared_ptr<MenuLevel>& root, QPointF point, const QString& path) {
    line("pointer " + pointText(point) + " root card " + rectText(root->cardFrame) + " width " +
         Snapshot::decimal(root->width()) + " height " + Snapshot::decimal(root->layout().height));
    const auto levels = menus.levels();
    // Anything but two cards ends the run here, since levels[1] below needs the second one.
    if (levels.size() != 2) {
        line("\u2717 flyout did not open (" + std::to_string(levels.size()) + " cards)");
        terminate();
        return;
    }
    const MenuLevel& flyout = *levels[1];
    const QRectF opener = root->rowFrame(root->openChild().value_or(0));
    // The overlap is the root's right edge less the flyout's left edge: 516 - 510 gives 6. A
    // negative number means a gap between the cards.
    line("flyout card " + rectText(flyout.cardFrame) + "; over the parent edge by " +
         Snapshot::decimal(root->cardFrame.right() - flyout.cardFrame.left()) + " (want 6)");
    const QRectF first = flyout.rowFrame(firstEnabledRow(flyout));
    line("flyout first row top " + Snapshot::decimal(first.top()) + " vs opener top " +
         Snapshot::decimal(opener.top()) + " (want equal)");
    line("flyout lit " + rowText(flyout.lit()) + ", parent keeps " + rowText(root->lit()) + " lit");
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // A card is a layer of the window: its picture is a grab of that layer.
        MenuPanel* panel = levels[i]->panel.data();
        // A card whose panel is gone or has no size is passed over without a line, and the loop
        // goes on to the next.
        if (!panel || panel->size().isEmpty()) continue;
        const QImage picture = Snapshot::viewPicture(*panel);
        if (picture.isNull()) continue;
        const QString file = i == 0 ? path : OverlaySnapshot::flyoutPicturePath(path);
        writePicture(picture, file); // a failed write is passed over
        line("panel " + std::to_string(i) + " " + sizeText(panel->size()) + " \u2192 " + file.toStdString());
    }
    terminate();
}

} // namespace roza::Kit
