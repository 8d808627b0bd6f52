#pragma once

// The grid's non-visual half: the items the grid shows (the model's search results, unchanged) with
// an index by id, the scroll offset each route was left at, and picking (focus, the Shift anchor,
// ranges, Command toggles, pick-all). Picks live on the window's model so that every view sees the
// same ones. One per main window; main thread only.

#include "app/AppModel.h"
#include "app/Command.h"
#include "app/Route.h"
#include "library/LibraryItem.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace roza {

class GridCanvas;

// What the board canvas view offers the grid: refreshing the cards of the items placed on it.
class GridBoardView {
public:
    virtual ~GridBoardView() = default;
    virtual void refreshPlacedCards() = 0;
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
    std::vector<LibraryItem> items;
    std::unordered_map<std::string, std::size_t> position;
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

    // --- operations ------------------------------------------------------------------------------------
    void attach(AppModel* model);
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
    static std::optional<Route> routeFromText(std::string_view text);

    // The item actions that follow from the menus and keys; the command bus's Move to Trash lands here.
    void moveToTrash(const std::vector<std::string>& ids);

signals:
    // `isEmpty`, `count` or `loaded` changed.
    void publishedChanged();

private:
    bool isEmpty_ = false;
    int count_ = 0;
    bool loaded_ = false;
    std::optional<CommandObserver> observer_;
};

} // namespace roza
