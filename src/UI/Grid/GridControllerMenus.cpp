// The grid's two context menus (a card's and the empty area's) and the move-to-board flyout that
// both share with the selection bar. The menus only describe rows; every row's action calls the
// controller's item actions or the window model.

#include "UI/Grid/GridController.h"

#include "kit/design/IconDrawing.h"
#include "kit/menu/MenuGeometry.h"
#include "library/TypeToPick.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Grid/plain/GridLayout.h"
#include "UI/Screens/Screens.h"

#include <QPointer>

namespace roza {

namespace {

// Copies the icon out of the lookup by name. A name that finds nothing gives no icon, so the row
// still appears with its title alone.
std::optional<IconDrawing> glyph(std::string_view name) {
    if (const IconDrawing* found = IconDrawing::byName(name)) return *found;
    return std::nullopt;
}

// An empty icon name skips the lookup and leaves the item's icon as MenuItem made it.
MenuItem row(QString title, std::string_view icon, std::function<void()> action) {
    MenuItem item(std::move(title), std::move(action));
    if (!icon.empty()) item.icon = glyph(icon);
    return item;
}

// Puts a count inside a title: counted("Move ", 3, " to board") gives "Move 3 to board".
// QString::number adds no digit grouping, so 1200 stays "1200". Both text parts are read as UTF-8.
QString counted(const char* before, std::size_t n, const char* after = "") {
    return QString::fromUtf8(before) + QString::number(qulonglong(n)) + QString::fromUtf8(after);
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The board an item is on: none for a stored board of empty text, which is on no board, as Unsorted
// and the sidebar count it.
std::optional<std::string> boardOf(const std::optional<LibraryItem>& item) {
    if (!item || !item->folder || item->folder->empty()) return std::nullopt;
    return item->folder;
}

} // namespace

// Builds the rows for a right-click on one card. The result is empty when the model is gone or
// when no item has this id. Outside a multiple pick it also moves the focus to the card, so
// building the menu changes the controller's state.
std::vector<MenuEntry> GridController::cardMenu(const std::string& id) {
    AppModel* m = model.data();
    if (!m) return {};
    const std::optional<LibraryItem> shown = item(id);
    if (!shown) return {};

    // The menu covers the whole pick only when the clicked card belongs to a pick of two or more.
    // With a, b and c picked, a click on b acts on all three, while a click on d acts on d alone.
    // A pick of just one card takes the single-card path.
    const bool forPicks = m->selection().size() > 1 && m->selection().count(id) > 0;
    std::vector<std::string> targets;
    if (forPicks) {
        targets = targetIds();
    } else {
        focus(id, true);
        targets = {id};
    }
    const std::size_t n = targets.size();
    // The menu may outlive the controller. A QPointer turns null when its object is destroyed, so
    // the rows can test it before calling.
    QPointer<GridController> self(this);
    // A row's action on the targets, skipped once the controller is gone.
    auto onTargets = [self, targets](void (GridController::*act)(const std::vector<std::string>&)) {
        return std::function<void()>([self, targets, act] {
            if (self) (self.data()->*act)(targets);
        });
    };

    std::vector<MenuEntry> entries;
    // The trash offers only these two rows. The early return keeps the save, move, tag and trash
    // rows below from ever showing there.
    if (route.kind() == Route::Case::trash) {
        MenuItem restore(QStringLiteral("Restore"), onTargets(&GridController::restore));
        restore.icon = IconDrawing::restore();
        MenuItem gone =
            row(QStringLiteral("Delete forever"), "trash", onTargets(&GridController::confirmDeleteForever));
        gone.role = MenuItem::Role::destructive;
        entries.emplace_back(std::move(restore));
        entries.emplace_back(std::move(gone));
        return entries;
    }

    if (forPicks) {
        entries.emplace_back(row(counted("Save (", n, ")"), "saved", [self, targets] {
            if (self) self->save(targets, false);
        }));
        MenuItem copy = row(counted("Copy (", n, ")"), "copy", onTargets(&GridController::copy));
        copy.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+C"));
        entries.emplace_back(std::move(copy));
        MenuItem layout = row(counted("Copy as layout (", n, ")"), "copy", [] {});
        layout.isEnabled = false;
        entries.emplace_back(std::move(layout));
        // Exporting needs no controller, so this action captures only the ids and has no pointer
        // to test.
        entries.emplace_back(
            row(counted("Export (", n, ")"), "export", [targets] { ExportFlow::exportItems(targets); }));
    } else {
        entries.emplace_back(row(QStringLiteral("Open"), "open", [self, id] {
            if (self) self->open(id);
        }));
        // Read once for both the title and the value handed to toggleSaved, so the two agree even
        // if the item changes while the menu is open.
        const bool wasSaved = shown->starred;
        entries.emplace_back(
            row(wasSaved ? QStringLiteral("Unsave") : QStringLiteral("Save"), "saved", [self, id, wasSaved] {
                if (self) self->toggleSaved(wasSaved, id);
            }));
        MenuItem copy = row(QStringLiteral("Copy"), "copy", onTargets(&GridController::copy));
        copy.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+C"));
        entries.emplace_back(std::move(copy));
        entries.emplace_back(row(QStringLiteral("Export"), "export", [targets] { ExportFlow::exportItems(targets); }));
        // Matched against the exact kind text, so an item of another kind gets no such row.
        if (shown->kind == "image" || shown->kind == "video")
            entries.emplace_back(row(QStringLiteral("More like this"), "image", [self, id] {
                if (self) self->moreLikeThis(id);
            }));
    }
    entries.push_back(MenuEntry::separator());

    // Without boards the move row is left out altogether, rather than shown with an empty flyout.
    if (!m->folders().empty()) {
        // The parent row needs no action of its own, because the choices inside the flyout do the
        // moving.
        MenuItem parent =
            row(forPicks ? counted("Move ", n, " to board") : QStringLiteral("Move to board"), "folder", [] {});
        // Several cards may stand on different boards, so for a pick no board is ticked and "No
        // board" is always offered. A single card on "Logos" gets "Logos" ticked and "No board"
        // added. A single card on no board gets neither.
        const std::optional<std::string> current = forPicks ? std::nullopt : boardOf(shown);
        entries.emplace_back(moveMenu(std::move(parent), targets, current, forPicks || current.has_value()));
    }
    entries.emplace_back(row(forPicks ? counted("Add tag to ", n) : QStringLiteral("Add tag"), "tag-new",
                             onTargets(&GridController::addTag)));
    entries.push_back(MenuEntry::separator());

    MenuItem trash = row(forPicks ? counted("Move to Trash (", n, ")") : QStringLiteral("Move to Trash"), "trash",
                         onTargets(&GridController::moveToTrash));
    trash.shortcut = MenuGeometry::deleteShortcut();
    trash.role = MenuItem::Role::destructive;
    entries.emplace_back(std::move(trash));
    return entries;
}

// Builds the rows for a right-click on the empty area. Ticks and enabled states are taken from the
// model now, while the actions look at the model again when they are clicked.
std::vector<MenuEntry> GridController::backgroundMenu() {
    AppModel* m = model.data();
    if (!m) return {};
    QPointer<GridController> self(this);
    QPointer<AppModel> weakModel(m);
    const AppModel::GridArrangement arrangement = m->gridArrangement();
    const bool inTrash = route.kind() == Route::Case::trash;

    std::vector<MenuEntry> entries;
    entries.push_back(MenuEntry::heading(QStringLiteral("Fit")));
    // Fit is stored as one flag, so the two rows are the two values of `uniform`, and exactly one
    // of them is ticked.
    for (const GridFit fit : {GridFit::responsive, GridFit::fixed}) {
        const bool uniform = fit == GridFit::fixed;
        MenuItem choice(uniform ? QStringLiteral("Fixed") : QStringLiteral("Responsive"), [weakModel, uniform] {
            if (!weakModel) return;
            // setGridArrangement takes sort, fit and columns together. Reading the arrangement
            // again at the click keeps a sort or column count that changed after the menu was
            // built; only the fit is replaced.
            const AppModel::GridArrangement now = weakModel->gridArrangement();
            weakModel->setGridArrangement(now.sort, uniform, now.cols);
        });
        choice.isOn = arrangement.uniform == uniform;
        entries.emplace_back(std::move(choice));
    }
    entries.push_back(MenuEntry::separator());

    MenuItem sortBy(QStringLiteral("Sort by"));
    for (const GridSort sort : kLibrarySorts) {
        const std::string_view title = menuTitle(sort);
        // A string_view need not end in a zero byte, so its length is passed along with its data.
        MenuItem choice(QString::fromUtf8(title.data(), qsizetype(title.size())), [weakModel, sort] {
            if (!weakModel) return;
            // As with the fit rows, the other two values are read at the click and only the sort
            // is replaced.
            const AppModel::GridArrangement now = weakModel->gridArrangement();
            weakModel->setGridArrangement(sort, now.uniform, now.cols);
        });
        choice.isOn = arrangement.sort == sort;
        sortBy.children.emplace_back(std::move(choice));
    }
    entries.emplace_back(std::move(sortBy));
    entries.push_back(MenuEntry::separator());

    MenuItem all(QStringLiteral("Select all"), [self] {
        if (self) self->selectAll();
    });
    all.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+A"));
    all.isEnabled = !items.empty();
    entries.emplace_back(std::move(all));

    // The row exists only while the model has a board canvas. The action asks for the canvas
    // again, since it may have gone by the time of the click.
    if (m->boardCanvas())
        entries.emplace_back(MenuItem(QStringLiteral("View as Canvas"), [weakModel] {
            if (weakModel && weakModel->boardCanvas()) weakModel->boardCanvas()->setMode(BoardCanvas::Mode::canvas);
        }));

    if (!inTrash && !m->folders().empty()) {
        // No card was clicked here, so the targets come from the controller. With none the row
        // stays in view but disabled, with one its board is ticked, and with several the title
        // counts them and no board is ticked.
        const std::vector<std::string> targets = targetIds();
        if (targets.empty()) {
            MenuItem parent(QStringLiteral("Move to board"));
            parent.isEnabled = false;
            entries.emplace_back(std::move(parent));
        } else if (targets.size() == 1) {
            const std::optional<std::string> current = boardOf(item(targets.front()));
            entries.emplace_back(
                moveMenu(MenuItem(QStringLiteral("Move to board")), targets, current, current.has_value()));
        } else {
            entries.emplace_back(
                moveMenu(MenuItem(counted("Move ", targets.size(), " to board")), targets, std::nullopt, true));
        }
    }
    if (!inTrash) {
        // The model is used here only as a test that it still exists; the paste itself goes to the
        // import window.
        MenuItem paste(QStringLiteral("Paste"), [weakModel] {
            if (weakModel) BoardImportWindow::paste();
        });
        paste.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+V"));
        entries.emplace_back(std::move(paste));
        MenuItem add(QStringLiteral("Add"), [] { Command::perform(Command::importMedia); });
        add.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+O"));
        entries.emplace_back(std::move(add));
    }
    entries.push_back(MenuEntry::separator());

    // Flips the state found at the click, not the one the tick was drawn from. The tick is the
    // opposite of the stored flag, which says collapsed.
    MenuItem sidebar(QStringLiteral("Show sidebar"), [weakModel] {
        if (weakModel) weakModel->setSidebarCollapsed(!weakModel->sidebarCollapsed());
    });
    sidebar.isOn = !m->sidebarCollapsed();
    entries.emplace_back(std::move(sidebar));
    MenuItem inspector(QStringLiteral("Show inspector"), [] { Command::perform(Command::toggleInspector); });
    // The Ask AI rail stands in the inspector's place while it is open.
    const ChatScreenModel* chat = Screens::shared().chat();
    inspector.isOn = m->inspectorOpen() && !(chat && chat->open());
    entries.emplace_back(std::move(inspector));
    entries.push_back(MenuEntry::separator());

    entries.emplace_back(MenuItem(QStringLiteral("Refresh"), [weakModel] {
        if (weakModel) weakModel->reloadLibrary();
    }));
    return entries;
}

// Supplies what buildMoveMenu needs from the controller: the model's boards (none if the model is
// gone) and a move action with its own copy of the targets.
MenuItem GridController::moveMenu(MenuItem parent, const std::vector<std::string>& targets,
                                  const std::optional<std::string>& current, bool addNoBoard) {
    const std::vector<std::string> boards = model ? model->folders() : std::vector<std::string>{};
    QPointer<GridController> self(this);
    MoveAction move = [self, targets](const std::optional<std::string>& board) {
        if (self) self->moveToBoard(targets, board);
    };
    return buildMoveMenu(std::move(parent), boards, current, addNoBoard, std::move(move));
}

// Builds the whole flyout on a throwaway parent and keeps only its children. The search set up on
// the parent is dropped with it, so callers get the plain list, with nothing ticked and "No board"
// at the end.
std::vector<MenuEntry> GridController::moveChoices(const std::vector<std::string>& targets) {
    return moveMenu(MenuItem(QStringLiteral("Move to board")), targets, std::nullopt, true).children;
}

// Works only from its arguments, without reading the model or the controller. The parent comes in
// by value, is filled and is handed back, and the children it came with are replaced.
MenuItem GridController::buildMoveMenu(MenuItem parent, const std::vector<std::string>& boards,
                                       const std::optional<std::string>& current, bool addNoBoard, MoveAction move) {
    parent.children.clear();
    for (const auto& board : boards) {
        MenuItem choice(qt(board), [move, board] { move(board); });
        choice.isOn = current && *current == board;
        parent.children.emplace_back(std::move(choice));
    }
    // A move to no board is told apart from a move to a named one by passing nullopt, never an
    // empty name.
    if (addNoBoard) {
        parent.children.push_back(MenuEntry::separator());
        parent.children.emplace_back(MenuItem(QStringLiteral("No board"), [move] { move(std::nullopt); }));
    }
    auto narrowing = std::make_shared<MenuNarrowing>();
    narrowing->label = QStringLiteral("Search boards");
    narrowing->none = QStringLiteral("No matching boards");
    // Called with the typed text to give the rows that replace the list. It holds copies of the
    // boards and the current one, so a search runs over the same boards as the menu first showed.
    // `addNoBoard` is not passed on: while typing, TypeToPick decides whether that row appears.
    narrowing->rows = [boards, current, move](const QString& typed) {
        return moveMenuRows(typed, boards, current, move);
    };
    parent.narrowing = std::move(narrowing);
    return parent;
}

std::vector<MenuItem> GridController::moveMenuRows(const QString& typed, const std::vector<std::string>& boards,
                                                   const std::optional<std::string>& current, const MoveAction& move) {
    const TypeToPick::List list = TypeToPick::boardList(boards, current, typed.toStdString());
    std::vector<MenuItem> rows;
    rows.reserve(list.rows.size());
    for (const auto& listed : list.rows) {
        std::optional<std::string> board;
        // The row's kind decides, not its text. A "no board" row leaves `board` empty, so its
        // wording can't be taken for the name of a board.
        if (listed.kind != TypeToPick::Row::Kind::noBoard) board = listed.name;
        MenuItem choice(qt(listed.name), [move, board] { move(board); });
        choice.isOn = listed.isOn;
        rows.push_back(std::move(choice));
    }
    return rows;
}

} // namespace roza
