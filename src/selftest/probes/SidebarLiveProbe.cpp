/*
 * Opens one of the real window's menus, chosen by a snapshot name, walks its highlight to a wanted
 * row with synthetic arrow keys and saves a picture of each open menu card. start reads the
 * environment and waits two seconds, run builds and opens the menu, and capture takes the pictures
 * half a second later. Success and failure both end in finish, which closes the menus and quits.
 */
#include "selftest/probes/SidebarLiveProbe.h"

#include "desktop/MacKeyCodes.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/OverlaySnapshot.h"
#include "kit/Tooltips.h"
#include "model/AppModel.h"
#include "shell/Snapshot.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Sidebar/LibrarySwitcher.h"
#include "UI/Sidebar/SidebarState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace roza::SidebarLiveProbe {

namespace {

void line(const std::string& text) { RunEnd::say("[sidebar] " + text); }

// An empty reason means the run went through; otherwise the reason is logged first.
void finish(const std::optional<std::string>& reason) {
    if (reason) line("\u2717 " + *reason);
    MenuController::shared().closeAll(false);
    // Whatever it found, the run ends in the ordinary way: its lines say how it went.
    RunEnd::quitSoon();
}

// Hands the press straight to the menu controller, without a trip through the window's event
// queue, so the highlight can be read right after the call. The Mac key code travels as the native
// virtual key, or 0 when the key has none.
void key(Qt::Key which) {
    const std::optional<MacKeyCodes::Key> mac = MacKeyCodes::fromQt(which);
    QKeyEvent event(QEvent::KeyPress, which, Qt::NoModifier, 0, mac ? mac->code : 0, 0, QString());
    MenuController::shared().handleKey(event);
}

// Null when no row is lit, so callers must test it.
const MenuItem* litItem(const MenuLevel& level) { return level.lit() ? level.item(*level.lit()) : nullptr; }

void capture(const QString& path, bool opensFlyout) {
    MenuController& menus = MenuController::shared();
    int index = 0;
    for (const auto& level : menus.levels()) {
        // The root card goes to the given path, any deeper level to the flyout path derived from
        // it.
        const QString file = index == 0 ? path : OverlaySnapshot::flyoutPicturePath(path);
        MenuPanel* panel = level->panel.data();
        // A level whose panel is gone is skipped but still counted, so a flyout never takes the
        // root card's path.
        if (panel) {
            const QImage picture = Snapshot::viewPicture(*panel);
            if (!picture.isNull()) {
                writePicture(picture, file);
                line("card " + std::to_string(index) + " " +
                     sizeText(level->cardFrame.width(), level->cardFrame.height()) + " \u2192 " + file.toStdString());
            }
        }
        ++index;
    }
    std::optional<std::string> reason;
    // Two levels are the root menu and its one flyout. The pictures are already written by then,
    // so a failed run still shows the root card.
    if (opensFlyout && menus.levels().size() != 2) reason = "the flyout did not open";
    finish(reason);
}

void run(QPointer<QWidget> window, QPointer<AppModel> model, const QString& path, std::string name,
         std::optional<std::string> flyout) {
    SidebarState* sidebar = SidebarState::current();
    // The window or the model may have gone during the two seconds since start.
    if (!window || !model || !sidebar) return finish("no sidebar");
    const Plan plan = planFor(name);
    std::vector<MenuEntry> entries;
    std::string wanted;
    switch (plan.menu) {
    case Plan::Menu::add:
        entries = sidebar->addMenu();
        wanted = "From Pinterest, Are.na or Cosmos";
        break;
    case Plan::Menu::library:
        entries = LibrarySwitcher::menuEntries(*sidebar);
        // The title to light: the requested flyout's name, else the open library's own name.
        wanted = flyout ? *flyout : (model->library() ? model->library()->name : std::string());
        break;
    case Plan::Menu::cards:
    case Plan::Menu::card: {
        auto* canvas = window->findChild<GridCanvas*>();
        GridController* controller = canvas ? canvas->controller() : nullptr;
        if (!controller || controller->items.empty()) return finish("no cards");
        if (plan.menu == Plan::Menu::cards) {
            std::set<std::string> picked;
            // Picks the first three cards before the menu is built. The wanted title counts three,
            // so the grid needs at least three cards for a match.
            for (std::size_t i = 0; i < controller->items.size() && i < 3; ++i) picked.insert(controller->items[i].id);
            model->setSelection(picked);
        }
        entries = controller->cardMenu(controller->items.front().id);
        wanted = plan.menu == Plan::Menu::cards ? "Export (3)" : "Export";
        break;
    }
    case Plan::Menu::board: {
        const std::vector<std::string> boards = model->folders();
        if (boards.empty()) return finish("no boards");
        entries = sidebar->boardMenu(boards.front());
        wanted = "Icon";
        break;
    }
    }
    MenuController& menus = MenuController::shared();
    const QRectF bounds = MenuController::anchorFrame(window);
    // Closes any menu already open, so that levels().front() below is the one opened here.
    menus.closeAll(false);
    if (!entries.empty()) {
        Tooltips::shared().hide();
        const QPoint corner = window->mapToGlobal(QPoint(0, 0));
        // A fixed spot in global coordinates, 120 right of and 300 below the window's corner: a
        // window at (50, 80) gives (170, 380).
        const QPointF point(corner.x() + 120, corner.y() + 300);
        menus.openPlaced(std::move(entries), window, bounds, 216, 300,
                         [point, bounds](QSizeF size) { return MenuGeometry::placeCard(point, size, bounds); });
    }
    // Also catches an empty entry list, for which nothing was opened above.
    if (!menus.isOpen()) return finish("no menu opened");
    const std::shared_ptr<MenuLevel> root = menus.levels().front();
    const std::size_t rows = root->entries().size();
    // Tests before each press and presses Down at most once per entry, so a missing title cannot
    // loop for ever. In that case the row reached last stays lit, and the "lit" line names it.
    for (std::size_t i = 0; i < rows; ++i) {
        const MenuItem* lit = litItem(*root);
        if (lit && lit->title.toStdString() == wanted) break;
        key(Qt::Key_Down);
    }
    const MenuItem* lit = litItem(*root);
    line("lit " + (lit ? lit->title.toStdString() : std::string("none")) + ", card " +
         sizeText(root->cardFrame.width(), root->cardFrame.height()));
    // Right acts on the lit row, so it must follow the walk above.
    if (plan.opensFlyout) key(Qt::Key_Right);
    const bool opensFlyout = plan.opensFlyout;
    QTimer::singleShot(500, [path, opensFlyout] { capture(path, opensFlyout); });
}

} // namespace

// The order matters: "sidebar-cards" also begins with "sidebar-card", so its exact test must come
// before the prefix test. A name like "sidebar-card-2" gives the single card's menu; an unknown or
// empty name gives the board menu with its flyout.
Plan planFor(const std::string& name) {
    if (name == "sidebar-add") return {Plan::Menu::add, false};
    if (name == "sidebar-library") return {Plan::Menu::library, true};
    if (name == "sidebar-cards") return {Plan::Menu::cards, false};
    if (name.rfind("sidebar-card", 0) == 0) return {Plan::Menu::card, false};
    return {Plan::Menu::board, true};
}

std::string sizeText(double width, double height) {
    return "(" + Snapshot::decimal(width) + ", " + Snapshot::decimal(height) + ")";
}

// The environment is read now and its values copied into the timer, so the table need not outlive
// this call. Window and model are held weakly for the same wait.
void start(QWidget* window, AppModel& model, const QString& path, const EnvironmentTable& environment) {
    QPointer<QWidget> held(window);
    QPointer<AppModel> heldModel(&model);
    const std::string name = processEnvironmentValue("ROZA_SNAPSHOT_WINDOW", environment).value_or("");
    const std::optional<std::string> flyout = processEnvironmentValue("ROZA_SNAPSHOT_FLYOUT", environment);
    QTimer::singleShot(2000, [held, heldModel, path, name, flyout] { run(held, heldModel, path, name, flyout); });
}

} // namespace roza::SidebarLiveProbe
