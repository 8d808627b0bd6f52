#pragma once

// The one model of the main window's sidebar: which inline name field is open, which boards are
// picked for grouping, which groups are folded, the tags flyout's texts, which sidebar menus are
// open, and the state of a board drag (its reorder line, drop target and watch). Its rules are the
// plain ones of SidebarRules, reached through it. It keeps no preference: every field starts at its
// default on each launch (whether the sidebar is collapsed is the window model's). Main thread only.

#include "kit/dialogs/Dialogs.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuEntry.h"
#include "library/BoardEdits.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza {

class ColourToken;
class LibraryStore;
struct IconDrawing;

class SidebarState : public QObject, public SidebarRules {
    Q_OBJECT
public:
    struct DropLine {
        std::string board;
        DropEdge edge = DropEdge::before;
        bool operator==(const DropLine&) const = default;
    };

    // Reads the snapshot switches (ROZA_ROUTE, ROZA_SIDEBAR_OPEN, ROZA_SNAPSHOT_NEWTAG) and starts
    // observing the command bus.
    explicit SidebarState(QObject* parent = nullptr);
    ~SidebarState() override;

    // The state last attached to a model (the library settings and the checks reach the sidebar here).
    static SidebarState* current();
    // Whether a mouse button is held; the checks put their own in place.
    static std::function<bool()> isMouseDown;

    // A turn counter the library switcher counts its openings in; this state never changes it.
    int openTurn = 0;

    const std::optional<SidebarEditing>& editing() const { return editing_; }
    void setEditing(std::optional<SidebarEditing> editing);
    const std::vector<std::string>& picked() const { return picked_; }
    void togglePicked(const std::string& board);
    const std::set<std::string>& folded() const { return folded_; }
    void toggleFolded(const std::string& group);
    bool tagsOpen() const { return tagsOpen_; }
    void setTagsOpen(bool open);
    const std::string& tagQuery() const { return tagQuery_; }
    void setTagQuery(std::string query);
    const std::string& newTagText() const { return newTagText_; }
    void setNewTagText(std::string text);
    bool addMenuOpen() const { return addMenuOpen_; }
    void setAddMenuOpen(bool open);
    bool libraryMenuOpen() const { return libraryMenuOpen_; }
    void setLibraryMenuOpen(bool open);
    const std::optional<std::string>& reordering() const { return reordering_; }
    void setReordering(std::optional<std::string> board);
    const std::optional<DropLine>& dropLine() const { return dropLine_; }
    void setDropLine(std::optional<DropLine> line);
    const std::optional<std::string>& dropOver() const { return dropOver_; }
    void setDropOver(std::optional<std::string> board);
    const std::optional<std::string>& pendingRoute() const { return pendingRoute_; }
    // While the tags flyout is open: the Tags row's frame in the window, which the flyout opens beside.
    const std::optional<QRectF>& tagsAnchor() const { return tagsAnchor_; }
    void setTagsAnchor(std::optional<QRectF> anchor);
    AppModel* model() const { return model_.data(); }

    // Attaches the window's model once; a route waiting from ROZA_ROUTE is applied then.
    void attach(AppModel& model);
    // The sidebar's share of the command bus: New Board, Group Boards and the sidebar toggle.
    void perform(Command command);
    // Opens the new board's field, opening a collapsed sidebar first.
    void startNewBoard();
    // Clears the drag state about half a second after the mouse is let go, unless a drop ends the
    // drag first. A second call while one watch runs does nothing.
    void watchDrag();
    void endDrag();
    bool watchingDrag() const { return dragWatch_.pending(); }
    // Ends the open field with its trimmed name (none: cancelled) and its dot's colour.
    void finish(std::optional<std::string> name, const std::string& colour);
    // Ends a field whose edit gave way to another that stays open (File › New Board over a rename):
    // what it typed is kept, as a click elsewhere keeps it; nothing when that edit is open again.
    void finishGivenWay(const SidebarEditing& ended, std::optional<std::string> name, const std::string& colour);
    // Closes the tags flyout, empties its texts and ends a new-tag edit.
    void closeTagsFlyout();

    // Goes to a route from the sidebar, clearing the search.
    static void navigate(AppModel& model, const Route& route);
    // Collapses or opens the sidebar.
    static void toggleSidebar(AppModel& model);
    // The colour token of a stored colour name, and the face of a stored glyph name.
    static const ColourToken& boardColor(const std::optional<std::string>& name);
    static const IconDrawing& boardFace(const std::optional<std::string>& glyph);

    // The sidebar's menus, built afresh each time one opens: the add menu (the column's background and
    // the boards list's blank area), the Add board row's menu, and the menus of a board row, a tag and
    // a group row. A board's and a tag's menu are empty without a model.
    std::vector<MenuEntry> addMenu();
    std::vector<MenuEntry> addBoardMenu();
    std::vector<MenuEntry> boardMenu(const std::string& board);
    std::vector<MenuEntry> tagMenu(const std::string& tag);
    std::vector<MenuEntry> groupMenu(const std::string& group);

    // The flags that say a menu opened with `openMenu` is on screen.
    enum class MenuFlag { addMenuOpen, libraryMenuOpen };
    // Opens a sidebar menu at its control (`anchor`, in the main window's coordinates): above or below
    // it by the room there, unless the click that just closed a menu was on this control. While the
    // menu is on screen the flag is set; only the latest menu opened under the flag clears it.
    void openMenu(std::vector<MenuEntry> entries, bool preferBelow, MenuFlag flag, const QRectF& anchor);

    // --- what the menus do ---------------------------------------------------------------------------
    enum class RenameKind { board, tag, group };
    void startRename(const std::string& name, RenameKind kind);
    // Opens the tags flyout with the new tag's field.
    void startNewTag();
    // Checks an imported board for new items.
    void refreshBoard(const std::string& board);
    // The face picker's two picks; each is saved at once and says so in a toast.
    void pickBoardColor(const std::string& colour, const std::string& board);
    void pickBoardFace(const std::string& face, const std::string& board);
    // What a deleted board's Undo puts back.
    struct DeletedBoard {
        KnownLibrary library; // where it was deleted, and where its Undo puts it back
        std::string name;
        std::vector<std::string> itemIds;
        std::optional<std::string> colour; // as stored
        std::optional<std::string> face;   // as stored
        std::optional<BoardPlace> place;
        bool operator==(const DeletedBoard&) const = default;
    };
    // Asks before deleting a board (and, ticked, moving its pictures to the Trash); its toast's Undo
    // puts it back.
    void deleteBoard(const std::string& board);
    void announceBoardDeleted(const DeletedBoard& record, bool toTrash);
    void restoreBoard(const DeletedBoard& record);
    // Asks before taking a tag off the library and its items.
    void deleteTag(const std::string& tag, std::size_t count);
    void ungroup(const std::string& group);

    // --- drops onto board rows -------------------------------------------------------------------------
    // The program's own items dropped on a board move onto it, with a toast.
    void moveItems(const std::vector<std::string>& ids, const std::string& board);
    void announceMoved(std::size_t count, const std::string& shownBoard);
    // A board dropped before or after another takes that place in the board list.
    void moveBoard(const std::string& moved, const std::string& target, bool after);

    // The steps of every library edit the sidebar makes: nothing without a library, the read-only
    // notice when it may not be written, else the write under the library line as the window, with
    // its success action and failure text.
    static void editLibrary(AppModel& model, std::function<void(const LibraryStore&)> operation,
                            std::function<void()> onLanded, std::string failText);
    // The same for `library`, taken when the question that leads to the edit was asked: its answer
    // or its toast's Undo writes there, whichever library is open when it comes.
    static void editLibrary(AppModel& model, const KnownLibrary& library,
                            std::function<void(const LibraryStore&)> operation, std::function<void()> onLanded,
                            std::string failText);

    // What the board import gives the sidebar: its address dialog, and checking an imported board of
    // the library folder for new items. Unset, the rows that call them do nothing.
    struct BoardImportHooks {
        std::function<void()> openURLDialog;
        // A board address typed as a new board's name: offered for naming and importing.
        std::function<void(const std::string& address)> startOffer;
        std::function<void(const std::string& board, const std::filesystem::path& library)> refreshBoard;
    };
    static BoardImportHooks& boardImport();
    // The questions the menus ask, in the main window; checks put their own answers in place.
    static std::function<void(const std::string& board, int items, std::function<void(std::optional<bool>)>)>
        askDeleteBoard;
    static std::function<void(const Dialogs::ConfirmQuestion&, std::function<void(bool)>)> askConfirm;

signals:
    void changed();
    // Only the drop target or the landing line changed (set on every update of a drag, so the rows
    // take it without being built again).
    void dropChanged();

private:
    // Carries out what an ended field asked: the rename, the new board, tag or group, written to the
    // library the field began in (none: the one open now).
    void apply(const SidebarEditing& ended, const std::string& name, const std::string& colour,
               const std::optional<KnownLibrary>& began);
    void dragProbe(int ups);
    template <class T> void assign(T& field, T value);

    std::optional<SidebarEditing> editing_;
    // The library open when the field began: a switch from Settings while it is open leaves its edit
    // there (none: the library open when it ends).
    std::optional<KnownLibrary> editingIn_;
    std::vector<std::string> picked_;
    std::set<std::string> folded_;
    bool tagsOpen_ = false;
    std::string tagQuery_;
    std::string newTagText_;
    bool addMenuOpen_ = false;
    bool libraryMenuOpen_ = false;
    std::optional<std::string> reordering_;
    std::optional<DropLine> dropLine_;
    std::optional<std::string> dropOver_;
    KitTimers::Handle dragWatch_;
    QPointer<AppModel> model_;
    std::vector<CommandObserver> observers_;
    std::optional<std::string> pendingRoute_;
    std::optional<QRectF> tagsAnchor_;
};

} // namespace roza
