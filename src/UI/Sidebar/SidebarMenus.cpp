/*
 * Builds the sidebar's menus and carries out what their entries ask for. An entry holds the state
 * through a QPointer and calls one of its action methods, which either starts a name edit or
 * changes the library. Changes to the library's own data go through editLibrary, which refuses a
 * read-only library and otherwise hands the operation to the model, with a callback for when it
 * lands. Deleting asks a question first, and the library is fixed at that moment, so a late answer
 * or an Undo still acts on the library that was asked about.
 */
#include "UI/Sidebar/SidebarState.h"

#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuWatch.h"
#include "kit/Toasts.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "UI/Drag/WindowDrop.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Sidebar/BoardFacePicker.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <set>

namespace roza {

namespace {

// The title is read as UTF-8, so plain literals with accents or other non-ASCII letters work here.
MenuEntry row(const char* title, const IconDrawing& glyph, std::function<void()> action) {
    MenuItem item(QString::fromUtf8(title), std::move(action));
    item.icon = glyph;
    return MenuEntry(std::move(item));
}

// A board's colour or face as the current reading stores it; none without a reading or a value.
std::optional<std::string> stored(const AppModel& model, bool colours, const std::string& board) {
    // Both "no reading" and "nothing stored for this board" come back as none. The menu turns that
    // into a colour and face to show, while deleteBoard keeps it as it is, so that a restore is
    // handed none rather than an invented value.
    const auto& reading = model.reading();
    if (!reading) return std::nullopt;
    const TextMap& table = colours ? reading->manifest().folderColors : reading->manifest().folderIcons;
    const auto found = table.find(board);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The board face picker inside the Icon row's flyout: a live widget, 28-point cells 4 apart.
class FacePickerView : public MenuView {
public:
    // The strings and both callbacks are kept as members because makeWidget is const and passes
    // them on by copy, so the view can build its widget more than once.
    FacePickerView(std::string colour, std::string face, BoardFacePicker::Pick pickColour,
                   BoardFacePicker::Pick pickFace)
        : colour_(std::move(colour)), face_(std::move(face)), pickColour_(std::move(pickColour)),
          pickFace_(std::move(pickFace)) {}
    QSizeF idealSize() const override { return BoardFacePicker::idealSize(kCell, kGap); }
    // Nothing is painted here: the widget from makeWidget draws the picker itself.
    void paint(QPainter&, const QRectF&) const override {}
    QWidget* makeWidget(QWidget* parent) const override {
        return new BoardFacePicker(colour_, face_, pickColour_, pickFace_, kCell, kGap, parent);
    }

private:
    // idealSize and makeWidget both use these two values; if they differed, the room the menu
    // reserves would no longer match the grid the widget lays out.
    static constexpr double kCell = 28;
    static constexpr double kGap = 4;
    std::string colour_, face_;
    BoardFacePicker::Pick pickColour_, pickFace_;
};

// The board's face before the Icon row's title, in the board's colour.
class FaceView : public MenuView {
public:
    // Keeps references, not copies: the drawing and the colour passed in must outlive the view,
    // which the menu entry holds through a shared pointer.
    FaceView(const IconDrawing& face, const ColourToken& colour) : face_(face), colour_(colour) {}
    QSizeF idealSize() const override { return {20, 20}; }
    void paint(QPainter& painter, const QRectF& box) const override {
        // The face keeps its 20-point size and sits in the middle of whatever box it gets. A box
        // 30 wide and 24 high at the origin has its centre at (15, 12), so the square runs from
        // (5, 2) to (25, 22).
        const QRectF square(box.center().x() - 10, box.center().y() - 10, 20, 20);
        Icon{face_, 20, true}.paint(painter, square, colour_.color());
    }

private:
    const IconDrawing& face_;
    const ColourToken& colour_;
};

// The parent for questions: the main window when there is one, otherwise the host window Dialogs
// supplies. It is looked up when the question is asked, not when the handlers below are set up.
QWidget* askingWindow() {
    if (QWidget* window = MainWindowSlot::window()) return window;
    return Dialogs::hostWindow();
}

// Turns a Qt rectangle into the plain type the placement rules take, which know nothing of Qt.
SidebarRules::MenuBox box(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

// Leaves a board or tag route that the edit takes away: to All at once, not waiting for the edit.
void leaveRoute(AppModel& model, const Route& gone) {
    // Moves only when the route is exactly the one that goes away; someone who has gone elsewhere
    // in the meantime stays there.
    if (model.route() == gone) SidebarState::navigate(model, Route());
}

} // namespace

// Held in a variable, so the question can be replaced by another handler. The answer has three
// values: none means the deletion is called off, true deletes the board and sends its pictures to
// Trash, and false deletes the board without that.
std::function<void(const std::string&, int, std::function<void(std::optional<bool>)>)> SidebarState::askDeleteBoard =
    [](const std::string& board, int items, std::function<void(std::optional<bool>)> answer) {
        Dialogs::deleteBoard(board, items, askingWindow(), std::move(answer));
    };
// The plain yes-or-no counterpart, replaceable in the same way; deleteTag acts only on true.
std::function<void(const Dialogs::ConfirmQuestion&, std::function<void(bool)>)> SidebarState::askConfirm =
    [](const Dialogs::ConfirmQuestion& question, std::function<void(bool)> answer) {
        Dialogs::confirm(question, askingWindow(), std::move(answer));
    };

// One set of hooks shared by the whole program, built on first use. Each hook may be empty, so
// callers test it before calling.
SidebarState::BoardImportHooks& SidebarState::boardImport() {
    static BoardImportHooks hooks;
    return hooks;
}

// --- the edit steps ------------------------------------------------------------------------------------

void SidebarState::editLibrary(AppModel& model, std::function<void(const LibraryStore&)> operation,
                               std::function<void()> onLanded, std::string failText) {
    // Without an open library the request is dropped silently: neither the operation nor onLanded
    // runs. The other overload takes the library explicitly, for edits that must not follow a
    // switch to another one.
    if (!model.library()) return;
    editLibrary(model, *model.library(), std::move(operation), std::move(onLanded), std::move(failText));
}

void SidebarState::editLibrary(AppModel& model, const KnownLibrary& library,
                               std::function<void(const LibraryStore&)> operation, std::function<void()> onLanded,
                               std::string failText) {
    // The check is on the library passed in, not on the one that is open. When it fails, only the
    // read-only notice is set; failText is not used and onLanded is not called.
    if (!canWriteLibrary(library, Channel::current().id)) {
        model.setLastError(std::string(kReadOnlyNotice));
        return;
    }
    // The operation is moved into the closure because it runs from the model's write, where it is
    // given the store to work on. It should therefore capture values, not references to the
    // caller's locals.
    model.writeLibrary(library, std::move(failText), std::move(onLanded), {},
                       [operation = std::move(operation)](const LibraryStore& store) {
                           // The guard for this library's root is taken before the operation and
                           // held until it returns, so the whole operation runs inside it.
                           LibraryLine::Guard line(store.root);
                           operation(store);
                       });
}

// --- the lists -----------------------------------------------------------------------------------------

std::vector<MenuEntry> SidebarState::addMenu() {
    // The entries may be chosen after the sidebar state is gone. The QPointer turns null then, and
    // the action does nothing.
    QPointer<SidebarState> self(this);
    // Read once, while the list is built, and used only for the entry's title. The action toggles
    // whatever the state is when it is chosen.
    const bool collapsed = model_ && model_->sidebarCollapsed();
    return {
        row("New board", IconDrawing::folderNew(),
            [self] {
                if (self) self->startNewBoard();
            }),
        row("From Pinterest, Are.na or Cosmos", IconDrawing::globe(),
            [] {
                if (boardImport().openURLDialog) boardImport().openURLDialog();
            }),
        row("New tag", IconDrawing::tagNew(),
            [self] {
                if (self) self->startNewTag();
            }),
        MenuEntry::separator(),
        row(collapsed ? "Show sidebar" : "Collapse sidebar", IconDrawing::sidebarLeft(),
            [self] {
                if (self && self->model_) toggleSidebar(*self->model_);
            }),
    };
}

// The shorter list for adding a board: the same import entry as in addMenu, without the tag and
// sidebar entries.
std::vector<MenuEntry> SidebarState::addBoardMenu() {
    QPointer<SidebarState> self(this);
    return {
        row("Empty board", IconDrawing::folderNew(),
            [self] {
                // Opens the new-board name field directly through setEditing, whereas the entry in
                // addMenu goes through startNewBoard.
                if (self) self->setEditing(SidebarEditing::of(SidebarEditing::Case::newBoard));
            }),
        row("From Pinterest, Are.na or Cosmos", IconDrawing::globe(),
            [] {
                if (boardImport().openURLDialog) boardImport().openURLDialog();
            }),
    };
}

// The board's name is copied into each action, so an entry keeps pointing at the board it was
// opened for. Without a model the list is empty.
std::vector<MenuEntry> SidebarState::boardMenu(const std::string& board) {
    if (!model_) return {};
    AppModel& model = *model_;
    QPointer<SidebarState> self(this);
    std::vector<MenuEntry> entries;
    entries.push_back(row("Rename", IconDrawing::pencil(), [self, board] {
        if (self) self->startRename(board, RenameKind::board);
    }));

    MenuEntry exporting = row("Export", IconDrawing::export_(), [board] { ExportFlow::exportBoard(board); });
    const auto& counts = model.counts().boards;
    const auto count = counts.find(board);
    // A board that is missing from the counts is treated like one with a count of 0: Export is
    // shown but disabled. From a count of 1 it is enabled.
    exporting.item()->isEnabled = count != counts.end() && count->second >= 1;
    entries.push_back(std::move(exporting));

    // Refresh is offered when at least one import job for this board has a status other than
    // "removed". A board with one removed job and one other job still gets it; a board with only
    // removed jobs does not.
    bool imported = false;
    if (const auto& reading = model.reading())
        imported = std::any_of(reading->manifest().boardImports.begin(), reading->manifest().boardImports.end(),
                               [&](const auto& job) { return job.board == board && job.status != "removed"; });
    if (imported)
        entries.push_back(row("Refresh", IconDrawing::recheck(), [self, board] {
            if (self) self->refreshBoard(board);
        }));

    // The stored values may be none; these two calls settle what is shown. The same colour and
    // face go to the row's leading picture and to the picker, so both start out in agreement.
    const std::string colour = boardColorName(stored(model, true, board));
    const IconDrawing& face = boardFace(stored(model, false, board));
    MenuItem icon(QStringLiteral("Icon"));
    icon.leading = std::make_shared<FaceView>(face, boardColor(colour));
    // The entry's key contains the board's name, so the pickers of two boards are not taken for
    // the same entry.
    icon.children.push_back(MenuEntry::custom(QString::fromStdString("board-face-picker-" + board),
                                              std::make_shared<FacePickerView>(
                                                  colour, face.name,
                                                  [self, board](const std::string& picked) {
                                                      if (self) self->pickBoardColor(picked, board);
                                                  },
                                                  [self, board](const std::string& picked) {
                                                      if (self) self->pickBoardFace(picked, board);
                                                  })));
    entries.push_back(MenuEntry(std::move(icon)));
    entries.push_back(MenuEntry::separator());

    MenuEntry remove = row("Delete board", IconDrawing::trash(), [self, board] {
        if (self) self->deleteBoard(board);
    });
    // The role is set on the finished entry because row() only fills in title, icon and action.
    remove.item()->role = MenuItem::Role::destructive;
    entries.push_back(std::move(remove));
    return entries;
}

std::vector<MenuEntry> SidebarState::tagMenu(const std::string& tag) {
    if (!model_) return {};
    // Counted when the menu is built and carried along to the question deleteTag asks. A tag that
    // no item carries counts as 0 and can still be renamed or deleted.
    const auto counts = tagCounts(model_->items());
    const auto found = counts.find(tag);
    const std::size_t count = found == counts.end() ? 0 : found->second;
    QPointer<SidebarState> self(this);
    MenuEntry remove = row("Delete tag", IconDrawing::trash(), [self, tag, count] {
        if (self) self->deleteTag(tag, count);
    });
    remove.item()->role = MenuItem::Role::destructive;
    std::vector<MenuEntry> entries;
    entries.push_back(row("Rename", IconDrawing::pencil(), [self, tag] {
        if (self) self->startRename(tag, RenameKind::tag);
    }));
    entries.push_back(MenuEntry::separator());
    entries.push_back(std::move(remove));
    return entries;
}

// Needs no model to build its list: ungroup checks for one itself, and renaming only starts an
// edit.
std::vector<MenuEntry> SidebarState::groupMenu(const std::string& group) {
    QPointer<SidebarState> self(this);
    return {
        row("Rename", IconDrawing::pencil(),
            [self, group] {
                if (self) self->startRename(group, RenameKind::group);
            }),
        row("Ungroup", IconDrawing::folder(),
            [self, group] {
                if (self) self->ungroup(group);
            }),
    };
}

// --- opening -------------------------------------------------------------------------------------------

void SidebarState::openMenu(std::vector<MenuEntry> entries, bool preferBelow, MenuFlag flag, const QRectF& anchor) {
    // The main window is preferred; the active window stands in when there is none. The anchor is
    // converted relative to this window, and the menu's bounds are taken from it too.
    QWidget* window = MainWindowSlot::window();
    if (!window) window = QApplication::activeWindow();
    MenuController& menus = MenuController::shared();
    const QRectF control = MenuController::toMenu(window, anchor);
    // The click that just closed a menu on this very control closes it for good.
    if (const auto& last = menus.dismissed();
        last && menuJustClosedOn(box(control), FrameClock::now(), last->time, last->point.x(), last->point.y()))
        return;
    // The control and the bounds are copied into the placement callback, which runs with the
    // menu's size. The second value of the growth point is 1 for a menu that opens upwards and 0
    // for one that opens downwards.
    const QRectF bounds = MenuController::anchorFrame(window);
    menus.openPlaced(std::move(entries), window, bounds, 216, 300, [control, bounds, preferBelow](QSizeF size) {
        const MenuPlacement placed = placeMenu(box(control), box(bounds), size.width(), size.height(), preferBelow);
        const MenuBox& f = placed.frame;
        return MenuGeometry::Placed{QRectF(f.x, f.y, f.width, f.height), QPointF(placed.growX, placed.upward ? 1 : 0)};
    });
    // The flag may be set only when a menu is really open. Otherwise there would be no menu to
    // watch, and the flag would stay on.
    if (!menus.isOpen()) return;
    const bool adding = flag == MenuFlag::addMenuOpen;
    if (adding)
        setAddMenuOpen(true);
    else
        setLibraryMenuOpen(true);
    QPointer<SidebarState> self(this);
    // The watch clears the same flag that was set above, which is why the choice is captured as a
    // value. The first level is read only after the isOpen check.
    MenuWatch::shared().watch(
        menus.levels().front(),
        adding ? QStringLiteral("sidebar.addMenuOpen") : QStringLiteral("sidebar.libraryMenuOpen"), [self, adding] {
            if (!self) return;
            if (adding)
                self->setAddMenuOpen(false);
            else
                self->setLibraryMenuOpen(false);
        });
}

// --- the actions ---------------------------------------------------------------------------------------

void SidebarState::startRename(const std::string& name, RenameKind kind) {
    using E = SidebarEditing::Case;
    // Renaming only puts the matching name field in place; nothing is written to the library here.
    const E edit = kind == RenameKind::board ? E::renameBoard : kind == RenameKind::tag ? E::renameTag : E::renameGroup;
    setEditing(SidebarEditing::of(edit, name));
}

void SidebarState::startNewTag() {
    // The tags are opened before the edit is set, so that the list is already unfolded when the
    // new tag's field is asked for.
    setTagsOpen(true);
    setEditing(SidebarEditing::of(SidebarEditing::Case::newTag));
}

// The import hook does the work here, not editLibrary, so this method has to check for write
// access itself. A read-only library gives the notice; a missing library or an unset hook ends
// quietly.
void SidebarState::refreshBoard(const std::string& board) {
    if (!model_) return;
    if (!model_->canWriteLibrary()) {
        model_->setLastError(std::string(kReadOnlyNotice));
        return;
    }
    if (!model_->library() || !boardImport().refreshBoard) return;
    boardImport().refreshBoard(board, model_->library()->path);
}

// The picked value comes first and the board second, the other way round from the store's call
// below. Both are strings, so a swap would compile without complaint. The toast is the landing
// callback and so waits for the write.
void SidebarState::pickBoardColor(const std::string& colour, const std::string& board) {
    if (!model_) return;
    editLibrary(
        *model_, [board, colour](const LibraryStore& store) { store.setBoardColor(board, colour); },
        [] { Toasts::shared().show("Colour updated", Toasts::Tone::success, std::nullopt, 2); },
        "Couldn't change the colour");
}

void SidebarState::pickBoardFace(const std::string& face, const std::string& board) {
    if (!model_) return;
    editLibrary(
        *model_, [board, face](const LibraryStore& store) { store.setBoardIcon(board, face); },
        [] { Toasts::shared().show("Icon updated", Toasts::Tone::success, std::nullopt, 2); },
        "Couldn't change the icon");
}

// Everything Undo needs is collected before the question is asked, because the colour, face, place
// and pictures of the board can't be read from the library once it is deleted. The record then
// travels by value through the answer, the landing callback and the toast.
void SidebarState::deleteBoard(const std::string& board) {
    if (!model_) return;
    AppModel& model = *model_;
    if (!model.canWriteLibrary()) {
        model.setLastError(std::string(kReadOnlyNotice));
        return;
    }
    if (!model.library()) return;
    DeletedBoard record;
    // The board asked about is this library's: the answer and the toast's Undo act here.
    record.library = *model.library();
    record.name = board;
    // Without a reading the colour, face and place keep their initial values; the pictures are
    // still collected from the model's items.
    if (const auto& reading = model.reading()) {
        record.colour = stored(model, true, board);
        record.face = stored(model, false, board);
        record.place = LibraryStore::placeOfBoard(board, reading->manifest());
    }
    // Items already deleted are left out, so Undo doesn't bring them back with the board. With
    // three pictures on the board, one of them deleted, the record holds two ids and the question
    // is asked with 2.
    for (const LibraryItem& item : model.items())
        if (!item.deleted && item.folder == board) record.itemIds.push_back(item.id);
    // The two pointers have different jobs: the model is required for the deletion, the state only
    // for the toast. If the state is gone but the model lives, the board is still deleted, without
    // an announcement.
    QPointer<SidebarState> self(this);
    QPointer<AppModel> weakModel(&model);
    askDeleteBoard(
        board, static_cast<int>(record.itemIds.size()), [self, weakModel, record](std::optional<bool> trash) {
            // This tests whether there is an answer, not whether it is true: an answer of false
            // goes on and deletes the board without sending pictures to Trash.
            if (!trash || !weakModel) return;
            AppModel& asked = *weakModel;
            const bool toTrash = *trash;
            // The canvas and the route belong to the open library. If another one has been opened
            // since the question, both are left alone, even if it has a board of the same name.
            // The canvas is settled before the deletion is handed over.
            const bool shown = asked.isOpen(record.library);
            if (shown) asked.settleBoardCanvas(record.name);
            editLibrary(
                asked, record.library,
                [name = record.name, toTrash](const LibraryStore& store) { store.deleteBoard(true, name, toTrash); },
                [self, record, toTrash] {
                    if (self) self->announceBoardDeleted(record, toTrash);
                },
                "Couldn't delete that board");
            if (shown) leaveRoute(asked, Route::board(record.name));
        });
}

void SidebarState::announceBoardDeleted(const DeletedBoard& record, bool toTrash) {
    // An empty board has nothing to put in Trash, so the toast says just "Board deleted" even when
    // Trash was chosen.
    const bool inTrash = toTrash && !record.itemIds.empty();
    QPointer<SidebarState> self(this);
    Toasts::shared().show(inTrash ? "Board deleted, pictures in Trash" : "Board deleted", Toasts::Tone::quiet,
                          std::string("Undo"), 8, [self, record] {
                              if (self) self->restoreBoard(record);
                          });
}

// Writes to the library in the record, which need not be the open one, and passes through
// editLibrary's write check again. A name that is blank after trimming ends it before anything is
// written.
void SidebarState::restoreBoard(const DeletedBoard& record) {
    if (!model_) return;
    const std::string name = trimmedName(record.name).value_or("");
    if (name.empty()) return;
    editLibrary(
        *model_, record.library,
        [name, record](const LibraryStore& store) {
            store.restoreBoard(name, record.place, record.colour, record.face, record.itemIds);
        },
        [] { Toasts::shared().show("Board is back", Toasts::Tone::success, std::nullopt, 2); },
        "Couldn't restore the board");
}

// The count serves only the wording of the question; the deletion itself goes by the tag's name.
void SidebarState::deleteTag(const std::string& tag, std::size_t count) {
    if (!model_) return;
    AppModel& model = *model_;
    if (!model.canWriteLibrary()) {
        model.setLastError(std::string(kReadOnlyNotice));
        return;
    }
    Dialogs::ConfirmQuestion question;
    question.title = "Delete “" + tag + "”?";
    question.message = tagDeleteMessage(count);
    question.confirm = "Delete tag";
    question.cancel = "Cancel";
    question.destructive = true;
    // Must come before the question: the closure below copies the library out of this value.
    if (!model.library()) return;
    QPointer<AppModel> weakModel(&model);
    // The tag asked about is this library's, whichever is open at the answer.
    askConfirm(question, [weakModel, tag, library = *model.library()](bool confirmed) {
        if (!confirmed || !weakModel) return;
        AppModel& asked = *weakModel;
        // The first argument tells tags (false) from boards (true) in the store's shared delete
        // call. The last one is the choice to use Trash, which is false for a tag.
        editLibrary(
            asked, library, [tag](const LibraryStore& store) { store.deleteBoard(false, tag, false); },
            [] { Toasts::shared().show("Tag deleted", Toasts::Tone::success, std::nullopt, 2); },
            "Couldn't delete that tag");
        // The view is left as soon as the deletion is handed over, and only if the asked library
        // is still the open one.
        if (asked.isOpen(library)) leaveRoute(asked, Route::tag(tag));
    });
}

// The empty landing callback means that success shows no toast; only the failure text is supplied.
void SidebarState::ungroup(const std::string& group) {
    if (!model_) return;
    editLibrary(
        *model_, [group](const LibraryStore& store) { store.deleteGroup(group); }, {}, "Couldn't ungroup");
}

// --- drops onto board rows -------------------------------------------------------------------------------

void SidebarState::moveItems(const std::vector<std::string>& ids, const std::string& board) {
    // An empty list ends here, so no write is started and no toast claims a move.
    if (!model_ || ids.empty()) return;
    // Two names are in use: the stored folder receives the board as passed in, while the toast
    // gets the name prepared for display. The patch carries only the folder, and the one patch is
    // applied to the whole set of ids.
    const std::string shown = WindowDrop::shownBoardName(board);
    std::set<std::string> moved(ids.begin(), ids.end());
    QPointer<SidebarState> self(this);
    editLibrary(
        *model_,
        [moved = std::move(moved), board](const LibraryStore& store) {
            JSONObject patch;
            patch.set("folder", JSONValue::string(board));
            store.updateItems(moved, JSONValue::object(std::move(patch)));
        },
        [self, count = ids.size(), shown] {
            if (self) self->announceMoved(count, shown);
        },
        "Couldn't move those items");
}

void SidebarState::announceMoved(std::size_t count, const std::string& shownBoard) {
    Toasts::shared().show(movedMessage(count, shownBoard), Toasts::Tone::success, std::nullopt, 2);
}

void SidebarState::moveBoard(const std::string& moved, const std::string& target, bool after) {
    if (!model_) return;
    // The new order is worked out from the present folders before any write. None means there is
    // nothing to change; otherwise the complete list is handed to the store, not just the one
    // move.
    auto order = movedBoards(model_->folders(), moved, target, after);
    if (!order) return;
    editLibrary(
        *model_, [order = std::move(*order)](const LibraryStore& store) { store.reorderBoards(order); }, {},
        "Couldn't move that board");
}

} // namespace roza
