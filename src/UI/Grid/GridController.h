#pragma once

// The grid's non-visual half: the items the grid shows (the model's search results, unchanged, read
// through the search index, which finds the place of an id), the scroll offset each route was left
// at, and picking (focus, the Shift anchor, ranges, Command toggles, pick-all). Picks live on the
// window's model so that every view sees the same ones. One per main window; main thread only.

#include "base/JSONValue.h"
#include "kit/menu/MenuEntry.h"
#include "library/LibraryItem.h"
#include "library/ShownItems.h"
#include "model/AppModel.h"
#include "model/plain/Route.h"
#include "prefs/Command.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace roza {

class GridCanvas;
struct LibraryStore;

// What the board canvas view offers the grid: refreshing the cards of the items placed on it.
class GridBoardView {
public:
    virtual ~GridBoardView() = default;
    virtual void refreshPlacedCards() = 0;
    // Puts the canvas's picks (and through the controller the window's) to these ids.
    virtual void setPicks(const std::set<std::string>& ids) = 0;
};

class GridController : public QObject {
    Q_OBJECT
public:
    GridController();
    ~GridController() override;

    // --- stored state --------------------------------------------------------------------------------
    QPointer<AppModel> model;
    QPointer<GridCanvas> canvas;
    GridBoardView* board = nullptr; // the board canvas view clears it when it goes
    ShownItems items;
    // The place of the first shown item of an id, if one is shown.
    std::optional<std::size_t> placeOf(const std::string& id) const { return items.placeOf(id); }
    std::optional<std::string> anchor;
    Route route;
    std::unordered_map<Route, double, RouteHash> scrollMemory;

    bool isEmpty() const { return isEmpty_; }
    int count() const { return count_; }
    bool loaded() const { return loaded_; }

    // The last controller attached to a model.
    static GridController* current();
    // Each refresh's duration in milliseconds, kept only under ROZA_SNAPSHOT.
    static std::optional<std::vector<double>>& refreshTimes();

    // The four ways into the full viewer, which it replaces when it attaches.
    static std::function<void(const std::string&)> openFullHook;
    static std::function<void(const std::string&, bool)> quickLookHook;
    static std::function<bool()> viewerShowingHook;
    static std::function<void()> closeQuickLookHook;

    // --- context menus -------------------------------------------------------------------------------
    // Built anew at each right-click from the state of that moment; their rows hold the controller
    // and the model weakly and do nothing once they are gone.

    // The menu of a card: for the picks when the card is one of several, else for the card alone
    // (which focuses it). Empty without a model or when the grid does not show the id.
    std::vector<MenuEntry> cardMenu(const std::string& id);
    // The menu of the grid's empty area.
    std::vector<MenuEntry> backgroundMenu();
    // A board row's move: to that board, or off every board with none.
    using MoveAction = std::function<void(const std::optional<std::string>&)>;
    // The parent row with one row per board of the library as its flyout (the current board on), a
    // "No board" row when asked, and type-to-narrow over the same boards; choosing moves the targets.
    MenuItem moveMenu(MenuItem parent, const std::vector<std::string>& targets,
                      const std::optional<std::string>& current, bool addNoBoard);
    // The board rows alone, for the selection bar.
    std::vector<MenuEntry> moveChoices(const std::vector<std::string>& targets);
    // The same construction for a given list of boards and any move.
    static MenuItem buildMoveMenu(MenuItem parent, const std::vector<std::string>& boards,
                                  const std::optional<std::string>& current, bool addNoBoard, MoveAction move);
    // The rows the move flyout shows for a typed text.
    static std::vector<MenuItem> moveMenuRows(const QString& typed, const std::vector<std::string>& boards,
                                              const std::optional<std::string>& current, const MoveAction& move);

    // --- operations ------------------------------------------------------------------------------------
    void attach(AppModel* model);
    // The route ROZA_ROUTE names for the grid: "all", "recent", "saved", "trash", "board:<name>" or
    // "tag:<name>"; nothing for any other text, "unsorted" too, which leaves the model's route as it is.
    static std::optional<Route> routeFromText(std::string_view text);
    void refresh(bool animated);
    std::vector<std::string> targetIds() const;
    std::optional<LibraryItem> item(const std::string& id) const;
    void focus(std::optional<std::string> id, bool open);
    void clearPicks();
    void pick(const std::vector<std::string>& ids);
    void extendPick(const std::string& id);
    void togglePick(const std::string& id, bool additive);
    void selectAll();
    void restyle();

    // --- item actions ------------------------------------------------------------------------------
    // What the menus, the keys and the selection bar do to items, nearly always to `targetIds` or one
    // card's id. Every change goes through `runChange`.

    // A change of the library: runs off the main thread with the library's store and may throw.
    // A change of the library: a patch of items, shown at once over the reading and written with
    // the list changes queued right behind it in one save (`ahead` and `list`, AppModel::changeList),
    // or any other edit through the store (`edit`).
    struct Change {
        std::function<void(const LibraryStore&)> edit;
        std::function<bool(Manifest&)> ahead;
        std::function<bool(Manifest&)> list;
        std::vector<std::string> ids; // the items a patch changes
    };
    // Writes the change as the window to `library` (none: the library open now), and at once, before
    // the write, clears the picks (when asked) and shows the toast (when a text is given: the action's
    // title, else "Got it"). A read-only library is refused (the window says so) with no toast and the
    // picks kept; without a library nothing happens; a failed write takes its toast down again as the
    // window shows its failure. A change of a library the window no longer shows (a toast's Undo after
    // a switch) is written there and leaves this grid's picks alone.
    void runChange(std::optional<std::string> text, bool clearPicks, std::optional<std::string> actionTitle,
                   std::function<void()> action, Change change, std::optional<KnownLibrary> library = std::nullopt);

    // Opens a shown item in the full viewer (not a font), focusing it as recently opened.
    void open(const std::string& id);
    // The pinned quick look of the focused item, else of the first target.
    void quickLook();
    // Saves the shown items not saved yet ("Saved", or "Saved N" with showCount); picks kept.
    void save(const std::vector<std::string>& ids, bool showCount);
    // Unsaves a saved item, or saves one that was not.
    void toggleSaved(bool wasSaved, const std::string& id);
    // The keyboard's save of the targets; the picks empty a moment after it.
    void savePicked();
    // The command bus's Move to Trash lands here too; the toast offers Undo, in the library the items
    // were trashed in (none: the library open now).
    void moveToTrash(const std::vector<std::string>& ids);
    void undoTrash(const std::vector<std::string>& ids, std::optional<KnownLibrary> library = std::nullopt);
    void restore(const std::vector<std::string>& ids);
    // Deletes for good, asking first when other machines share the library; the answer deletes from
    // the library asked about.
    void confirmDeleteForever(const std::vector<std::string>& ids);
    void deleteForever(const std::vector<std::string>& ids, std::optional<KnownLibrary> library = std::nullopt);
    // Moves the items to the board, or with none takes them off every board.
    void moveToBoard(const std::vector<std::string>& ids, const std::optional<std::string>& board);
    // Asks the tag picker to add a tag to the items; the picker writes the tags.
    void addTag(const std::vector<std::string>& ids);
    // Puts the shown items' web addresses (links) or files on the clipboard.
    void copy(const std::vector<std::string>& ids);
    // Narrows the view to the items that look like this one.
    void moreLikeThis(const std::string& id);

    // How long after a keyboard save the picks empty, in seconds (none under Reduce Motion).
    static constexpr double kSavedPicksLinger = 0.46;

signals:
    // `isEmpty`, `count` or `loaded` changed.
    void publishedChanged();

private:
    // The change that sets the same fields of every item of the set.
    Change patchChange(const std::vector<std::string>& ids, JSONValue patch) const;

    // The ids of this grid's changes on their way: shown ahead of their save, their picks stay
    // until it lands (or, when it fails, for good) even where the change hides them.
    std::multiset<std::string> onTheirWay_;
    bool isEmpty_ = false;
    int count_ = 0;
    bool loaded_ = false;
    std::optional<CommandObserver> observer_;
};

} // namespace roza
