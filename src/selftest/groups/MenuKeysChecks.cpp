// The "menukeys" group: what Delete, Forward Delete and their Option and Command forms do in an open
// menu and its flyouts, and that the same keys reach the grid when no menu is open. It drives the
// real menu controller with made-up key presses over real card menus of a grid that shows a
// throw-away library of eight links, and sees the moves to the Trash only by reading the library
// file afresh.

#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

// One controller serves the whole program, so a menu left open by one check would take the keys of
// the next; the checks close what they leave open.
MenuController& menus() { return MenuController::shared(); }

// Item n of the fixture: a link on no board, or on "Posters" for the last one.
std::string linkItemJSON(int n, bool onPosters) {
    // The number gives the id, the title, the address and addedAt: item 3 is k3, "Link 3", added
    // at 3. Every card thus has its own id and its own place in time.
    const std::string k = std::to_string(n);
    std::string json = "{\"id\":\"k" + k + "\",\"kind\":\"link\",\"title\":\"Link " + k +
                       "\",\"file\":\"\",\"size\":\"—\",\"bytes\":0,\"format\":\"LINK\",\"source\":\"\","
                       "\"date\":\"\",\"addedAt\":" +
                       k +
                       ",\"tags\":[],\"notes\":[],\"starred\":false,\"deleted\":false,"
                       "\"url\":\"https://example.com/" +
                       k + "\"";
    if (onPosters) json += ",\"folder\":\"Posters\"";
    return json + "}";
}

std::string fixtureText() {
    std::string items;
    for (int n = 1; n <= 8; ++n) {
        if (n > 1) items += ",";
        items += linkItemJSON(n, n == 8);
    }
    // The board is named here as well as in item 8; menuKeys() goes on only if the model lists
    // exactly this one folder.
    return "{\"version\":1,\"items\":[" + items + "],\"tags\":[],\"folders\":[\"Posters\"]}";
}

struct Key {
    int qtKey;
    QString text;
    Qt::KeyboardModifiers modifiers;
};

// The keys the group presses, as Qt names them: ⌫ is Backspace and ⌦ is Delete; Option is Alt and
// Command is Ctrl.
Key backspace(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Qt::Key_Backspace, QStringLiteral("\b"), modifiers};
}
Key forwardDelete() { return {Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier}; }
Key letterO() { return {Qt::Key_O, QStringLiteral("o"), Qt::NoModifier}; }
Key downArrow() { return {Qt::Key_Down, QString(), Qt::NoModifier}; }
Key rightArrow() { return {Qt::Key_Right, QString(), Qt::NoModifier}; }

// What the parts of the group share. The controller holds a plain pointer to the model and the
// window's scroll area owns the canvas, so menuKeys() takes them down by hand in a set order.
class Run {
public:
    Run(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
    std::vector<std::string> ids;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<GridController> controller;
    std::unique_ptr<QWidget> window;
    // Not owned: it goes when the window goes.
    GridCanvas* canvas = nullptr;
    // Shared with the action of the made-up Delete row, so it stays valid for as long as a menu
    // holds that action.
    std::shared_ptr<Box<bool>> flag = std::make_shared<Box<bool>>(false);

    // The menus first; a key they do not use goes on to the test window, where the grid has the
    // keyboard. Whether it went on.
    bool press(const Key& key) {
        QKeyEvent event(QEvent::KeyPress, key.qtKey, key.modifiers, key.text, false, 1);
        // False means that a menu used the key. It is also the answer below when there is nowhere
        // to send the key, so a true result shows that it was really delivered.
        if (menus().handleKey(event)) return false;
        QWidget* target = window ? window->focusWidget() : nullptr;
        if (!target) target = canvas;
        if (!target) return false;
        // A fresh event, because the menus' handler may have changed the state of the first one.
        QKeyEvent forwarded(QEvent::KeyPress, key.qtKey, key.modifiers, key.text, false, 1);
        QCoreApplication::sendEvent(target, &forwarded);
        return true;
    }
    bool pressDelete(Qt::KeyboardModifiers modifiers) { return press(backspace(modifiers)); }

    // Opens at the screen point (400, 700) counted from the bottom of the first screen, as every
    // menu of the group does.
    void open(std::vector<MenuEntry> entries) {
        QScreen* primary = QGuiApplication::primaryScreen();
        // Qt counts y downwards and bottom() is the last row inside the screen, hence the + 1: on
        // a screen 1080 high at the origin, 1079 + 1 - 700 puts the menu at y = 380.
        const double top = primary ? primary->geometry().bottom() + 1 : 0;
        menus().openAt(std::move(entries), window.get(), QPointF(400, top - 700), 216);
    }
    void openCardMenu(const std::string& id) {
        std::vector<MenuEntry> entries = controller->cardMenu(id);
        if (!entries.empty()) open(std::move(entries));
    }

    // Reads the library from disk at each call, so a move that happened only in the model doesn't
    // count. An id that isn't there gives false, the same as a card that stayed.
    bool isInTrash(const std::string& id) const {
        const LibraryReading reading(folder_);
        for (const auto& item : reading.manifest().items)
            if (item.id == id) return item.deleted;
        return false;
    }

    // Nothing comes back when there is no index, no open menu or no item at that place, so a
    // comparison with a title simply fails.
    std::optional<QString> rootRowTitle(std::optional<int> index) const {
        if (!index || menus().levels().empty()) return std::nullopt;
        const MenuItem* item = menus().levels().front()->item(*index);
        if (!item) return std::nullopt;
        return item->title;
    }

    std::size_t openLevels() const { return menus().levels().size(); }
};

MenuEntry plain(const QString& title) { return MenuEntry(MenuItem(title)); }

// The action only raises the flag, so a check can tell whether the row ran without touching the
// library. With `enabled` false it is the greyed-out form of the same row.
MenuItem deleteRow(const std::shared_ptr<Box<bool>>& flag, bool enabled) {
    MenuItem row(QStringLiteral("Delete"), [flag] { flag->value = true; });
    row.shortcut = MenuGeometry::deleteShortcut();
    row.role = MenuItem::Role::destructive;
    row.isEnabled = enabled;
    return row;
}

std::vector<MenuEntry> plainMenu() { return {plain(QStringLiteral("Rename")), plain(QStringLiteral("Icon"))}; }

// The row with the flyout stands first, so one Down and one Right are enough to open it, and the
// Delete row is in the outer menu and not in the flyout.
std::vector<MenuEntry> colourMenu(const std::shared_ptr<Box<bool>>& flag) {
    MenuItem colour(QStringLiteral("Colour"));
    colour.children = {plain(QStringLiteral("Yellow")), plain(QStringLiteral("Blue"))};
    return {MenuEntry(std::move(colour)), MenuEntry::separator(), MenuEntry(deleteRow(flag, true))};
}

std::vector<MenuEntry> greyedMenu(const std::shared_ptr<Box<bool>>& flag) {
    return {MenuEntry(deleteRow(flag, false))};
}

// Uses up cards k1 to k5, each move needing a card that is still there. The later parts rely on
// k6, k7 and k8 being left alone.
void keysOverGrid(Run& run) {
    GridController& grid = *run.controller;

    // With no menu open the grid gets ⌫.
    grid.focus(std::string("k1"), true);
    const bool reached = run.pressDelete(Qt::NoModifier);
    // The move reaches the library file through the event loop, so the check keeps events running
    // until the card shows as deleted or the wait gives up.
    const bool k1 = waitRunningEvents([&] { return run.isInTrash("k1"); });
    check("menu keys: with no menu, ⌫ moves the selected card to Trash", reached && k1);

    run.openCardMenu("k2");
    bool letterStays = false;
    // Opening a card's menu must also have made that card the focused one; if not, the letter
    // isn't pressed and the check fails.
    if (menus().isOpen() && run.model->focusedItem() == std::optional<std::string>("k2")) {
        const bool wentOn = run.press(letterO());
        letterStays = !wentOn && menus().isOpen();
    }
    check("menu keys: a letter stays in the card's menu", letterStays);
    const bool k2Reached = run.pressDelete(Qt::NoModifier);
    // Counted before the wait, so the menu must have closed with the key press itself and not
    // through later events.
    const std::size_t k2Levels = run.openLevels();
    const bool k2 = waitRunningEvents([&] { return run.isInTrash("k2"); });
    check("menu keys: ⌫ in the card's menu runs its Move to Trash and closes the menu",
          !k2Reached && k2Levels == 0 && k2);

    run.openCardMenu("k3");
    const bool forwardUsed = !run.press(forwardDelete()) && run.openLevels() == 0;
    const bool k3 = waitRunningEvents([&] { return run.isInTrash("k3"); });
    check("menu keys: ⌦ does the same", forwardUsed && k3);

    grid.togglePick("k4", false);
    grid.togglePick("k5", true);
    run.openCardMenu("k4");
    std::optional<int> trashRow;
    // The row's title is read before the key is pressed, since the key closes the menu and its
    // levels are gone.
    if (!menus().levels().empty()) trashRow = menus().levels().front()->deleteRow();
    const bool counted = run.rootRowTitle(trashRow) == std::optional<QString>(QStringLiteral("Move to Trash (2)"));
    const bool bothUsed = !run.pressDelete(Qt::NoModifier) && run.openLevels() == 0;
    const bool both = waitRunningEvents([&] { return run.isInTrash("k4") && run.isInTrash("k5"); });
    check("menu keys: with two picked, ⌫ runs Move to Trash (2): both go", counted && bothUsed && both);
}

// The grid has k6 selected while an unrelated menu is open, so a key that slipped past the menu
// would move k6 and show up.
void keysWithoutTrashRow(Run& run) {
    run.controller->focus(std::string("k6"), true);
    run.open(plainMenu());
    bool used = !run.pressDelete(Qt::NoModifier);
    if (used) used = !run.press(forwardDelete());
    const std::size_t levels = run.openLevels();
    menus().closeAll(false);
    // Something that must not happen can't be waited for, so a fixed pause gives a wrongly started
    // move time to reach the file.
    sleepFor(400);
    check("menu keys: a menu with no ⌫ row keeps ⌫ and ⌦ and stays open; the selected card stays",
          used && levels > 0 && !run.isInTrash("k6"));
}

void keysInMoveFlyout(Run& run) {
    run.openCardMenu("k7");
    // Bounds the search for the row: one Down for each entry at most, so a menu without "Move to
    // board" ends the loop, and the check on two levels then fails.
    const std::size_t passes = menus().levels().empty() ? 0 : menus().levels().front()->entries().size();
    for (std::size_t pass = 0; pass < passes; ++pass) {
        if (menus().levels().empty()) break;
        const MenuLevel& root = *menus().levels().front();
        const MenuItem* lit = root.lit() ? root.item(*root.lit()) : nullptr;
        // Once the row is lit the remaining passes do nothing, so the light stays on it.
        if (lit && lit->title == QStringLiteral("Move to board")) continue;
        run.press(downArrow());
    }
    run.press(rightArrow());
    const bool twoOpen = run.openLevels() == 2;
    // The second level is looked at only when it exists. The check wants a flyout with a narrowing
    // part, which is what keeps ⌫ from running the outer menu's row.
    const bool narrows = twoOpen && menus().levels()[1]->narrowing() != nullptr;
    const bool used = !run.pressDelete(Qt::NoModifier) && run.openLevels() == 2;
    menus().closeAll(false);
    sleepFor(400);
    check("menu keys: in Move to board's flyout, ⌫ stays in the flyout and Move to Trash does not run",
          twoOpen && narrows && used && !run.isInTrash("k7"));

    run.openCardMenu("k7");
    run.pressDelete(Qt::AltModifier);
    // k7 must outlive this step as well, because the next one moves it.
    const std::size_t afterOption = run.openLevels();
    sleepFor(400);
    check("menu keys: ⌥⌫ closes the menu and moves nothing", afterOption == 0 && !run.isInTrash("k7"));

    run.openCardMenu("k7");
    // Here the key must go on, unlike a plain ⌫: the menu closes without using it, and the grid
    // behind makes the move. The press stands first, so the levels are counted after it.
    const bool reached = run.pressDelete(Qt::ControlModifier) && run.openLevels() == 0;
    const bool k7 = waitRunningEvents([&] { return run.isInTrash("k7"); });
    check("menu keys: ⌘⌫ closes the menu and moves the card to Trash", reached && k7);

    // No part selects k8 or opens its menu, so finding it in the Trash would mean that a move took
    // more than its own card.
    check("menu keys: the card no key reached stays", !run.isInTrash("k8"));
}

void keysInMadeUpMenus(Run& run) {
    run.open(colourMenu(run.flag));
    run.press(downArrow());
    run.press(rightArrow());
    const bool twoOpen = run.openLevels() == 2;
    // The key is pressed in the flyout but must close both levels, as the row it runs belongs to
    // the outer one.
    const bool used = !run.pressDelete(Qt::NoModifier) && run.openLevels() == 0;
    const bool ran = waitRunningEvents([&] { return run.flag->value; });
    check("menu keys: ⌫ in a flyout runs the Delete row of the card it opened from", twoOpen && used && ran);

    // The check before this one raised the flag; left up, it would look as if the greyed-out row
    // had run.
    run.flag->value = false;
    run.open(greyedMenu(run.flag));
    const bool kept = !run.pressDelete(Qt::NoModifier) && run.openLevels() > 0;
    menus().closeAll(false);
    sleepFor(100);
    check("menu keys: a greyed-out ⌫ row runs nothing", kept && !run.flag->value);
}

} // namespace

// Builds a library, a model, a grid and a window, in that order, and hands them to the four parts,
// which use the cards in turn and so can't be reordered freely.
void menuKeys() {
    Run run(makeTempLibrary("menukeys"));
    try {
        LibraryStore(run.folder_).save(Manifest::parse(fixtureText()), false);
    } catch (const std::exception&) {
        // an unwritten library shows up as the failed first check
    }
    for (int n = 1; n <= 8; ++n) run.ids.push_back("k" + std::to_string(n));

    // The settings live in the throw-away folder, so the run leaves the person's own alone.
    run.model = std::make_unique<AppModel>(Prefs::open(run.folder_ / "prefs.json"));
    run.model->switchLibrary(
        KnownLibrary{"Test", KnownLibrary::standardised(run.folder_), std::string(KnownLibrary::kOverrideChannel)});
    // The result isn't looked at here: a reading that never came is caught by the condition below.
    waitRunningEvents([&] { return run.model->reading().has_value(); });

    run.controller = std::make_unique<GridController>();
    run.controller->attach(run.model.get());
    run.controller->refresh(false);

    const auto& reading = run.model->reading();
    // All later checks count on exactly these cards and this board, so anything else ends the
    // group with one failure. `reading` is tested before it is used.
    if (run.controller->items.size() != 8 || run.model->folders() != std::vector<std::string>{"Posters"} || !reading ||
        reading->anyWaitsForWords()) {
        check("menu keys: a library of eight links and a board in the grid", false);
        // The controller goes before the model it points to, and the folder last.
        run.controller.reset();
        run.model.reset();
        removeFolder(run.folder_);
        return;
    }

    // The test window: off every screen, see-through, deaf to the pointer, at the back; the grid
    // canvas inside it has the keyboard.
    run.window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                                        Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
    run.window->setAttribute(Qt::WA_ShowWithoutActivating);
    run.window->setWindowOpacity(0);
    run.window->setGeometry(-20000, -20000, 600, 400);
    auto* scroll = new QScrollArea(run.window.get());
    scroll->setWidgetResizable(false);
    auto* layout = new QVBoxLayout(run.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // The scroll area takes ownership in setWidget(); the controller gets a plain pointer.
    run.canvas = new GridCanvas(run.controller.get());
    scroll->setWidget(run.canvas);
    run.controller->canvas = run.canvas;
    run.window->show();
    // The window never becomes active, but Qt still remembers the child that asked for the focus,
    // and press() finds it through focusWidget().
    run.canvas->setFocus();

    keysOverGrid(run);
    keysWithoutTrashRow(run);
    keysInMoveFlyout(run);
    keysInMadeUpMenus(run);

    // The menus were opened over this window, so they close before it goes. The model goes after
    // the controller that points to it, and the folder only when nothing reads it any more.
    menus().closeAll(false);
    run.window->hide();
    run.controller.reset();
    run.window.reset();
    run.model.reset();
    removeFolder(run.folder_);
}

} // namespace roza::SelfTest
